// Test helper: the whole of an imported scene as one deterministic text, hashed as it is written.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "animation/KFCurve.h"
#include "animation/KFCurveNode.h"
#include "character/KFbxCharacter.h"
#include "character/KFbxCharacterPose.h"
#include "character/KFbxControlSetPlug.h"
#include "foundation/KClassId.h"
#include "foundation/KDataType.h"
#include "foundation/KFbxColor.h"
#include "foundation/KFbxMatrix.h"
#include "foundation/KFbxPropertyHandler.h"
#include "foundation/KFbxVector2.h"
#include "foundation/KFbxVector4.h"
#include "foundation/KPropertyObjectList.h"
#include "foundation/KString.h"
#include "foundation/KStringList.h"
#include "foundation/KTime.h"
#include "reader/KFbxImporter.h"
#include "scene/KFbxCamera.h"
#include "scene/KFbxCameraSwitcher.h"
#include "scene/KFbxCluster.h"
#include "scene/KFbxDeformer.h"
#include "scene/KFbxGenericNode.h"
#include "scene/KFbxGeometry.h"
#include "scene/KFbxLayer.h"
#include "scene/KFbxLight.h"
#include "scene/KFbxManager.h"
#include "scene/KFbxMaterial.h"
#include "scene/KFbxMesh.h"
#include "scene/KFbxNode.h"
#include "scene/KFbxNodeAttribute.h"
#include "scene/KFbxNurb.h"
#include "scene/KFbxPose.h"
#include "scene/KFbxScene.h"
#include "scene/KFbxSceneInfo.h"
#include "scene/KFbxSceneLists.h"
#include "scene/KFbxTakeInfo.h"
#include "scene/KFbxTakeNode.h"
#include "scene/KFbxTakeNodeContainer.h"
#include "scene/KFbxTexture.h"
#include "scene/KFbxThumbnail.h"
#include "scene/KFbxUserProperty.h"
#include "scene/KFbxVideo.h"

namespace testsupport {

/// A 64-bit FNV-1a hash of a byte stream, fed piece by piece.
class StreamHash {
public:
    // The xor comes before the multiplication, which is the order that makes this FNV-1a, and the
    // unsigned product wraps modulo 2^64. The state carries over between calls, so the cutting of
    // the stream does not matter: adding "ab" at once gives the same value as adding "a" and then
    // "b", and a size of 0 changes nothing.
    void Add(const char* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            // The cast stops sign extension where char is signed: the byte 0xe9 must enter as 0xe9
            // and not as 0xffffffffffffffe9, which would flip the upper bits and make digests
            // differ between platforms.
            m_value = (m_value ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ull;
        }
    }
    // Reading the value ends nothing; more bytes can be added afterwards, and the result then
    // covers them too.
    uint64_t Value() const { return m_value; }
    /// Sixteen lower-case hex digits.
    static std::string Hex(uint64_t value) {
        // Sixteen digits and the terminating null fill the 17 bytes. Leading zeros are kept, so
        // 0x1f becomes "000000000000001f" and the results have the same width. The cast matches
        // the format, since uint64_t is plain unsigned long on some platforms.
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
        return text;
    }

private:
    // The FNV-1a starting value for 64 bits, which is also the hash of an empty stream. Changing
    // it or the multiplier gives new digests for unchanged dumps.
    uint64_t m_value = 0xcbf29ce484222325ull;
};

/// Writes the dump's lines: each line is a label at an indentation, then "key=value" fields.
/// Every byte goes into the hash; with a text, it is kept too (for a developer's diff). Numbers
/// are printed in their shortest exact form (std::to_chars), so the text does not depend on the
/// build or the machine. Texts are quoted with their control bytes escaped, and the private
/// test-data folder (a temporary folder whose name changes every run: media extracted beside a
/// file carry it in their names) is written as "<data>".
class DumpWriter {
public:
    // The text is borrowed and may be null, in which case the bytes go into the hash alone; a
    // non-null one must outlive the writer and is appended to, not cleared. An empty data folder
    // switches off the "<data>" replacement.
    DumpWriter(std::string* text, std::string dataDir) : m_text(text), m_dataDir(std::move(dataDir)) {}

    // The digest so far. The newline of the last line is not in it until Finish has run.
    uint64_t Digest() const { return m_hash.Value(); }

    /// Starts a new line at the current depth.
    DumpWriter& Line(const char* label) {
        // The newline goes before a line rather than after it, so that the calls chained on Line
        // can still add fields to it. Line("a").Int("n", 1) followed by Line("b") gives "a n=1", a
        // newline and "b", and no blank line opens the text.
        if (m_started) {
            Put("\n", 1);
        }
        m_started = true;
        // The depth is read when a line starts, two spaces a level, so In and Out act on the lines
        // that follow and leave the fields of the current line alone.
        for (int i = 0; i < m_depth; ++i) {
            Put("  ", 2);
        }
        Put(label);
        return *this;
    }
    // An In needs its Out on whichever path the caller leaves by, or the lines that follow are
    // shifted and the digest changes although the scene did not.
    void In() { ++m_depth; }
    void Out() { --m_depth; }
    /// Ends the text with a newline.
    void Finish() {
        // The last line has no successor to write its newline, so it is written here. A writer
        // without lines stays empty, and clearing the flag makes a second call add nothing and
        // lets a later Line start without a blank line.
        if (m_started) {
            Put("\n", 1);
        }
        m_started = false;
    }

    // A null text is written as "<null>" in quotes, so it differs from an empty one, which gives
    // "". Callers can therefore pass nullptr for something absent, as DumpProperty does for a
    // missing data type.
    DumpWriter& Str(const char* key, const char* value) {
        Key(key);
        Quoted(value ? value : "<null>");
        return *this;
    }
    // This overload and the next end in the pointer version, so a text is written up to its first
    // null byte.
    DumpWriter& Str(const char* key, const KString& value) { return Str(key, value.Buffer()); }
    DumpWriter& Str(const char* key, const std::string& value) { return Str(key, value.c_str()); }
    /// A text written as it is (a reference or a name made by the dump itself).
    DumpWriter& Ref(const char* key, const std::string& value) {
        // No quotes, escapes or folder replacement here. NameObject puts references together with
        // quotes of their own, and sending them through Str would escape those.
        Key(key);
        Put(value.data(), value.size());
        return *this;
    }
    DumpWriter& Int(const char* key, long long value) {
        // Times, enumerators and counts come through here widened to long long, so a negative
        // value keeps its sign: -1 under "component" is written as "component=-1".
        Key(key);
        Number(value);
        return *this;
    }
    DumpWriter& Hex(const char* key, unsigned long long value) {
        Key(key);
        char text[24];
        // No padding: 0 is "0x0" and 255 is "0xff". The longest result, "0x" and sixteen digits,
        // fits the 24 bytes with its null, so the returned length is the whole text.
        const int length = std::snprintf(text, sizeof text, "0x%llx", value);
        Put(text, static_cast<size_t>(length));
        return *this;
    }
    DumpWriter& Bool(const char* key, bool value) {
        Key(key);
        Put(value ? "1" : "0", 1);
        return *this;
    }
    DumpWriter& Real(const char* key, double value) {
        // The shortest form still reads back to the same double: 0.1 is written as "0.1", and two
        // doubles that differ in their last bit are written differently.
        Key(key);
        Number(value);
        return *this;
    }
    DumpWriter& Real32(const char* key, float value) {
        // The value stays a float up to to_chars: 0.1f is written as "0.1", while widened to
        // double it would come out as "0.10000000149011612".
        Key(key);
        Number(value);
        return *this;
    }
    // The stored integer is written rather than a time code, so no frame rate and no rounding
    // enters the dump.
    DumpWriter& Time(const char* key, const KTime& value) { return Int(key, value.Get()); }
    /// `count` doubles, comma-separated.
    DumpWriter& Reals(const char* key, const double* values, int count) {
        // A count of 0 writes the key with nothing after the equals sign. The values 1, 2 and 0.5
        // under the key "v" give the field v=1,2,0.5.
        Key(key);
        for (int i = 0; i < count; ++i) {
            if (i) {
                Put(",", 1);
            }
            Number(values[i]);
        }
        return *this;
    }
    DumpWriter& Vec(const char* key, const KFbxVector4& value) {
        // The fourth component is written as well, so a change in it shows even where the first
        // three agree.
        const double values[4] = {value[0], value[1], value[2], value[3]};
        return Reals(key, values, 4);
    }
    DumpWriter& Vec2(const char* key, const KFbxVector2& value) {
        const double values[2] = {value[0], value[1]};
        return Reals(key, values, 2);
    }
    DumpWriter& Color(const char* key, const KFbxColor& value) {
        const double values[4] = {value.m_red, value.m_green, value.m_blue, value.m_alpha};
        return Reals(key, values, 4);
    }
    DumpWriter& Matrix(const char* key, const KFbxMatrix& value) {
        // Row by row: value[1][2] lands at index 1 * 4 + 2 = 6, so the sixteen numbers follow the
        // order of the matrix's own subscripts.
        double values[16];
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                values[row * 4 + column] = value[row][column];
            }
        }
        return Reals(key, values, 16);
    }

private:
    void Put(const char* data, size_t size) {
        // What the writer puts out passes through here, which keeps the digest and the text in
        // step: the hash covers exactly the bytes that are appended, and asking for the text
        // cannot change the digest.
        m_hash.Add(data, size);
        if (m_text) {
            m_text->append(data, size);
        }
    }
    // The length is that of a C string, so a label or key ends at its null byte and must not be
    // null; Key tests for null before it calls this.
    void Put(const char* text) { Put(text, std::char_traits<char>::length(text)); }
    void Key(const char* key) {
        // The space separates a field from the one before it or from the label. An empty or null
        // key leaves out the equals sign, which is how lists are written: two calls of Int("", 7)
        // add " 7 7".
        Put(" ", 1);
        if (key && *key) {
            Put(key);
            Put("=", 1);
        }
    }
    template <typename T>
    void Number(T value) {
        // 64 bytes hold the longest result of the types used here: 20 characters for a long long
        // and 24 for a double such as -1.7976931348623157e+308. That is why the error code of
        // to_chars is not looked at.
        char text[64];
        const std::to_chars_result result = std::to_chars(text, text + sizeof text, value);
        Put(text, static_cast<size_t>(result.ptr - text));
    }
    void Quoted(const char* value) {
        std::string text(value);
        // The folder is replaced before the escaping, while the text still has its raw bytes, so a
        // folder with backslashes matches too. The emptiness test must come first: find reports a
        // match for an empty string wherever it starts, and the loop would not end. With the
        // folder "/tmp/x", "/tmp/x/a.png" becomes "<data>/a.png".
        for (size_t at = 0; !m_dataDir.empty() && (at = text.find(m_dataDir, at)) != std::string::npos;) {
            text.replace(at, m_dataDir.size(), "<data>");
            // 6 is the length of "<data>". Going on behind it keeps the inserted text from being
            // searched again, which would repeat for ever with a folder named "data".
            at += 6;
        }
        std::string quoted = "\"";
        for (const char c : text) {
            // As a signed char, a byte from 0x80 up would be negative and count as below 0x20;
            // unsigned, it passes through unchanged, so UTF-8 names stay readable.
            const unsigned char byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                quoted += '\\';
                quoted += c;
            } else if (byte < 0x20 || byte == 0x7f) {
                // A newline becomes the four characters \x0a, so a text cannot break the rule of
                // one record a line.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\x%02x", byte);
                quoted += escape;
            } else {
                quoted += c;
            }
        }
        quoted += '"';
        Put(quoted.data(), quoted.size());
    }

    std::string* m_text;
    std::string m_dataDir;
    StreamHash m_hash;
    int m_depth = 0;
    // False until the first Line and again after Finish; it is what keeps a newline from opening
    // the text.
    bool m_started = false;
};

