// KFbxReaderFbx, geometry layers: layer elements and layers, the version-5 texture layers and the parts every geometry shares.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <new>
#include <tuple>
#include <utility>
#include <vector>

#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KFbxReaderFbxArrays.h"
#include "reader/KStreamOptions.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxTexture.h"

namespace {

// Asked for once per layer or element: made once, not hashed at each call.
constexpr KFbxFieldName kMappingField{"MappingInformationType"};
constexpr KFbxFieldName kReferenceField{"ReferenceInformationType"};
constexpr KFbxFieldName kLayerField{"Layer"};
constexpr KFbxFieldName kLayerElementField{"LayerElement"};
constexpr KFbxFieldName kTypeField{"Type"};
constexpr KFbxFieldName kTypedIndexField{"TypedIndex"};
constexpr KFbxFieldName kLinkField{"Link"};
constexpr KFbxFieldName kShapeField{"Shape"};

// A fresh element as the file reader starts one, null when memory ran out: texture elements
// index their textures.
template <typename T>
KFbxReaderFbx::LayerElementHolder<T> NewElement() {
    if constexpr (std::is_same_v<T, KFbxLayerElementMaterial>) {
        return std::unique_ptr<T>(new (std::nothrow) T);
    } else if constexpr (std::is_same_v<T, KFbxLayerElementTexture>) {
        std::unique_ptr<T> element(new (std::nothrow) T);
        if (element) {
            element->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
        }
        return element;
    } else {
        try {
            return std::make_shared<T>();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
}

// A "LayerElement" that named an element that exists: element `entry` of its kind's list goes
// into slot `kind` of layer `layer`; `order` is its place among the namings.
struct LayerSlot {
    int m_layer;
    int m_kind;
    int m_entry;
    int m_order;
};

// Places each element of a kind in the layers that name it. Elements of values named by several
// layers are one element the layers share. A material or texture element is one layer's: every
// slot that names it but the last gets a copy, the last the element itself, so an element named
// once (the usual case) is never copied. `slots` are sorted by kind, entry and layer.
template <typename List, typename T>
void PlaceElements(List& list, int kind, const std::pmr::vector<LayerSlot>& slots,
                   KFbxLayerContainer& geometry, void (KFbxLayer::*set)(T*)) {
    constexpr bool kOwned = std::is_same_v<T, KFbxLayerElementMaterial> || std::is_same_v<T, KFbxLayerElementTexture>;
    for (size_t s = 0; s < slots.size(); ++s) {
        const LayerSlot& slot = slots[s];
        KFbxLayer* layer = slot.m_kind == kind ? geometry.GetLayer(slot.m_layer) : nullptr;
        if (!layer) {
            continue;
        }
        auto& element = list[static_cast<size_t>(slot.m_entry)].second;
        if constexpr (kOwned) {
            const bool lastUse =
                s + 1 == slots.size() || slots[s + 1].m_kind != kind || slots[s + 1].m_entry != slot.m_entry;
            if (lastUse) {
                (layer->*set)(element.release());
            } else if (T* copy = detail::CopyElement(*element)) {
                (layer->*set)(copy);
            }
        } else {
            layer->ShareElement(element);
        }
    }
}

// Every block named `name` of the entered block: a new element with its mapping and reference
// modes, then `fill` reads the rest; `keep` decides whether it joins `list`.
template <typename List, typename Fill, typename Keep>
void ReadElementBlocks(KFbxFile& file, const char* name, List& list, Fill fill, Keep keep) {
    using T = typename List::value_type::second_type::element_type;
    const KFbxFieldName key = KFbxFieldName::OfText(name);  // hashed once for all the blocks
    while (file.FieldReadBegin(key)) {
        const int number = file.FieldReadI();
        if (file.FieldReadBlockBegin()) {
            KFbxReaderFbx::LayerElementHolder<T> element = NewElement<T>();
            if (element) {
                // Its "Version" changes nothing read here.
                element->SetMappingMode(KFbxReaderFbx::ParseMappingMode(file.FieldReadSByName(kMappingField, "")));
                element->SetReferenceMode(KFbxReaderFbx::ParseReferenceMode(file.FieldReadSByName(kReferenceField, "")));
                fill(*element);
                if (keep(*element)) {
                    list.emplace_back(number, std::move(element));
                }
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
}

const auto kKeepAll = [](const KFbxLayerElement&) { return true; };

// The items of `geometry` that `mapping` gives a value each: its control points, its corners,
// its polygons, or the one value of all; -1 when it has no such items (no mapping, or the
// corners and polygons of a surface).
int MappedItemCount(const KFbxGeometry& geometry, int mapping) {
    const KFbxMesh* mesh = geometry.GetAttributeType() == KFbxNodeAttribute::kMesh
                               ? static_cast<const KFbxMesh*>(&geometry)
                               : nullptr;
    switch (mapping) {
    case KFbxLayerElement::kByControlPoint:
        return geometry.GetControlPointsCount();
    case KFbxLayerElement::kByPolygonVertex:
        return mesh ? mesh->GetPolygonVertices().GetCount() : -1;
    case KFbxLayerElement::kByPolygon:
        return mesh ? mesh->GetPolygonCount() : -1;
    case KFbxLayerElement::kAllSame:
        return 1;
    default:
        return -1;
    }
}

// Writers leave "IndexToDirect" on elements whose values they wrote one per mapped item and
// whose index they never wrote: such an element is read as the direct values it holds, so that
// a lookup through it finds them. Any other element without its index stays as read. Material
// and texture blocks hold no direct values (the scene takes them from the node's connections
// after the read), so theirs never qualify here.
template <typename T>
void ReadUnindexedAsDirect(KFbxLayerElementTemplate<T>& element, const KFbxGeometry& geometry) {
    if (element.GetReferenceMode() != KFbxLayerElement::kIndexToDirect || element.GetIndexArray().GetCount() > 0) {
        return;
    }
    const int items = MappedItemCount(geometry, element.GetMappingMode());
    if (items > 0 && std::as_const(element).GetDirectArray().GetCount() == items) {
        element.SetReferenceMode(KFbxLayerElement::kDirect);
    }
}

}  // namespace

namespace {

// The mode that `text` names in `table`, else `fallback` (also for no text).
int ModeNamed(const char* text, std::initializer_list<std::pair<const char*, int>> table, int fallback) {
    for (const auto& [name, mode] : table) {
        if (text && std::strcmp(text, name) == 0) {
            return mode;
        }
    }
    return fallback;
}

}  // namespace

int KFbxReaderFbx::ParseMappingMode(const char* text) {
    return ModeNamed(text,
                     {{"ByVertice", KFbxLayerElement::kByControlPoint},
                      {"ByPolygonVertex", KFbxLayerElement::kByPolygonVertex},
                      {"ByPolygon", KFbxLayerElement::kByPolygon},
                      {"AllSame", KFbxLayerElement::kAllSame}},
                     KFbxLayerElement::kNone);
}

int KFbxReaderFbx::ParseReferenceMode(const char* text) {
    return ModeNamed(text, {{"Index", KFbxLayerElement::kIndex}, {"IndexToDirect", KFbxLayerElement::kIndexToDirect}},
                     KFbxLayerElement::kDirect);
}

int KFbxReaderFbx::ParseBlendMode(const char* text) {
    using Texture = KFbxLayerElementTexture;
    return ModeNamed(text,
                     {{"Add", Texture::kAdd},
                      {"Modulate", Texture::kModulate},
                      {"Modulate2", Texture::kModulate2},
                      {"MaxBlend", Texture::kMaxBlend}},
                     Texture::kTranslucent);
}

bool KFbxReaderFbx::ReadLayerElementMaterials(LayerElementList<KFbxLayerElementMaterial>& list) {
    KFbxFile& file = *File();
    ReadElementBlocks(
        file, "LayerElementMaterial", list,
        [&file](KFbxLayerElementMaterial& element) { detail::AppendField(file, "Materials", element.GetIndexArray()); },
        kKeepAll);
    return true;
}

bool KFbxReaderFbx::ReadLayerElementNormals(LayerElementList<KFbxLayerElementNormal>& list) {
    KFbxFile& file = *File();
    ReadElementBlocks(
        file, "LayerElementNormal", list,
        [&file](KFbxLayerElementNormal& element) {
            detail::AppendField(file, "Normals", element.GetDirectArray());
            if (element.GetReferenceMode() == KFbxLayerElement::kIndexToDirect) {
                detail::AppendField(file, "NormalsIndex", element.GetIndexArray());
            }
        },
        kKeepAll);
    return true;
}

bool KFbxReaderFbx::ReadLayerElementColors(LayerElementList<KFbxLayerElementColor>& list) {
    KFbxFile& file = *File();
    ReadElementBlocks(
        file, "LayerElementColor", list,
        [&file](KFbxLayerElementColor& element) {
            detail::AppendColorField(file, "Colors", element.GetDirectArray());
            if (element.GetReferenceMode() == KFbxLayerElement::kIndexToDirect) {
                detail::AppendField(file, "ColorIndex", element.GetIndexArray());
            }
        },
        kKeepAll);
    return true;
}

bool KFbxReaderFbx::ReadLayerElementTextures(LayerElementList<KFbxLayerElementTexture>& list) {
    KFbxFile& file = *File();
    ReadElementBlocks(
        file, "LayerElementTexture", list,
        [&file](KFbxLayerElementTexture& element) {
            element.SetBlendMode(ParseBlendMode(file.FieldReadSByName("BlendMode", "")));
            const double alpha = file.FieldReadDByName("TextureAlpha", 0.0);
            element.SetAlpha(alpha > 1.0 ? 1.0 : alpha >= 0.0 ? alpha : 0.0);
            if (element.GetReferenceMode() != KFbxLayerElement::kDirect) {
                detail::AppendField(file, "TextureId", element.GetIndexArray());
            }
        },
        // Elements without texture ids say nothing the scene could use.
        [](const KFbxLayerElementTexture& element) { return element.GetIndexArray().GetCount() > 0; });
    return true;
}

bool KFbxReaderFbx::ReadLayerElementUVs(LayerElementList<KFbxLayerElementUV>& list) {
    KFbxFile& file = *File();
    ReadElementBlocks(
        file, "LayerElementUV", list,
        [&file](KFbxLayerElementUV& element) {
            detail::AppendField(file, "UV", element.GetDirectArray());
            if (element.GetReferenceMode() == KFbxLayerElement::kIndexToDirect) {
                detail::AppendField(file, "UVIndex", element.GetIndexArray());
            }
        },
        kKeepAll);
    return true;
}

bool KFbxReaderFbx::ReadLayerElementPolygonGroups(LayerElementList<KFbxLayerElementPolygonGroup>& list) {
    KFbxFile& file = *File();
    ReadElementBlocks(
        file, "LayerElementPolygonGroup", list,
        [&file](KFbxLayerElementPolygonGroup& element) {
            detail::AppendField(file, "PolygonGroup", element.GetIndexArray());
        },
        kKeepAll);
    return true;
}

struct KFbxReaderFbx::LayerRead {
    // A kind's element with its block number and its place in the kind's list.
    struct Numbered {
        int m_kind;
        int m_number;
        int m_entry;
        bool operator<(const Numbered& other) const {
            return std::tie(m_kind, m_number, m_entry) < std::tie(other.m_kind, other.m_number, other.m_entry);
        }
    };

    alignas(std::max_align_t) std::byte m_room[1024];
    std::pmr::monotonic_buffer_resource m_arena{m_room, sizeof m_room};
    LayerElementList<KFbxLayerElementMaterial> m_materials{&m_arena};
    LayerElementList<KFbxLayerElementNormal> m_normals{&m_arena};
    LayerElementList<KFbxLayerElementColor> m_colors{&m_arena};
    LayerElementList<KFbxLayerElementPolygonGroup> m_groups{&m_arena};
    LayerElementList<KFbxLayerElementTexture> m_textures{&m_arena};
    LayerElementList<KFbxLayerElementUV> m_uvs{&m_arena};
    // Every element of every kind, sorted, so that a layer's "TypedIndex" is found without a
    // pass over its kind's list.
    std::pmr::vector<Numbered> m_numbered{&m_arena};
    std::pmr::vector<LayerSlot> m_slots{&m_arena};

    template <typename List>
    void Number(int kind, const List& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            m_numbered.push_back(Numbered{kind, list[i].first, static_cast<int>(i)});
        }
    }
    // The element a "TypedIndex" names among the `count` elements of `kind`: the first block
    // numbered so, else (no block carries that number) the one at that position. Its position
    // in the list, -1 when neither exists.
    int Find(int kind, int typedIndex, size_t count) const {
        const auto at = std::lower_bound(m_numbered.begin(), m_numbered.end(), Numbered{kind, typedIndex, INT_MIN});
        if (at != m_numbered.end() && at->m_kind == kind && at->m_number == typedIndex) {
            return at->m_entry;
        }
        return typedIndex >= 0 && static_cast<size_t>(typedIndex) < count ? typedIndex : -1;
    }
    // `visit` on every element read, of every kind.
    template <typename Visit>
    void ForEachElement(Visit visit) {
        const auto each = [&visit](auto& list) {
            for (auto& entry : list) {
                visit(*entry.second);
            }
        };
        each(m_materials);
        each(m_normals);
        each(m_colors);
        each(m_groups);
        each(m_textures);
        each(m_uvs);
    }
    void Clear() {
        m_materials.clear();
        m_normals.clear();
        m_colors.clear();
        m_groups.clear();
        m_textures.clear();
        m_uvs.clear();
        m_numbered.clear();
        m_slots.clear();
    }
};

void KFbxReaderFbx::LayerReadEnd::operator()(LayerRead* read) const { delete read; }

bool KFbxReaderFbx::ReadLayers(KFbxGeometry& geometry) {
    KFbxFile& file = *File();
    if (!m_layerRead) {
        m_layerRead.reset(new LayerRead);
    }
    LayerRead& read = *m_layerRead;
    read.Clear();
    ReadLayerElementMaterials(read.m_materials);
    ReadLayerElementNormals(read.m_normals);
    ReadLayerElementColors(read.m_colors);
    ReadLayerElementPolygonGroups(read.m_groups);
    ReadLayerElementTextures(read.m_textures);
    ReadLayerElementUVs(read.m_uvs);
    read.ForEachElement([&geometry](auto& element) { ReadUnindexedAsDirect(element, geometry); });
    read.Number(KFbxLayer::kMaterials, read.m_materials);
    read.Number(KFbxLayer::kNormals, read.m_normals);
    read.Number(KFbxLayer::kVertexColors, read.m_colors);
    read.Number(KFbxLayer::kPolygonGroups, read.m_groups);
    read.Number(KFbxLayer::kTextures, read.m_textures);
    read.Number(KFbxLayer::kUVs, read.m_uvs);
    std::sort(read.m_numbered.begin(), read.m_numbered.end());

    // The slots are set once the "Layer" fields are read, so that a material or texture element
    // is known to be named once (moved) or more (copied). Every naming is noted; a slot keeps
    // the last element named for it.
    std::pmr::vector<LayerSlot>& slots = read.m_slots;
    auto name = [&slots](int layer, int kind, int entry) {
        if (entry >= 0) {  // naming nothing leaves the slot as it is
            slots.push_back(LayerSlot{layer, kind, entry, static_cast<int>(slots.size())});
        }
    };
    while (file.FieldReadBegin(kLayerField)) {
        const int number = file.FieldReadI();
        // A layer number from the file may not make the geometry build layers without end.
        const bool valid = number >= 0 && number <= KFbxLayerContainer::kMaxLayerNumber;
        if (valid && file.FieldReadBlockBegin()) {
            while (file.FieldReadBegin(kLayerElementField)) {
                if (file.FieldReadBlockBegin()) {
                    while (geometry.GetLayerCount() <= number && geometry.CreateLayer() >= 0) {
                    }
                    // Compared where it lies: the next text read of its record alone replaces it.
                    const std::string_view type = file.FieldReadSByName(kTypeField, "");
                    const int typed = file.FieldReadIByName(kTypedIndexField, 0);
                    if (geometry.GetLayer(number)) {
                        if (type == "LayerElementMaterial") {
                            name(number, KFbxLayer::kMaterials,
                                 read.Find(KFbxLayer::kMaterials, typed, read.m_materials.size()));
                        } else if (type == "LayerElementNormal") {
                            name(number, KFbxLayer::kNormals, read.Find(KFbxLayer::kNormals, typed, read.m_normals.size()));
                        } else if (type == "LayerElementColor") {
                            name(number, KFbxLayer::kVertexColors,
                                 read.Find(KFbxLayer::kVertexColors, typed, read.m_colors.size()));
                        } else if (type == "LayerElementTexture") {
                            name(number, KFbxLayer::kTextures,
                                 read.Find(KFbxLayer::kTextures, typed, read.m_textures.size()));
                        } else if (type == "LayerElementUV") {
                            name(number, KFbxLayer::kUVs, read.Find(KFbxLayer::kUVs, typed, read.m_uvs.size()));
                        } else if (type == "LayerElementPolygonGroup") {
                            name(number, KFbxLayer::kPolygonGroups,
                                 read.Find(KFbxLayer::kPolygonGroups, typed, read.m_groups.size()));
                        }
                    }
                    file.FieldReadBlockEnd();
                }
                file.FieldReadEnd();
            }
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    // The last naming of each slot stands: grouped by slot, the last of a group first.
    std::sort(slots.begin(), slots.end(), [](const LayerSlot& a, const LayerSlot& b) {
        return std::tie(a.m_layer, a.m_kind, b.m_order) < std::tie(b.m_layer, b.m_kind, a.m_order);
    });
    slots.erase(std::unique(slots.begin(), slots.end(),
                            [](const LayerSlot& a, const LayerSlot& b) {
                                return a.m_layer == b.m_layer && a.m_kind == b.m_kind;
                            }),
                slots.end());
    std::sort(slots.begin(), slots.end(), [](const LayerSlot& a, const LayerSlot& b) {
        return std::tie(a.m_kind, a.m_entry, a.m_layer) < std::tie(b.m_kind, b.m_entry, b.m_layer);
    });
    PlaceElements(read.m_materials, KFbxLayer::kMaterials, slots, geometry, &KFbxLayer::SetMaterials);
    PlaceElements(read.m_normals, KFbxLayer::kNormals, slots, geometry, &KFbxLayer::SetNormals);
    PlaceElements(read.m_colors, KFbxLayer::kVertexColors, slots, geometry, &KFbxLayer::SetVertexColors);
    PlaceElements(read.m_textures, KFbxLayer::kTextures, slots, geometry, &KFbxLayer::SetTextures);
    PlaceElements(read.m_uvs, KFbxLayer::kUVs, slots, geometry, &KFbxLayer::SetUVs);
    PlaceElements(read.m_groups, KFbxLayer::kPolygonGroups, slots, geometry, &KFbxLayer::SetPolygonGroups);
    read.Clear();  // elements no layer named end here
    return true;
}

bool KFbxReaderFbx::OptionOn(int flag) const { return !m_options || m_options->GetFlag(flag); }

bool KFbxReaderFbx::ReadGeometryCommon(KFbxGeometry& geometry) {
    ReadMaterials5(geometry);
    ReadTextures5(geometry);
    ReadLinks(geometry);
    ReadShapes(geometry);
    ReadGeometryLayers5(geometry);
    return true;
}

bool KFbxReaderFbx::ReadMaterials5(KFbxGeometry& geometry) {
    if (!OptionOn(KStreamOptionsFbx::eMaterials)) {
        return true;
    }
    KFbxFile& file = *File();
    while (file.FieldReadBegin("Material")) {
        KFbxMaterial* material = m_manager->CreateMaterial("");
        if (material && !(ReadMaterial(*material) && geometry.AddMaterial(material, 0) >= 0)) {
            m_manager->DestroyMaterial(material);
        }
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx::ReadTextures5(KFbxGeometry&) {
    if (!OptionOn(KStreamOptionsFbx::eTexturesAndMedia)) {
        return true;
    }
    KFbxFile& file = *File();
    while (file.FieldReadBegin("Texture")) {
        KFbxTexture* texture = m_manager->CreateTexture("");
        bool kept = false;
        if (texture && ReadTexture(*texture)) {
            try {
                m_textures5.push_back(texture);
                kept = true;
            } catch (const std::bad_alloc&) {
            }
        }
        if (texture && !kept) {
            m_manager->DestroyTexture(texture);
        }
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx::ReadLinks(KFbxGeometry& geometry) {
    if (!OptionOn(KStreamOptionsFbx::eLinks)) {
        return true;
    }
    KFbxFile& file = *File();
    while (file.FieldReadBegin(kLinkField)) {
        KFbxCluster* cluster = m_manager->CreateCluster();
        if (cluster && !(ReadLink5(*cluster) && geometry.AddCluster(cluster) >= 0)) {
            m_manager->DestroyCluster(cluster);
        }
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx::ReadShapes(KFbxGeometry& geometry) {
    if (!OptionOn(KStreamOptionsFbx::eShapes)) {
        return true;
    }
    KFbxFile& file = *File();
    while (file.FieldReadBegin(kShapeField)) {
        const std::string name = file.FieldReadS();
        KFbxShape* shape = m_manager->CreateShape();
        if (shape && !(ReadShape(*shape, geometry) && geometry.AddShape(shape, name.c_str()) >= 0)) {
            m_manager->DestroyShape(shape);
        }
        file.FieldReadEnd();
    }
    return true;
}

bool KFbxReaderFbx::ReadGeometryLayers5(KFbxGeometry& geometry) {
    KFbxFile& file = *File();
    bool ok = true;
    bool any = false;
    while (file.FieldReadBegin("GeometryLayer")) {
        any = true;
        if (file.FieldReadBlockBegin()) {
            file.FieldReadBlock("LayerTextureInfo", [&] {
                const int layer = geometry.CreateLayer();
                if (layer >= 0) {
                    ok = ReadLayerTextureInfo(geometry, layer) && ok;
                }
            });
            file.FieldReadBlockEnd();
        }
        file.FieldReadEnd();
    }
    if (!any && geometry.GetAttributeType() == KFbxNodeAttribute::kMesh) {
        for (KFbxTexture* texture : m_textures5) {
            geometry.AddTexture(texture, 0);
        }
    }
    return ok;
}

bool KFbxReaderFbx::ReadLayerTextureInfo(KFbxGeometry& geometry, int layerNumber) {
    KFbxFile& file = *File();
    KFbxLayer* layer = geometry.GetLayer(layerNumber);
    if (!layer) {
        return false;
    }
    if (!layer->GetTextures()) {
        layer->SetTextures(NewElement<KFbxLayerElementTexture>().release());
    }
    KFbxLayerElementTexture* textures = layer->GetTextures();
    if (!textures) {
        return false;
    }
    const bool isMesh = geometry.GetAttributeType() == KFbxNodeAttribute::kMesh;
    const int polygons = isMesh ? static_cast<KFbxMesh&>(geometry).GetPolygonCount() : 0;
    const int textureCount = static_cast<int>(m_textures5.size());
    bool ok = true;

    textures->SetMappingMode(KFbxLayerElement::kNone);
    textures->SetReferenceMode(KFbxLayerElement::kIndexToDirect);
    const int textureMode = file.FieldReadIByName("TextureMode", 0);
    if (textureMode == 2) {
        textures->SetMappingMode(KFbxLayerElement::kAllSame);
    } else if (textureMode == 6 && isMesh) {
        textures->SetMappingMode(KFbxLayerElement::kByPolygon);
    } else if (textureMode != 0) {
        ok = false;
    }
    textures->SetBlendMode(file.FieldReadIByName("TextureBlendMode", 2));

    if (textures->GetMappingMode() == KFbxLayerElement::kByPolygon && polygons > 0) {
        file.FieldReadIByName("TextureIdCount", 0);
        if (file.FieldReadBegin("TextureId")) {
            // Each texture enters the direct array once, in order of first use.
            std::map<int, int> directOf;
            for (int p = 0; p < polygons; ++p) {
                const int id = file.FieldReadI();
                int direct = -1;
                const auto found = directOf.find(id);
                if (found != directOf.end()) {
                    direct = found->second;
                } else if (id >= 0 && id < textureCount) {
                    direct = textures->AddDirect(m_textures5[static_cast<size_t>(id)]);
                    directOf[id] = direct;
                } else {
                    // An id naming no texture leaves the polygon without one.
                    ok = false;
                }
                textures->AddIndex(direct);
            }
            file.FieldReadEnd();
        }
    } else {
        const int id = file.FieldReadIByName("TextureId", 0);
        if (id >= 0 && id < textureCount) {
            textures->AddIndex(textures->AddDirect(m_textures5[static_cast<size_t>(id)]));
        }
    }

    const int uvMode = file.FieldReadIByName("UVMode", 0);
    if (uvMode == 0) {
        return ok;
    }
    const std::shared_ptr<KFbxLayerElementUV> made = NewElement<KFbxLayerElementUV>();
    layer->ShareElement(made);
    KFbxLayerElementUV* uvs = made.get();
    if (!uvs) {
        return false;
    }
    if (uvMode == 3 || uvMode == 4) {
        uvs->SetMappingMode(KFbxLayerElement::kByControlPoint);
    } else if ((uvMode == 7 || uvMode == 8) && isMesh) {
        uvs->SetMappingMode(KFbxLayerElement::kByPolygonVertex);
    } else {
        return false;
    }
    uvs->SetReferenceMode(uvMode == 4 || uvMode == 8 ? KFbxLayerElement::kIndexToDirect : KFbxLayerElement::kDirect);
    const int uvCount = file.FieldReadIByName("UVCount", 0);
    if (uvCount > 0 && file.FieldReadBegin("UV")) {
        // Never more pairs than the field holds.
        detail::AppendOpenField(file, uvCount, uvs->GetDirectArray());
        file.FieldReadEnd();
    }
    if (uvs->GetReferenceMode() == KFbxLayerElement::kIndexToDirect) {
        const int count = uvs->GetMappingMode() == KFbxLayerElement::kByControlPoint
                              ? geometry.GetControlPointsCount()
                              : static_cast<KFbxMesh&>(geometry).GetPolygonVertices().GetCount();
        if (count > 0) {
            file.FieldReadIByName("UVIdCount", 0);
            if (file.FieldReadBegin("UVId")) {
                KArray<int>& indices = uvs->GetIndexArray();
                const int read = std::min(count, file.FieldReadGetCount());
                const int pairs = uvs->GetDirectArray().GetCount();
                indices.SetCount(0);
                indices.AppendFilled(read, [&file, &ok, read, pairs](int* out) {
                    file.FieldReadInts(out, read);
                    for (int i = 0; i < read; ++i) {
                        if (out[i] < 0 || out[i] >= pairs) {
                            out[i] = 0;
                            ok = false;
                        }
                    }
                });
                file.FieldReadEnd();
            }
        }
    }
    return ok;
}

void KFbxReaderFbx::FixTextureLayerIndices(KFbxMesh& mesh) {
    if (mesh.GetLayerCountOfType(KFbxLayer::kTextures) <= 1 || m_textures5.empty()) {
        return;
    }
    const int listSize = static_cast<int>(m_textures5.size());
    for (int l = 0; l < mesh.GetLayerCount(); ++l) {
        KFbxLayerElementTexture* textures = mesh.GetLayer(l)->GetTextures();
        if (!textures || textures->GetReferenceMode() != KFbxLayerElement::kIndexToDirect) {
            continue;
        }
        const KArray<int>& indices = textures->GetIndexArray();
        KArray<KFbxTexture*>& direct = textures->GetDirectArray();
        for (int i = 0; i < indices.GetCount(); ++i) {
            // An index this mesh cannot mean (past the list) would grow the array without end.
            const int wanted = indices[i];
            if (wanted >= listSize) {
                continue;
            }
            while (direct.GetCount() <= wanted) {
                const int at = direct.GetCount();
                if (textures->AddDirect(m_textures5[static_cast<size_t>(at < listSize ? at : 0)]) < 0) {
                    return;
                }
            }
        }
    }
}
