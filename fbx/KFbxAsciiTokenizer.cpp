// KFbxAsciiTokenizer: cuts one line of an ASCII FBX scope into names and values.
#include "fbx/KFbxAsciiTokenizer.h"

#include <cstring>

namespace {

// The escapes of the ASCII form's texts, and the characters they stand for.
struct Escape {
    const char* m_text;
    size_t m_length;
    char m_character;
};
constexpr Escape kEscapes[] = {{"&quot;", 6, '"'}, {"&lf;", 4, '\n'}, {"&cr;", 4, '\r'}};

}  // namespace

int KFbxAsciiTokenizer::ScanAsciiToken(const char* text, int length, int* tokenStart, int* tokenEnd,
                                       char* separator, bool* emptyQuoted, int* colonSearchedTo) {
    int start = 0;
    int end = -1;  // set by a quoted text, else the separator's index
    bool quotedEmpty = false;
    bool inWord = false;
    char found = kBlank;
    int limit = text != nullptr && length > 0 ? length : 0;
    int index = 0;
    for (; index < limit; ++index) {
        char c = text[index];
        if (c == '"') {
            int close = index + 1;
            while (close < limit && text[close] != '"') {
                ++close;
            }
            start = index + 1;
            if (close < limit) {
                end = close;
            } else {
                // A quote left open ends with the line; its line break is no part of the text.
                end = limit;
                while (end > start && IsLineBreak(text[end - 1])) {
                    --end;
                }
            }
            quotedEmpty = end == start;
            inWord = true;
            if (close >= limit) {
                index = limit;
                break;
            }
            index = close;  // the loop steps past the closing quote
            continue;
        }
        if (c == ',' || c == ':') {
            found = c;
            break;
        }
        if (IsLineBreak(c)) {
            found = kBlank;
            break;
        }
        if (IsBlank(c)) {
            if (!inWord) {
                start = index + 1;  // blanks before the word belong to no token
                continue;
            }
            int colon = -1;
            if (colonSearchedTo == nullptr || *colonSearchedTo < index) {
                int stop = index;
                colon = FindNameColon(text, limit, index, &stop);
                if (colonSearchedTo != nullptr) {
                    *colonSearchedTo = colon >= 0 ? -1 : stop;
                }
            }
            if (colon >= 0) {
                // A name may hold blanks: "Lcl Translation:" is one name.
                found = ':';
                index = colon;
            } else {
                found = kBlank;
            }
            break;
        }
        inWord = true;
    }
    if (end < 0) {
        end = index;
    }
    if (start > end) {
        start = end;  // a text of blanks only
    }
    if (tokenStart != nullptr) {
        *tokenStart = start;
    }
    if (tokenEnd != nullptr) {
        *tokenEnd = end;
    }
    if (separator != nullptr) {
        *separator = found;
    }
    if (emptyQuoted != nullptr) {
        *emptyQuoted = quotedEmpty;
    }
    return index;
}

int KFbxAsciiTokenizer::FindNameColon(const char* text, int length, int index, int* stop) {
    if (stop != nullptr) {
        *stop = index;
    }
    if (text == nullptr || index < 0 || index >= length) {
        return -1;
    }
    int i = index;
    for (; i < length; ++i) {
        char c = text[i];
        if (c == ':' || c == '"' || c == ',' || c == '@' || IsLineBreak(c)) {
            break;
        }
        if (c == ';' && i > index && IsBlank(text[i - 1])) {
            break;  // a comment after a value: "1 ; note: x" names nothing
        }
    }
    if (stop != nullptr) {
        *stop = i;
    }
    return i < length && text[i] == ':' ? i : -1;
}

bool KFbxAsciiTokenizer::BeginsComment(const char* text, int64_t index) {
    int64_t k = index - 1;
    while (k >= 0 && (IsBlank(text[k]) || text[k] == '\r')) {
        --k;
    }
    if (k < 0) {
        return false;
    }
    char before = text[k];
    if (before == ',' || before == ':') {
        return true;
    }
    if (before == '\n' || before == '{' || before == '}') {
        return false;
    }
    return k < index - 1;  // a word, then blanks
}

size_t KFbxAsciiTokenizer::MatchEscape(const char* text, size_t length, char* decoded) {
    if (length < 4 || text[0] != '&') {
        return 0;
    }
    for (const Escape& escape : kEscapes) {
        if (escape.m_length <= length && std::memcmp(text, escape.m_text, escape.m_length) == 0) {
            *decoded = escape.m_character;
            return escape.m_length;
        }
    }
    return 0;
}

size_t KFbxAsciiTokenizer::DecodeEscapes(const char* text, size_t length, char* out, size_t firstAmpersand) {
    size_t in = firstAmpersand < length ? firstAmpersand : length;
    std::memcpy(out, text, in);
    size_t written = in;
    while (in < length) {
        // An escape, or one byte as it stands (an '&' of no escape); then the run up to the
        // next '&' in one copy.
        char decoded = 0;
        size_t used = MatchEscape(text + in, length - in, &decoded);
        if (used != 0) {
            out[written++] = decoded;
            in += used;
        } else {
            out[written++] = text[in++];
        }
        const void* next = std::memchr(text + in, '&', length - in);
        size_t run = next != nullptr ? static_cast<size_t>(static_cast<const char*>(next) - (text + in)) : length - in;
        std::memcpy(out + written, text + in, run);
        written += run;
        in += run;
    }
    return written;
}

const char* KFbxAsciiTokenizer::EscapeOf(char c, size_t* length) {
    for (const Escape& escape : kEscapes) {
        if (c == escape.m_character) {
            *length = escape.m_length;
            return escape.m_text;
        }
    }
    return nullptr;
}
