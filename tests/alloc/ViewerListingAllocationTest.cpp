// The viewer's listing while allocations fail in turn: nothing escapes the sinks or the listing,
// and a sink's run ends in the whole listing or in a failure it reports (a lost line, an empty
// text).
#include "viewer/ViewerLineSink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FailingAllocation.h"
#include "tests/support/TestPaths.h"
#include "viewer/ViewerFileListing.h"

namespace {

// Whether a sink's run ended as it should: its whole text, or a failure it tells.
bool WholeOrReported(const viewer::TextLineSink& sink, const std::string& text, const std::string& whole) {
    return text == whole || sink.HasLostLines() || (text.empty() && sink.GetLineCount() > 0);
}

TEST(ViewerListingAllocation, TheTextSinkLosesNoLineUntold) {
    // Texts made before the runs, so that only the sink allocates in them: lines past a block,
    // one longer than a block, one to decode, a chain deeper than the indented levels, then
    // lines under an earlier line (which turns the sink's records into a tree).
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
    const std::size_t allocations = testsupport::ForEachAllocationFailure([&] {
        viewer::TextLineSink sink;
        fill(sink);
        const std::string text = sink.Text();
        EXPECT_TRUE(WholeOrReported(sink, text, whole));
        failures += text != whole;
    });
    EXPECT_GT(allocations, 10u);
    EXPECT_GT(failures, 0u) << "the failed allocations reached the listing";
}

TEST(ViewerListingAllocation, NothingEscapesTheListingOfAFile) {
    // The whole road: manager, import, every section and the text. Only the sink's own failures
    // are checked above: what the import or a scene object leaves out when its memory fails is
    // theirs to report, so a run here may list less without a lost line.
    const std::string path = (testsupport::TestDataDir() / "ufbx" / "maya_game_sausage_6100_ascii.fbx").string();
    size_t listed = 0;
    const std::size_t allocations = testsupport::ForSpreadAllocationFailures(
        [&] {
            viewer::TextLineSink sink;
            viewer::LineId root;
            viewer::ListFile(sink, root, path.c_str());
            listed += !sink.Text().empty();
        },
        250);
    // A property that a file's block creates takes one block, its name inside; a parsed field
    // keeps its one record without a list, and a level's fields share a few arrays. A block's
    // first texts lie in its arena, and the ASCII pass keeps no list of its open blocks.
    EXPECT_GT(allocations, 320u);
    EXPECT_GT(listed, 0u);
}

}  // namespace