/// Dumps everything the manager holds after an import through the public API of the scene,
/// animation and character layers: the importer's answers, the manager's lists, every scene,
/// and every listed object with its properties, user properties, connections, take nodes,
/// curves and keys. Objects are named by their list and position ("node 3") and their name,
/// so no address and no allocation order shows.
class SceneDumper {
public:
    // Both are held by reference and must outlive the dumper. The names are collected in Dump and
    // not here, so the manager may still change in between.
    SceneDumper(KFbxManager& manager, DumpWriter& out) : m_manager(manager), m_out(out) {}

    /// The import's outcome (`opened` false: the file did not open; `imported`: Import's
    /// answer), then the whole manager.
    void Dump(KFbxImporter* importer, bool opened, bool imported) {
        // The outcome comes first, so two failed imports with different errors have different
        // digests even if the manager holds the same. The importer may be null; the error fields
        // are then left out.
        m_out.Line("import").Bool("opened", opened).Bool("imported", imported);
        if (importer) {
            m_out.Int("error", importer->GetLastErrorID()).Str("message", importer->GetLastErrorString());
        }
        // The references must exist before the first record is written, because records point
        // forwards: a scene names its root node long before that node's own record. An object not
        // registered by now comes out as "unlisted".
        NameEverything();
        // The importer's answers about the file are asked for only after it opened. The manager is
        // dumped in either case, so objects left behind by a failed import show up.
        if (importer && opened) {
            DumpImporter(*importer);
        }
        DumpManager();
    }

private:
    // ---- names ---------------------------------------------------------------------------------

    // "<kind> <index> "<name>"" for a listed object, kept for its pointer and its property set.
    void NameObject(const void* object, const char* kind, int index, const char* name) {
        // With the kind "node", the index 3 and the name "Cube" the reference is node 3 "Cube"; a
        // null name gives the kind and index alone, as for scenes and clusters. The position keeps
        // objects of the same name apart.
        std::string reference = std::string(kind) + " " + std::to_string(index);
        if (name) {
            reference += " \"";
            reference += name;
            reference += "\"";
        }
        // emplace keeps an existing entry, so an object reached through two lists goes by the
        // first, and the order of the loops in NameEverything decides that name.
        m_names.emplace(object, reference);
    }
    void NameObject(KFbxObject* object, const char* kind, int index) {
        // A null entry gets no name and its number stays unused, so the numbers still match the
        // positions in the list.
        if (!object) {
            return;
        }
        NameObject(object, kind, index, object->GetName());
        // The object's property set is a plug of its own and stands for the object in connections,
        // so it gets the same reference. The cast to KPlug fixes which address is stored: PlugName
        // looks up KPlug pointers, and with several base classes another pointer type to the same
        // handler can hold a different address.
        if (KFbxPropertyHandler* handler = object->GetPropertyHandler()) {
            m_names.emplace(static_cast<const KPlug*>(handler), m_names[object]);
        }
    }

    void NameEverything() {
        KFbxManager& m = m_manager;
        // The numbers are positions in the manager's lists, taken once before the dump. Adding or
        // removing objects between here and the last record would leave references with outdated
        // positions.
        for (int i = 0; i < m.GetSceneCount(); ++i) {
            NameObject(m.GetScene(i), "scene", i, nullptr);
        }
        for (int i = 0; i < m.GetNodeCount(); ++i) {
            NameObject(m.GetNode(i), "node", i);
        }
        for (int i = 0; i < m.GetNodeAttributeCount(); ++i) {
            KFbxNodeAttribute* attribute = m.GetNodeAttribute(i);
            // Attributes are registered by their KFbxNodeAttribute address, the one the NameOf
            // overload for attributes looks up; a void pointer made from a derived class could
            // differ from it.
            NameObject(static_cast<const KFbxNodeAttribute*>(attribute), "attribute", i, nullptr);
            KArray<KProperty*> properties;
            attribute->AppendProperties(properties);
            // An attribute's set is found as the owner of its first property and shares the
            // attribute's reference. An attribute without properties registers no set.
            // DumpAttribute finds the set in the same way, so the two must change together.
            if (properties.GetCount() && properties[0] && properties[0]->GetOwner()) {
                m_names.emplace(properties[0]->GetOwner(), m_names[attribute]);
            }
        }
        for (int i = 0; i < m.GetShapeCount(); ++i) {
            // Cast to the base for the same reason as the attributes, because DumpGeometry asks
            // for a shape by its attribute address.
            NameObject(static_cast<const KFbxNodeAttribute*>(m.GetShape(i)), "shape", i, nullptr);
        }
        for (int i = 0; i < m.GetGenericNodeCount(); ++i) {
            NameObject(m.GetGenericNode(i), "generic", i);
        }
        for (int i = 0; i < m.GetThumbnailCount(); ++i) {
            NameObject(m.GetThumbnail(i), "thumbnail", i, nullptr);
        }
        for (int i = 0; i < m.GetMaterialCount(); ++i) {
            NameObject(m.GetMaterial(i), "material", i);
        }
        for (int i = 0; i < m.GetTextureCount(); ++i) {
            NameObject(m.GetTexture(i), "texture", i);
        }
        for (int i = 0; i < m.GetVideoCount(); ++i) {
            NameObject(m.GetVideo(i), "video", i);
        }
        for (int i = 0; i < m.GetSceneInfoCount(); ++i) {
            NameObject(m.GetSceneInfo(i), "sceneinfo", i, nullptr);
        }
        for (int i = 0; i < m.GetClusterCount(); ++i) {
            NameObject(m.GetCluster(i), "cluster", i, nullptr);
        }
        for (int i = 0; i < m.GetPoseCount(); ++i) {
            NameObject(m.GetPose(i), "pose", i);
        }
        for (int i = 0; i < m.GetDeformerCount(); ++i) {
            NameObject(m.GetDeformer(i), "deformer", i);
        }
        // The objects the scenes own themselves.
        for (int s = 0; s < m.GetSceneCount(); ++s) {
            // These numbers start again in each scene, so the kind carries the scene: the
            // reference of the second character of the first scene begins with "scene 0 character
            // 1".
            KFbxScene* scene = m.GetScene(s);
            const std::string prefix = "scene " + std::to_string(s) + " ";
            for (int i = 0; i < scene->GetCharacterCount(); ++i) {
                NameObject(scene->GetCharacter(i), (prefix + "character").c_str(), i);
            }
            for (int i = 0; i < scene->GetControlSetPlugCount(); ++i) {
                NameObject(scene->GetControlSetPlug(i), (prefix + "controlsetplug").c_str(), i);
            }
            for (int i = 0; i < scene->GetCharacterPoseCount(); ++i) {
                NameObject(scene->GetCharacterPose(i), (prefix + "characterpose").c_str(), i);
            }
        }
    }

    // The name of anything the dump lists; "none" for null, "unlisted" and the object's own
    // name for one that no list holds.
    std::string NameOf(const void* object) const {
        // A void pointer has no name to fall back on, so what is not registered is plain
        // "unlisted"; the overload for KFbxObject can add the object's own name.
        if (!object) {
            return "none";
        }
        const auto found = m_names.find(object);
        return found != m_names.end() ? found->second : "unlisted";
    }
    std::string NameOf(const KFbxNodeAttribute* attribute) const {
        // Overload resolution prefers this one to the void pointer for classes derived from
        // KFbxNodeAttribute, so a camera is looked up by its base address, as it was registered.
        return NameOf(static_cast<const void*>(attribute));
    }
    std::string NameOf(KFbxObject* object) const {
        if (!object) {
            return "none";
        }
        // The pointer converts to void from KFbxObject, the same type NameObject registered it
        // from, so a node, texture or pose passed here finds its entry.
        const auto found = m_names.find(object);
        return found != m_names.end() ? found->second : std::string("unlisted \"") + object->GetName() + "\"";
    }

    // A plug: a listed object's set, one of its properties ("<object>.<property>"), a typed
    // child of one ("<owner>/child <n>"), or an unlisted object or plug by its class.
    std::string PlugName(const KPlug* plug) const {
        if (!plug) {
            return "gone";
        }
        // The registered names come first, which ends the recursion below at a listed object's
        // set. A null plug is "gone", where PropertyName says "none": here a connection was
        // counted but has no plug behind it.
        const auto found = m_names.find(plug);
        if (found != m_names.end()) {
            return found->second;
        }
        // Properties are tested before the general search for an owner, since otherwise they would
        // be written as numbered children. The property "Size" in the set of node 3 "Cube" becomes
        // node 3 "Cube"."Size"; one without an owner is a "free property".
        if (const KProperty* property = dynamic_cast<const KProperty*>(plug)) {
            if (property->GetOwner()) {
                return PlugName(property->GetOwner()) + ".\"" + property->GetName() + "\"";
            }
            return std::string("free property \"") + property->GetName() + "\"";
        }
        // The number is the plug's place among its owner's children, and -1 means that the owner
        // does not list it. The owner's name is built by the same function, so nested children
        // give a chain that ends in, say, "/child 0/child 2".
        if (const KPlug* owner = plug->GetOwner()) {
            int index = -1;
            for (int i = 0; i < owner->GetChildCount(); ++i) {
                index = owner->GetChild(i) == plug ? i : index;
            }
            return PlugName(owner) + "/child " + std::to_string(index);
        }
        // The plug is neither registered nor owned, so its class is what remains to tell it by,
        // with the full name if it is a KObject. No address is written, as that would change from
        // run to run.
        if (const KObject* object = dynamic_cast<const KObject*>(plug)) {
            return std::string("unlisted ") + object->GetClassName() + " \"" + object->GetFullName() + "\"";
        }
        return std::string("unlisted ") + plug->GetClassName();
    }

    // A property a record points at; "none" when it points at none.
    std::string PropertyName(const KPlug* property) const { return property ? PlugName(property) : "none"; }

    // ---- importer and manager ------------------------------------------------------------------

