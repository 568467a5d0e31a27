// KFbxAsciiParser: reads one scope of an ASCII FBX file as names, values and sub-block positions.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class KStreamWrapper;

/// The scope reader and token walk of the ASCII form. A scope is the text of the main section
/// (from its start to the end of the file) or of one sub-block (from the character after its
/// opening brace to the matching closing brace). The parser reads the scope line by line from
/// the stream, each line whole whatever its length; it keeps the text that stands at the
/// scope's own level and replaces every nested block by one sub-block mark, held beside the
/// text (never written into it), whose position is the file offset of the character after the
/// block's opening brace. The nested block's content is skipped; a child scope reads it later
/// from that offset. Reading from memory (`SetMemory`), the same rules give the same tokens in
/// one pass over the scope's bytes where they lie, with no line or mark kept: each byte of the
/// scope's own level is looked at once, and nested blocks are passed over (or stepped over to
/// the end an earlier pass noted).
///
/// Lines whose first non-blank character is ';' are comments; they and blank lines are
/// skipped (a sub-block's first line, which begins after its brace, is never a comment). A ';'
/// that stands where a token would start after a value or a name
/// (`KFbxAsciiTokenizer::BeginsComment`) begins a comment to the end of its line, as some
/// writers put after the lines of a value list; braces and quotes in any comment count for
/// nothing.
/// Braces inside double quotes do not count, and a quote left open ends with its line. Text before a closing brace on the same
/// line belongs to the block that the brace closes. A closing brace with no opening one ends
/// the scope, and nothing after it is read; a scope left open ends with the file. Text beyond
/// 4 GiB is not read: sub-block positions are 32-bit.
///
/// An ASCII scope never fails to parse: text that does not fit the grammar still becomes
/// names and values.
class KFbxAsciiParser {
public:
    enum ETokenKind {
        eName,      ///< a field name: the text before a name colon
        eValue,     ///< a value of the current field (a bare word or a quoted text)
        eSubBlock,  ///< a nested block of the current field opens here
    };

    /// One token. `m_text` is a zero-terminated copy of a name's or value's text, `m_length`
    /// its length (zero bytes from the file included); both stay valid until the next call of
    /// `NextToken`. A parser reading from memory (`SetMemory`) points `m_text` at the text in
    /// the file's bytes instead: no terminator follows it there. `m_offset` is a sub-block's position, -1 for names and values.
    struct Token {
        ETokenKind m_kind = eValue;
        const char* m_text = "";
        int m_length = 0;
        int64_t m_offset = -1;
    };

    /// Size of the buffer the first line of a file is read into: only its first
    /// kHeaderLineSize - 1 characters count.
    static constexpr int kHeaderLineSize = 64;

    /// A parser for the scope whose text begins at `startOffset` of `stream` (not owned). Nothing
    /// is read before the first `NextToken` or `ReadAsciiScope`.
    KFbxAsciiParser(KStreamWrapper* stream, int64_t startOffset);
    ~KFbxAsciiParser();

    KFbxAsciiParser(const KFbxAsciiParser&) = delete;
    KFbxAsciiParser& operator=(const KFbxAsciiParser&) = delete;

    /// Where each nested block of a text under 2 GiB ends: for the position after an opening
    /// brace, the offset of its matching closing brace (negative while unknown), in the order of
    /// the openings.
    using BlockEnds = std::vector<std::pair<int32_t, int32_t>>;
    /// The closing brace of the block opened right before `after`; -1 when it is not known.
    static int64_t FindBlockEnd(const BlockEnds& ends, int64_t after);

    /// Reads the scope from the `size` bytes at `data` (the whole file, offsets as in the
    /// file; kept alive by the caller) instead of the stream, in place. `blockEnds` (may be
    /// null) is shared by the scopes of one text: when `record` is set this parser fills it
    /// with every nested block it passes over; otherwise it steps over each nested block found
    /// there without reading it again. Call before the first `NextToken`.
    void SetMemory(const char* data, int64_t size, BlockEnds* blockEnds, bool record);

