// The viewer's listing while allocations fail in turn: nothing escapes the sinks or the listing,
// and a sink's run ends in the whole listing or in one whose first line says how many lines it
// lacks.
#include "viewer/ViewerLineSink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/FailingAllocation.h"
#include "tests/support/TestPaths.h"
#include "viewer/ViewerFileListing.h"

namespace {

// Whether `text` starts with the line that tells `count` lost lines, that line alone with `alone`.
// Allocates nothing: it runs while allocations fail.
bool StartsWithLostLines(std::string_view text, size_t count, bool alone = false) {
    char buffer[64];
    const std::string_view line = viewer::LostLinesLine(count, buffer);
    return text.size() > line.size() && text.substr(0, line.size()) == line && text[line.size()] == '\n' &&
           (!alone || text.size() == line.size() + 1);
}

// Whether a sink's text says first how many lines it lacks, when it lacks any: the sink's count,
// or every line when memory for the text itself ran out (that line is then the whole text).
bool TellsItsLostLines(const viewer::TextLineSink& sink, std::string_view text) {
    if (StartsWithLostLines(text, sink.GetLineCount() + sink.GetLostLineCount(), true)) {
        return true;
    }
    return sink.HasLostLines() ? StartsWithLostLines(text, sink.GetLostLineCount())
                               : text.substr(0, 7) != "Error: ";
}

// Whether a run's text is the whole one, or lacks lines and says first how many: that number and
// the lines shown make the whole text's lines.
bool WholeOrTold(std::string_view text, std::string_view whole) {
    if (text == whole) {
        return true;
    }
    const auto shown = static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) - 1;
    const auto lines = static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n'));
    return shown < lines && StartsWithLostLines(text, lines - shown);
}

TEST(ViewerListingAllocation, TheTextSinkLosesNoLineUntold) {
    // Texts made before the runs, so that only the sink allocates in them: many lines, one of
    // 70,000 bytes, one to decode, a chain deeper than the indented levels, then lines under an
    // earlier line and under the deepest.
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) {
        texts.push_back(std::to_string(i));
    }
    texts[4500] = std::string(70000, 'y');
    texts[10] = "Caf\xE9";
    const std::string longFormatted(600, 'z');
    const auto fill = [&](viewer::TextLineSink& sink) {
        const viewer::LineId root = sink.AddRoot("Root");
        viewer::LineId first;
        for (const std::string& text : texts) {
            const viewer::LineId line = sink.AppendLine(root, text);
            first = first.IsOk() ? first : line;
        }
        // A LineText longer than its room on the stack takes a block of its own.
        sink.AppendFormat(root, "%s", longFormatted.c_str());
        viewer::LineId deep = root;
        for (uint32_t level = 0; level < viewer::TextLineSink::kIndentLevels + 20; ++level) {
            deep = sink.AppendLine(deep, "level");
        }
        sink.AppendLine(first, "late");
        sink.AppendLine(deep, "deepest");
    };
    viewer::TextLineSink reference;
    fill(reference);
    const std::string whole = reference.Text();
    ASSERT_FALSE(reference.HasLostLines());

    size_t failures = 0;
    size_t textsLost = 0;  // runs where the text itself found no memory
    const std::size_t allocations = testsupport::ForEachAllocationFailure([&] {
        viewer::TextLineSink sink;
        fill(sink);
        const std::string text = sink.Text();
        EXPECT_TRUE(WholeOrTold(text, whole)) << text.substr(0, 80);
        EXPECT_TRUE(TellsItsLostLines(sink, text)) << text.substr(0, 80);
        failures += text != whole;
        textsLost += StartsWithLostLines(text, sink.GetLineCount() + sink.GetLostLineCount(), true);
    });
    EXPECT_GT(allocations, 10u);
    EXPECT_GT(failures, 0u) << "the failed allocations reached the listing";
    EXPECT_GT(textsLost, 0u) << "no run failed the text itself";
}

TEST(ViewerListingAllocation, NothingEscapesTheListingOfAFile) {
    // The whole road: manager, import, every section and the text. Only the sink's own failures
    // are checked above: what the import or a scene object leaves out when its memory fails is
    // theirs to report, so a run here may list less without a lost line.
    const std::string path = (testsupport::TestDataDir() / "ufbx" / "maya_game_sausage_6100_ascii.fbx").string();
    size_t listed = 0;
    size_t told = 0;
    const std::size_t allocations = testsupport::ForSpreadAllocationFailures(
        [&] {
            viewer::TextLineSink sink;
            viewer::LineId root;
            viewer::ListFile(sink, root, path.c_str());
            const std::string text = sink.Text();
            listed += !text.empty();
            told += sink.HasLostLines();
            EXPECT_TRUE(TellsItsLostLines(sink, text)) << text.substr(0, 80);
        },
        250);
    // A property that a file's block creates takes one block, its name inside; a parsed field
    // keeps its one record without a list, and a level's fields share a few arrays. A block's
    // first texts lie in its arena, and the ASCII pass keeps no list of its open blocks. A level's
    // names share one array, and blocks under a top-level one keep their room when it is left.
    EXPECT_GT(allocations, 250u);
    EXPECT_GT(listed, 0u);
    EXPECT_GT(told, 0u) << "no run lost a line of the listing";
}

}  // namespace
