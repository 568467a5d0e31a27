// KError: an owner's last error, a code into the owner's fixed table of messages plus a message.
#pragma once

#include <cstdint>

/// Embedded in the objects that report failures. The table of messages belongs to the owner (a
/// static array of texts: text i is the message of code i) and is never freed here.
class KError {
public:
    /// Keeps the owner's table of `messageCount` texts; code -1, message "".
    KError(const char* const* messageTable, int messageCount);
    ~KError() { Point("", false); }
    KError(const KError&) = delete;
    KError& operator=(const KError&) = delete;

    /// Code -1 (no error), message "".
    void Clear();
    /// Sets the code and copies that code's text from the table into the message. A code outside
    /// 0 to count - 1 (or a missing table entry) is kept with an empty message.
    void SetErrorCode(int code);
    /// Replaces the message and keeps the code; a null text reads as "". A `lasting` text (a
    /// literal: it outlives the error) is pointed at rather than copied.
    void SetMessage(const char* text, bool lasting = false);
    /// `SetErrorCode` with the code, then `SetMessage` with the text.
    void SetErrorCodeAndMessage(int code, const char* text, bool lasting = false);

    /// The last error's code, -1 when there is none.
    int GetErrorCode() const { return m_code; }
    /// The current message; never null.
    const char* GetMessage() const { return m_message; }

private:
    // The message becomes `text`, a copy of it when `copy` ("" when no room can be had).
    void Point(const char* text, bool copy);

    const char* const* m_messageTable;
    // A table text or "" as it is, lasting as long as the owner, or a copy of a given text: every
    // scene object carries one, and most never fail.
    const char* m_message = "";
    int m_code = -1;
    int16_t m_messageCount;  // owners' tables are short
    bool m_owned = false;  // m_message is the copy
};
