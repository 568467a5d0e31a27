// KFbxAsciiTokenizer: cuts one line of an ASCII FBX scope into names and values.
#pragma once

#include <cstddef>
#include <cstdint>

/// The token rules of the ASCII form, applied to one line of a scope's text (the scope reader,
/// `KFbxAsciiParser`, never hands over more than one line, and cuts a line where a sub-block
/// opens). A token is a bare word or a text in double quotes; it ends at a separator:
/// ',' or ':' (that character), a line break or the end of the text (a blank), or a blank after
/// a word (a blank, unless a name colon follows on the line: see `FindNameColon`). Every
/// character of the file's own text, '@' included, is only ever part of a token or a
/// separator: nothing in it is read as a position.
///
/// Texts are given with their length and need no terminating zero; zero bytes are ordinary
/// characters. Nothing here allocates or fails.
class KFbxAsciiTokenizer {
public:
    /// Separator reported for a blank, a line break or the end of the text.
    static constexpr char kBlank = ' ';

    /// Finds the next token from the start of the `length` bytes at `text`. A double quote
    /// starts a quoted text, which runs to the next double quote (a quote left open runs to the
    /// end of the text, line break excluded) and may hold blanks, commas, colons and braces;
    /// scanning goes on after it. `tokenStart` and `tokenEnd` receive the token's bounds (the
    /// quoted text without its quotes, when there is one), `separator` the separator, and
    /// `emptyQuoted` whether the token is an empty quoted text (`""`), which counts as a value.
    /// Returns the separator's index, which is 0 when the text begins with a separator and
    /// `length` when the text ends first. Null pointers or a length below 1 give 0 with an empty
    /// token and a blank separator.
    ///
    /// `colonSearchedTo` (optional) carries what name-colon searches found from one call to the
    /// next on the same line: an index into `text` before which no name colon lies (-1: none
    /// known). The caller passes back the value the previous call left, shifted by the text it
    /// consumed, so that a long line of words separated by blanks is searched once, not once
    /// per word.
    static int ScanAsciiToken(const char* text, int length, int* tokenStart, int* tokenEnd,
                              char* separator, bool* emptyQuoted, int* colonSearchedTo = nullptr);

    /// Index of the colon that ends a field name whose blank stands at `index`: the first ':' at
    /// or after `index`, provided that no '"', ',', '@', line break or comment (a ';' after a
    /// blank, see `BeginsComment`) comes before it. -1 when
    /// there is none, for a null text, or an index outside 0 to length - 1. `stop` (optional)
    /// receives the index where the search ended: the colon, the character that ended it, or
    /// `length` (`index` when nothing was searched).
    static int FindNameColon(const char* text, int length, int index, int* stop = nullptr);

    /// True when the ';' at `index` of `text` (outside double quotes) begins a comment that runs
    /// to the end of its line: when it stands where a token would start after a value or a
    /// name, i.e. the last character before it that is no blank (blank, tab, carriage return)
    /// is ',' or ':', or ends a word with blanks between. A ';' at the start of a line is the
    /// scope reader's whole-line comment, not this; one that follows a brace (the start of a
    /// sub-block's first line, or text after a nested block) or stands inside a word is text.
    /// `text` must hold the line's characters before `index` (reading stops at a line feed or
    /// at index 0).
    static bool BeginsComment(const char* text, int64_t index);

    /// Texts of the ASCII form write a double quote as "&quot;", a line feed as "&lf;" and a
    /// carriage return as "&cr;"; '&' itself has no escape, so an '&' that begins none of the
    /// three is itself. The escape at the start of the `length` bytes at `text`: its length,
    /// the character it stands for going to `decoded`; 0 when none begins there (nothing is read
    /// past `length`).
    static size_t MatchEscape(const char* text, size_t length, char* decoded);
    /// Decodes the escapes of the `length` bytes at `text` into `out` (room for `length` bytes;
    /// it may not overlap `text`), from left to right; the decoded length. `firstAmpersand` is
    /// the index of the first '&' when the caller found it, else 0.
    static size_t DecodeEscapes(const char* text, size_t length, char* out, size_t firstAmpersand = 0);
    /// The escape written for `c` inside a text, its length going to `length`; null for a
    /// character written as it stands.
    static const char* EscapeOf(char c, size_t* length);

    /// True for the characters that separate words on a line: blank and tab.
    static bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    /// True for the line-break characters.
    static bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }
};
