// The line sink: where the viewer's display functions append their lines (a tree control, a text).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

class LineText;

/// A line appended to a sink; the default value is no line.
struct LineId {
    /// The value of a line lost for lack of memory: a line appended under it is lost with it.
    static constexpr std::uintptr_t kLost = UINTPTR_MAX;

    std::uintptr_t m_value = 0;
    bool IsOk() const { return m_value != 0 && m_value != kLost; }
    bool IsLost() const { return m_value == kLost; }
};

/// Receives the lines of a listing. Every line is appended as the last child of a line already
/// there (or is the root), so a listing is a tree built in program order. Texts come as bytes:
/// valid UTF-8 is kept, anything else is decoded as code page 932, else as Latin-1, so the
/// sink always gets valid UTF-8 and a line is never lost to its encoding.
///
/// Nothing throws out of these calls: a line that memory cannot be had for (the sink's own, a
/// decoded text's, or a long line's in a `LineText`) is not appended and its id is a lost one;
/// a line appended under a lost line is lost too. The sink counts every lost line, and the
/// listing says how many in an error line (`LostLinesLine`): the text sink at the head of its
/// text, the tree first under the file's branch (`ShowLostLines`).
class LineSink {
public:
    virtual ~LineSink() = default;

    /// Adds the root line; an invalid id when the sink cannot hold it.
    LineId AddRoot(const char* text);
    /// Appends `text` under `parent`; an invalid id (and nothing appended) for an invalid parent,
    /// a lost one for a lost parent.
    LineId AppendLine(LineId parent, const char* text);
    LineId AppendLine(LineId parent, std::string_view text);
    /// Appends a line built in a `LineText`; a text whose memory ran out is a lost line.
    LineId AppendLine(LineId parent, const LineText& text);
    /// Appends a printf-style line (`LineText::AppendFormat`: numbers always with a '.' decimal
    /// point whatever the locale); a format that fails gives an empty line.
    LineId AppendFormat(LineId parent, const char* format, ...) __attribute__((format(printf, 3, 4)));

    /// The lines lost because memory ran out: each line refused, each line appended under a
    /// lost one, and one for each display function that stopped short (`MarkLinesLost`).
    size_t GetLostLineCount() const { return m_lostLines; }
    bool HasLostLines() const { return m_lostLines != 0; }
    /// Records that lines are missing, counted as one: for a display function whose own memory
    /// ran out, which cannot tell how many lines it would have listed.
    void MarkLinesLost() { ++m_lostLines; }

    /// Shows that `count` lines of the listing under `branch` were lost, in the line that
    /// `LostLinesLine` writes: first under `branch`, or in its place when it was lost itself.
    /// Nothing when `count` is 0, and nothing in a sink that says it otherwise (the text sink
    /// heads its text with it). Nothing throws; the line itself may be lost.
    void ShowLostLines(LineId branch, size_t count) noexcept;

protected:
    /// `utf8` is valid UTF-8; `parent` is valid. May throw std::bad_alloc, which the public
    /// calls above turn into a lost line.
    virtual LineId DoAddRoot(std::string_view utf8) = 0;
    virtual LineId DoAppendLine(LineId parent, std::string_view utf8) = 0;
    /// Puts the error line `utf8` first under `branch`, or in its place when `branch` is lost
    /// (or invalid); by default nowhere. May throw std::bad_alloc.
    virtual void DoShowLostLines(LineId branch, std::string_view utf8);

private:
    // `DoAppendLine` under `*parent` (`DoAddRoot` for a null `parent`) with the bytes shown as
    // UTF-8; a lost line when memory runs out.
    LineId Add(const LineId* parent, std::string_view bytes) noexcept;
    // Counts one more lost line and gives its id.
    LineId Lose() noexcept;

    std::string m_decoded;  // reused for texts that are not UTF-8
    size_t m_lostLines = 0;
};

/// The line that tells that `count` lines were lost, written into `buffer`: "Error: 12 lines
/// lost for lack of memory" ("1 line" for one).
std::string_view LostLinesLine(size_t count, char (&buffer)[64]) noexcept;

/// Bytes shown as text: `bytes` when they are valid UTF-8, else their code page 932 reading,
/// else their Latin-1 reading (which always succeeds); control characters shown escaped
/// (`EscapeLineControls`). `scratch` holds a decoded or escaped text. When
/// memory for it runs out the answer is a view with a null `data()` (a shown text, even an
/// empty one, never has one).
std::string_view ToDisplayUtf8(std::string_view bytes, std::string& scratch) noexcept;

/// A sink that keeps the lines as a tree in memory and writes it as indented text: one line per
/// item, two blanks per level, in tree order (what the tree control shows, all expanded).
///
/// The indent stops at kIndentLevels (256) levels, far deeper than the hierarchy of any real
/// file lists: a line deeper than that gets the 512 blanks of the last indented level and then
/// its own level as a number in brackets and a blank, so that a line at level 300 reads
/// "<512 blanks>[300] text". A chain of a hundred thousand nodes thus writes a bounded prefix
/// on each line instead of gigabytes of blanks; the tree sink, which nests its items, needs none.
class TextLineSink : public LineSink {
public:
    /// The deepest level that is written as blanks alone.
    static constexpr uint32_t kIndentLevels = 256;

    /// The listing; "" when nothing was appended. When lines were lost its first line says how
    /// many (`LostLinesLine`). When memory for the text itself runs out that line is the whole
    /// text, every line counted as lost; "" only when even that line finds no memory (the text
    /// of one line or more is never empty otherwise: each line ends in a line feed).
    std::string Text() const;
    size_t GetLineCount() const { return m_lineCount; }

protected:
    LineId DoAddRoot(std::string_view utf8) override;
    LineId DoAppendLine(LineId parent, std::string_view utf8) override;

private:
    // A line's place in the tree and its entry in the arena: its level and its text's length
    // (four bytes each), then the text. Lines of the same level and text share one entry, found
    // again by its slot: most lines of a listing repeat an earlier one ("Min Limit: Inactive").
    // The children of a line form a ring through `m_next`, held by the last child (whose
    // `m_next` is the first child), so that a line is appended under any line in one step and
    // `Text` walks the tree in order. Line numbers are 1-based, 0 for none. The nodes lie in
    // blocks that never move: a listing of millions of lines grows without copying its nodes or
    // holding them twice while it grows.
    // Plain, so that a block is not written before its lines are: each is written whole when added.
    struct Node {
        uint64_t m_entry;
        uint32_t m_lastChild;
        uint32_t m_next;
    };

    // Adds the line under `parent` (0: as the last root); invalid past 2^32 - 1 lines or for a
    // text of 4 GB or more.
    LineId Add(uint32_t parent, std::string_view utf8);
    Node& NodeOf(uint32_t line) { return m_blocks[(line - 1) >> kBlockBits][(line - 1) & kBlockMask]; }
    const Node& NodeOf(uint32_t line) const { return m_blocks[(line - 1) >> kBlockBits][(line - 1) & kBlockMask]; }

    static constexpr unsigned kBlockBits = 12;  // 4,096 nodes a block
    static constexpr uint32_t kBlockMask = (1u << kBlockBits) - 1;
    std::vector<std::unique_ptr<Node[]>> m_blocks;
    size_t m_lineCount = 0;
    Node m_roots{};                 // its child links only
    std::string m_arena;            // the entries end to end
    std::vector<uint64_t> m_slots;  // the last entry of each slot, plus one; made with the first line
    size_t m_textBytes = 0;         // the size of `Text`: texts, indents, level marks, line feeds
};

}  // namespace viewer
