// KFbxImageHandlerRegistry: image-file handlers by file extension, asked to convert an extracted image.
#include "reader/KFbxImageHandlerRegistry.h"

#include <new>

#include "foundation/KPath.h"

// Scans linearly and returns the first match, so "PNG" finds an entry stored as "png". The pointer
// leads into m_entries and a later push_back may invalidate it, so callers use it at once.
const KFbxImageHandlerRegistry::Entry* KFbxImageHandlerRegistry::Find(const char* extension) const {
    for (const Entry& entry : m_entries) {
        if (entry.m_extension.CompareNoCase(extension) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

bool KFbxImageHandlerRegistry::RegisterHandler(const char* extension, Handler handler) {
    if (!extension || !*extension || !handler) {
        return false;
    }
    // Replacing in place keeps one entry per extension, which is why Find can stop at its first
    // match.
    if (const Entry* found = Find(extension)) {
        const_cast<Entry*>(found)->m_handler = handler;
        return true;
    }
    KString key(extension);
    if (!key.IsOK()) {
        return false;
    }
    try {
        m_entries.push_back(Entry{key, handler});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool KFbxImageHandlerRegistry::Convert(int mode, const char* path, KFbxImage* image) const {
    const KString extension = KPathGetExtension(path);
    // A path without an extension is turned away before the lookup.
    const Entry* entry = extension.IsEmpty() ? nullptr : Find(extension.Buffer());
    return entry && entry->m_handler(mode, path, image) == 0;
}
