// KFbxReaderFbx, shading: materials, textures, videos, the version-5 media clips, and the merge of duplicates.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "reader/KFbxImage.h"
#include "reader/KFbxImageHandlerRegistry.h"
#include "reader/KFbxReaderFbx.h"
#include "reader/KFbxSceneFile.h"
#include "reader/KFbxTempFileList.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFlatMap.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KProperty.h"
#include "foundation/KPath.h"
#include "platform/KFileSystem.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxPropertyRows.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxVideo.h"

namespace {

// Position of `text` in `names` (case-sensitive), `fallback` when absent.
int Keyword(const std::string& text, std::initializer_list<const char*> names, int fallback = 0) {
    int index = 0;
    for (const char* name : names) {
        if (text == name) {
            return index;
        }
        ++index;
    }
    return fallback;
}

int AlphaSource(const std::string& text) { return Keyword(text, {"None", "RGB_Intensity", "Alpha_Black"}); }

// Names read once per texture, material or video: made once, not hashed at each call.
constexpr KFbxFieldName kVersionField{"Version"};
constexpr KFbxFieldName kShadingModelField{"ShadingModel"};
constexpr KFbxFieldName kMultiLayerField{"MultiLayer"};
constexpr KFbxFieldName kTextureNameField{"TextureName"};
constexpr KFbxFieldName kFileNameField{"FileName"};
constexpr KFbxFieldName kRelativeFilenameField{"RelativeFilename"};
constexpr KFbxFieldName kMediaField{"Media"};
constexpr KFbxFieldName kAlphaSourceField{"Texture_Alpha_Source"};
constexpr KFbxFieldName kUVTranslationField{"ModelUVTranslation"};
constexpr KFbxFieldName kUVScalingField{"ModelUVScaling"};
constexpr KFbxFieldName kCroppingField{"Cropping"};
constexpr KFbxFieldName kUseMipMapField{"UseMipMap"};
constexpr KFbxFieldName kOriginalFormatField{"OriginalFormat"};
constexpr KFbxFieldName kOriginalFilenameField{"OriginalFilename"};
constexpr KFbxFieldName kContentField{"Content"};

// The open field's next `count` doubles; false (nothing read) when it holds fewer.
template <typename Name, size_t N>
bool ReadDoubles(KFbxFile& file, const Name& name, double (&values)[N]) {
    if (!file.FieldReadBegin(name)) {
        return false;
    }
    const bool whole = file.FieldReadGetCount() >= static_cast<int>(N);
    for (size_t i = 0; whole && i < N; ++i) {
        values[i] = file.FieldReadD();
    }
    file.FieldReadEnd();
    return whole;
}

// "ModelUVTranslation" and "ModelUVScaling" store V first.
void ReadModelUV(KFbxFile& file, KFbxTexture& texture) {
    double pair[2];
    if (ReadDoubles(file, kUVTranslationField, pair)) {
        texture.SetUVTranslation(KFbxVector2(pair[1], pair[0]));
    }
    if (ReadDoubles(file, kUVScalingField, pair)) {
        texture.SetUVScaling(KFbxVector2(pair[1], pair[0]));
    }
}

// "Cropping" stores bottom, right, top, left.
void ReadCropping(KFbxFile& file, KFbxTexture& texture) {
    if (!file.FieldReadBegin(kCroppingField)) {
        return;
    }
    if (file.FieldReadGetCount() >= 4) {
        int values[4];
        for (int& value : values) {
            value = file.FieldReadI();
        }
        texture.SetCropping(values[3], values[2], values[1], values[0]);
    }
    file.FieldReadEnd();
}

std::string LowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The video's file name as its properties hold it ("Path"), set or read.
std::string VideoPath(const KFbxVideo& video) {
    if (const char* name = video.GetFileName()) {
        return name;
    }
    const KFbxVideoProperties* properties = video.GetProperties();
    return properties ? std::string(properties->m_path.GetCachedValue().Buffer()) : std::string();
}

bool IsTiffExtension(const char* path) {
    const std::string extension = LowerCase(KPathGetExtension(path).Buffer());
    return extension == "tif" || extension == "tiff";
}

// The path with ".tif" in place of its last extension (appended when it has none).
std::string TiffPath(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    const bool hasDot = dot != std::string::npos && (separator == std::string::npos || dot > separator);
    return (hasDot ? path.substr(0, dot) : path) + ".tif";
}

// The older properties of a material that later exporters leave out, each with the entry it is
// derived from and, for the colours, the factor that scales it.
struct OlderProperty {
    const char* m_name;
    const char* m_source;
    const char* m_factor;  // null: none
    bool m_complement;     // the value is 1 - the source's
};
constexpr OlderProperty kOlderProperties[] = {{"Ambient", "AmbientColor", "AmbientFactor", false},
                                              {"Diffuse", "DiffuseColor", "DiffuseFactor", false},
                                              {"Specular", "SpecularColor", "SpecularFactor", false},
                                              {"Emissive", "EmissiveColor", "EmissiveFactor", false},
                                              {"Shininess", "ShininessExponent", nullptr, false},
                                              {"Opacity", "TransparencyFactor", nullptr, true}};
constexpr int kOlderCount = sizeof(kOlderProperties) / sizeof(kOlderProperties[0]);

// Which names of kOlderProperties the current block's "Properties60" holds entries of: bit
// 3 * i + k for the k-th name (own, source, factor) of row i; the older form names each entry
// by its field. Opens the block's first record by its number, so the field's counter is left
// where a read of it left it.
unsigned OlderEntriesHeld(KFbxFile& file) {
    unsigned held = 0;
    auto note = [&](const char* name) {
        for (int i = 0; i < kOlderCount; ++i) {
            const OlderProperty& row = kOlderProperties[i];
            const char* names[3] = {row.m_name, row.m_source, row.m_factor};
            for (int k = 0; k < 3; ++k) {
                // The first letter rules out most names without a call.
                if (names[k] && names[k][0] == name[0] && std::strcmp(names[k], name) == 0) {
                    held |= 1u << (3 * i + k);
                }
            }
        }
    };
    static constexpr KFbxFieldName kProperties60{"Properties60"};
    static constexpr KFbxFieldName kProperty{"Property"};
    if (!file.FieldReadBeginInstance(kProperties60, 0)) {
        return held;
    }
    if (file.FieldReadBlockBegin()) {
        const int entries = file.FieldGetInstanceCount(kProperty);
        // Looked up once, while the block is current.
        const int field = file.FieldFind(kProperty);
        // A row whose own entry is held is read as it stands, whatever else the block holds:
        // once every own entry is seen the rest tell nothing. Exporters write the older names
        // last, so they are looked for from the end.
        constexpr unsigned kOwnEntries = 0b001001001001001001u;
        static_assert(kOlderCount == 6, "one own bit per row");
        for (int i = entries - 1; i >= 0 && (held & kOwnEntries) != kOwnEntries; --i) {
            if (file.FieldReadBeginInstanceOf(field, i)) {
                note(file.FieldReadS());
                file.FieldReadEnd();
            }
        }
        for (int f = 0; entries == 0 && f < file.FieldGetCount(); ++f) {
            note(file.FieldGetName(f));
        }
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return held;
}

// Later exporters give a material's colours only as "...Color" times "...Factor", its
// shininess as "ShininessExponent" and its opacity as 1 - "TransparencyFactor". Each older
// property the block (already read into `set`) lacks takes its value from those, as if the
// block held it; a block that holds it keeps its own.
void DeriveOlderMaterialProperties(KFbxFile& file, KFbxPropertyHandler& set) {
    const unsigned held = OlderEntriesHeld(file);
    // The values of name `k` of row `i` as read; false when the block has none.
    auto read = [&](int i, int k, const char* name, double* values, int count) {
        KProperty* property = held & (1u << (3 * i + k)) ? set.FindPropertyByName(name) : nullptr;
        return property && property->GetValues(values, count) == count;
    };
    for (int i = 0; i < kOlderCount; ++i) {
        const OlderProperty& row = kOlderProperties[i];
        const int count = row.m_factor ? 3 : 1;
        double values[3];
        if (held & (1u << (3 * i)) || !read(i, 1, row.m_source, values, count)) {
            continue;
        }
        double factor = 1.0;
        if (row.m_factor) {
            read(i, 2, row.m_factor, &factor, 1);
        }
        for (int c = 0; c < count; ++c) {
            values[c] *= factor;
        }
        if (row.m_complement) {
            values[0] = 1.0 - values[0];
        }
        if (KProperty* property = set.FindPropertyByName(row.m_name)) {
            property->SetFromValues(values, count);
        }
    }
}

// The objects a merge takes away, each to the one kept in its place.
using MergedObjects = KFlatMap<const KFbxObject*, KFbxObject*>;

// Every use in the layer elements of `container` of an object `merged` maps becomes the object
// it maps to, the scene lists counting the moved uses.
template <typename T>
void RedirectInElement(KFbxLayerContainer& container, KFbxLayerElementTemplate<T*>* element,
                       const MergedObjects& merged, bool (KFbxSceneLists::*add)(KFbxObject*),
                       bool (KFbxSceneLists::*remove)(KFbxObject*)) {
    if (!element) {
        return;
    }
    KFbxSceneLists* lists = container.GetSceneLists();
    const int used = detail::UsedCount(element);
    KArray<T*>& direct = element->GetDirectArray();
    for (int i = 0; i < direct.GetCount(); ++i) {
        KFbxObject* const* kept = direct[i] ? merged.Find(direct[i]) : nullptr;
        if (!kept) {
            continue;
        }
        if (lists && i < used) {
            (lists->*add)(*kept);
            (lists->*remove)(direct[i]);
        }
        direct[i] = static_cast<T*>(*kept);
    }
}

void RedirectInContainer(KFbxLayerContainer& container, const MergedObjects& merged) {
    for (int l = 0; l < container.GetLayerCount(); ++l) {
        KFbxLayer* layer = container.GetLayer(l);
        RedirectInElement(container, layer->GetMaterials(), merged, &KFbxSceneLists::AddMaterial,
                          &KFbxSceneLists::RemoveMaterial);
        RedirectInElement(container, layer->GetTextures(), merged, &KFbxSceneLists::AddTexture,
                          &KFbxSceneLists::RemoveTexture);
    }
}

// The objects kept so far by a merge pass, found by what their equality compares: a key of
// exact bytes and up to four values where a NaN on either side equals anything (a texture's UV
// scaling and translation). A kept object whose values hold NaNs in the places of `pattern` can
// equal an object whose values hold NaNs elsewhere only on the places neither has: one table per
// (pattern, places compared) maps the key and those values to the first kept object, the tables
// made when first asked for. A look-up is then a probe per pattern that kept objects have,
// whatever their number.
class KeptObjects {
public:
    explicit KeptObjects(int values) : m_values(values), m_all((1u << values) - 1) {}

    // The index of the first kept object whose key and values match, or -1.
    int Find(const std::string& key, const double* values) {
        const unsigned own = Pattern(values);
        int first = -1;
        for (unsigned pattern = 0; pattern <= m_all; ++pattern) {
            if ((m_patterns >> pattern & 1u) == 0) {
                continue;
            }
            const unsigned compared = m_all & ~pattern & ~own;
            Make(pattern, compared);
            const auto found = m_first.find(TableKey(key, values, pattern, compared));
            if (found != m_first.end() && (first < 0 || found->second < first)) {
                first = found->second;
            }
        }
        return first;
    }

    // Keeps object `index` (after every object kept before it).
    void Add(const std::string& key, const double* values, int index) {
        Kept kept{key, {}, index};
        std::copy(values, values + m_values, kept.m_values);
        const unsigned pattern = Pattern(values);
        m_kept[pattern].push_back(std::move(kept));
        m_patterns |= 1u << pattern;
        for (unsigned compared = 0; compared <= m_all; ++compared) {
            if (m_made.count(Pair(pattern, compared)) > 0) {
                Enter(m_kept[pattern].back(), pattern, compared);
            }
        }
    }

private:
    struct Kept {
        std::string m_key;
        double m_values[4];
        int m_index;
    };

    unsigned Pattern(const double* values) const {
        unsigned pattern = 0;
        for (int i = 0; i < m_values; ++i) {
            pattern |= values[i] != values[i] ? 1u << i : 0u;
        }
        return pattern;
    }
    static unsigned Pair(unsigned pattern, unsigned compared) { return pattern << 4 | compared; }
    std::string TableKey(const std::string& key, const double* values, unsigned pattern, unsigned compared) const {
        std::string table = key;
        table += static_cast<char>(Pair(pattern, compared));
        for (int i = 0; i < m_values; ++i) {
            if ((compared >> i & 1u) != 0) {
                table.append(reinterpret_cast<const char*>(&values[i]), sizeof values[i]);
            }
        }
        return table;
    }
    void Enter(const Kept& kept, unsigned pattern, unsigned compared) {
        m_first.emplace(TableKey(kept.m_key, kept.m_values, pattern, compared), kept.m_index);
    }
    // The table of objects of `pattern` compared on `compared`, made with those kept so far.
    void Make(unsigned pattern, unsigned compared) {
        if (m_made.insert(Pair(pattern, compared)).second) {
            for (const Kept& kept : m_kept[pattern]) {
                Enter(kept, pattern, compared);
            }
        }
    }

    int m_values;
    unsigned m_all;
    unsigned m_patterns = 0;  // one bit per pattern some kept object has
    std::vector<Kept> m_kept[16];
    std::set<unsigned> m_made;
    std::unordered_map<std::string, int> m_first;
};

// Which objects of a scene's list the merge pass keeps and which merge into which, as its
// pairwise comparison decides: for each object in turn (those `takesPart` passes over left
// alone), the first kept object equal to it (IsEqual), found through `key` (false: it equals
// none), else it is kept. IsEqual confirms each one found; should the key ever find one it does
// not, the kept objects are asked in order. The merges (merged, kept) come in the pass's order:
// by the kept object, then the merged ones from the last.
template <typename T, typename TakesPart, typename Key>
std::vector<std::pair<KFbxObject*, KFbxObject*>> PlanMerges(const std::vector<T*>& objects, int values,
                                                            TakesPart takesPart, Key key) {
    const int count = static_cast<int>(objects.size());
    auto equal = [&objects](int j, int i) {
        return objects[static_cast<size_t>(j)]->IsEqual(objects[static_cast<size_t>(i)]);
    };
    KeptObjects index(values);
    std::vector<int> kept;
    std::vector<std::vector<int>> mergedInto(objects.size());
    std::string bytes;
    double numbers[4] = {0.0, 0.0, 0.0, 0.0};
    for (int j = 0; j < count; ++j) {
        T* object = objects[static_cast<size_t>(j)];
        if (!object || !takesPart(*object)) {
            continue;
        }
        if (!key(*object, bytes, numbers)) {
            kept.push_back(j);  // kept, and no later object equals it
            continue;
        }
        int first = index.Find(bytes, numbers);
        if (first >= 0 && !equal(j, first)) {
            first = -1;
            for (const int candidate : kept) {
                if (equal(j, candidate)) {
                    first = candidate;
                    break;
                }
            }
        }
        if (first >= 0) {
            mergedInto[static_cast<size_t>(first)].push_back(j);
        } else {
            kept.push_back(j);
            index.Add(bytes, numbers, j);
        }
    }
    std::vector<std::pair<KFbxObject*, KFbxObject*>> merges;
    for (int i = 0; i < count; ++i) {
        const std::vector<int>& merged = mergedInto[static_cast<size_t>(i)];
        for (auto at = merged.rbegin(); at != merged.rend(); ++at) {
            merges.emplace_back(objects[static_cast<size_t>(*at)], objects[static_cast<size_t>(i)]);
        }
    }
    return merges;
}

// Each plug linked to `from`'s set (either way) is linked to `to`'s set too, once.
void RedirectConnections(KPlug& from, KPlug& to) {
    std::vector<KPlug*> destinations;
    for (int i = 0; i < from.GetDstCount(); ++i) {
        destinations.push_back(from.GetDst(i));
    }
    std::vector<KPlug*> sources;
    for (int i = 0; i < from.GetSrcCount(); ++i) {
        sources.push_back(from.GetSrc(i));
    }
    for (KPlug* destination : destinations) {
        if (destination && destination != &to && !destination->IsConnectedSrc(&to)) {
            destination->ConnectSrc(&to);
        }
    }
    for (KPlug* source : sources) {
        if (source && source != &to && !to.IsConnectedSrc(source)) {
            to.ConnectSrc(source);
        }
    }
}

// The objects of one of a scene's lists, in order.
template <typename T>
std::vector<T*> Listed(KFbxSceneLists& lists, int (KFbxSceneLists::*count)() const,
                       KFbxObject* (KFbxSceneLists::*get)(int)) {
    std::vector<T*> objects;
    for (int i = 0; i < (lists.*count)(); ++i) {
        objects.push_back(static_cast<T*>((lists.*get)(i)));
    }
    return objects;
}

}  // namespace

// ---- objects --------------------------------------------------------------------------------

void KFbxReaderFbx::ReadShadingObject(std::string_view kind, const char* name) {
    if (!m_manager) {
        return;
    }
    KFbxTakeNodeContainer* object = nullptr;
    if (kind == "Material") {
        KFbxMaterial* material = m_manager->CreateMaterial(name);
        object = material;
        if (material) {
            ReadMaterial(*material);
        }
    } else if (kind == "Texture") {
        KFbxTexture* texture = m_manager->CreateTexture(name);
        object = texture;
        if (texture) {
            ReadTexture(*texture);
        }
    } else if (kind == "Video") {
        KFbxVideo* video = m_manager->CreateVideo(name);
        object = video;
        if (video) {
            ReadVideo(*video);
        }
    }
    if (object) {
        RegisterReadObject(name, *object);
    }
}

void KFbxReaderFbx::ReadObjectProperties(KFbxTakeNodeContainer& object, const std::function<void()>& completeBlock) {
    // The set is asked through its own search, which makes none of its rows. With the object as
    // owner, entries it lacks become its own properties, so links to them ("OP" connections to a
    // material's "DiffuseColor") find them.
    KFbxPropertyHandler* handler = object.GetPropertyHandler();
    File()->ReadProperties(handler, handler);
    if (completeBlock) {
        completeBlock();
    }
    object.PushPropertiesToDefaultChannels();
    ConnectObjectReferences(object);
}

void KFbxReaderFbx::ListConnectedTextures(KFbxScene& scene) {
    KFbxSceneLists* lists = scene.GetSceneLists();
    if (!lists) {
        return;
    }
    // A texture joins the lists when a node uses it; one a file links only to a material's
    // property ("DiffuseColor", an exporter's "...|baseColorMap") or to another texture's
    // would leave the scene.
    std::vector<KFbxObject*> pending;
    pending.reserve(static_cast<size_t>(lists->GetMaterialCount()) + static_cast<size_t>(lists->GetTextureCount()));
    KFlatMap<const KFbxObject*, bool> listed;  // one block, not a node per texture
    for (int i = 0; i < lists->GetMaterialCount(); ++i) {
        pending.push_back(lists->GetMaterial(i));
    }
    for (int i = 0; i < lists->GetTextureCount(); ++i) {
        pending.push_back(lists->GetTexture(i));
        listed.Insert(lists->GetTexture(i), true);
    }
    auto take = [&](const KPlug* source) {
        KFbxObject* owner = detail::OwnerOfPlug(source);
        if (owner && owner->GetType() == KFbxObject::kTypeTexture && listed.Insert(owner, true) &&
            lists->AddTexture(owner)) {
            pending.push_back(owner);
        }
    };
    for (size_t next = 0; next < pending.size(); ++next) {
        KFbxPropertyHandler* set = pending[next] ? pending[next]->GetPropertyHandler() : nullptr;
        for (int s = 0; set && s < set->GetSrcCount(); ++s) {
            take(set->GetSrc(s));
        }
        for (int p = 0; set && p < set->GetPropertyCount(); ++p) {
            const KProperty* property = set->GetProperty(p);
            for (int s = 0; property && s < property->GetSrcCount(); ++s) {
                take(property->GetSrc(s));
            }
        }
    }
    // A video connected to its texture before the texture had a user was listed nowhere. The
    // lists keep one video of a name.
    std::unordered_set<std::string> videos;
    for (int i = 0; i < lists->GetVideoCount(); ++i) {
        videos.insert(lists->GetVideo(i)->GetName());
    }
    for (int i = 0; i < lists->GetTextureCount(); ++i) {
        KFbxVideo* video = static_cast<KFbxTexture*>(lists->GetTexture(i))->GetVideo();
        if (video && videos.insert(video->GetName()).second) {
            lists->AddVideo(video);
        }
    }
}

bool KFbxReaderFbx::ReadMaterial(KFbxMaterial& material) {
    KFbxSceneFile& file = *File();
    if (file.IsLayout5()) {
        material.SetName(file.FieldReadS());
        if (!file.FieldReadBlockBegin()) {
            return true;
        }
        material.SetShadingModel(LowerCase(file.FieldReadSByName("ShadingModel", "phong")).c_str());
        using ColorSetter = void (KFbxMaterial::*)(const KFbxColor&);
        const std::pair<const char*, ColorSetter> colors[] = {{"Ambient", &KFbxMaterial::SetAmbient},
                                                              {"Diffuse", &KFbxMaterial::SetDiffuse},
                                                              {"Specular", &KFbxMaterial::SetSpecular},
                                                              {"Emissive", &KFbxMaterial::SetEmissive}};
        for (const auto& color : colors) {
            double rgb[3];
            if (ReadDoubles(file, color.first, rgb)) {
                (material.*color.second)(KFbxColor(rgb[0], rgb[1], rgb[2], 1.0));
            }
        }
        if (file.FieldReadBegin("Shininess")) {
            // Older sections keep it as an exponent up to 128, later ones as a percentage.
            const double scale = file.GetSectionVersion(file.GetSelectedSection()) > 2999 ? 0.01 : 1.0 / 128.0;
            material.SetShininess(file.FieldReadD() * scale);
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin("Reflectivity")) {
            material.SetReflectivity(file.FieldReadD());
            file.FieldReadEnd();
        }
        if (file.FieldReadBegin("Alpha")) {
            material.SetOpacity(file.FieldReadD());
            file.FieldReadEnd();
        }
        file.FieldReadBlockEnd();
        return true;
    }
    material.SetShadingModel(LowerCase(file.FieldReadSByName(kShadingModelField, "phong")).c_str());
    material.SetMultiLayer(file.FieldReadIByName(kMultiLayerField, 0) != 0);
    ReadObjectProperties(material, [&] {
        if (KFbxPropertyHandler* set = material.GetPropertyHandler()) {
            DeriveOlderMaterialProperties(file, *set);
        }
    });
    return true;
}

bool KFbxReaderFbx::ReadTexture(KFbxTexture& texture) {
    KFbxSceneFile& file = *File();
    if (file.IsLayout5()) {
        texture.SetName(file.FieldReadS());
        if (!file.FieldReadBlockBegin()) {
            return true;
        }
        texture.SetMediaName(file.FieldReadSByName("Media", ""));
        double uv[2];
        double xyz[3];
        if (ReadDoubles(file, "Translation", uv)) {
            texture.SetDefaultT(KFbxVector4(uv[0], uv[1], 0.0, 1.0));
        }
        if (ReadDoubles(file, "Rotation", xyz)) {
            texture.SetDefaultR(KFbxVector4(xyz[0], xyz[1], xyz[2], 1.0));
        }
        if (ReadDoubles(file, "Scaling", uv)) {
            texture.SetDefaultS(KFbxVector4(uv[0], uv[1], 1.0, 1.0));
        }
        if (file.FieldReadBegin("TextureAlpha")) {
            texture.SetDefaultAlpha(KFbxMaterial::Clamp(file.FieldReadD()));
            file.FieldReadEnd();
        }
        ReadModelUV(file, texture);
        texture.SetAlphaSource(AlphaSource(file.FieldReadSByName("Texture_Alpha_Source", "")));
        ReadCropping(file, texture);
        texture.SetMappingType(Keyword(file.FieldReadSByName("Texture_Mapping_Type", ""),
                                       {"None", "Planar", "Spherical", "Cylindrical", "Box", "Face", "UV",
                                        "Environment"}));
        texture.SetPlanarMappingNormal(Keyword(file.FieldReadSByName("Texture_Planar_Mapping_Normal", ""), {"X", "Y", "Z"}));
        texture.SetSwapUV(file.FieldReadIByName("SwapUV", 0) != 0);
        texture.SetMaterialUse(file.FieldReadIByName("MaterialMode", 0));
        texture.SetTextureUse(Keyword(file.FieldReadSByName("TextureUse", ""),
                                      {"Standard", "ShadowMap", "LightMap", "SphericalReflexionMap",
                                       "SphereReflexionMap", "BumpNormalMap"}));
        const int wrapU = file.FieldReadIByName("WrapU", 0);
        texture.SetWrapMode(wrapU, file.FieldReadIByName("WrapV", 0));
        texture.SetBlendMode(file.FieldReadIByName("BlendMode", 0));
        file.FieldReadBlockEnd();
        return true;
    }
    // Used before the next text read replaces it: no copy.
    const char* name = file.FieldReadSByName(kTextureNameField, "");
    if (name && *name) {
        texture.SetName(name);
    }
    texture.SetFileName(file.FieldReadSByName(kFileNameField, ""));
    texture.SetRelativeFileName(file.FieldReadSByName(kRelativeFilenameField, ""));
    texture.SetMediaName(file.FieldReadSByName(kMediaField, ""));
    ReadObjectProperties(texture);
    ReadModelUV(file, texture);
    texture.SetAlphaSource(AlphaSource(file.FieldReadSByName(kAlphaSourceField, "")));
    ReadCropping(file, texture);
    return true;
}

// ---- media ----------------------------------------------------------------------------------

bool KFbxReaderFbx::ReadVideo(KFbxVideo& video) {
    KFbxSceneFile& file = *File();
    if (file.IsLayout5()) {
        return true;
    }
    ReadObjectProperties(video);
    video.SetUseMipMap(file.FieldReadIByName(kUseMipMapField, 0) != 0);
    if (file.FieldReadIByName(kVersionField, 0) > 100) {
        video.SetOriginalFormat(file.FieldReadIByName(kOriginalFormatField, 0) != 0);
        video.SetOriginalFilename(file.FieldReadSByName(kOriginalFilenameField, ""));
    }
    KString name = VideoPath(video).c_str();
    KString relative = file.FieldReadSByName(kRelativeFilenameField, "");
    if (file.FieldReadBegin(kContentField)) {
        bool written = false;
        if (file.ExtractEmbeddedMedia(name, relative, "", &written)) {
            if (written) {
                m_writtenMedia.insert(name.Buffer());
            }
            if (!video.GetOriginalFormat() && ConvertExtractedTiff(name, video.GetOriginalFilename(), true)) {
                relative = "";
            }
        }
        file.FieldReadEnd();
    }
    video.SetFileName(name.Buffer());
    video.SetRelativeFileName(relative.Buffer());
    return video.GetFileName() != nullptr;
}

bool KFbxReaderFbx::ConvertExtractedTiff(KString& name, const char* description, bool writeTiff) {
    const std::string path = name.Buffer();
    auto converted = m_convertedMedia.find(path);
    if (converted != m_convertedMedia.end()) {
        // Extracted earlier in this read and turned into a ".tif" already.
        name = converted->second.c_str();
        return true;
    }
    // A file this read did not write is someone's: it is used as it stands.
    if (!m_writtenMedia.count(path) || IsTiffExtension(path.c_str())) {
        return false;
    }
    KFbxImage image;
    image.SetDescription(description);
    image.m_flag = 0;
    KString oversized;
    if (!KFbxReadTiffImage(path.c_str(), image, false, &oversized)) {
        // An image larger than its data can fill is damage, told at the record it came from
        // ("Content", still open); the extracted file stays as it is.
        if (!oversized.IsEmpty()) {
            File()->FieldReadNoteDamage(oversized.Buffer());
        }
        return false;
    }
    const std::string target = TiffPath(path);
    bool done = false;
    for (int i = 0; !done && m_manager && i < m_manager->GetImageHandlerRegistryCount(); ++i) {
        const KFbxImageHandlerRegistry* registry = m_manager->GetImageHandlerRegistry(i);
        done = registry && registry->Convert(1, target.c_str(), &image);
    }
    // The ".tif" goes beside the extracted file, never over a file that is there already.
    if (!done && writeTiff && !platform::Exists(target.c_str())) {
        // Compressed as its source was: written plain, a few kilobytes of deflate data could
        // fill the media folder with hundreds of megabytes.
        done = KFbxWriteTiffImage(target.c_str(), image, image.IsFromCompressedData());
    }
    if (!done) {
        return false;
    }
    m_writtenMedia.insert(target);
    KFbxTempFileList::Get().Add(target.c_str(), true);
    KString fixed = path.c_str();
    FixMediaExtension(fixed);
    m_convertedMedia[path] = target;
    name = target.c_str();
    return true;
}

void KFbxReaderFbx::FixMediaExtension(KString& path) {
    if (IsTiffExtension(path.Buffer())) {
        return;
    }
    const std::string old = path.Buffer();
    if (m_writtenMedia.erase(old) > 0) {
        platform::RemoveFile(old.c_str());
    }
    if (old.find('.') != std::string::npos) {
        path = TiffPath(old).c_str();
    }
}

int KFbxReaderFbx::FindMediaName(const char* name, const std::vector<std::string>& list) {
    for (size_t i = 0; name && i < list.size(); ++i) {
        if (list[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

KString KFbxReaderFbx::ResolveMediaPath(const char* fileName, const char* relativeFileName) {
    KFbxSceneFile& file = *File();
    const std::string name = fileName ? fileName : "";
    const std::string relative = relativeFileName ? relativeFileName : "";
    const KString full = name.empty() ? KString("") : KString(file.GetFullFileName(name.c_str()));
    const KString fullRelative = relative.empty() ? KString("") : KString(file.GetFullFileName(relative.c_str()));
    if (!full.IsEmpty() && KFileExists(full.Buffer())) {
        return full;
    }
    if (!fullRelative.IsEmpty() && KFileExists(fullRelative.Buffer())) {
        return fullRelative;
    }
    if (!name.empty()) {
        return full;
    }
    return relative.empty() ? KString("") : fullRelative;
}

KString KFbxReaderFbx::ReadVideo5() {
    KFbxSceneFile& file = *File();
    bool originalFormat = true;
    std::string description;
    if (file.FieldReadIByName("Version", 100) > 100) {
        originalFormat = file.FieldReadIByName("OriginalFormat", 1) != 0;
        description = file.FieldReadSByName("OriginalFilename", "");
    }
    KString name = file.FieldReadSByName("Filename", "");
    KString relative = file.FieldReadSByName("RelativeFilename", "");
    if (file.FieldReadBegin("Content")) {
        bool written = false;
        const bool extracted = file.ExtractEmbeddedMedia(name, relative, "", &written);
        if (extracted) {
            if (written) {
                m_writtenMedia.insert(name.Buffer());
            }
            if (!originalFormat) {
                // Written as a ".tif" beside the extracted file as the 6.x videos are: the
                // TIFF read would otherwise leave the clip's path naming nothing.
                ConvertExtractedTiff(name, description.c_str(), true);
            }
        }
        file.FieldReadEnd();
        if (extracted) {
            return name;
        }
    }
    return ResolveMediaPath(name.Buffer(), relative.Buffer());
}

bool KFbxReaderFbx::ReadMedia5(KFbxScene& scene) {
    KFbxSceneFile& file = *File();
    std::vector<std::string> names;
    std::vector<std::string> paths;
    // The first place of each name in `names`, as FindMediaName answers it, without a pass over
    // the names for each clip, texture, camera and light.
    std::unordered_map<std::string, int> firstOf;
    auto find = [&firstOf](const char* name) {
        const auto found = name ? firstOf.find(name) : firstOf.end();
        return found == firstOf.end() ? -1 : found->second;
    };
    // "Media" { "Video" { "Video": name { "Type": "Clip", ... } ... } }
    auto clip = [&](const std::string& name) {
        if (std::string(file.FieldReadSByName("Type", "")) == "Clip") {
            const KString path = ReadVideo5();
            if (!path.IsEmpty()) {
                firstOf.emplace(name, static_cast<int>(names.size()));
                names.push_back(name);
                paths.emplace_back(KPathClean(path.Buffer()).Buffer());
            }
        }
    };
    if (file.IsLayout5()) {
        file.FieldReadBlock("Media", [&] {
            file.FieldReadBlock("Video", [&] {
                const int count = file.FieldGetInstanceCount("Video");
                for (int i = 0; i < count; ++i) {
                    if (!file.FieldReadBeginInstance("Video", i)) {
                        continue;
                    }
                    // The first clip of a name wins.
                    const std::string name = file.FieldReadS();
                    if (!name.empty() && find(name.c_str()) < 0 && file.FieldReadBlockBegin()) {
                        clip(name);
                        file.FieldReadBlockEnd();
                    }
                    file.FieldReadEnd();
                }
            });
        });
    }
    KFbxSceneLists* lists = scene.GetSceneLists();
    if (names.empty() || !lists) {
        return true;
    }
    for (int i = 0; i < lists->GetTextureCount(); ++i) {
        auto* texture = static_cast<KFbxTexture*>(lists->GetTexture(i));
        const int found = texture ? find(texture->GetMediaName().Buffer()) : -1;
        if (found < 0) {
            continue;
        }
        const std::string& path = paths[static_cast<size_t>(found)];
        texture->SetFileName(path.c_str());
        if (*texture->GetRelativeFileName() == '\0') {
            texture->SetRelativeFileName(file.GetRelativeFileName(path.c_str()));
        }
    }
    KArray<KFbxNode*> nodes;
    lists->FillNodeArrayByAttributeType(nodes, KFbxNodeAttribute::kCamera, false);
    for (int i = 0; i < nodes.GetCount(); ++i) {
        KFbxCamera* camera = nodes[i]->GetCamera();
        const int found = camera ? find(camera->GetBackgroundMediaName()) : -1;
        if (found >= 0) {
            camera->SetBackgroundFileName(paths[static_cast<size_t>(found)].c_str());
        }
    }
    lists->FillNodeArrayByAttributeType(nodes, KFbxNodeAttribute::kLight, false);
    for (int i = 0; i < nodes.GetCount(); ++i) {
        KFbxLight* light = nodes[i]->GetLight();
        const int found = light ? find(light->GetGoboFileName()) : -1;
        if (found >= 0) {
            light->SetGoboFileName(paths[static_cast<size_t>(found)].c_str());
        }
    }
    return true;
}

// ---- duplicates -----------------------------------------------------------------------------

void KFbxReaderFbx::MergeInto(KFbxScene& scene, const std::vector<std::pair<KFbxObject*, KFbxObject*>>& merges) {
    if (merges.empty()) {
        return;
    }
    // Layers: the geometry of every node listed, and its shapes, in one pass for all merges.
    MergedObjects merged;
    for (const auto& [from, to] : merges) {
        merged.Insert(from, to);
    }
    if (KFbxSceneLists* lists = scene.GetSceneLists()) {
        for (int n = 0; n < lists->GetNodeCount(); ++n) {
            KFbxGeometry* geometry = lists->GetNode(n) ? lists->GetNode(n)->GetGeometry() : nullptr;
            if (!geometry) {
                continue;
            }
            RedirectInContainer(*geometry, merged);
            for (int s = 0; s < geometry->GetShapeCount(); ++s) {
                if (KFbxShape* shape = geometry->GetShape(s)) {
                    RedirectInContainer(*shape, merged);
                }
            }
        }
    }
    // Links made so far, and those the connections read later make by name.
    std::vector<KFbxObject*> going;
    going.reserve(merges.size());
    for (const auto& [from, to] : merges) {
        KFbxPropertyHandler* fromSet = from->GetPropertyHandler();
        KFbxPropertyHandler* toSet = to->GetPropertyHandler();
        if (fromSet && toSet) {
            RedirectConnections(*fromSet, *toSet);
            File()->ReplaceObject(fromSet, toSet);
        }
        going.push_back(from);
    }
    m_manager->DestroyMaterialsAndTextures(going.data(), static_cast<int>(going.size()));
}

void KFbxReaderFbx::MergeDuplicateTextures(KFbxScene& scene) {
    KFbxSceneLists* lists = scene.GetSceneLists();
    if (!lists || !m_manager) {
        return;
    }
    // Textures that name no file (no file name, no clip) differ in what the comparison leaves
    // out: the channels they feed. Version-5 textures name their clip until the media pass.
    auto named = [](const KFbxTexture& texture) {
        return *texture.GetFileName() != '\0' || !texture.GetMediaName().IsEmpty();
    };
    auto key = [](const KFbxTexture& texture, std::string& bytes, double (&uv)[4]) {
        return detail::TextureMatchKey(texture, bytes, uv);
    };
    MergeInto(scene, PlanMerges(Listed<KFbxTexture>(*lists, &KFbxSceneLists::GetTextureCount,
                                                    &KFbxSceneLists::GetTexture),
                                4, named, key));
}

void KFbxReaderFbx::MergeDuplicateMaterials(KFbxScene& scene) {
    KFbxSceneLists* lists = scene.GetSceneLists();
    if (!lists || !m_manager) {
        return;
    }
    auto key = [](const KFbxMaterial& material, std::string& bytes, double (&)[4]) {
        return detail::MaterialMatchKey(material, bytes);
    };
    MergeInto(scene, PlanMerges(Listed<KFbxMaterial>(*lists, &KFbxSceneLists::GetMaterialCount,
                                                     &KFbxSceneLists::GetMaterial),
                                0, [](const KFbxMaterial&) { return true; }, key));
}
