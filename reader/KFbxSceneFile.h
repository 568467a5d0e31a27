// KFbxSceneFile: the FBX reader's file: the field file with the registry of objects read, the layout and property blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fbx/KFbxFile.h"
#include "foundation/KArray.h"
#include "foundation/KPlugHandle.h"
#include "platform/KFileSystem.h"

class KDataType;
class KObject;
class KPlug;
class KProperty;

namespace platform {
class FolderHandle;
}

namespace detail {
class KFileRows;
class KPropertyNameIndex;
}

/// A `KFbxFile` bound to one reader. It maps the names objects were read under ("Model::Cube")
/// to those objects, weakly: an object destroyed since cannot be reached through its name. It
/// knows the file's layout (version 5 or 6), reads an object's property block into its
/// properties, and extracts embedded media files confined to one folder.
class KFbxSceneFile : public KFbxFile {
public:
    /// A new scene file; null when memory runs out.
    static KFbxSceneFile* Create();

    KFbxSceneFile();
    ~KFbxSceneFile() override;

    // ---------------------------------------------------------------------------------------
    // Object registry (names compare byte for byte)

    /// The objects registered under one name, in registration order; entries of destroyed
    /// objects stay and resolve to null. The first is held in place, since most names hold one
    /// object, and a second moves them into an array of their own.
    class HandleList {
    public:
        size_t size() const { return m_more.empty() ? (m_hasFirst ? 1 : 0) : m_more.size(); }
        bool empty() const { return size() == 0; }
        const KPlugHandle* begin() const { return m_more.empty() ? &m_first : m_more.data(); }
        const KPlugHandle* end() const { return begin() + size(); }
        KPlugHandle* begin() { return m_more.empty() ? &m_first : m_more.data(); }
        KPlugHandle* end() { return begin() + size(); }
        const KPlugHandle& operator[](size_t index) const { return begin()[index]; }
        /// May throw std::bad_alloc, nothing changed.
        void push_back(const KPlugHandle& handle) {
            if (!m_more.empty()) {
                m_more.push_back(handle);
            } else if (!m_hasFirst) {
                m_first = handle;
                m_hasFirst = true;
            } else {
                m_more.reserve(2);
                m_more.push_back(m_first);
                m_more.push_back(handle);
                m_hasFirst = false;
            }
        }
        void clear() {
            m_more.clear();
            m_hasFirst = false;
        }
        /// Removes the entry at `at` (one of this list's); later entries move up.
        void erase(KPlugHandle* at) {
            if (m_more.empty()) {
                m_hasFirst = false;
            } else {
                m_more.erase(m_more.begin() + (at - m_more.data()));
            }
        }

    private:
        KPlugHandle m_first;
        bool m_hasFirst = false;
        std::vector<KPlugHandle> m_more;
    };
    struct RegistryEntry {
        HandleList m_plugs;
        // The serials of `m_plugs` once there are many, so that adding one more stays cheap;
        // null while there are few (as for nearly every name), which then cost no set's room.
        std::unique_ptr<std::unordered_set<uint64_t>> m_serials;
    };
    /// Registered objects by name, names and entries in an arena of their own (a registered
    /// object costs no allocation of its own); made at the first registration, swapped and
    /// emptied whole. The keys are views of the names kept in the arena: a look-up copies nothing.
    struct RegistryStore {
        std::pmr::monotonic_buffer_resource m_arena;
        std::pmr::unordered_map<std::string_view, RegistryEntry> m_entries{&m_arena};
    };
    using Registry = std::unique_ptr<RegistryStore>;