    void DumpImporter(KFbxImporter& importer) {
        int major = 0;
        int minor = 0;
        int revision = 0;
        importer.GetFileVersion(major, minor, revision);
        m_out.Line("importer").Int("format", importer.GetFileFormat()).Int("major", major).Int("minor", minor)
            .Int("revision", revision).Str("file", importer.GetFileName()).Str("current take", importer.GetCurrentTakeName())
            .Ref("scene info", NameOf(importer.GetSceneInfo()));
        // The options are labelled by number, "option 0" onwards, on the importer's line. A
        // further flag lengthens that line and so changes the digest of a dump whose file opened.
        for (int i = 0; i < KFbxImporter::kImportFlagCount; ++i) {
            m_out.Bool(("option " + std::to_string(i)).c_str(), importer.GetImportOption(i));
        }
        // The outputs start empty and at 0, so that the line is the same in each run if the call
        // leaves them untouched; whether there was a resolution is the "present" field.
        KString camera;
        KString mode;
        double width = 0.0;
        double height = 0.0;
        const bool resolution = importer.GetDefaultRenderResolution(camera, mode, width, height);
        m_out.Line("render resolution").Bool("present", resolution).Str("camera", camera).Str("mode", mode)
            .Real("width", width).Real("height", height);
        // The importer's take infos are written here and a scene's own in DumpScene, so a
        // difference between the two can be seen.
        const int takes = importer.GetTakeCount();
        m_out.Line("importer takes").Int("count", takes);
        m_out.In();
        for (int i = 0; i < takes; ++i) {
            DumpTakeInfo(importer.GetTakeInfo(i));
        }
        m_out.Out();
    }

    void DumpManager() {
        KFbxManager& m = m_manager;
        // The counts stand together ahead of the records, so a missing or extra object is visible
        // in one line of a diff before the records it shifts. User properties, importers and image
        // handler registries have a count here but no loop of their own below.
        m_out.Line("manager").Int("scenes", m.GetSceneCount()).Int("nodes", m.GetNodeCount())
            .Int("attributes", m.GetNodeAttributeCount()).Int("shapes", m.GetShapeCount())
            .Int("user properties", m.GetUserPropertyCount()).Int("generic nodes", m.GetGenericNodeCount())
            .Int("thumbnails", m.GetThumbnailCount()).Int("materials", m.GetMaterialCount())
            .Int("textures", m.GetTextureCount()).Int("videos", m.GetVideoCount())
            .Int("scene infos", m.GetSceneInfoCount()).Int("clusters", m.GetClusterCount())
            .Int("poses", m.GetPoseCount()).Int("deformers", m.GetDeformerCount())
            .Int("importers", m.GetImporterCount()).Int("image handler registries", m.GetImageHandlerRegistryCount());
        // The order of these loops is part of the digest, as is the order within a list: moving
        // one changes the result for an unchanged scene. Records are written list by list and not
        // through the hierarchy, so listed objects that no node refers to are covered as well.
        for (int i = 0; i < m.GetSceneCount(); ++i) {
            DumpScene(i, *m.GetScene(i));
        }
        for (int i = 0; i < m.GetNodeCount(); ++i) {
            DumpNode(*m.GetNode(i));
        }
        for (int i = 0; i < m.GetNodeAttributeCount(); ++i) {
            DumpAttribute(*m.GetNodeAttribute(i));
        }
        // Shapes are node attributes too and share that record; one that is a KFbxGeometryBase
        // gets its points and layers from DumpGeometry.
        for (int i = 0; i < m.GetShapeCount(); ++i) {
            DumpAttribute(*m.GetShape(i));
        }
        for (int i = 0; i < m.GetGenericNodeCount(); ++i) {
            KFbxGenericNode* genericNode = m.GetGenericNode(i);
            DumpObject(*genericNode);
            m_out.Line("generic node").Bool("complete", genericNode->IsComplete())
                .Ref("lists", SceneOfLists(genericNode->GetSceneLists()));
        }
        for (int i = 0; i < m.GetThumbnailCount(); ++i) {
            DumpThumbnail(m.GetThumbnail(i));
        }
        for (int i = 0; i < m.GetMaterialCount(); ++i) {
            DumpMaterial(*m.GetMaterial(i));
        }
        for (int i = 0; i < m.GetTextureCount(); ++i) {
            DumpTexture(*m.GetTexture(i));
        }
        for (int i = 0; i < m.GetVideoCount(); ++i) {
            DumpVideo(*m.GetVideo(i));
        }
        for (int i = 0; i < m.GetSceneInfoCount(); ++i) {
            DumpSceneInfo(m.GetSceneInfo(i));
        }
        for (int i = 0; i < m.GetClusterCount(); ++i) {
            DumpCluster(*m.GetCluster(i));
        }
        for (int i = 0; i < m.GetPoseCount(); ++i) {
            DumpPose(*m.GetPose(i));
        }
        for (int i = 0; i < m.GetDeformerCount(); ++i) {
            DumpDeformer(*m.GetDeformer(i));
        }
    }

    // ---- scenes --------------------------------------------------------------------------------

    void DumpScene(int index, KFbxScene& scene) {
        // Related objects are given by reference, and the records of listed ones follow in the
        // manager's lists. The settings below belong to the scene and are written out in place.
        m_out.Line("scene").Int("index", index).Bool("complete", scene.IsComplete())
            .Ref("root", NameOf(scene.GetRootNode())).Ref("camera switcher", NameOf(scene.GetCameraSwitcher()))
            .Str("current take", scene.GetCurrentTakeName()).Ref("scene info", NameOf(scene.GetSceneInfo()));
        m_out.In();
        DumpLightSettings(scene.GetGlobalLightSettings());
        DumpCameraSettings(scene.GetGlobalCameraSettings());
        DumpTimeSettings(scene.GetGlobalTimeSettings());
        m_out.Line("take infos").Int("count", scene.GetTakeInfoCount());
        m_out.In();
        for (int i = 0; i < scene.GetTakeInfoCount(); ++i) {
            DumpTakeInfo(scene.GetTakeInfoByIndex(i));
        }
        m_out.Out();
        // The array receives KString objects that this function has to delete. Each is written
        // before its delete; a null entry is written as "<null>", and deleting it does nothing.
        // The names are fields of one line.
        KArray<KString*> takeNames;
        scene.FillTakeNameArray(takeNames);
        m_out.Line("take names").Int("count", takeNames.GetCount());
        for (int i = 0; i < takeNames.GetCount(); ++i) {
            m_out.Str("", takeNames[i] ? takeNames[i]->Buffer() : nullptr);
            delete takeNames[i];
        }
        DumpSceneLists(scene.GetSceneLists());
        // The node records hold the child links already; the tree shows in addition the depth and
        // the order in which nodes are reached from the root.
        m_out.Line("hierarchy");
        m_out.In();
        DumpTree(scene.GetRootNode());
        m_out.Out();
        m_out.Line("generic nodes").Int("count", scene.GetGenericNodeCount());
        for (int i = 0; i < scene.GetGenericNodeCount(); ++i) {
            m_out.Ref("", NameOf(scene.GetGenericNode(i)));
        }
        m_out.Line("poses").Int("count", scene.GetPoseCount());
        for (int i = 0; i < scene.GetPoseCount(); ++i) {
            m_out.Ref("", NameOf(scene.GetPose(i)));
        }
        for (int i = 0; i < scene.GetCharacterCount(); ++i) {
            DumpCharacter(scene.GetCharacter(i));
        }
        for (int i = 0; i < scene.GetControlSetPlugCount(); ++i) {
            DumpControlSetPlug(scene.GetControlSetPlug(i));
        }
        for (int i = 0; i < scene.GetCharacterPoseCount(); ++i) {
            // The pose is dumped as a general object first, and the cast adds its scene when it is
            // a KFbxCharacterPose. Characters and control set plugs are handled in the same two
            // steps.
            KFbxObject* pose = scene.GetCharacterPose(i);
            DumpObject(*pose);
            if (KFbxCharacterPose* characterPose = dynamic_cast<KFbxCharacterPose*>(pose)) {
                m_out.Line("character pose").Bool("complete", characterPose->IsComplete())
                    .Ref("scene", NameOf(characterPose->GetCharacterPoseScene()));
            }
        }
        m_out.Out();
    }

    void DumpSceneLists(KFbxSceneLists* lists) {
        // This line keeps a scene without lists apart from one whose lists are empty, which has
        // counts of 0.
        if (!lists) {
            m_out.Line("lists none");
            return;
        }
        m_out.Line("lists").Ref("root", NameOf(lists->GetRootNode())).Int("nodes", lists->GetNodeCount());
        m_out.In();
        m_out.Line("nodes");
        // Just the references, in list order: a node's full record comes once, from the manager's
        // list, however many lists name it.
        for (int i = 0; i < lists->GetNodeCount(); ++i) {
            m_out.Ref("", NameOf(lists->GetNode(i)));
        }
        m_out.Line("materials").Int("count", lists->GetMaterialCount());
        for (int i = 0; i < lists->GetMaterialCount(); ++i) {
            m_out.Ref("", NameOf(lists->GetMaterial(i)));
        }
        m_out.Line("textures").Int("count", lists->GetTextureCount());
        for (int i = 0; i < lists->GetTextureCount(); ++i) {
            m_out.Ref("", NameOf(lists->GetTexture(i)));
        }
        m_out.Line("videos").Int("count", lists->GetVideoCount());
        for (int i = 0; i < lists->GetVideoCount(); ++i) {
            m_out.Ref("", NameOf(lists->GetVideo(i)));
        }
        m_out.Line("generic nodes").Int("count", lists->GetGenericNodeCount());
        for (int i = 0; i < lists->GetGenericNodeCount(); ++i) {
            m_out.Ref("", NameOf(lists->GetGenericNode(i)));
        }
        // Deformers are listed by kind with positions of their own, so both counts and both
        // sequences are written. The number in a reference such as "deformer 4" is the position in
        // the manager's list, not in this one.
        for (const int kind : {KFbxDeformer::kSkin, KFbxDeformer::kCluster}) {
            m_out.Line("deformers").Int("kind", kind).Int("count", lists->GetDeformerCount(kind));
            for (int i = 0; i < lists->GetDeformerCount(kind); ++i) {
                m_out.Ref("", NameOf(lists->GetDeformer(i, kind)));
            }
        }
        m_out.Out();
    }

    // The hierarchy in child order, one node a line, walked without recursion.
    void DumpTree(KFbxNode* root) {
        // The depth travels with the node, because a stack of pending nodes does not show how far
        // down an entry is.
        struct Step {
            KFbxNode* m_node;
            int m_depth;
        };
        // The explicit stack lets a very deep hierarchy be walked without using up the call stack.
        // No visited nodes are remembered, so the walk relies on the hierarchy being a tree.
        std::vector<Step> pending{{root, 0}};
        while (!pending.empty()) {
            const Step step = pending.back();
            pending.pop_back();
            // The depth is a number and not an indentation, which keeps the lines of a deep tree
            // from growing longer and longer. A null root gives one line with depth 0 and "none".
            m_out.Line("+").Int("depth", step.m_depth).Ref("", NameOf(step.m_node));
            if (!step.m_node) {
                continue;
            }
            // Pushed from last to first, so that the first child is popped next. For a root with
            // the children A and B, where A has the child A1, the lines come out as root, A, A1,
            // B.
            for (int c = step.m_node->GetChildCount() - 1; c >= 0; --c) {
                pending.push_back({step.m_node->GetChild(c), step.m_depth + 1});
            }
        }
    }

