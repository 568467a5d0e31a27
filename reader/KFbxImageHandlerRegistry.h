// KFbxImageHandlerRegistry: image-file handlers by file extension, asked to convert an extracted image.
#pragma once

#include <vector>

#include "foundation/KString.h"

class KFbxImage;
class KFbxManager;

/// Maps a file extension (without the dot, letter case ignored) to a handler. The library
/// registers no handler itself; a program may.
class KFbxImageHandlerRegistry {
public:
    /// A handler: (mode, file path, image) -> 0 on success.
    using Handler = int (*)(int mode, const char* path, KFbxImage* image);

    /// An empty registry of `owner` (not owned).
    explicit KFbxImageHandlerRegistry(KFbxManager* owner) : m_owner(owner) {}

    /// Registers `handler` for `extension`, replacing the one there; false for a null or empty
    /// extension, a null handler, or when memory runs out.
    bool RegisterHandler(const char* extension, Handler handler);
    /// The handler of the path's extension is asked; true only when there is one and it
    /// answers 0.
    bool Convert(int mode, const char* path, KFbxImage* image) const;

    KFbxManager* GetOwner() const { return m_owner; }

private:
    struct Entry {
        KString m_extension;
        Handler m_handler;
    };
    const Entry* Find(const char* extension) const;

    KFbxManager* m_owner;
    std::vector<Entry> m_entries;
};