    /// Registers `plug` under `name`, replacing whatever the name held. A name
    /// "type::name&nnn&" is registered by its stem, without the five-character tag; a plug
    /// that is an object whose full name is shorter than the given name and not yet a key is
    /// registered under that name too. False when memory runs out.
    bool RegisterObject(const char* name, KPlug* plug);
    /// As `RegisterObject`, but the name keeps the objects registered before: files may give
    /// several objects one name, and each stays reachable (`FindEntries`). A plug already under
    /// the name is not added twice. False when memory runs out.
    bool AddObject(const char* name, KPlug* plug);
    /// The first live plug registered under `name` (a tagged name by its stem); null when none
    /// or when all have been destroyed.
    KPlug* FindObject(const char* name) const;
    /// The handles registered under `name` (a tagged name by its stem), destroyed objects'
    /// included, in registration order; null when the name is no key. Valid until the next
    /// registration.
    const HandleList* FindEntries(std::string_view name) const;
    /// Every name that holds `from` holds `to` in its place (once); a merged duplicate's links
    /// by name go to the object kept.
    void ReplaceObject(const KPlug* from, KPlug* to);
    /// Removes the entry of `name`; false when there is none.
    bool UnregisterObject(const char* name);
    /// Empties the registry.
    void ClearRegistry() {
        m_registry.reset();
        m_registeredSerials.reset();
        m_serialsKnown = false;
    }
    /// Swaps the registry with `other` (an external file reads into a fresh one).
    void SwapRegistry(Registry& other) {
        m_registry.swap(other);
        m_serialsKnown = false;
    }
    int GetRegistryCount() const { return m_registry ? static_cast<int>(m_registry->m_entries.size()) : 0; }

    // ---------------------------------------------------------------------------------------
    // Layout

    void SetLayout5(bool layout5) { m_layout5 = layout5; }
    bool IsLayout5() const { return m_layout5; }

    // ---------------------------------------------------------------------------------------
    // Property blocks (reader/KFbxSceneFileProperties.cpp)

    /// Reads the property block of the current block into the properties of `properties`:
    /// "Properties" (version 5, by property name) or "Properties60" (version 6, by entry).
    /// Entries naming no property are created by `owner` when it is given (definition flag
    /// 128 unless the entry says "U"), else skipped. Version-6 entries may also name a
    /// property of `attached` (a node's attribute's set), asked after `properties`. Always true.
    bool ReadProperties(KObject* properties, KObject* owner, KObject* attached = nullptr);
    /// Version-5 form: reads the field named like `property` into it. False for a property
    /// flagged 16, an animatable one, an absent field or an unsupported type.
    bool FieldReadProperty(KProperty* property);

    /// The code of a type name as property entries write it: the data-type names, "Float"
    /// and "float" as a double, "ReferenceProperty" as a reference; 0 when unknown.
    static int GetEntryTypeCode(const char* typeName);

    // ---------------------------------------------------------------------------------------
    // Embedded media (reader/KFbxSceneFileMedia.cpp)

    /// Writes the bytes of the open field's raw value ("Content") to a file named after the
    /// last component of `fileName`, in `targetFolder` (created when missing), or when that
    /// is empty in the ".fbm" folder beside the file, falling back to the process's private
    /// temporary folder when that cannot be written. Files are made exclusively and never
    /// through a link; a regular file already there is used as it is, unwritten. The same
    /// name is extracted once per read; two different files of one name go to name and
    /// 1/name. On success `fileName` is the path, `relativeFileName` its form relative to
    /// the file's folder, `written` tells whether this call wrote it, and the path joins the
    /// process's temporary-file list (deletable only when written). False, both names
    /// unchanged, for a refused name ("", ".", "..", ':' or control characters, over 255
    /// bytes), an empty value, or when no place takes the file.
    bool ExtractEmbeddedMedia(KString& fileName, KString& relativeFileName, const char* targetFolder,
                              bool* written);
    /// Forgets what this read extracted (a new read starts).
    void ResetExtraction() { m_extraction.reset(); }

private:
    // The body of ExtractEmbeddedMedia; `path` receives the file used.
    bool Extract(const std::string& name, const std::string& given, const char* targetFolder, std::string& path,
                 bool& written);
    // Writes the open field's raw bytes into a new file `name` of `folder`: 1 written, 0 not
    // made (something of that name is there, or nothing can be made), -1 cut short by a full
    // disk (nothing kept), -2 the value is empty (nothing kept).
    int WriteNew(const platform::FolderHandle& folder, const std::string& name);
    // 0 when `plain` (`folder` + `name`) is free in this read, else the least n for which
    // folder + "n/" + name is.
    int FreeNumber(const std::string& plain, const std::string& folder, const std::string& name);
    // Reads one entry of a "Properties60" block whose instance is open, finding its property
    // through `lookup`.
    void ReadPropertyEntry(detail::KPropertyNameIndex& lookup, KObject* owner, const char* name, bool named);

