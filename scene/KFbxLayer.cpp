// KFbxLayer: the per-vertex and per-polygon attribute layers of geometry.
#include "scene/KFbxLayer.h"

#include <algorithm>
#include <new>
#include <utility>

#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"

namespace {

// Keeps the layers of a geometry and matches each use of a material or texture in them with an
// entry in the scene lists held. Adding goes from a layer number to the layer, then to its
// element, and last to the scene lists, so only an object that was really appended is registered.
// Attaching, releasing and forgetting walk the same direct arrays and undo or repeat that
// registration. A layer 0 that is still late is answered for by counts alone where possible, and
// is composed before layers are made, handed out or destroyed.
template <typename T>
int IndexOfFullName(const KFbxLayerElementTemplate<T*>* element, const char* prefix, const char* name) {
    if (!element || !name) {
        return -1;
    }
    // The prefixed name is built once, before the search, so each item costs only a comparison.
    const KString wanted = KFbxManager::MakeObjectName(prefix, name);
    const KArray<T*>& items = element->GetDirectArray();
    // Slots nulled by ForgetIn are skipped but still hold their place, so the result stays a valid
    // position in the direct array.
    T* const* found = std::find_if(items.GetArray(), items.GetArray() + items.GetCount(),
                                   [&wanted](const T* item) { return item && wanted == item->GetName(); });
    return found == items.GetArray() + items.GetCount() ? -1 : static_cast<int>(found - items.GetArray());
}

}  // namespace

namespace {

// The element of `kind` as `layer`'s getter of that kind gives it (const: to read; else the layer's own).
template <typename Element, typename Layer>
Element* ElementOfType(Layer& layer, int kind) {
    switch (kind) {
        case KFbxLayer::kNormals: return layer.GetNormals();
        case KFbxLayer::kMaterials: return layer.GetMaterials();
        case KFbxLayer::kTextures: return layer.GetTextures();
        case KFbxLayer::kPolygonGroups: return layer.GetPolygonGroups();
        case KFbxLayer::kUVs: return layer.GetUVs();
        case KFbxLayer::kVertexColors: return layer.GetVertexColors();
        default: return nullptr;
    }
}

}  // namespace

// Reads through the const getters, so an element shared with other layers stays shared.
const KFbxLayerElement* KFbxLayer::GetLayerElementOfType(int kind) const {
    return ElementOfType<const KFbxLayerElement>(*this, kind);
}

// Goes through the non-const getters, so asking for a shared value element gives this layer its
// own copy first. Use the const overload for a mere look.
KFbxLayerElement* KFbxLayer::GetLayerElementOfType(int kind) { return ElementOfType<KFbxLayerElement>(*this, kind); }

void KFbxLayer::Clear() {
    // Resetting gives up this layer's hold only: a value element that other layers share lives on
    // with them, while materials and textures have no other owner.
    m_normals.reset();
    m_materials.reset();
    m_textures.reset();
    m_polygonGroups.reset();
    m_uvs.reset();
    m_colors.reset();
}

KFbxLayerContainer::KFbxLayerContainer(KFbxManager* creator) : KFbxNodeAttribute(creator) {}

// Virtual calls made during this destructor no longer reach a derived class, so LateCount answers
// 0 here and nothing is composed just to be deleted.
KFbxLayerContainer::~KFbxLayerContainer() { DestroyAllLayers(); }

int KFbxLayerContainer::CreateLayer() {
    ComposeLateLayer();  // a late layer 0 comes before the new one
    KFbxLayer* layer = new (std::nothrow) KFbxLayer;
    return m_layers.Add(layer) ? m_layers.GetCount() - 1 : -1;
}

KFbxLayer* KFbxLayerContainer::LateLayer(int index) const {
    const_cast<KFbxLayerContainer*>(this)->ComposeLateLayer();
    return m_layers.Get(index);
}

int KFbxLayerContainer::GetLayerCountOfType(int kind) const {
    // A late layer 0 holds normals alone.
    if (m_layers.GetCount() == 0) {
        return kind == KFbxLayer::kNormals ? LateCount(kLateLayer) : 0;
    }
    int count = 0;
    for (int i = 0; i < m_layers.GetCount(); ++i) {
        // The const view matters: the non-const getter would copy every shared element just to
        // test whether it exists.
        count += std::as_const(*m_layers.Get(i)).GetLayerElementOfType(kind) ? 1 : 0;
    }
    return count;
}

int KFbxLayerContainer::GetLayerIndexOfType(int n, int kind) const {
    if (m_layers.GetCount() == 0) {
        return n == 0 && kind == KFbxLayer::kNormals && LateCount(kLateLayer) > 0 ? 0 : -1;
    }
    for (int i = 0; i < m_layers.GetCount() && n >= 0; ++i) {
        // n drops only at layers that have the kind. With UVs on layers 0 and 2 and n = 1, layer 0
        // lowers n to 0, layer 1 is passed over, and 2 is returned. A negative n never enters the
        // loop.
        if (std::as_const(*m_layers.Get(i)).GetLayerElementOfType(kind) && n-- == 0) {
            return i;
        }
    }
    return -1;
}

