// KFbxLayer: the per-vertex and per-polygon attribute layers of geometry.
#pragma once

#include <algorithm>
#include <memory>
#include <new>
#include <type_traits>

#include "foundation/KArray.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxVector2.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KFlatMap.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KOwnedPointerList.h"

class KFbxMaterial;
class KFbxObject;
class KFbxSceneLists;
class KFbxTexture;

/// How an element's values map onto the geometry, and where they are stored. Its arrays grow
/// geometrically, so filling them item by item takes linear time.
class KFbxLayerElement {
public:
    /// Mapping modes.
    static constexpr int kNone = 0;
    static constexpr int kByControlPoint = 1;
    static constexpr int kByPolygonVertex = 2;
    static constexpr int kByPolygon = 3;
    static constexpr int kAllSame = 4;
    /// Reference modes.
    static constexpr int kDirect = 0;
    static constexpr int kIndex = 1;
    static constexpr int kIndexToDirect = 2;

    virtual ~KFbxLayerElement() = default;
    void SetMappingMode(int mode) { m_mappingMode = mode; }
    int GetMappingMode() const { return m_mappingMode; }
    void SetReferenceMode(int mode) { m_referenceMode = mode; }
    int GetReferenceMode() const { return m_referenceMode; }
    KArray<int>& GetIndexArray() { return m_indexArray; }
    const KArray<int>& GetIndexArray() const { return m_indexArray; }
    /// Appends to the index array; -1 when memory ran out.
    int AddIndex(int index) { return detail::AppendGrowing(m_indexArray, index); }

private:
    int m_mappingMode = kNone;
    int m_referenceMode = kDirect;
    KArray<int> m_indexArray;
};

namespace detail {

/// The first place of each object in an array of objects, so that a search for one in a long
/// array does not pass over the others: objects appended since the last search join it then,
/// and after the array may have changed otherwise (`m_stale`) it is made again. Arrays shorter
/// than `kFrom`, or when memory for it runs out, are searched.
class KFirstPlaces {
public:
    static constexpr int kFrom = 32;

