// KPropertyDef: a property's definition: name, label, flags, data type, range, enum names.
#include "foundation/KPropertyDef.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/KDataType.h"
#include "foundation/KStringList.h"

static constexpr uint8_t kOtherType = 0xFF;

// 1 + the index of a static type, from a table of their places by address (they lie within a few
// kilobytes, each some 32 bytes long); kOtherType for another, or for one the table misses.
static uint8_t PlaceOf(const KDataType* dataType) {
    static const uintptr_t base = reinterpret_cast<uintptr_t>(KDataType::GetStatic(0)) - 4096;
    static const std::array<uint8_t, 1024> places = [] {
        std::array<uint8_t, 1024> made{};
        for (int i = 0; i < KDataType::GetStaticCount() && i < kOtherType - 1; ++i) {
            const uintptr_t slot = (reinterpret_cast<uintptr_t>(KDataType::GetStatic(i)) - base) / 8;
            if (slot < made.size()) {
                made[slot] = static_cast<uint8_t>(i + 1);
            }
        }
        return made;
    }();
    const uintptr_t slot = (reinterpret_cast<uintptr_t>(dataType) - base) / 8;
    const uint8_t place = slot < places.size() ? places[slot] : 0;
    return !dataType ? 0 : place && KDataType::GetStatic(place - 1) == dataType ? place : kOtherType;
}

struct KPropertyDef::Extras {
    std::unique_ptr<KString> m_label;
    double m_minimum = kDefaultMinimum;
    double m_maximum = kDefaultMaximum;
    EnumNameFunction m_enumFunction = nullptr;
    std::unique_ptr<KStringList> m_enumList;
    KDataType* m_dataType = nullptr;  // one that is not static
};

KPropertyDef::~KPropertyDef() { AdoptName("", false); delete GetExtras(); }

void KPropertyDef::AdoptName(const char* name, bool owned) {
    if (m_ownsName) {
        std::free(const_cast<char*>(m_name));
    }
    m_name = name;
    m_ownsName = owned;
}

uint64_t KPropertyDef::HashName(const char* name, size_t length, bool foldCase) {
    static const uint64_t seed =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<uintptr_t>(&seed);
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    // Eight bytes a step; folding turns the ASCII capitals among them to small letters at once
    // (a byte at or above 'A' and not above 'Z' and below 0x80 gains 0x20), as channel names
    // compare.
    auto mix = [foldCase](uint64_t hash, uint64_t word) {
        if (foldCase) {
            const uint64_t low = word & ~kHighBits;
            const uint64_t capitals = (low + (0x80 - 'A') * kOnes) & ~(low + (0x80 - 'Z' - 1) * kOnes) & ~word & kHighBits;
            word |= capitals >> 2;
        }
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        return hash ^ (hash >> 32);
    };
    uint64_t hash = seed ^ (length * 0x9E3779B97F4A7C15ull);
    for (size_t at = 0; length - at >= 8; at += 8) {
        uint64_t word;
        std::memcpy(&word, name + at, 8);
        hash = mix(hash, word);
    }
    uint64_t tail = 0;
    if (length >= 8) {
        // The last eight bytes in one load, overlapping words mixed already (the length is mixed in).
        std::memcpy(&tail, name + length - 8, 8);
    } else {
        std::memcpy(&tail, name, length);
    }
    hash = mix(hash, tail) * 0xC4CEB9FE1A85EC53ull;
    return hash ^ (hash >> 29);
}

void KPropertyDef::SetName(const char* text) {
    // Copied before the old name goes: `text` may be the name itself.
    const char* from = text ? text : "";
    const size_t size = std::strlen(from) + 1;
    char* copy = size > 1 ? static_cast<char*>(std::malloc(size)) : nullptr;
    if (copy) {
        std::memcpy(copy, from, size);
    }
    AdoptName(copy ? copy : "", copy != nullptr);
    CountRename();
}

void KPropertyDef::SetStaticName(const char* text) {
    AdoptName(text ? text : "", false);
    CountRename();
}