KFbxLayer* KFbxLayerContainer::GetLayerOfType(int n, int kind) const { return GetLayer(GetLayerIndexOfType(n, kind)); }

KFbxLayer* KFbxLayerContainer::LayerAt(int layer) {
    if (layer < 0 || layer > kMaxLayerNumber) {
        return nullptr;
    }
    // Must come before the count is read. For layer 0 of a container whose layer is late, the loop
    // would otherwise run, and CreateLayer would compose that layer and then append a second one
    // nobody asked for.
    ComposeLateLayer();
    // With one layer held and layer 3 asked for, layers 1, 2 and 3 are made. If memory runs out
    // midway, those already made stay.
    while (m_layers.GetCount() <= layer) {
        if (CreateLayer() < 0) {
            return nullptr;
        }
    }
    return m_layers.Get(layer);
}

KFbxLayerElementMaterial* KFbxLayerContainer::MaterialElement(int layerNumber, bool make) {
    // Missing layers are created even when `make` is false; the flag governs the element alone.
    KFbxLayer* layer = LayerAt(layerNumber);
    if (layer && !layer->GetMaterials() && make) {
        layer->SetMaterials(new (std::nothrow) KFbxLayerElementMaterial);
    }
    return layer ? layer->GetMaterials() : nullptr;
}

KFbxLayerElementTexture* KFbxLayerContainer::TextureElement(int layerNumber, bool make) {
    KFbxLayer* layer = LayerAt(layerNumber);
    if (layer && !layer->GetTextures() && make) {
        KFbxLayerElementTexture* made = new (std::nothrow) KFbxLayerElementTexture;
        if (made) {
            // A new element starts in Direct mode, so this mode has to be set explicitly.
            made->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
        }
        layer->SetTextures(made);
    }
    return layer ? layer->GetTextures() : nullptr;
}

int KFbxLayerContainer::AddMaterial(KFbxMaterial* material, int layerNumber) {
    KFbxLayerElementMaterial* element = material ? MaterialElement(layerNumber, true) : nullptr;
    // A duplicate and a failure both answer -1 here, unlike AddTexture, which returns the position
    // of a texture already present.
    if (!element || element->FindDirect(material) >= 0) {
        return -1;
    }
    const int index = element->AddDirect(material);
    // Registration follows a successful append, so the lists never count a use that the element
    // does not hold.
    if (index >= 0 && m_sceneLists) {
        m_sceneLists->AddMaterial(material);
    }
    return index;
}

int KFbxLayerContainer::AddTexture(KFbxTexture* texture, int layerNumber) {
    KFbxLayerElementTexture* element = texture ? TextureElement(layerNumber, true) : nullptr;
    if (!element) {
        return -1;
    }
    const int present = element->FindDirect(texture);
    if (present >= 0) {
        return present;
    }
    const int index = element->AddDirect(texture);
    if (index >= 0 && m_sceneLists) {
        m_sceneLists->AddTexture(texture);
    }
    return index;
}

// A late layer 0 holds neither materials nor textures: the searches read the layers held.
int KFbxLayerContainer::GetMaterialIndex(const char* name, int layer) const {
    const KFbxLayer* found = m_layers.Get(layer);
    return IndexOfFullName(found ? found->GetMaterials() : nullptr, "Material::", name);
}

int KFbxLayerContainer::GetTextureIndex(const char* name, int layer) const {
    const KFbxLayer* found = m_layers.Get(layer);
    return IndexOfFullName(found ? found->GetTextures() : nullptr, "Texture::", name);
}

int KFbxLayerContainer::GetTextureCount(int layerNumber) const {
    const KFbxLayer* layer = m_layers.Get(layerNumber);
    const KFbxLayerElementTexture* element = layer ? layer->GetTextures() : nullptr;
    if (!element) {
        return 0;
    }
    // Outside Index mode the array length is the answer, including slots that ForgetIn has nulled.
    if (element->GetReferenceMode() != KFbxLayerElement::kIndex) {
        return element->GetDirectArray().GetCount();
    }
    const KArray<int>& indices = element->GetIndexArray();
    KArray<int> distinct;
    for (int i = 0; i < indices.GetCount(); ++i) {
        // When memory runs out the count stops at the distinct indices gathered so far.
        if (distinct.Find(indices[i]) < 0 && detail::AppendGrowing(distinct, indices[i]) < 0) {
            break;
        }
    }
    int connected = 0;
    // Without a node nothing is connected, so an Index mode element then counts 0 textures.
    if (KFbxNode* node = GetNode()) {
        KFbxPropertyHandler* handler = node->GetPropertyHandler();
        for (int i = 0; handler && i < handler->GetSrcCount(); ++i) {
            KFbxObject* owner = detail::OwnerOfPlug(handler->GetSrc(i));
            connected += owner && owner->GetType() == KFbxObject::kTypeTexture ? 1 : 0;
        }
    }
    // Indices 0, 0, 2, 1 give three distinct values; with two textures connected the answer is 2.
    return distinct.GetCount() < connected ? distinct.GetCount() : connected;
}