    void DumpTakeInfo(KFbxTakeInfo* info) {
        if (!info) {
            m_out.Line("take info none");
            return;
        }
        // The members are read directly, the times as stored integers. The thumbnail goes by
        // reference, and its content is in the thumbnail's own record.
        m_out.Line("take info").Str("name", info->m_name).Str("import name", info->m_importName)
            .Str("description", info->m_description).Bool("import", info->m_importFlag)
            .Time("local start", info->m_localTimeSpanStart).Time("local stop", info->m_localTimeSpanStop)
            .Time("reference start", info->m_referenceTimeSpanStart)
            .Time("reference stop", info->m_referenceTimeSpanStop).Time("offset", info->m_importOffset)
            .Int("offset type", info->m_importOffsetType).Ref("thumbnail", NameOf(info->GetThumbnail()));
    }

    void DumpLightSettings(KFbxGlobalLightSettings& settings) {
        m_out.Line("light settings").Color("ambient", settings.GetAmbientColor()).Bool("fog", settings.GetFogEnable())
            .Color("fog color", settings.GetFogColor()).Int("fog mode", settings.GetFogMode())
            .Real("fog density", settings.GetFogDensity()).Real("fog start", settings.GetFogStart())
            .Real("fog end", settings.GetFogEnd()).Bool("shadow", settings.GetShadowEnable())
            .Real("shadow intensity", settings.GetShadowIntensity()).Int("shadow planes", settings.GetShadowPlaneCount());
        m_out.In();
        // The planes stand one level down. The In and Out pair is called even when there are none,
        // as it writes nothing by itself.
        for (int i = 0; i < settings.GetShadowPlaneCount(); ++i) {
            const KFbxShadowPlane* plane = settings.GetShadowPlane(i);
            m_out.Line("shadow plane").Bool("enable", plane->m_enable).Vec("origin", plane->m_origin)
                .Vec("normal", plane->m_normal);
        }
        m_out.Out();
    }

    void DumpCameraSettings(KFbxGlobalCameraSettings& settings) {
        m_out.Line("camera settings").Str("default camera", settings.GetDefaultCamera())
            .Int("viewing mode", settings.GetDefaultViewingMode());
        // The loop indexes this array by the view number, so it has to keep an entry for each of
        // the kViewCount views, in view order. The pairing puts the producer node of a view beside
        // its camera.
        const KFbxCamera* const cameras[] = {
            settings.GetCameraProducerPerspective(), settings.GetCameraProducerTop(),
            settings.GetCameraProducerBottom(),      settings.GetCameraProducerFront(),
            settings.GetCameraProducerBack(),        settings.GetCameraProducerRight(),
            settings.GetCameraProducerLeft()};
        for (int view = 0; view < KFbxGlobalCameraSettings::kViewCount; ++view) {
            m_out.Ref("producer", NameOf(settings.GetProducerNode(view))).Ref("camera", NameOf(cameras[view]));
        }
    }

    void DumpTimeSettings(KFbxGlobalTimeSettings& settings) {
        m_out.Line("time settings").Int("mode", settings.GetTimeMode()).Int("protocol", settings.GetTimeProtocol())
            .Int("snap", settings.GetSnapOnFrameMode()).Int("current marker", settings.GetCurrentTimeMarker())
            .Int("markers", settings.GetTimeMarkerCount());
        m_out.In();
        for (int i = 0; i < settings.GetTimeMarkerCount(); ++i) {
            const KFbxTimeMarker* marker = settings.GetTimeMarker(i);
            m_out.Line("time marker").Str("name", marker->m_name).Time("time", marker->m_time).Bool("loop", marker->m_loop);
        }
        m_out.Out();
    }

    void DumpSceneInfo(KFbxSceneInfo* info) {
        // A scene or importer with this info refers to it as "sceneinfo" and a number. The texts
        // go through Str, so line breaks in a comment are escaped and the record stays one line.
        m_out.Line("scene info").Ref("", NameOf(info)).Str("title", info->m_title).Str("subject", info->m_subject)
            .Str("author", info->m_author).Str("keywords", info->m_keywords).Str("revision", info->m_revision)
            .Str("comment", info->m_comment).Ref("thumbnail", NameOf(info->GetSceneThumbnail()));
    }

    void DumpThumbnail(KFbxThumbnail* thumbnail) {
        m_out.Line("thumbnail").Ref("", NameOf(thumbnail)).Int("format", thumbnail->GetDataFormat())
            .Int("size", thumbnail->GetSize()).Int("bytes", thumbnail->GetSizeInBytes());
        // The image is reduced to a hash of its own, which keeps the text short while a changed
        // byte still shows. This hash is separate from the writer's; its sixteen digits are what
        // enters the digest. A null image is written as "none" and is not read.
        const unsigned char* image = thumbnail->GetThumbnailImage();
        if (image) {
            StreamHash hash;
            hash.Add(reinterpret_cast<const char*>(image), static_cast<size_t>(thumbnail->GetSizeInBytes()));
            m_out.Ref("image", StreamHash::Hex(hash.Value()));
        } else {
            m_out.Ref("image", "none");
        }
    }

    // ---- objects, properties, connections ------------------------------------------------------

    // What every scene object answers: names, type, its property set with each property and
    // connection, its user properties, and its take nodes when it is animatable.
    void DumpObject(KFbxObject& object) {
        // The common part of the objects: the records of nodes, materials, textures, videos,
        // poses, deformers and characters begin with it and add lines of their own kind.
        m_out.Line("object").Ref("", NameOf(&object)).Str("initial", object.GetInitialName())
            .Int("type", object.GetType()).Str("type name", object.GetTypeName());
        // This must directly follow the line above, since it adds its fields to the current line.
        DumpStringList("type flags", object.GetTypeFlags());
        m_out.In();
        // The appended properties are named here without values; those are written with the
        // property set. A property that AppendProperties leaves out or adds can thus be seen
        // against the set.
        KArray<KProperty*> appended;
        object.AppendProperties(appended);
        m_out.Line("appended properties").Int("count", appended.GetCount());
        for (int i = 0; i < appended.GetCount(); ++i) {
            m_out.Ref("", PlugName(appended[i]));
        }
        if (KFbxPropertyHandler* handler = object.GetPropertyHandler()) {
            DumpPropertySet(*handler);
            m_out.Line("handler owner").Ref("", NameOf(handler->GetOwner()));
        }
        DumpUserProperties(object);
        // A null answer leaves out the "take nodes" record altogether, which differs from a
        // container that has a count of 0.
        if (KFbxTakeNodeContainer* container = object.AsTakeNodeContainer()) {
            DumpTakeNodes(*container);
        }
        m_out.Out();
    }

    void DumpStringList(const char* key, const KStringList& list) {
        // Writes no line of its own. A list holding the one text "Null" with the reference 0 adds
        // type flags=1 "Null" ref=0 to the current line when the key is "type flags".
        m_out.Int(key, list.GetCount());
        for (int i = 0; i < list.GetCount(); ++i) {
            m_out.Str("", list.GetStringAt(i)).Int("ref", list.GetReferenceAt(i));
        }
    }

    // A property set (of an object or an attribute): the set's own connections and typed
    // children, then each property.
    void DumpPropertySet(KObject& set) {
        // The mask keeps the low 16 bits of the plug flags; whatever the higher bits hold does not
        // reach the digest. The same mask is used for typed children and for properties.
        m_out.Line("property set").Ref("", PlugName(&set)).Str("class", set.GetClassName()).Str("name", set.GetName())
            .Str("name space", set.GetNameSpace()).Int("properties", set.GetPropertyCount())
            .Int("user properties", set.GetUserPropertyCount()).Hex("plug flags", set.GetPlugFlags() & 0xffff)
            .Bool("selected", set.GetSelected()).Int("state", set.GetState());
        m_out.In();
        DumpConnections(set);
        // The index is the position in the set, so a property that moves changes the dump even if
        // its value does not. A null entry is passed on and gets a line with "none".
        for (int i = 0; i < set.GetPropertyCount(); ++i) {
            DumpProperty(i, set.GetProperty(i));
        }
        m_out.Out();
    }

    // Sources and destinations in order, by the connected plugs' names, with their flags; then
    // the typed children with theirs.
    void DumpConnections(const KPlug& plug) {
        // A plug without sources writes no line, which keeps unconnected properties short; the
        // same goes for destinations. The connected plugs are named and not followed, so a circle
        // of connections cannot make the dump run on.
        if (plug.GetSrcCount()) {
            m_out.Line("sources").Int("count", plug.GetSrcCount());
            m_out.In();
            // The order of the connections is kept, with the flags of each, so two sources
            // connected in the opposite order give a different dump.
            for (int i = 0; i < plug.GetSrcCount(); ++i) {
                m_out.Line("<").Ref("", PlugName(plug.GetSrc(i))).Hex("flags", plug.GetSrcFlags(i));
            }
            m_out.Out();
        }
        if (plug.GetDstCount()) {
            m_out.Line("destinations").Int("count", plug.GetDstCount());
            m_out.In();
            for (int i = 0; i < plug.GetDstCount(); ++i) {
                m_out.Line(">").Ref("", PlugName(plug.GetDst(i))).Hex("flags", plug.GetDstFlags(i));
            }
            m_out.Out();
        }
        // The recursion goes down the typed children, which can have connections of their own. A
        // null child still takes its line, with the class "<null>" and the flags 0, so the indices
        // of the others stay right.
        for (int i = 0; i < plug.GetChildCount(); ++i) {
            const KPlug* child = plug.GetChild(i);
            m_out.Line("child").Int("index", i).Str("class", child ? child->GetClassName() : nullptr)
                .Hex("plug flags", child ? child->GetPlugFlags() & 0xffff : 0);
            if (child) {
                m_out.In();
                DumpConnections(*child);
                m_out.Out();
            }
        }
    }

    void DumpProperty(int index, KProperty* property) {
        if (!property) {
            m_out.Line("property").Int("index", index).Ref("", "none");
            return;
        }
        const KPropertyDef& def = property->GetDef();
        const KDataType* dataType = property->GetDataType();
        m_out.Line("property").Int("index", index).Str("name", property->GetName()).Str("label", property->GetLabel())
            .Int("code", property->GetDataTypeCode()).Str("data type", dataType ? dataType->GetName() : nullptr)
            .Hex("flags", property->GetFlags()).Hex("def flags", def.GetFlags()).Real("min", def.GetMinimum())
            .Real("max", def.GetMaximum()).Hex("plug flags", property->GetPlugFlags() & 0xffff);
        // The value continues the property's line, as do the enum names and the referenced
        // property after it. They have to come before the connections, which start new lines.
        DumpValue(*property);
        if (def.GetEnumNameFunction() || property->GetEnumList(false)) {
            m_out.Ref("enum", "");
            // Names are asked for from 0 up to the first missing one, and 255 is the last number
            // tried. With names for 0, 1 and 2 the fourth question gets null and three texts are
            // written; a name after a gap would not appear.
            for (int v = 0; v < 256; ++v) {
                const char* name = def.GetEnumName(v);
                if (!name) {
                    break;
                }
                m_out.Str("", name);
            }
        }
        if (property->IsReference()) {
            // PropertyName gives "none" for a reference that points at nothing, where PlugName
            // alone would say "gone".
            m_out.Ref("refers to", PropertyName(property->GetReferencedProperty()));
        }
        m_out.In();
        DumpConnections(*property);
        m_out.Out();
    }