    /// Reads the scope's next line that has text or a sub-block at the scope's own level and
    /// replaces the text held by the previous call with it. False, holding nothing, once the
    /// scope or the file has ended, when the stream is null or closed, or when the start offset
    /// cannot be reached; always false for a parser reading from memory, which gives tokens
    /// alone.
    bool ReadAsciiScope();

    /// The next token of the scope, reading lines as needed. False at the end of the scope.
    bool NextToken(Token* token);
    /// Up to `capacity` next tokens of the scope into `tokens`, in order: the number given, 0 at
    /// the end of the scope. The same tokens as `NextToken` gives one by one; reading from
    /// memory, a run of them is read in one pass with the walk's state held in registers (from
    /// the stream, one at a time: its text is held by the parser until the next call).
    int NextTokens(Token* tokens, int capacity);

    /// True once the scope's closing brace or the end of the data was met.
    bool IsScopeEnded() const { return m_scopeEnded; }

    /// Reading from memory: the scope is a sub-block's, closed by its own brace (a main
    /// section's scope ends with the data). Call before the first `NextToken`.
    void SetNested(bool nested) { m_nested = nested; }
    /// Reading from memory: the offset of the opening brace of a block that the text left open
    /// (a nested block passed over, or a nested scope's own) once the tokens so far met one;
    /// -1 otherwise. The scope is then read to the end of the data, as ever.
    int64_t GetOpenBlockAtEnd() const { return m_openAtEnd; }
    /// The offset of the closing brace that ended the scope, once the tokens so far met it; -1
    /// while the scope runs on, or when the end of the data ended it.
    int64_t GetClosingBrace() const { return m_closingBrace; }

    /// Version of a first line of the form "; <product> <major>.<minor>[.<revision>] project
    /// file" (product and words separated by blanks, the words in any letter case), as major
    /// x 1000 + minor x 100 + revision with the reductions the format applies; the old product
    /// word with a known major.minor pair gives that pair's fixed version. Only the first
    /// kHeaderLineSize - 1 characters of `line` count. Numbers too large for 32 bits are
    /// clamped. False, `version` unchanged, for any other line or null arguments.
    static bool ParseHeaderLine(const char* line, int* version);

    /// Reads one line of at most kHeaderLineSize - 1 characters at the stream's position, seeks
    /// back to that position and gives `ParseHeaderLine` of it. False when nothing could be read
    /// or the line is no header line.
    static bool ReadHeaderLine(KStreamWrapper* stream, int* version);

    /// Where a text's last line stops when no line break ends it: inside a quoted text (a quote
    /// left open) or inside a field name (a line of words that begins with a letter and holds
    /// no separator, quote or brace: the name's colon never came). A comment line, a comment
    /// after the line's values, or a brace ends neither. The line is fed in pieces, from its
    /// first byte (the one after the text's last line feed) to the text's end.
    class LastLine {
    public:
        /// A line whose first byte is at file offset `offset`.
        explicit LastLine(int64_t offset) : m_next(offset) {}
        void Feed(const char* bytes, size_t count);
        /// The offset of the quote left open, -1 when the line leaves none.
        int64_t GetOpenQuote() const { return m_ended ? -1 : m_quote; }
        /// The offset of the cut name's first byte, -1 when the line stops inside no name.
        int64_t GetCutName() const { return m_ended || !m_plain || !m_startsName ? -1 : m_textStart; }
        /// The field name before the line's colon (a quoted text's field), empty when there is none.
        std::string GetFieldName() const { return m_named ? m_fieldName : std::string(); }

    private:
        int64_t m_next;
        int64_t m_textStart = -1;
        int64_t m_quote = -1;
        bool m_quoted = false;
        bool m_ended = false;      // a comment or a brace: the line ends in neither
        bool m_plain = true;       // no separator or quote so far
        bool m_startsName = false;
        bool m_named = false;      // a colon ended the text of the line's name
        char m_lastText = 0;       // the last character that was no blank
        bool m_blankSince = false; // blanks came after it
        std::string m_fieldName;
    };

private:
    // A run of the current line at the scope's level, ended by a sub-block mark or the line's end.
    struct Piece {
        size_t m_begin;
        size_t m_end;
        int64_t m_subBlock;  // -1: none
    };

