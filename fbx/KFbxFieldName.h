// A field name with its id: what a scope's fields are looked up by.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/KString.h"

/// A field name and its id, a hash of the name with ASCII letters folded to lower case. Each
/// field of a parsed scope keeps the id of its name, so a look-up compares ids and only a field
/// whose id is the same has its name compared (ids of different names may be equal). A reader
/// that asks for the same name often makes it a constant once, `constexpr KFbxFieldName
/// kModel{"Model"}`, which costs nothing per call; a text is hashed at each call.
class KFbxFieldName {
public:
    /// The name of a literal (no zero byte in it).
    template <size_t N>
    constexpr explicit KFbxFieldName(const char (&text)[N]) : KFbxFieldName(text, N - 1) {}
    /// The `length` bytes at `text` (the caller has cut them at a zero byte).
    constexpr KFbxFieldName(const char* text, size_t length)
        : m_text(text), m_length(length), m_id(IdOf(text, length)) {}
    /// The name of the terminated `text`, measured in the pass that hashes it.
    static constexpr KFbxFieldName OfText(const char* text) {
        uint32_t hash = kHashBasis;
        size_t length = 0;
        for (; text[length] != '\0'; ++length) {
            hash = (hash ^ detail::FoldAscii(text[length])) * kHashPrime;
        }
        return KFbxFieldName(text, length, hash);
    }

    constexpr const char* GetText() const { return m_text; }
    constexpr size_t GetLength() const { return m_length; }
    constexpr uint32_t GetId() const { return m_id; }

    /// The id of the `length` bytes at `text`: the same for names that differ in letter case alone.
    static constexpr uint32_t IdOf(const char* text, size_t length) {
        uint32_t hash = kHashBasis;
        for (size_t k = 0; k < length; ++k) {
            hash = (hash ^ detail::FoldAscii(text[k])) * kHashPrime;
        }
        return hash;
    }

private:
    static constexpr uint32_t kHashBasis = 2166136261u;
    static constexpr uint32_t kHashPrime = 16777619u;
    constexpr KFbxFieldName(const char* text, size_t length, uint32_t id) : m_text(text), m_length(length), m_id(id) {}

    const char* m_text;
    size_t m_length;
    uint32_t m_id;
};