    // The value by the kind the code holds; object lists by their entries; others by their
    // numbers.
    void DumpValue(KProperty& property) {
        const int code = property.GetDataTypeCode();
        // The class is tested before the type code, so an object list is not read as one of the
        // plain values below. Its count, change count and filter are written, and not the entries
        // themselves.
        if (KPropertyObjectList* list = dynamic_cast<KPropertyObjectList*>(&property)) {
            int listSetting = 0;
            KClassId classId;
            list->GetFilter(listSetting, classId);
            m_out.Int("objects", list->GetCount()).Int("changes", list->GetChangeCount())
                .Int("list setting", listSetting).Int("class", classId);
            return;
        }
        int integer = 0;
        bool boolean = false;
        double number = 0.0;
        KTime time;
        KString text;
        KFbxVector4 vector;
        // A case returns once Get has given a value. If Get refuses, the break leads to the
        // general form at the end, so a property whose code and content disagree is still written,
        // under "values" instead of "value".
        switch (code) {
        // Enumerations, objects and references are read as int, like plain integers; the type code
        // earlier on the same line tells them apart.
        case KProperty::kTypeInt:
        case KProperty::kTypeEnum:
        case KProperty::kTypeObject:
        case KProperty::kTypeReference:
            if (property.Get(integer)) {
                m_out.Int("value", integer);
                return;
            }
            break;
        case KProperty::kTypeBool:
        case KProperty::kTypeAction:
            if (property.Get(boolean)) {
                m_out.Bool("value", boolean);
                return;
            }
            break;
        case KProperty::kTypeFloat:
        case KProperty::kTypeDouble:
            if (property.Get(number)) {
                m_out.Real("value", number);
                return;
            }
            break;
        case KProperty::kTypeTime:
            if (property.Get(time)) {
                m_out.Time("value", time);
                return;
            }
            break;
        case KProperty::kTypeCharPtr:
        case KProperty::kTypeString:
            if (property.Get(text)) {
                m_out.Str("value", text);
                return;
            }
            break;
        // Vectors and both kinds of colour are read as a KFbxVector4, so four numbers are written
        // even for a kind with three.
        case KProperty::kTypeVector3D:
        case KProperty::kTypeColorRGB:
        case KProperty::kTypeColorRGBA:
            if (property.Get(vector)) {
                m_out.Vec("value", vector);
                return;
            }
            break;
        default:
            break;
        }
        // At most 16 values are asked for and just the returned count is written, so the
        // uninitialised rest of the array is not read. The int and double readings leave something
        // to compare when the count is 0.
        double values[16];
        const int count = property.GetValues(values, 16);
        m_out.Reals("values", values, count).Int("as int", property.GetAsInt()).Real("as double", property.GetAsDouble());
    }

    void DumpUserProperties(KFbxObject& object) {
        const int count = object.GetUserPropertyCount();
        // The flag counts come from the object and the flags below from the single properties, so
        // the two can be checked against each other.
        m_out.Line("user properties").Int("count", count)
            .Int("animatable", object.GetUserPropertyCountWithFlag(KFbxUserProperty::kAnimatable))
            .Int("user", object.GetUserPropertyCountWithFlag(KFbxUserProperty::kUser))
            .Int("temporary", object.GetUserPropertyCountWithFlag(KFbxUserProperty::kTemporary));
        m_out.In();
        for (int i = 0; i < count; ++i) {
            DumpUserProperty(i, object.GetUserProperty(i));
        }
        m_out.Out();
    }

    void DumpUserProperty(int index, KFbxUserProperty* user) {
        if (!user) {
            m_out.Line("user property").Int("index", index).Ref("", "none");
            return;
        }
        // The label is asked for with false and with true, so that both answers of GetLabel are
        // covered by the dump.
        m_out.Line("user property").Int("index", index).Str("name", user->GetName()).Str("label", user->GetLabel(false))
            .Str("label or name", user->GetLabel(true)).Int("type", user->GetType())
            .Str("data type", user->GetDataTypeName()).Bool("animatable", user->GetFlag(KFbxUserProperty::kAnimatable))
            .Bool("user", user->GetFlag(KFbxUserProperty::kUser))
            .Bool("temporary", user->GetFlag(KFbxUserProperty::kTemporary)).Real("min", user->GetMinLimit())
            .Real("max", user->GetMaxLimit()).Ref("property", PropertyName(user->GetProperty()))
            .Ref("owner", PropertyName(user->GetOwner()));
        // The getters below are called whatever the type of the property, and what they return is
        // not looked at. The fixed starting values make a getter that leaves its output alone
        // write 0 rather than leftover memory.
        bool boolean = false;
        int integer = 0;
        double real = 0.0;
        KFbxColor color(0.0, 0.0, 0.0, 0.0);
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        user->GetDefaultBool(boolean);
        user->GetDefaultInteger(integer);
        user->GetDefaultReal(real);
        user->GetDefaultColor(color);
        user->GetDefaultVector(x, y, z);
        m_out.Bool("bool", boolean).Int("integer", integer).Real("real", real).Color("color", color).Real("x", x)
            .Real("y", y).Real("z", z);
    }

    // ---- animation -----------------------------------------------------------------------------

    void DumpTakeNodes(KFbxTakeNodeContainer& container) {
        m_out.Line("take nodes").Int("count", container.GetTakeNodeCount())
            .Int("current", container.GetCurrentTakeNodeIndex());
        // Filled by DumpCurveNode with the place of each curve it meets, and read by the bindings
        // further down, so the take nodes must be dumped before the bindings. It is made anew for
        // each container, which is why a curve of another object counts as "elsewhere".
        std::unordered_map<const KFCurve*, std::string> curvePaths;
        m_out.In();
        for (int t = 0; t < container.GetTakeNodeCount(); ++t) {
            KFbxTakeNode* takeNode = container.GetTakeNode(t);
            m_out.Line("take node").Int("index", t).Str("name", takeNode ? takeNode->GetName() : nullptr);
            if (takeNode) {
                m_out.In();
                // The path starts with the take node's index: in take node 1, the curve of the
                // root channel's third child has the path "1/2".
                DumpCurveNode(takeNode->GetRootCurveNode(), std::to_string(t), curvePaths);
                m_out.Out();
            }
        }
        m_out.Line("channel bindings").Int("count", container.GetChannelBindingCount());
        for (int b = 0; b < container.GetChannelBindingCount(); ++b) {
            const KFbxChannelBinding* binding = container.GetChannelBinding(b);
            // A missing binding gives the property "none", the component -1 and the curve "none".
            // A bound curve that was not met in this container's take nodes is "elsewhere", which
            // tells a binding to a foreign curve from one without a curve.
            const auto path = binding ? curvePaths.find(binding->m_curve) : curvePaths.end();
            m_out.Line("binding").Ref("property", PropertyName(binding ? binding->m_property.GetPlug() : nullptr))
                .Int("component", binding ? binding->m_component : -1)
                .Ref("curve", path != curvePaths.end() ? path->second : (binding && binding->m_curve ? "elsewhere" : "none"))
                .Bool("own container", binding && binding->m_container == &container);
        }
        m_out.Out();
    }

    // A channel, its curve, its layers and its children, depth first; `path` names it by
    // child indices for the bindings.
    void DumpCurveNode(KFCurveNode* node, const std::string& path,
                       std::unordered_map<const KFCurve*, std::string>& curvePaths) {
        if (!node) {
            m_out.Line("channel none");
            return;
        }
        // The path serves the map and is not written here. Pieces are added on the way down: "/n"
        // for child n, "w" for the time warp and "L" for the next layer. So "0/2L/1" is, in take
        // node 0, child 1 of the layer that follows the root's child 2.
        const KDataType* dataType = node->GetDataType();
        // The layer root is written as "self", "other" or "none", because the pointer itself would
        // change from run to run.
        m_out.Line("channel").Str("name", node->GetName()).Str("user name", node->GetUserName())
            .Str("data type", dataType ? dataType->GetName() : nullptr).Ref("property", PropertyName(node->GetProperty()))
            .Hex("flags", static_cast<unsigned>(node->GetFlags())).Int("layer type", node->GetLayerType())
            .Int("layer id", node->GetLayerId())
            .Ref("layer root", node->GetLayerRoot() == node ? "self" : (node->GetLayerRoot() ? "other" : "none"))
            .Int("rotation order", node->GetRotationOrder()).Bool("quaternion", node->GetQuaternionInterpolation())
            .Int("time warp holders", node->GetReferenceCount()).Int("children", node->GetCount());
        m_out.In();
        if (KFCurve* curve = node->GetCurve()) {
            // A curve reached in two ways, for instance through a shared time warp, keeps its
            // first path, since emplace does not replace. Its keys are written both times.
            curvePaths.emplace(curve, path);
            DumpCurve(*curve);
        }
        // The time warp is itself a curve node and is written in full below each channel that
        // holds it.
        if (KFCurveNode* warp = node->GetTimeWarp()) {
            m_out.Line("time warp");
            m_out.In();
            DumpCurveNode(warp, path + "w", curvePaths);
            m_out.Out();
        }
        for (int c = 0; c < node->GetCount(); ++c) {
            KFCurveNode* child = node->Get(c);
            // This line appears only when a child's parent pointer is not the channel that lists
            // it, so a consistent tree carries no extra lines.
            if (child && child->GetParent() != node) {
                m_out.Line("parent").Ref("", child->GetParent() ? "other" : "none");
            }
            DumpCurveNode(child, path + "/" + std::to_string(c), curvePaths);
        }
        // The layers form a chain, and each call writes the one after it, so a layer's channel
        // stands two levels deeper than that of the layer before.
        if (KFCurveNode* layer = node->GetNextLayer()) {
            m_out.Line("next layer");
            m_out.In();
            DumpCurveNode(layer, path + "L", curvePaths);
            m_out.Out();
        }
        m_out.Out();
    }

    void DumpCurve(KFCurve& curve) {
        const float* color = curve.GetColor();
        m_out.Line("curve").Real32("default", curve.GetValue()).Real32("r", color[0]).Real32("g", color[1])
            .Real32("b", color[2]).Int("pre", curve.GetPreExtrapolation()).Int("pre count", curve.GetPreExtrapolationCount())
            .Int("post", curve.GetPostExtrapolation()).Int("post count", curve.GetPostExtrapolationCount())
            .Int("keys", curve.GetKeyCount());
        m_out.In();
        for (int k = 0; k < curve.GetKeyCount(); ++k) {
            // The cast to const picks the const overload of GetKey, so the dump reads the keys
            // without taking the non-const way into the curve.
            const KFCurveKey& key = static_cast<const KFCurve&>(curve).GetKey(k);
            m_out.Line("key").Time("t", key.GetTime()).Real32("v", key.GetValue()).Hex("f", key.GetFlags())
                .Real32("d0", key.GetDataFloat(0)).Real32("d1", key.GetDataFloat(1));
            // Slots 0 and 1 are read as floats above and slots 2 to 5 as integers here, so the six
            // appear without a conversion between the two. They are written whatever the key's
            // flags are.
            for (int slot = 2; slot < 6; ++slot) {
                m_out.Int("", key.GetDataFixed(slot));
            }
        }
        m_out.Out();
    }