    /// The first place of `object` among the `count` items of `items`; -1 when none is.
    template <typename P>
    int Find(const P* items, int count, P object) {
        if (count >= kFrom && !m_searchOnly) {
            try {
                if (m_stale || count < m_seen) {
                    m_places.clear();
                    m_seen = 0;
                    m_stale = false;
                }
                for (; m_seen < count; ++m_seen) {
                    m_places.Insert(static_cast<const void*>(items[m_seen]), m_seen);
                }
                const int* place = m_places.Find(static_cast<const void*>(object));
                return place ? *place : -1;
            } catch (const std::bad_alloc&) {
                m_places = KFlatMap<const void*, int>();
                m_searchOnly = true;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (items[i] == object) {
                return i;
            }
        }
        return -1;
    }
    /// The array may have changed anywhere.
    void SetStale() { m_stale = true; }

private:
    KFlatMap<const void*, int> m_places;
    int m_seen = 0;
    bool m_stale = false;
    bool m_searchOnly = false;
};

}  // namespace detail

/// An element whose direct array holds items of type T.
template <typename T>
class KFbxLayerElementTemplate : public KFbxLayerElement {
public:
    /// The array, to read or to change. For an element of objects, a search (FindDirect) after
    /// this call looks at the array afresh: a reference taken here is for changes made before
    /// the next search.
    KArray<T>& GetDirectArray() {
        if constexpr (std::is_pointer<T>::value) {
            m_firstPlaces.SetStale();
        }
        return m_directArray;
    }
    const KArray<T>& GetDirectArray() const { return m_directArray; }
    /// Appends to the direct array; -1 when memory ran out.
    int AddDirect(const T& item) { return detail::AppendGrowing(m_directArray, item); }
    /// The first place of `item` in the direct array, -1 when it holds none, as a pass over it
    /// answers; a long array of objects keeps their places, so that adding objects one by one,
    /// each searched for first, costs no pass per object.
    int FindDirect(const T& item) const {
        if constexpr (std::is_pointer<T>::value) {
            return m_firstPlaces.Find(m_directArray.GetArray(), m_directArray.GetCount(), item);
        } else {
            return m_directArray.Find(item);
        }
    }

private:
    KArray<T> m_directArray;
    mutable detail::KFirstPlaces m_firstPlaces;  // used for elements of objects only
};

namespace detail {

/// The objects of a material or texture element that count as used (the first ones of its
/// direct array): none in Index mode, where indices name the node's connections instead.
template <typename T>
int UsedCount(const KFbxLayerElementTemplate<T>* element) {
    return element && element->GetReferenceMode() != KFbxLayerElement::kIndex ? element->GetDirectArray().GetCount()
                                                                               : 0;
}

/// Completes an object element from the objects connected to its node (in connection order):
/// Direct appends the connections past the direct array's length; IndexToDirect appends
/// each connection some index names and remaps those indices to its new position (through
/// an old-to-new table, so a direct array that was not empty remaps right; indices naming no
/// connection stay). Other modes change nothing. False when memory ran out.
template <typename T>
bool FillFromConnections(KFbxLayerElementTemplate<T*>& element, const KArray<T*>& connected) {
    KArray<T*>& direct = element.GetDirectArray();
    if (element.GetReferenceMode() == KFbxLayerElement::kDirect) {
        while (direct.GetCount() < connected.GetCount()) {
            if (AppendGrowing(direct, connected[direct.GetCount()]) < 0) {
                return false;
            }
        }
        return true;
    }
    if (element.GetReferenceMode() != KFbxLayerElement::kIndexToDirect) {
        return true;
    }
    KArray<int> newIndex;
    if (!newIndex.SetCount(connected.GetCount())) {
        return false;
    }
    KArray<int>& indices = element.GetIndexArray();
    // Which connections some index names, found in one pass over the indices (-2), then
    // appended in connection order.
    constexpr int kNamed = -2;
    std::fill_n(newIndex.GetArray(), newIndex.GetCount(), -1);
    for (int i = 0; i < indices.GetCount(); ++i) {
        if (indices[i] >= 0 && indices[i] < connected.GetCount()) {
            newIndex[indices[i]] = kNamed;
        }
    }
    for (int n = 0; n < connected.GetCount(); ++n) {
        if (newIndex[n] == kNamed) {
            newIndex[n] = AppendGrowing(direct, connected[n]);
            if (newIndex[n] < 0) {
                return false;
            }
        }
    }
    for (int i = 0; i < indices.GetCount(); ++i) {
        const int old = indices[i];
        if (old >= 0 && old < newIndex.GetCount() && newIndex[old] >= 0) {
            indices[i] = newIndex[old];
        }
    }
    return true;
}

}  // namespace detail

class KFbxLayerElementNormal : public KFbxLayerElementTemplate<KFbxVector4> {};
class KFbxLayerElementMaterial : public KFbxLayerElementTemplate<KFbxMaterial*> {};
class KFbxLayerElementPolygonGroup : public KFbxLayerElementTemplate<int> {};
class KFbxLayerElementUV : public KFbxLayerElementTemplate<KFbxVector2> {};
class KFbxLayerElementColor : public KFbxLayerElementTemplate<KFbxColor> {};
/// Texture elements also carry a blend mode and an alpha.
class KFbxLayerElementTexture : public KFbxLayerElementTemplate<KFbxTexture*> {
public:
    /// Blend modes.
    static constexpr int kTranslucent = 0;
    static constexpr int kAdd = 1;
    static constexpr int kModulate = 2;
    static constexpr int kModulate2 = 3;
    static constexpr int kMaxBlend = 4;
    void SetBlendMode(int mode) { m_blendMode = mode; }
    int GetBlendMode() const { return m_blendMode; }
    void SetAlpha(double alpha) { m_alpha = alpha; }
    double GetAlpha() const { return m_alpha; }

private:
    int m_blendMode = kTranslucent;
    double m_alpha = 1.0;
};

/// Up to six elements, one per kind: normals 1, materials 2, textures 3, polygon groups 4,
/// UVs 5, vertex colours 6. The layer owns its elements: a setter takes ownership and deletes the
/// element it replaces. An element of values (normals, polygon groups, UVs, colours) that several
/// layers name in a file is held by them together while it is only read (`ShareElement`): the
/// const getters read it, and the first non-const getter of one of them gives that layer its own
/// copy, so a change through one layer never shows in another. Material and texture elements are
/// each one layer's: a layer's connections fill them and its uses are counted per layer.
class KFbxLayer {
public:
    static constexpr int kNormals = 1;
    static constexpr int kMaterials = 2;
    static constexpr int kTextures = 3;
    static constexpr int kPolygonGroups = 4;
    static constexpr int kUVs = 5;
    static constexpr int kVertexColors = 6;