    // The state of the line being read.
    enum ELineState { eLeadingBlanks, eComment, eText };
    struct LineState {
        ELineState m_state = eLeadingBlanks;
        bool m_quoted = false;
        bool m_insideLine = false;
        size_t m_segment = 0;
    };
    // What one character did: nothing more to do, the line feed that ends a line of text, or
    // the end of the line or scope (the call returns).
    enum EStep { eNext, eLineBreak, eLineDone };
    // One character of a scope line at index `i` of the line, `after` the file offset after it:
    // the rules of the scope reader over a stream.
    EStep Step(char c, size_t i, int64_t after, LineState* line);
    // Clears the pieces for a new line.
    void StartLine(LineState* line);
    // Starts reading at the start offset, once.
    void Start();
    // Reads the next line of the scope, up to its line feed or the scope's closing brace, and
    // cuts it into pieces. False at the end of the data.
    [[nodiscard]] bool ReadScopeLine();
    [[nodiscard]] bool FillChunk();
    // The text the pieces index.
    const char* LineText() const { return m_line.data(); }
    // NextTokens over the bytes in memory, in one pass: the line rules and the token rules
    // applied together where the bytes lie, with no lines or pieces kept. Up to `capacity`
    // tokens; fewer once the scope ends.
    int ScanMemoryTokens(Token* tokens, int capacity);
    // Passes over the nested block whose text begins at `after` (noting where it and the blocks
    // in it end when recording, or stepping to its known end) and gives the offset after its
    // closing brace, or the end of the data when it is left open.
    int64_t StepOverNestedBlock(int64_t after);
    void AddPiece(size_t begin, size_t end, int64_t subBlock);
    // Recording: a nested block opens at `after` (inside the innermost open one), or the
    // innermost open one closes at `brace`.
    void OpenRecordedBlock(int64_t after);
    void CloseRecordedBlock(int64_t brace);

    KStreamWrapper* m_stream;
    int64_t m_startOffset;
    bool m_started = false;
    bool m_dataEnded = false;
    bool m_scopeEnded = false;
    // Brace depth below the scope's own level; never negative while the scope runs.
    int64_t m_depth = 0;

    // Raw bytes read ahead from the stream and the file offset of the first one. Small, growing
    // from a first read of a few hundred bytes, and left uninitialised: every sub-block entered
    // gets a parser of its own, and most sub-blocks are short.
    static constexpr size_t kChunkSize = 4096;
    static constexpr size_t kFirstChunkSize = 256;
    char m_chunk[kChunkSize];
    size_t m_chunkWanted = kFirstChunkSize;
    size_t m_chunkUsed = 0;
    size_t m_chunkRead = 0;
    int64_t m_chunkOffset = 0;

    // The current line, whole (comment lines are not kept), and its file offset. A sub-block's
    // first line starts inside a line, after the opening brace.
    std::string m_line;
    int64_t m_lineOffset = 0;
    bool m_insideLine = false;

    // The pieces of the current line and the read position within them. No name colon lies
    // before m_colonSearchedTo (an index into the current piece, -1 when unknown): it keeps a
    // long line of words separated by blanks from being searched over and over.
    std::vector<Piece> m_pieces;
    size_t m_pieceIndex = 0;
    size_t m_piecePosition = 0;
    bool m_subBlockDone = false;
    int64_t m_colonSearchedTo = -1;

    std::string m_tokenText;

    // Memory mode (SetMemory): the bytes, where reading stops, the next byte to read, the state
    // of the line it is in (text of a sub-block's first line is never a comment).
    const char* m_memory = nullptr;
    int64_t m_memoryEnd = 0;
    int64_t m_memoryPosition = 0;
    ELineState m_memoryLine = eLeadingBlanks;
    bool m_memoryInsideLine = false;
    BlockEnds* m_blockEnds = nullptr;
    bool m_recordBlockEnds = false;
    bool m_nested = false;
    int64_t m_openAtEnd = -1;
    int64_t m_closingBrace = -1;
    // While recording, the index in m_blockEnds of the innermost nested block open (-1: none).
    // An open block's end holds -2 minus the index of the block open around it, so that the
    // open blocks need no list of their own.
    int64_t m_innermostOpen = -1;
};
