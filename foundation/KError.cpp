// KError: an owner's last error, a code into the owner's fixed table of messages plus a message.
#include "foundation/KError.h"

#include <cstring>

KError::KError(const char* const* messageTable, int messageCount)
    : m_code(-1), m_messageCount(messageCount), m_message(), m_messageTable(messageTable) {
    Clear();
}

KError::~KError() = default;

void KError::Clear() {
    m_code = -1;
    m_message.Clear();
}

void KError::SetErrorCode(int code) {
    const bool again = code == m_code;
    m_code = code;
    // Owners pass codes from their own enumerations; one beyond the table must not read past it.
    if (m_messageTable && code >= 0 && code < m_messageCount && m_messageTable[code]) {
        // An owner may record the same miss over and over (a listing's channel searches).
        if (!again || std::strcmp(m_message.Buffer(), m_messageTable[code]) != 0) {
            m_message = m_messageTable[code];
        }
    } else {
        m_message.Clear();
    }
}

void KError::SetMessage(const char* text) {
    // Owners report the same failure over and over: a long message is not copied again.
    if (!text || std::strcmp(m_message.Buffer(), text) != 0 || !m_message.IsOK()) {
        m_message = text;
    }
}

void KError::SetErrorCodeAndMessage(int code, const char* text) {
    m_code = code;  // the code's own text would be replaced at once
    SetMessage(text);
}