    KFbxLayer() = default;
    KFbxLayer(const KFbxLayer&) = delete;
    KFbxLayer& operator=(const KFbxLayer&) = delete;
    virtual ~KFbxLayer() = default;

    /// The element of kind 1 to 6; null for other kinds or an empty slot. Non-const: the layer's
    /// own, as the getter of its kind gives it.
    const KFbxLayerElement* GetLayerElementOfType(int kind) const;
    KFbxLayerElement* GetLayerElementOfType(int kind);
    /// The elements to read. Null for an empty slot.
    const KFbxLayerElementNormal* GetNormals() const { return m_normals.get(); }
    const KFbxLayerElementMaterial* GetMaterials() const { return m_materials.get(); }
    const KFbxLayerElementTexture* GetTextures() const { return m_textures.get(); }
    const KFbxLayerElementPolygonGroup* GetPolygonGroups() const { return m_polygonGroups.get(); }
    const KFbxLayerElementUV* GetUVs() const { return m_uvs.get(); }
    const KFbxLayerElementColor* GetVertexColors() const { return m_colors.get(); }
    /// The elements to change: one held with other layers is first copied for this layer alone.
    /// Null for an empty slot, and when memory for that copy ran out (the slot then unchanged).
    KFbxLayerElementNormal* GetNormals() { return Own(m_normals); }
    KFbxLayerElementMaterial* GetMaterials() { return m_materials.get(); }
    KFbxLayerElementTexture* GetTextures() { return m_textures.get(); }
    KFbxLayerElementPolygonGroup* GetPolygonGroups() { return Own(m_polygonGroups); }
    KFbxLayerElementUV* GetUVs() { return Own(m_uvs); }
    KFbxLayerElementColor* GetVertexColors() { return Own(m_colors); }
    void SetNormals(KFbxLayerElementNormal* element) { Own(m_normals, element); }
    void SetMaterials(KFbxLayerElementMaterial* element) { m_materials.reset(element); }
    void SetTextures(KFbxLayerElementTexture* element) { m_textures.reset(element); }
    void SetPolygonGroups(KFbxLayerElementPolygonGroup* element) { Own(m_polygonGroups, element); }
    void SetUVs(KFbxLayerElementUV* element) { Own(m_uvs, element); }
    void SetVertexColors(KFbxLayerElementColor* element) { Own(m_colors, element); }
    /// Puts `element` in its kind's slot, held with every other holder until one changes it.
    void ShareElement(const std::shared_ptr<KFbxLayerElementNormal>& element) { m_normals = element; }
    void ShareElement(const std::shared_ptr<KFbxLayerElementPolygonGroup>& element) { m_polygonGroups = element; }
    void ShareElement(const std::shared_ptr<KFbxLayerElementUV>& element) { m_uvs = element; }
    void ShareElement(const std::shared_ptr<KFbxLayerElementColor>& element) { m_colors = element; }
    /// The normal element as held, for a holder that keeps it as it is now: a change through
    /// the layer then gives the layer a copy.
    const std::shared_ptr<KFbxLayerElementNormal>& ShareNormals() const { return m_normals; }
    /// Deletes the six elements.
    void Clear();

private:
    // The slot takes `element`; when memory for its count runs out, the element is deleted and
    // the slot left empty, as for an element that could not be made.
    template <typename T>
    static void Own(std::shared_ptr<T>& slot, T* element) {
        try {
            slot.reset(element);
        } catch (const std::bad_alloc&) {
            slot.reset();
        }
    }
    // The slot's element, made this layer's alone first when others hold it too.
    template <typename T>
    static T* Own(std::shared_ptr<T>& slot);