    // ---- nodes and attributes ------------------------------------------------------------------

    void DumpNode(KFbxNode& node) {
        DumpObject(node);
        m_out.In();
        // The relations to parent, attribute and targets are references. The child count is asked
        // for in both forms, so a change deep in the subtree can show at its ancestors as well.
        m_out.Line("node").Bool("complete", node.IsComplete()).Ref("parent", NameOf(node.GetParent()))
            .Int("children", node.GetChildCount()).Int("descendants", node.GetChildCount(true))
            .Ref("attribute", NameOf(node.GetNodeAttribute())).Ref("target", NameOf(node.GetTarget()))
            .Ref("target up", NameOf(node.GetTargetUp())).Vec("post target rotation", node.GetPostTargetRotation())
            .Vec("target up vector", node.GetTargetUpVector()).Bool("visible", node.GetVisibility())
            .Int("shading", node.GetShadingMode()).Bool("multilayer", node.GetMultiLayer())
            .Int("multitake", node.GetMultiTakeMode()).Int("culling", node.GetCullingMode())
            .Vec("T", node.GetLclTranslation()).Vec("R", node.GetLclRotation()).Vec("S", node.GetLclScaling())
            .Int("inherit", node.GetTransformInheritType()).Int("character links", node.GetCharacterLinkCount())
            .Ref("lists", SceneOfLists(node.GetSceneLists()));
        m_out.Line("children");
        for (int c = 0; c < node.GetChildCount(); ++c) {
            m_out.Ref("", NameOf(node.GetChild(c)));
        }
        // The child names are a list of their own beside the children above, so a name that has no
        // child node shows as a difference between the two.
        m_out.Line("child names").Int("count", node.GetChildNameCount());
        for (int c = 0; c < node.GetChildNameCount(); ++c) {
            m_out.Str("", node.GetChildName(c));
        }
        // Both sets are written in full, with the state field that belongs to each, whether or not
        // they are in use.
        for (int p = 0; p < 2; ++p) {
            const KFbxPivotSet* pivots = node.GetPivotSet(p);
            m_out.Line("pivots").Int("index", p).Vec("rotation offset", pivots->m_rotationOffset)
                .Vec("rotation pivot", pivots->m_rotationPivot)
                .Vec("rotation pivot update", pivots->m_rotationPivotUpdateOffset)
                .Vec("pre rotation", pivots->m_preRotation).Vec("post rotation", pivots->m_postRotation)
                .Vec("scaling offset", pivots->m_scalingOffset).Vec("scaling pivot", pivots->m_scalingPivot)
                .Vec("scaling pivot update", pivots->m_scalingPivotUpdateOffset)
                .Vec("geometric T", pivots->m_geometricTranslation).Vec("geometric R", pivots->m_geometricRotation)
                .Vec("geometric S", pivots->m_geometricScaling).Int("rotation order", pivots->m_rotationOrder)
                .Bool("limit only", pivots->m_rotationSpaceForLimitOnly).Int("state", pivots->m_pivotState);
        }
        // A copy, which has to live as long as the loop below: the three block pointers point into
        // it.
        const KFbxNodeLimits limits = node.GetLimits();
        m_out.Line("limits").Bool("T", limits.GetTranslationLimitActive()).Bool("R", limits.GetRotationLimitActive())
            .Bool("S", limits.GetScalingLimitActive());
        for (const KFbxLimits* block : {&limits.m_translationLimits, &limits.m_rotationLimits, &limits.m_scalingLimits}) {
            m_out.Line("limit");
            // One pair of flags for each axis, in index order, so the line carries six flags
            // before the two limit vectors.
            for (int a = 0; a < 3; ++a) {
                m_out.Bool("min on", block->m_minActive[a]).Bool("max on", block->m_maxActive[a]);
            }
            m_out.Vec("min", block->m_min).Vec("max", block->m_max);
        }
        m_out.Out();
    }

    std::string SceneOfLists(const KFbxSceneLists* lists) const {
        if (!lists) {
            return "none";
        }
        // Scene lists are not registered under a name, so the scene that holds them is found by
        // comparing pointers. "other" means that none of the manager's scenes has these lists, and
        // "none" is a null pointer.
        for (int i = 0; i < m_manager.GetSceneCount(); ++i) {
            if (m_manager.GetScene(i)->GetSceneLists() == lists) {
                return NameOf(m_manager.GetScene(i));
            }
        }
        return "other";
    }

    void DumpAttribute(KFbxNodeAttribute& attribute) {
        m_out.Line("attribute").Ref("", NameOf(&attribute)).Int("type", attribute.GetAttributeType())
            .Str("type name", attribute.GetTypeName()).Ref("node", NameOf(attribute.GetNode()))
            .Bool("complete", attribute.IsComplete());
        DumpStringList("type flags", attribute.GetTypeFlags());
        m_out.In();
        KArray<KProperty*> properties;
        attribute.AppendProperties(properties);
        // The set is reached through the owner of the first property, as in NameEverything, so an
        // attribute without properties has no property set record and goes on with an appended
        // count of 0.
        if (properties.GetCount() && properties[0] && properties[0]->GetOwner()) {
            if (KObject* set = dynamic_cast<KObject*>(properties[0]->GetOwner())) {
                DumpPropertySet(*set);
            }
        }
        m_out.Line("appended properties").Int("count", properties.GetCount());
        for (int i = 0; i < properties.GetCount(); ++i) {
            m_out.Ref("", PlugName(properties[i]));
        }
        // The casts are separate tests and not a chain of else branches, so an attribute that is
        // of two of these classes gets both records, and one that is of none keeps just the common
        // part.
        if (KFbxNull* null = dynamic_cast<KFbxNull*>(&attribute)) {
            m_out.Line("null").Real("size", null->GetSize()).Bool("size changed", null->GetSizeChanged());
        }
        if (KFbxMarker* marker = dynamic_cast<KFbxMarker*>(&attribute)) {
            m_out.Line("marker").Int("type", marker->GetType()).Int("look", marker->GetLook())
                .Real("size", marker->GetSize()).Bool("show label", marker->GetShowLabel())
                .Color("color", marker->GetColor()).Vec("ik pivot", marker->GetIKPivot());
        }
        if (KFbxSkeleton* skeleton = dynamic_cast<KFbxSkeleton*>(&attribute)) {
            m_out.Line("skeleton").Int("type", skeleton->GetSkeletonType()).Real("limb length", skeleton->GetLimbLength())
                .Real("node size", skeleton->GetLimbNodeSize()).Color("color", skeleton->GetLimbNodeColor())
                .Bool("length changed", skeleton->GetLimbLengthChanged()).Bool("size changed", skeleton->GetSizeChanged())
                .Bool("color changed", skeleton->GetColorChanged()).Bool("type changed", skeleton->GetTypeChanged());
        }
        if (KFbxCamera* camera = dynamic_cast<KFbxCamera*>(&attribute)) {
            DumpCamera(*camera);
        }
        if (KFbxLight* light = dynamic_cast<KFbxLight*>(&attribute)) {
            KFbxColor color;
            light->GetDefaultColor(color);
            m_out.Line("light").Int("type", light->GetLightType()).Bool("cast", light->GetCastLight())
                .Bool("volumetric", light->GetVolumetricProjection()).Bool("ground", light->GetGroundProjection())
                .Bool("front volumetric", light->GetFrontVolumetricProjection()).Str("gobo", light->GetGoboFileName())
                .Color("color", color).Real("intensity", light->GetDefaultIntensity())
                .Real("cone angle", light->GetDefaultConeAngle()).Real("fog", light->GetDefaultFog());
        }
        if (KFbxCameraSwitcher* switcher = dynamic_cast<KFbxCameraSwitcher*>(&attribute)) {
            m_out.Line("camera switcher").Int("default index", switcher->GetDefaultCameraIndex())
                .Int("names", switcher->GetCameraNameCount());
            for (int i = 0; i < switcher->GetCameraNameCount(); ++i) {
                m_out.Str("", switcher->GetCameraName(i));
            }
        }
        if (KFbxGeometryBase* geometry = dynamic_cast<KFbxGeometryBase*>(&attribute)) {
            DumpGeometry(*geometry);
        }
        m_out.Out();
    }

    void DumpCamera(KFbxCamera& c) {
        // The camera's answers are spread over six lines by subject, so a difference points to one
        // of them. They are read through the getters and not from the property set written above,
        // so a getter that stops agreeing with its property shows up.
        m_out.Line("camera").Vec("position", c.GetPosition()).Vec("up", c.GetUpVector())
            .Vec("interest", c.GetDefaultCameraInterestPosition()).Real("roll", c.GetRoll())
            .Real("turntable", c.GetTurnTable()).Int("projection", c.GetProjectionType()).Int("format", c.GetFormat())
            .Int("aspect mode", c.GetAspectRatioMode()).Real("aspect width", c.GetAspectWidth())
            .Real("aspect height", c.GetAspectHeight()).Real("pixel ratio", c.GetPixelRatio())
            .Real("near", c.GetNearPlane()).Real("far", c.GetFarPlane()).Bool("lock", c.GetLockMode());
        m_out.Line("camera film").Int("aperture format", c.GetApertureFormat()).Int("aperture mode", c.GetApertureMode())
            .Real("aperture width", c.GetApertureWidth()).Real("aperture height", c.GetApertureHeight())
            .Real("squeeze", c.GetSqueezeRatio()).Real("focal length", c.GetFocalLength())
            .Real("angle of view", c.GetAngleOfView());
        m_out.Line("camera background").Str("file", c.GetBackgroundFileName()).Str("media", c.GetBackgroundMediaName())
            .Int("display", c.GetBackgroundDisplayMode()).Int("drawing", c.GetBackgroundDrawingMode())
            .Bool("matte", c.GetForegroundMatteThresholdEnable()).Real("matte threshold", c.GetForegroundMatteThreshold())
            .Int("placement", c.GetBackgroundPlacementOptions()).Real("distance", c.GetBackgroundDistance())
            .Int("distance mode", c.GetBackgroundDistanceMode()).Color("color", c.GetBackgroundColor());
        m_out.Line("camera view").Bool("interest", c.GetViewCameraInterest()).Bool("near far", c.GetViewNearFarPlanes())
            .Bool("grid", c.GetShowGrid()).Bool("axis", c.GetShowAxis()).Bool("name", c.GetShowName())
            .Bool("info on moving", c.GetShowInfoOnMoving()).Bool("time code", c.GetShowTimeCode())
            .Bool("safe area", c.GetDisplaySafeArea()).Bool("safe area on render", c.GetDisplaySafeAreaOnRender())
            .Int("safe area style", c.GetSafeAreaStyle()).Bool("audio", c.GetShowAudio())
            .Color("audio color", c.GetAudioColor()).Bool("use frame color", c.GetUseFrameColor())
            .Color("frame color", c.GetFrameColor());
        m_out.Line("camera render").Int("usage time", c.GetRenderOptionsUsageTime())
            .Bool("antialiasing", c.GetUseAntialiasing()).Real("antialiasing intensity", c.GetAntialiasingIntensity())
            .Int("antialiasing method", c.GetAntialiasingMethod()).Int("samples", c.GetNumberOfSamples())
            .Int("sampling", c.GetSamplingType()).Bool("accumulation", c.GetUseAccumulationBuffer())
            .Bool("depth of field", c.GetUseDepthOfField()).Int("focus source", c.GetFocusSource())
            .Real("focus distance", c.GetFocusDistance()).Real("focus angle", c.GetFocusAngle());
        m_out.Line("camera defaults").Real("fov", c.GetDefaultFieldOfView()).Real("fov x", c.GetDefaultFieldOfViewX())
            .Real("fov y", c.GetDefaultFieldOfViewY()).Real("center x", c.GetDefaultOpticalCenterX())
            .Real("center y", c.GetDefaultOpticalCenterY()).Real("roll", c.GetDefaultRoll())
            .Color("background", c.GetDefaultBackgroundColor());
    }

