// KError: an owner's last error, a code into the owner's fixed table of messages plus a message.
#include "foundation/KError.h"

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
    m_code = code;
    // Owners pass codes from their own enumerations; one beyond the table must not read past it.
    if (m_messageTable && code >= 0 && code < m_messageCount && m_messageTable[code]) {
        m_message = m_messageTable[code];
    } else {
        m_message.Clear();
    }
}

void KError::SetMessage(const char* text) { m_message = text; }

void KError::SetErrorCodeAndMessage(int code, const char* text) {
    SetErrorCode(code);
    SetMessage(text);
}
