// KError: an owner's last error, a code into the owner's fixed table of messages plus a message.
#include "foundation/KError.h"

#include <algorithm>
#include <cstring>
#include <new>

KError::KError(const char* const* messageTable, int messageCount)
    : m_messageTable(messageTable), m_messageCount(static_cast<int16_t>(std::clamp(messageCount, 0, INT16_MAX))) {}

void KError::Clear() { SetErrorCode(-1); }

void KError::Point(const char* text, bool copy) {
    char* made = copy ? new (std::nothrow) char[std::strlen(text) + 1] : nullptr;
    text = made ? std::strcpy(made, text) : copy ? "" : text;  // before the old copy goes: it may be `text`
    if (m_owned) {
        delete[] m_message;
    }
    m_message = text;
    m_owned = made != nullptr;
}

void KError::SetErrorCode(int code) {
    m_code = code;
    // Owners pass codes from their own enumerations; one beyond the table must not read past it.
    const bool known = m_messageTable && code >= 0 && code < m_messageCount && m_messageTable[code];
    Point(known ? m_messageTable[code] : "", false);
}

void KError::SetMessage(const char* text, bool lasting) {
    // Owners report the same failure over and over: a message is not copied again.
    if (!text || std::strcmp(m_message, text) != 0) {
        Point(text ? text : "", text && !lasting);
    }
}

void KError::SetErrorCodeAndMessage(int code, const char* text, bool lasting) {
    m_code = code;  // the code's own text would be replaced at once
    SetMessage(text, lasting);
}