    std::shared_ptr<KFbxLayerElementNormal> m_normals;
    std::unique_ptr<KFbxLayerElementMaterial> m_materials;
    std::unique_ptr<KFbxLayerElementTexture> m_textures;
    std::shared_ptr<KFbxLayerElementPolygonGroup> m_polygonGroups;
    std::shared_ptr<KFbxLayerElementUV> m_uvs;
    std::shared_ptr<KFbxLayerElementColor> m_colors;
};

namespace detail {

/// `to` becomes a copy of `from`; false, `to` emptied, when memory ran out.
template <typename T>
bool CopyItems(const KArray<T>& from, KArray<T>& to) {
    if (!to.SetCount(from.GetCount())) {
        to.SetCount(0);
        return false;
    }
    std::copy_n(from.GetArray(), from.GetCount(), to.GetArray());
    return true;
}

/// A copy of `source`: modes, index and direct arrays (and a texture's blend mode and alpha).
/// Null when memory ran out.
template <typename T>
T* CopyElement(const T& source) {
    std::unique_ptr<T> copy(new (std::nothrow) T);
    if (!copy || !CopyItems(source.GetDirectArray(), copy->GetDirectArray()) ||
        !CopyItems(source.GetIndexArray(), copy->GetIndexArray())) {
        return nullptr;
    }
    copy->SetMappingMode(source.GetMappingMode());
    copy->SetReferenceMode(source.GetReferenceMode());
    if constexpr (std::is_same_v<T, KFbxLayerElementTexture>) {
        copy->SetBlendMode(source.GetBlendMode());
        copy->SetAlpha(source.GetAlpha());
    }
    return copy.release();
}

}  // namespace detail

template <typename T>
T* KFbxLayer::Own(std::shared_ptr<T>& slot) {
    if (slot && slot.use_count() > 1) {
        try {
            std::shared_ptr<T> own(detail::CopyElement(*slot));
            if (!own) {
                return nullptr;
            }
            slot = std::move(own);
        } catch (const std::bad_alloc&) {
            return nullptr;  // the copy ended with the control block it could not have
        }
    }
    return slot.get();
}

/// The geometry base: an ordered list of owned layers (the index is the layer number) and the
/// scene lists with which the materials and textures of its layers are registered, each use
/// counted once. Failures are return values (-1, null, 0); nothing reports an error.
class KFbxLayerContainer : public KFbxNodeAttribute {
public:
    /// Layer numbers above this are refused: a file's layer number must not make the
    /// container build millions of empty layers.
    static constexpr int kMaxLayerNumber = 1024;

    explicit KFbxLayerContainer(KFbxManager* creator);
    /// Deletes every layer; the scene lists are left alone (unregistering is the disconnect's).
    ~KFbxLayerContainer() override;

    /// Appends an empty layer; its index, or -1 when memory ran out.
    int CreateLayer();
    int GetLayerCount() const {
        const int count = m_layers.GetCount();
        return count > 0 ? count : LateCount(kLateLayer);
    }
    /// Null outside 0 to count - 1.
    KFbxLayer* GetLayer(int index) const { return m_layers.GetCount() > 0 ? m_layers.Get(index) : LateLayer(index); }
    int GetLayerCountOfType(int kind) const;
    /// The n-th layer (from 0) among those having an element of `kind`; null when fewer.
    KFbxLayer* GetLayerOfType(int n, int kind) const;
    /// Its index, or -1.
    int GetLayerIndexOfType(int n, int kind) const;

