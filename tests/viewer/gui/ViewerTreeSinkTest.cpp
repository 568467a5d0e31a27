// Tests of the tree sink under a real display: lines lost for lack of memory are told in the window's tree.
#include "viewer/gui/ViewerTreeSink.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>

#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "tests/support/TestPaths.h"
#include "viewer/ViewerFileListing.h"
#include "viewer/gui/ViewerFrame.h"

namespace {

// The toolkit starts once for the whole binary, as it would for the program.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        wxApp::SetInstance(new wxApp());
        static int argc = 1;
        static char name[] = "ViewerTreeSinkTest";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run";
    }
    void TearDown() override { wxEntryCleanup(); }
};
::testing::Environment* const s_toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// A tree sink that finds no memory for every `m_every`th line after the root, and for the lines
// whose text is `m_refused`.
class RefusingTreeSink : public viewer::TreeLineSink {
public:
    RefusingTreeSink(wxTreeCtrl& tree, int every, std::string refused)
        : TreeLineSink(tree), m_every(every), m_refused(std::move(refused)) {}

protected:
    viewer::LineId DoAppendLine(viewer::LineId parent, std::string_view utf8) override {
        if ((m_every > 0 && ++m_lines % m_every == 0) || utf8 == m_refused) {
            throw std::bad_alloc();
        }
        return TreeLineSink::DoAppendLine(parent, utf8);
    }

private:
    int m_every;
    std::string m_refused;
    int m_lines = 0;
};

std::string ItemText(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    return item.IsOk() ? std::string(tree.GetItemText(item).utf8_str()) : std::string("(no item)");
}

std::string LostLinesLine(size_t count) {
    char buffer[64];
    return std::string(viewer::LostLinesLine(count, buffer));
}

TEST(ViewerTreeSink, LinesLostInTheWindowsTreeAreToldFirstInTheirBranch) {
    const std::string path = (testsupport::TestDataDir() / "ufbx" / "maya_game_sausage_6100_ascii.fbx").string();
    viewer::TextLineSink reference;
    viewer::LineId referenceRoot;
    viewer::ListFile(reference, referenceRoot, path.c_str());
    ASSERT_FALSE(reference.HasLostLines());
    const size_t branchLines = reference.GetLineCount() - 1;  // the branch and every line under it

    auto* frame = new ViewerFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0);
    wxTreeCtrl& tree = *frame->GetTreeCtrl();
    viewer::LineId root;
    const auto list = [&](int every, const std::string& refused) {
        RefusingTreeSink sink(tree, every, refused);
        const viewer::LineId branch = viewer::ListFile(sink, root, path.c_str());
        return std::make_pair(branch, sink.GetLostLineCount());
    };

    // Every seventh line refused: the error line comes first in the branch, and with the lines
    // shown makes the branch's whole count.
    const auto [branch, lost] = list(7, "");
    ASSERT_TRUE(branch.IsOk());
    ASSERT_GT(lost, 0u);
    wxTreeItemIdValue cookie;
    const wxTreeItemId item = viewer::ToItem(branch);
    EXPECT_EQ(LostLinesLine(lost), ItemText(tree, tree.GetFirstChild(item, cookie)));
    EXPECT_EQ(branchLines, 1 + tree.GetChildrenCount(item, true) - 1 + lost);

    // Nothing lost: the branch starts with its version line as ever.
    const auto [whole, none] = list(0, "");
    EXPECT_EQ(0u, none);
    EXPECT_EQ("File version 06.01.00", ItemText(tree, tree.GetFirstChild(viewer::ToItem(whole), cookie)));
    EXPECT_EQ(branchLines, 1 + tree.GetChildrenCount(viewer::ToItem(whole), true));

    // The branch line itself lost: the error line stands in its place, last under the root,
    // counting the whole branch.
    const auto [lostBranch, all] = list(0, path);
    EXPECT_TRUE(lostBranch.IsLost());
    EXPECT_EQ(branchLines, all);
    EXPECT_EQ(LostLinesLine(branchLines), ItemText(tree, tree.GetLastChild(tree.GetRootItem())));
    EXPECT_EQ(3u, tree.GetChildrenCount(tree.GetRootItem(), false));

    frame->Destroy();
    wxTheApp->ProcessIdle();
}

}  // namespace