void KPropertyDef::SetNameCopy(const char* text) {
    SetName(WithoutQuotes(text).Buffer());  // an invalid text, out of memory, reads as empty
    m_flags |= kNameCopy;
}

KString KPropertyDef::WithoutQuotes(const char* text) {
    const char* from = text ? text : "";
    const char* quote = std::strchr(from, '"');
    if (!quote) {
        return KString(from);  // the usual name: copied whole, not byte by byte
    }
    KString result(from, static_cast<int>(quote - from));
    for (const char* p = quote; *p; ++p) {
        if (*p != '"') {
            result += *p;
        }
    }
    return result;
}

KPropertyDef::Extras* KPropertyDef::MakeExtras() {
    // Out of memory, a function kept alone stays where it is.
    Extras* extras = GetExtras() ? m_extras : new (std::nothrow) Extras;
    if (extras && !GetExtras()) {
        extras->m_enumFunction = m_functionOnly ? m_function : nullptr;
        m_extras = extras, m_functionOnly = false;
    }
    return extras;
}

const char* KPropertyDef::GetLabel() const {
    return GetExtras() && m_extras->m_label ? m_extras->m_label->Buffer() : "";
}

void KPropertyDef::SetLabel(const char* text) {
    // Without room for the extras there is no label.
    const bool none = !text || !*text;
    if (Extras* extras = none ? GetExtras() : MakeExtras()) {
        extras->m_label.reset(none ? nullptr : new (std::nothrow) KString(text));
    }
}

KDataType* KPropertyDef::GetDataType() const {
    return m_dataTypeIndex != kOtherType ? KDataType::GetStatic(m_dataTypeIndex - 1) : m_extras->m_dataType;
}

void KPropertyDef::SetDataType(KDataType* dataType) {
    m_dataTypeIndex = PlaceOf(dataType);
    if (m_dataTypeIndex == kOtherType && !MakeExtras()) {
        m_dataTypeIndex = 0;  // no room for it: none is set
    } else if (m_dataTypeIndex == kOtherType) {
        m_extras->m_dataType = dataType;
    }
}

double KPropertyDef::GetMinimum() const { return GetExtras() ? m_extras->m_minimum : kDefaultMinimum; }

double KPropertyDef::GetMaximum() const { return GetExtras() ? m_extras->m_maximum : kDefaultMaximum; }

void KPropertyDef::SetRange(double minimum, double maximum) {
    if (!GetExtras() && minimum == kDefaultMinimum && maximum == kDefaultMaximum) {
        return;
    }
    if (Extras* extras = MakeExtras()) {
        extras->m_minimum = minimum;
        extras->m_maximum = maximum;
    }
}

void KPropertyDef::SetEnumNameFunction(EnumNameFunction function) {
    SetFlag(kEnumFunction, function != nullptr);
    if (Extras* extras = GetExtras()) {
        extras->m_enumFunction = function;
    } else {
        m_function = function;  // kept alone, no block needed
        m_functionOnly = function != nullptr;
    }
}

KPropertyDef::EnumNameFunction KPropertyDef::GetEnumNameFunction() const {
    return m_functionOnly ? m_function : m_extras ? m_extras->m_enumFunction : nullptr;
}

KStringList* KPropertyDef::GetEnumList(bool create) {
    Extras* extras = create ? MakeExtras() : GetExtras();
    if (extras && !extras->m_enumList && create) {
        extras->m_enumList.reset(new (std::nothrow) KStringList);
    }
    return extras ? extras->m_enumList.get() : nullptr;
}

const char* KPropertyDef::GetEnumName(int value) const {
    if (const EnumNameFunction function = GetEnumNameFunction()) {
        return function(value);
    }
    const KStringList* list = GetExtras() ? m_extras->m_enumList.get() : nullptr;
    if (list && value >= 0 && value < list->GetCount()) {
        return list->GetStringAt(value);
    }
    return nullptr;
}

void KPropertyDef::SetEntityIndex(int index) {
    m_entityIndex = static_cast<int16_t>(index >= 0 && index <= 0x7FFF ? index : -1);
}