    void DumpGeometry(KFbxGeometryBase& geometry) {
        const int points = geometry.GetControlPointsCount();
        m_out.Line("control points").Int("count", points);
        m_out.In();
        const KFbxVector4* point = geometry.GetControlPoints();
        // A null array is not read, and the count above still tells how many points the geometry
        // reports.
        for (int i = 0; point && i < points; ++i) {
            m_out.Line("p").Vec("", point[i]);
        }
        m_out.Out();
        DumpLayers(geometry);
        // A geometry that is not a KFbxGeometry has its points and layers written but no clusters
        // or shapes, as those are asked of the derived class.
        if (KFbxGeometry* full = dynamic_cast<KFbxGeometry*>(&geometry)) {
            m_out.Line("clusters").Int("count", full->GetClusterCount());
            for (int i = 0; i < full->GetClusterCount(); ++i) {
                m_out.Ref("", NameOf(full->GetCluster(i)));
            }
            m_out.Line("shapes").Int("count", full->GetShapeCount());
            m_out.In();
            for (int i = 0; i < full->GetShapeCount(); ++i) {
                // The shape's own points belong to the shape's record; here stand the reference to
                // it, the name this geometry gives it and its default.
                m_out.Line("shape").Ref("", NameOf(full->GetShape(i))).Str("name", full->GetShapeName(i))
                    .Real("default", full->GetDefaultShape(i));
            }
            m_out.Out();
        }
        if (KFbxMesh* mesh = dynamic_cast<KFbxMesh*>(&geometry)) {
            DumpMesh(*mesh);
        }
        if (KFbxNurb* nurb = dynamic_cast<KFbxNurb*>(&geometry)) {
            m_out.Line("nurb").Int("u order", nurb->GetUOrder()).Int("v order", nurb->GetVOrder())
                .Int("u count", nurb->GetUCount()).Int("v count", nurb->GetVCount()).Int("u type", nurb->GetNurbUType())
                .Int("v type", nurb->GetNurbVType()).Int("u step", nurb->GetUStep()).Int("v step", nurb->GetVStep())
                .Int("surface mode", nurb->GetSurfaceMode()).Int("u knots", nurb->GetUKnotCount())
                .Int("v knots", nurb->GetVKnotCount());
            // The knot vectors are read with the knot counts, and the multiplicities with
            // GetUCount and GetVCount. Mixing them up would read past an array or cut it short.
            DumpDoubles("u knot vector", nurb->GetUKnotVector(), nurb->GetUKnotCount());
            DumpDoubles("v knot vector", nurb->GetVKnotVector(), nurb->GetVKnotCount());
            DumpInts("u multiplicity", nurb->GetUMultiplicityVector(), nurb->GetUCount());
            DumpInts("v multiplicity", nurb->GetVMultiplicityVector(), nurb->GetVCount());
        }
        if (KFbxPatch* patch = dynamic_cast<KFbxPatch*>(&geometry)) {
            m_out.Line("patch").Int("u type", patch->GetPatchUType()).Int("v type", patch->GetPatchVType())
                .Int("u count", patch->GetUCount()).Int("v count", patch->GetVCount()).Int("u step", patch->GetUStep())
                .Int("v step", patch->GetVStep()).Bool("u closed", patch->GetUClosed()).Bool("v closed", patch->GetVClosed())
                .Bool("u top", patch->GetUCappedTop()).Bool("u bottom", patch->GetUCappedBottom())
                .Bool("v top", patch->GetVCappedTop()).Bool("v bottom", patch->GetVCappedBottom())
                .Int("surface mode", patch->GetSurfaceMode());
        }
    }

    void DumpDoubles(const char* label, const double* values, int count) {
        // A null array is written as count -1, which keeps it apart from an array that exists and
        // is empty, with count 0. DumpInts follows the same rule.
        m_out.Line(label).Int("count", values ? count : -1);
        for (int i = 0; values && i < count; ++i) {
            m_out.Real("", values[i]);
        }
    }
    void DumpInts(const char* label, const int* values, int count) {
        m_out.Line(label).Int("count", values ? count : -1);
        for (int i = 0; values && i < count; ++i) {
            m_out.Int("", values[i]);
        }
    }

