// KPropertyDef: a property's definition: name, label, flags, data type, range, enum names.
#include "foundation/KPropertyDef.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/KStringList.h"

KPropertyDef::KPropertyDef()
    : m_flags(0), m_dataTypeCode(0), m_name(""), m_label(), m_dataType(nullptr), m_minimum(0.0),
      m_maximum(100.0), m_enumFunction(nullptr), m_enumList(), m_entityIndex(-1), m_ownsName(false) {}

KPropertyDef::~KPropertyDef() { AdoptName("", false); }

void KPropertyDef::AdoptName(const char* name, bool owned) {
    if (m_ownsName) {
        std::free(const_cast<char*>(m_name));
    }
    m_name = name;
    m_ownsName = owned;
}

void KPropertyDef::SetFlag(uint32_t mask, bool on) {
    m_flags = on ? (m_flags | mask) : (m_flags & ~mask);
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
}

void KPropertyDef::SetStaticName(const char* text) { AdoptName(text ? text : "", false); }

void KPropertyDef::SetNameCopy(const char* text) {
    const char* from = text ? text : "";
    char* copy = *from ? static_cast<char*>(std::malloc(std::strlen(from) + 1)) : nullptr;
    if (copy) {
        char* to = copy;
        for (const char* p = from; *p; ++p) {
            if (*p != '"') {
                *to++ = *p;
            }
        }
        *to = '\0';
    }
    AdoptName(copy ? copy : "", copy != nullptr);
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

void KPropertyDef::SetLabel(const char* text) {
    if (!text || !*text) {
        m_label.reset();
    } else if (m_label) {
        *m_label = text;
    } else {
        m_label.reset(new (std::nothrow) KString(text));
    }
}

void KPropertyDef::SetEnumNameFunction(EnumNameFunction function) {
    m_enumFunction = function;
    SetFlag(kEnumFunction, function != nullptr);
}

KStringList* KPropertyDef::GetEnumList(bool create) {
    if (!m_enumList && create) {
        m_enumList.reset(new (std::nothrow) KStringList);
    }
    return m_enumList.get();
}

const char* KPropertyDef::GetEnumName(int value) const {
    if (m_enumFunction) {
        return m_enumFunction(value);
    }
    if (m_enumList && value >= 0 && value < m_enumList->GetCount()) {
        return m_enumList->GetStringAt(value);
    }
    return nullptr;
}

void KPropertyDef::SetEntityIndex(int index) {
    m_entityIndex = static_cast<int16_t>(index >= 0 && index <= 0x7FFF ? index : -1);
}