void KFbxLayerContainer::DestroyAllLayers() {
    ComposeLateLayer();  // then destroyed with the others
    while (m_layers.GetCount() > 0) {
        delete m_layers.Take(m_layers.GetCount() - 1);
    }
}

void KFbxLayerContainer::SetSceneLists(KFbxSceneLists* lists) {
    if (lists == m_sceneLists) {
        return;
    }
    // The old lists must be released while m_sceneLists still points to them; storing the new
    // pointer first would remove the uses from the wrong lists.
    ReleaseSceneLists();
    m_sceneLists = lists;
    if (lists) {
        ForEachUse([lists](KFbxMaterial*& material) { lists->AddMaterial(material); },
                   [lists](KFbxTexture*& texture) { lists->AddTexture(texture); });
    }
}

int KFbxLayerContainer::ReleaseSceneLists() {
    KFbxSceneLists* lists = m_sceneLists;
    if (!lists) {
        return 0;
    }
    ForEachUse([lists](KFbxMaterial*& material) { lists->RemoveMaterial(material); },
               [lists](KFbxTexture*& texture) { lists->RemoveTexture(texture); });
    m_sceneLists = nullptr;
    return GetLayerCount();
}

void KFbxLayerContainer::ForgetObject(const KFbxObject* object) {
    if (object) {
        ForgetUses([object](const KFbxObject* item) { return item == object; });
    }
}

void KFbxLayerContainer::ForgetObjects(const KFlatMap<const KFbxObject*, bool>& objects) {
    if (!objects.empty()) {
        // Presence of the key decides; the mapped bool is not looked at.
        ForgetUses([&objects](const KFbxObject* item) { return objects.Find(item) != nullptr; });
    }
}

template <typename Forget>
void KFbxLayerContainer::ForgetUses(Forget forget) {
    for (int i = 0; i < m_layers.GetCount(); ++i) {
        KFbxLayer* layer = m_layers.Get(i);
        ForgetIn(layer->GetMaterials(), forget, &KFbxSceneLists::RemoveMaterial);
        ForgetIn(layer->GetTextures(), forget, &KFbxSceneLists::RemoveTexture);
    }
}

template <typename T, typename Forget>
void KFbxLayerContainer::ForgetIn(KFbxLayerElementTemplate<T*>* element, Forget forget,
                                  bool (KFbxSceneLists::*remove)(KFbxObject*)) {
    if (!element) {
        return;
    }
    // Every mode's direct array is cleared of it; only counted uses leave the lists. Read
    // through the unchanging array until there is something to clear.
    const int used = detail::UsedCount(element);
    // The non-const GetDirectArray marks the element's lookup table stale, so reading through it
    // would force a rebuild at the next search even when nothing matched.
    const KArray<T*>& items = static_cast<const KFbxLayerElementTemplate<T*>*>(element)->GetDirectArray();
    for (int i = 0; i < items.GetCount(); ++i) {
        if (items[i] && forget(items[i])) {
            // Taking the slot this way also marks the lookup stale, so FindDirect will not report
            // the forgotten object afterwards.
            T*& item = element->GetDirectArray()[i];
            // In Index mode `used` is 0, so slots are nulled without telling the lists. The
            // removal comes before the nulling because `item` refers to the slot itself.
            if (m_sceneLists && i < used) {
                (m_sceneLists->*remove)(item);
            }
            item = nullptr;
        }
    }
}

template <typename OnMaterial, typename OnTexture>
void KFbxLayerContainer::ForEachUse(OnMaterial onMaterial, OnTexture onTexture) {
    // Uses of objects that went away are null and count for nothing.
    for (int i = 0; i < m_layers.GetCount(); ++i) {
        KFbxLayer* layer = m_layers.Get(i);
        for (int m = 0; m < detail::UsedCount(layer->GetMaterials()); ++m) {
            if (KFbxMaterial*& material = layer->GetMaterials()->GetDirectArray()[m]) {
                onMaterial(material);
            }
        }
        for (int t = 0; t < detail::UsedCount(layer->GetTextures()); ++t) {
            if (KFbxTexture*& texture = layer->GetTextures()->GetDirectArray()[t]) {
                onTexture(texture);
            }
        }
    }
}