    void DumpMesh(KFbxMesh& mesh) {
        m_out.Line("mesh").Int("polygons", mesh.GetPolygonCount()).Int("polygon vertices", mesh.GetPolygonVertices().GetCount())
            .Int("texture uvs", mesh.GetTextureUVCount()).Int("u", mesh.m_uCount).Int("v", mesh.m_vCount)
            .Int("u extended", mesh.m_uExtendedCount).Int("v extended", mesh.m_vExtendedCount).Int("u step", mesh.m_uStep)
            .Int("v step", mesh.m_vStep).Bool("u closed", mesh.m_uClosed).Bool("v closed", mesh.m_vClosed)
            .Bool("u top cap", mesh.m_uTopCap).Bool("v top cap", mesh.m_vTopCap);
        m_out.In();
        for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
            const int size = mesh.GetPolygonSize(p);
            m_out.Line("polygon").Int("group", mesh.GetPolygonGroup(p)).Int("size", size);
            // The vertex indices are asked for one by one and stand on the polygon's line: a
            // triangle in group 0 reads polygon group=0 size=3 0 1 2.
            for (int v = 0; v < size; ++v) {
                m_out.Int("", mesh.GetPolygonVertex(p, v));
            }
        }
        // The flat array is written again as it is stored. If the access by polygon and the array
        // ever disagree, the two listings show it, where one alone would look right.
        const KArray<int>& vertices = mesh.GetPolygonVertices();
        m_out.Line("polygon vertex array");
        for (int i = 0; i < vertices.GetCount(); ++i) {
            m_out.Int("", vertices[i]);
        }
        m_out.Out();
    }

    void DumpLayers(KFbxLayerContainer& container) {
        m_out.Line("layers").Int("count", container.GetLayerCount())
            .Ref("lists", SceneOfLists(container.GetSceneLists()));
        m_out.In();
        for (int l = 0; l < container.GetLayerCount(); ++l) {
            KFbxLayer* layer = container.GetLayer(l);
            m_out.Line("layer").Int("index", l);
            // A missing layer keeps its number. The continue stands before the In call below, so
            // the indentation stays balanced.
            if (!layer) {
                m_out.Ref("", "none");
                continue;
            }
            m_out.In();
            // An element the layer does not have writes no line, so its absence differs from an
            // element with empty arrays. The lambda adds one value to the line that DumpElement
            // has started for it.
            if (const KFbxLayerElementNormal* normals = layer->GetNormals()) {
                DumpElement("normals", *normals, [this](const KFbxVector4& v) { m_out.Vec("", v); });
            }
            // Materials and textures are pointers and are written by reference; a null entry in
            // the direct array gives "none".
            if (const KFbxLayerElementMaterial* materials = layer->GetMaterials()) {
                DumpElement("materials", *materials, [this](KFbxMaterial* m) { m_out.Ref("", NameOf(m)); });
            }
            if (const KFbxLayerElementTexture* textures = layer->GetTextures()) {
                DumpElement("textures", *textures, [this](KFbxTexture* t) { m_out.Ref("", NameOf(t)); });
                m_out.Line("texture blend").Int("mode", textures->GetBlendMode()).Real("alpha", textures->GetAlpha());
            }
            if (const KFbxLayerElementPolygonGroup* groups = layer->GetPolygonGroups()) {
                DumpElement("polygon groups", *groups, [this](int g) { m_out.Int("", g); });
            }
            if (const KFbxLayerElementUV* uvs = layer->GetUVs()) {
                DumpElement("uvs", *uvs, [this](const KFbxVector2& v) { m_out.Vec2("", v); });
            }
            if (const KFbxLayerElementColor* colors = layer->GetVertexColors()) {
                DumpElement("vertex colors", *colors, [this](const KFbxColor& c) { m_out.Color("", c); });
            }
            m_out.Out();
        }
        m_out.Out();
    }

    template <typename T, typename Write>
    void DumpElement(const char* label, const KFbxLayerElementTemplate<T>& element, Write write) {
        // The two arrays are written as stored and not resolved through each other. With direct
        // values A and B and the indices 0, 1, 1 the record has two "d" lines and then "index
        // array 0 1 1"; the mapping and reference modes on the first line belong to reading them
        // together.
        const KArray<T>& direct = element.GetDirectArray();
        const KArray<int>& indices = element.GetIndexArray();
        m_out.Line(label).Int("mapping", element.GetMappingMode()).Int("reference", element.GetReferenceMode())
            .Int("direct", direct.GetCount()).Int("indices", indices.GetCount());
        m_out.In();
        for (int i = 0; i < direct.GetCount(); ++i) {
            m_out.Line("d");
            write(direct[i]);
        }
        m_out.Line("index array");
        for (int i = 0; i < indices.GetCount(); ++i) {
            m_out.Int("", indices[i]);
        }
        m_out.Out();
    }

    // ---- shading and media ---------------------------------------------------------------------

    void DumpMaterial(KFbxMaterial& material) {
        DumpObject(material);
        m_out.In();
        // The properties came with the common record, while these colours and factors come from
        // the material's own getters, so a getter that stops agreeing with its property changes
        // the dump.
        m_out.Line("material").Bool("complete", material.IsComplete()).Str("shading", material.GetShadingModel())
            .Bool("multilayer", material.GetMultiLayer()).Color("ambient", material.GetAmbient())
            .Color("diffuse", material.GetDiffuse()).Color("specular", material.GetSpecular())
            .Color("emissive", material.GetEmissive()).Real("opacity", material.GetOpacity())
            .Real("reflectivity", material.GetReflectivity()).Real("shininess", material.GetShininess());
        m_out.Out();
    }

    void DumpTexture(KFbxTexture& texture) {
        DumpObject(texture);
        // The three defaults are returned through references, so they are fetched before the line
        // is begun and its fields are chained.
        KFbxVector4 t;
        KFbxVector4 r;
        KFbxVector4 s;
        texture.GetDefaultT(t);
        texture.GetDefaultR(r);
        texture.GetDefaultS(s);
        m_out.In();
        // The file names pass through Str, which writes the data folder as "<data>"; without that
        // the digest would change with the name of the temporary folder. The video is a reference,
        // "none" when the texture has no video.
        m_out.Line("texture").Bool("complete", texture.IsComplete()).Str("file", texture.GetFileName())
            .Str("relative", texture.GetRelativeFileName()).Str("media", texture.GetMediaName())
            .Ref("video", NameOf(texture.GetVideo())).Bool("swap uv", texture.GetSwapUV())
            .Int("alpha source", texture.GetAlphaSource()).Int("crop left", texture.GetCroppingLeft())
            .Int("crop right", texture.GetCroppingRight()).Int("crop top", texture.GetCroppingTop())
            .Int("crop bottom", texture.GetCroppingBottom()).Int("mapping", texture.GetMappingType())
            .Int("planar normal", texture.GetPlanarMappingNormal()).Int("material use", texture.GetMaterialUse())
            .Int("texture use", texture.GetTextureUse()).Vec("T", t).Vec("R", r).Vec("S", s)
            .Real("alpha", texture.GetDefaultAlpha()).Vec2("uv translation", texture.GetUVTranslation())
            .Vec2("uv scaling", texture.GetUVScaling());
        m_out.Out();
    }

    void DumpVideo(KFbxVideo& video) {
        DumpObject(video);
        m_out.In();
        m_out.Line("video").Bool("complete", video.IsComplete()).Str("file", video.GetFileName())
            .Str("relative", video.GetRelativeFileName()).Bool("mipmap", video.GetUseMipMap())
            .Bool("original format", video.GetOriginalFormat()).Str("original file", video.GetOriginalFilename());
        m_out.Out();
    }

    // ---- deformation and poses -----------------------------------------------------------------

    void DumpCluster(KFbxCluster& cluster) {
        // The link and the associate model are given twice, as a reference to the node and as a
        // name, so a cluster with a name but no node reads link=none with the name beside it.
        // Clusters do not go through DumpObject and have this record alone.
        m_out.Line("cluster").Ref("", NameOf(&cluster)).Ref("link", NameOf(cluster.GetLink()))
            .Str("link name", cluster.GetLinkName()).Int("mode", cluster.GetLinkMode())
            .Ref("associate", NameOf(cluster.GetAssociateModel())).Str("associate name", cluster.GetAssociateModelName())
            .Str("user id", cluster.GetUserDataID()).Str("user data", cluster.GetUserData())
            .Ref("geometry", NameOf(cluster.GetGeometry())).Bool("parent set", cluster.IsTransformParentSet());
        m_out.In();
        // The transforms are written as translation, rotation and scaling from the cluster's
        // getters, while DumpDeformer writes whole matrices.
        m_out.Line("transform").Vec("T", cluster.GetTransformTranslation()).Vec("R", cluster.GetTransformRotation())
            .Vec("S", cluster.GetTransformScaling());
        m_out.Line("transform link").Vec("T", cluster.GetTransformLinkTranslation())
            .Vec("R", cluster.GetTransformLinkRotation()).Vec("S", cluster.GetTransformLinkScaling());
        m_out.Line("transform associate").Vec("T", cluster.GetTransformAssociateModelTranslation())
            .Vec("R", cluster.GetTransformAssociateModelRotation()).Vec("S", cluster.GetTransformAssociateModelScaling());
        m_out.Line("transform parent").Vec("T", cluster.GetTransformParentTranslation())
            .Vec("R", cluster.GetTransformParentRotation()).Vec("S", cluster.GetTransformParentScaling());
        DumpWeights(cluster.GetControlPointIndicesCount(), cluster.GetControlPointIndices(),
                    cluster.GetControlPointWeights());
        m_out.Out();
    }

    void DumpWeights(int count, const int* indices, const double* weights) {
        // The count is written even if one of the arrays is null; the entries are then left out.
        // Point 5 with the weight 0.25 gives the line "w 5 0.25". Clusters and deformers share
        // this form.
        m_out.Line("weights").Int("count", count);
        m_out.In();
        for (int i = 0; indices && weights && i < count; ++i) {
            m_out.Line("w").Int("", indices[i]).Real("", weights[i]);
        }
        m_out.Out();
    }

    void DumpPose(KFbxPose& pose) {
        DumpObject(pose);
        m_out.In();
        m_out.Line("pose").Bool("complete", pose.IsComplete()).Bool("bind", pose.IsBindPose())
            .Bool("rest", pose.IsRestPose()).Int("count", pose.GetCount());
        m_out.In();
        // An entry goes by the name the pose returns and not by a node reference, so it can be
        // compared even if no listed node has that name.
        for (int i = 0; i < pose.GetCount(); ++i) {
            m_out.Line("entry").Str("node", pose.GetItemName(i)).Bool("local", pose.IsLocalMatrix(i))
                .Matrix("matrix", pose.GetItemMatrix(i));
        }
        // The two Out calls match the two In calls above, one for the pose and one for its
        // entries.
        m_out.Out();
        m_out.Out();
    }

    void DumpDeformer(KFbxDeformer& deformer) {
        DumpObject(deformer);
        m_out.In();
        // The four matrices are written whether or not "parent set" is 1, so a change in the
        // parent matrix shows in either case.
        m_out.Line("deformer").Bool("complete", deformer.IsComplete()).Int("kind", deformer.GetDeformerType())
            .Bool("multilayer", deformer.GetMultiLayer()).Real("accuracy", deformer.GetAccuracy())
            .Int("link mode", deformer.GetLinkMode()).Str("user id", deformer.GetUserDataID())
            .Str("user data", deformer.GetUserData()).Bool("parent set", deformer.IsTransformParentSet())
            .Matrix("transform", deformer.GetTransformMatrix()).Matrix("link", deformer.GetTransformLinkMatrix())
            .Matrix("associate", deformer.GetTransformAssociateModelMatrix())
            .Matrix("parent", deformer.GetTransformParentMatrix());
        DumpWeights(deformer.GetControlPointIndicesCount(), deformer.GetControlPointIndices(),
                    deformer.GetControlPointWeights());
        m_out.Out();
    }

    // ---- characters ----------------------------------------------------------------------------

    void DumpCharacter(KFbxTakeNodeContainer* container) {
        DumpObject(*container);
        KFbxCharacter* character = dynamic_cast<KFbxCharacter*>(container);
        // Returning before the In call keeps the indentation balanced; a container that is no
        // KFbxCharacter has its common record and nothing more.
        if (!character) {
            return;
        }
        m_out.In();
        m_out.Line("character").Bool("complete", character->IsComplete()).Int("input", character->GetInputType())
            .Ref("input source", NameOf(character->GetInputSource()));
        m_out.In();
        for (int id = 0; id < KFbxCharacter::kLinkCount; ++id) {
            // Made anew for each id, so that nothing of the previous link is left over if
            // GetCharacterLink does not fill it.
            KFbxCharacterLink link;
            const bool got = character->GetCharacterLink(id, &link);
            // An id that answers with an empty link is skipped, which keeps the record short; one
            // with a node, a name or a refused answer is written. The refusal is the "got" field,
            // so it cannot be mistaken for an empty link.
            if (!got || link.m_node || link.m_name.GetLen()) {
                // A link keeps no property of its own (its list is found by id): "none", as digests have it.
                m_out.Line("link").Int("id", id).Bool("got", got).Ref("node", NameOf(link.m_node))
                    .Str("name", link.m_name).Vec("T", link.m_offsetT).Vec("R", link.m_offsetR)
                    .Vec("S", link.m_offsetS).Ref("property", "none");
            }
        }
        // The control set is reached through the character and is in none of the manager's lists
        // dumped here, so it is written out in place.
        KFbxControlSet& controls = character->GetControlSet();
        m_out.Line("control set").Int("type", controls.GetType()).Bool("use axis", controls.GetUseAxis())
            .Bool("lock transform", controls.GetLockTransform()).Bool("lock pick", controls.GetLockPick());
        for (int id = 0; id < KFbxControlSet::kLinkCount; ++id) {
            KFbxControlSetLink link;
            // Unlike the character's links above, a refused control link is passed over here in
            // the same way as an empty one.
            if (controls.GetControlSetLink(id, &link) && (link.m_node || link.m_name.GetLen())) {
                m_out.Line("control link").Int("id", id).Ref("node", NameOf(link.m_node)).Str("name", link.m_name);
            }
        }
        for (int e = 0; e < KFbxControlSet::kEffectorCount; ++e) {
            const KFbxControlSetEffector* effector = controls.GetEffectorAt(e);
            // A missing effector writes nothing, and the "number" field keeps the others
            // identifiable.
            if (!effector) {
                continue;
            }
            m_out.Line("effector").Int("number", e).Ref("node", NameOf(effector->m_node))
                .Int("show", effector->m_show).Int("T", effector->m_translationActive)
                .Int("R", effector->m_rotationActive).Int("candidate T", effector->m_candidateTranslationActive)
                .Int("candidate R", effector->m_candidateRotationActive);
            for (int slot = 0; slot < KFbxControlSet::kAuxiliaryCount; ++slot) {
                // The auxiliary nodes are appended to the effector's line, and empty slots are
                // left out. The slot number stands before each node, so slot 2 alone reads aux=2
                // and then the node's reference.
                if (KFbxNode* aux = controls.GetEffectorAux(e, slot)) {
                    m_out.Int("aux", slot).Ref("", NameOf(aux));
                }
            }
        }
        KFbxCharacterParameters& parameters = character->GetParameters();
        m_out.Line("parameters");
        // The mode and value of the rows follow one another on a single line without keys, so the
        // position tells the row: counted from 0, row r has the fields 2r and 2r + 1. Inserting a
        // row shifts the rest.
        for (int row = 0; row < KFbxCharacterParameterTable::kRowCount; ++row) {
            m_out.Int("", parameters.GetMode(row)).Real("", parameters.GetValue(row));
        }
        m_out.Out();
        m_out.Out();
    }

    void DumpControlSetPlug(KFbxTakeNodeContainer* container) {
        DumpObject(*container);
        if (KFbxControlSetPlug* plug = dynamic_cast<KFbxControlSetPlug*>(container)) {
            m_out.In();
            m_out.Line("control set plug").Bool("complete", plug->IsComplete());
            // These fields continue the line above, and they are left out when the plug has no
            // properties object.
            if (KFbxControlSetPlugProperties* properties = plug->GetProperties()) {
                m_out.Int("type", properties->GetControlSetType()).Bool("use axis", properties->GetUseAxis());
            }
            m_out.Out();
        }
    }

    KFbxManager& m_manager;
    DumpWriter& m_out;
    // The keys are addresses, used for looking up and not for iterating, so neither they nor the
    // order of the hash table reaches the output. Entries are not removed: a dumper used again
    // after objects were deleted could find an old name under a reused address.
    std::unordered_map<const void*, std::string> m_names;
};

/// The digest of everything `manager` holds after an import; with `text`, the dump itself too.
inline uint64_t DumpScene(KFbxManager& manager, KFbxImporter* importer, bool opened, bool imported,
                          const std::string& dataDir, std::string* text = nullptr) {
    // The text is appended to, and the digest covers what this call writes and nothing that was in
    // the text before.
    DumpWriter writer(text, dataDir);
    SceneDumper(manager, writer).Dump(importer, opened, imported);
    // Finish has to come before the digest is read, so that the closing newline is in the number
    // as well as in the text.
    writer.Finish();
    return writer.Digest();
}

}  // namespace testsupport