    // What an entry's type name gives, and the name in its slot (below). One takes 32 bytes:
    // the codes are property type codes, under 256, and type names run under 20 bytes (a longer
    // one is resolved at each entry).
    struct EntryType {
        KDataType* m_dataType;    // the data type of that name, for animatable entries and creation
        uint8_t m_dataTypeCode;   // that data type's property type code (0 without one)
        uint8_t m_entryCode;      // the type-name table's code, for the others
        uint8_t m_length;         // the slot's name: its length, whether it holds one, its bytes
        bool m_used;
        char m_name[20];
    };
    // A file names a few types over many entries: each name is resolved once per file, while no
    // data type is made or ended.
    const EntryType& ResolveEntryType(std::string_view typeName);
    // Resolves a name its slot does not hold, keeping it there when it is short.
    const EntryType& ResolveNewEntryType(std::string_view typeName, bool kept, size_t at);

    // Notes the serial of a handle about to join an entry.
    void NoteSerial(const KPlugHandle& handle);
    // Registers under `name`, after the objects kept there or instead of them.
    bool Register(const char* name, KPlug* plug, bool keep);


    Registry m_registry;
    // Every object's serial the registry holds, and maybe more (an entry replaced or emptied
    // keeps its serials here), so that a merge replaces an object that no name holds without a
    // pass over the names; made from the registry at the first replacement (most reads make
    // none, and should not pay a set entry per object), kept in step after it.
    std::unique_ptr<std::unordered_set<uint64_t>> m_registeredSerials;
    bool m_serialsKnown = false;
    bool m_layout5 = false;
    // What this read extracted, made at its first extraction (most reads extract nothing).
    struct Extraction {
        // Given name -> path this read used for it; every path this read used.
        std::unordered_map<std::string, std::string> m_extracted;
        std::unordered_map<std::string, bool> m_paths;
        // Folder + name -> the number FreeNumber last found free for it (every lower one is taken).
        std::unordered_map<std::string, int> m_freeNumbers;
        // The media folder beside the file, looked for once; the folder last written into, held
        // open (by the path and link rule it was opened with) for the items that follow.
        bool m_besideKnown = false;
        std::string m_beside;
        std::string m_heldPath;
        bool m_heldFollowsLink = false;
        platform::FolderHandle m_held;
    };
    std::unique_ptr<Extraction> m_extraction;
    // Resolved type names, in slots chosen by their length, ends and middle (two names of one
    // slot take turns), kept for the data types' registry generation they were resolved in.
    // What a name resolves to is the process's data types' answer, not the file's: one table
    // serves every read (one thread at a time, as objects do), and an import pays none of it.
    static constexpr int kTypeSlots = 64;
    static EntryType s_types[kTypeSlots];  // emptied at the first resolution: the registry counts from 1
    static unsigned s_typesGeneration;
    // The name of the entry being read, where it is too long for the stack.
    std::string m_longName;
    // The rows this read gives its sets beyond their classes' (KFbxSceneFileProperties.cpp), made
    // at the first.
    struct FileRowsEnd {
        void operator()(detail::KFileRows* rows) const;
    };
    std::unique_ptr<detail::KFileRows, FileRowsEnd> m_fileRows;
};
