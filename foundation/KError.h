// KError: an owner's last error, a code into the owner's fixed table of messages plus a message.
#pragma once

#include "foundation/KString.h"

/// Embedded in the objects that report failures. The table of messages belongs to the owner (a
/// static array of texts: text i is the message of code i) and is never freed here.
class KError {
public:
    /// Keeps the owner's table of `messageCount` texts; code -1, message "".
    KError(const char* const* messageTable, int messageCount);
    ~KError();

    /// Code -1 (no error), message "".
    void Clear();
    /// Sets the code and copies that code's text from the table into the message. A code outside
    /// 0 to count - 1 (or a missing table entry) is kept with an empty message.
    void SetErrorCode(int code);
    /// Replaces the message and keeps the code; a null text reads as "".
    void SetMessage(const char* text);
    /// `SetErrorCode` with the code, then `SetMessage` with the text.
    void SetErrorCodeAndMessage(int code, const char* text);

    /// The last error's code, -1 when there is none.
    int GetErrorCode() const { return m_code; }
    /// The current message; never null.
    const char* GetMessage() const { return m_message.Buffer(); }

private:
    int m_code;
    int m_messageCount;
    KString m_message;
    const char* const* m_messageTable;
};