    /// Creates layers up to `layer`, a Direct material element there when none; a material
    /// already in it answers -1, otherwise it is registered with the lists held and appended.
    /// -1 for a null material, a negative layer or one above kMaxLayerNumber.
    int AddMaterial(KFbxMaterial* material, int layer = 0);
    /// As AddMaterial with an IndexToDirect texture element; a texture already there answers
    /// its index.
    int AddTexture(KFbxTexture* texture, int layer = 0);
    /// Position in the layer's direct array of the first object whose full name is the
    /// prefixed `name`; -1 when none, for a null name or a missing layer or element.
    int GetMaterialIndex(const char* name, int layer = 0) const;
    int GetTextureIndex(const char* name, int layer = 0) const;
    /// The textures used on a layer: the direct array's count, or in Index mode the smaller
    /// of the distinct indices and the textures connected to the node. 0 without the element.
    int GetTextureCount(int layer = 0) const;
    void DestroyAllLayers();

    /// Registers every material and texture use with `lists` (null: none), after releasing
    /// the lists held; the same lists change nothing.
    void SetSceneLists(KFbxSceneLists* lists);
    /// Releases every use from the lists held; the layer count, 0 when none were held.
    int ReleaseSceneLists();
    KFbxSceneLists* GetSceneLists() const { return m_sceneLists; }
    /// Forgets the lists without telling them; for lists that are going away.
    void ClearSceneListsLink() { m_sceneLists = nullptr; }
    /// For a material or texture that is going away: each use of it in the layers' elements
    /// becomes null (indices keep their meaning) and leaves the lists held.
    void ForgetObject(const KFbxObject* object);
    /// ForgetObject for every object of `objects`, in one pass over the layers.
    void ForgetObjects(const KFlatMap<const KFbxObject*, bool>& objects);

protected:
    /// Parts that a container may compose from another geometry when first asked for them (a
    /// shape read from a file, KFbxShape): its control points, and layer 0 with its normals.
    static constexpr int kLatePoints = 1;
    static constexpr int kLateLayer = 2;
    /// How many control points (kLatePoints) or layers (kLateLayer) a part not composed yet will
    /// have; 0 for one composed or never late (here, always). Counts read it: nothing is composed
    /// to be counted.
    virtual int LateCount(int /*part*/) const { return 0; }
    /// Called before `parts` are handed out to be read or changed in place, and before the
    /// container's own control points change: a shape composes its parts not composed yet; a
    /// geometry has the shapes composed from it compose theirs first. Nothing here.
    virtual void ComposeLate(int /*parts*/) {}
    /// Stores `lists` without counting any use: for a caller that moved the uses itself.
    void SetSceneListsLink(KFbxSceneLists* lists) { m_sceneLists = lists; }
    /// The layer `layer`, made with those before it when missing; null for a number out of
    /// range or when memory ran out.
    KFbxLayer* LayerAt(int layer);
    /// The material element of LayerAt(`layer`), made (None, Direct) when missing and `make`.
    KFbxLayerElementMaterial* MaterialElement(int layer, bool make);
    /// The texture element of LayerAt(`layer`), made (None, IndexToDirect) when missing and `make`.
    KFbxLayerElementTexture* TextureElement(int layer, bool make);

private:
    // GetLayer of a container without layers: layer 0 is composed first when it is late.
    KFbxLayer* LateLayer(int index) const;
    // Composes the late layer 0 before layers are made or taken away.
    void ComposeLateLayer() {
        if (m_layers.GetCount() == 0 && LateCount(kLateLayer) > 0) {
            ComposeLate(kLateLayer);
        }
    }
    // Calls `onMaterial` and `onTexture` with each counted, non-null use, in layer order.
    template <typename OnMaterial, typename OnTexture>
    void ForEachUse(OnMaterial onMaterial, OnTexture onTexture);
    // Each use in the layers of an object `forget` names becomes null and leaves the lists held.
    template <typename Forget>
    void ForgetUses(Forget forget);
    template <typename T, typename Forget>
    void ForgetIn(KFbxLayerElementTemplate<T*>* element, Forget forget, bool (KFbxSceneLists::*remove)(KFbxObject*));

    KFbxSceneLists* m_sceneLists = nullptr;
    detail::KOwnedPointerList<KFbxLayer> m_layers;
};
