// Tests of the main frame under a real display: title, size, empty tree, menu, real and broken files in the tree.
#include "viewer/gui/ViewerFrame.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <fnmatch.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TestPaths.h"
#include "viewer/ViewerFileListing.h"
#include "viewer/gui/ViewerMenuBar.h"
#include "viewer/gui/ViewerTreeSink.h"

namespace {

// The toolkit starts once for the whole binary, as it would for the program.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        wxApp::SetInstance(new wxApp());
        static int argc = 1;
        static char name[] = "ViewerFrameTest";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run";
    }
    void TearDown() override { wxEntryCleanup(); }
};
::testing::Environment* const s_toolkit = ::testing::AddGlobalTestEnvironment(new ToolkitEnvironment);

// Reaches the frame's static event table.
class ProbeFrame : public ViewerFrame {
public:
    using ViewerFrame::ViewerFrame;
    const wxEventTable* Table() const { return GetEventTable(); }
};

// The tree's items as indented text, two blanks per level, as the text sink writes them.
void AppendItems(const wxTreeCtrl& tree, const wxTreeItemId& item, size_t depth, std::string& text) {
    text.append(depth * 2, ' ');
    text += tree.GetItemText(item).utf8_string();
    text += '\n';
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(item, cookie); child.IsOk(); child = tree.GetNextChild(item, cookie)) {
        AppendItems(tree, child, depth + 1, text);
    }
}

// The item and every item below it.
size_t ItemCount(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    return 1 + tree.GetChildrenCount(item, true);
}

// The first child of `parent` whose text starts with `start`; invalid when there is none.
wxTreeItemId FindChild(const wxTreeCtrl& tree, const wxTreeItemId& parent, const std::string& start) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree.GetFirstChild(parent, cookie); child.IsOk();
         child = tree.GetNextChild(parent, cookie)) {
        if (tree.GetItemText(child).utf8_string().rfind(start, 0) == 0) {
            return child;
        }
    }
    return wxTreeItemId();
}

std::string TreeText(const wxTreeCtrl& tree) {
    std::string text;
    if (tree.GetRootItem().IsOk()) {
        AppendItems(tree, tree.GetRootItem(), 0, text);
    }
    return text;
}

class ViewerFrameTest : public ::testing::Test {
protected:
    ~ViewerFrameTest() override {
        m_frame->Destroy();
        wxTheApp->ProcessIdle();  // deletes the destroyed frame
    }

    // Lists `path` in the frame as the Open command does once its dialog has given the path;
    // the new branch, checked to hold as many items as the text sink writes lines for the file.
    wxTreeItemId ListAndCount(const std::string& path) {
        viewer::TextLineSink sink;
        viewer::LineId root;
        viewer::ListFile(sink, root, path.c_str());
        m_frame->ListFile(wxString::FromUTF8(path));
        const wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
        const wxTreeItemId branch = tree.GetLastChild(m_frame->GetRootItem());
        if (!branch.IsOk()) {
            ADD_FAILURE() << "no branch for " << path;
            return branch;
        }
        EXPECT_EQ(path, tree.GetItemText(branch).utf8_string());
        EXPECT_EQ(sink.GetLineCount() - 1, ItemCount(tree, branch));  // every line but "Root"
        EXPECT_FALSE(tree.IsFrozen());
        return branch;
    }

    // The frame as the application builds it.
    ProbeFrame* m_frame =
        new ProbeFrame(nullptr, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE);
};

TEST_F(ViewerFrameTest, StartsWithItsTitleSizeEmptyTreeAndOneMenu) {
    EXPECT_EQ("Velmora", m_frame->GetTitle());
    EXPECT_EQ(wxSize(600, 700), m_frame->GetSize());
    EXPECT_EQ("frame", m_frame->GetName());
    EXPECT_EQ(wxDEFAULT_FRAME_STYLE, m_frame->GetWindowStyleFlag() & wxDEFAULT_FRAME_STYLE);

    const wxTreeCtrl* tree = m_frame->GetTreeCtrl();
    ASSERT_NE(nullptr, tree);
    EXPECT_EQ(m_frame, tree->GetParent());
    EXPECT_EQ("treeCtrl", tree->GetName());
    EXPECT_EQ(0u, tree->GetCount());
    EXPECT_FALSE(tree->GetRootItem().IsOk());
    EXPECT_FALSE(m_frame->GetRootItem().IsOk());
    EXPECT_TRUE(tree->HasFlag(wxTR_HAS_BUTTONS));
    EXPECT_TRUE(tree->HasFlag(wxTR_LINES_AT_ROOT));

    const wxMenuBar* bar = m_frame->GetMenuBar();
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(1u, bar->GetMenuCount());
    EXPECT_EQ(wxString::FromUTF8("ファイル(&F)"), bar->GetMenuLabel(0));
    const wxMenu* menu = bar->GetMenu(0);
    ASSERT_EQ(1u, menu->GetMenuItemCount());
    const wxMenuItem* item = menu->FindItemByPosition(0);
    EXPECT_EQ(0, item->GetId());
    EXPECT_EQ(wxString::FromUTF8("開く(&O)"), item->GetItemLabel());
    EXPECT_EQ(wxITEM_NORMAL, item->GetKind());
    EXPECT_EQ(nullptr, item->GetSubMenu());

    // One entry routes the menu command of id 0; everything else goes to the frame's base.
    const wxEventTable* table = m_frame->Table();
    ASSERT_NE(nullptr, table->entries[0].m_fn);
    EXPECT_EQ(0, table->entries[0].m_id);
    EXPECT_EQ(-1, table->entries[0].m_lastId);
    EXPECT_EQ(wxEVT_MENU, table->entries[0].m_eventType);
    EXPECT_EQ(nullptr, table->entries[1].m_fn);
}

TEST_F(ViewerFrameTest, TheTreeFillsTheFrameWhenItIsResized) {
    m_frame->Show(true);
    for (const wxSize size : {wxSize(800, 500), wxSize(300, 900)}) {
        m_frame->SetSize(size);
        m_frame->SendSizeEvent();
        EXPECT_EQ(m_frame->GetClientSize(), m_frame->GetTreeCtrl()->GetSize());
    }
}

TEST_F(ViewerFrameTest, FilesListedInTheTreeReadAsTheTextSinkWritesThem) {
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    // A path that is not ASCII shows as it was chosen.
    const std::filesystem::path japanese = std::filesystem::u8path(folder.Path() + "/日本語.fbx");
    std::filesystem::copy_file(testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_binary.fbx", japanese);
    const std::string paths[] = {
        folder.Path() + "/missing.fbx",
        (testsupport::TestDataDir() / "ufbx" / "maya_anim_light_6100_ascii.fbx").string(),
        japanese.u8string(),
    };

    viewer::TextLineSink sink;
    viewer::LineId root;
    for (const std::string& path : paths) {
        viewer::ListFile(sink, root, path.c_str());
        m_frame->ListFile(wxString::FromUTF8(path));
        EXPECT_FALSE(m_frame->GetTreeCtrl()->IsFrozen());
    }
    ASSERT_TRUE(m_frame->GetRootItem().IsOk());
    EXPECT_EQ(m_frame->GetRootItem(), m_frame->GetTreeCtrl()->GetRootItem());
    EXPECT_EQ(3u, m_frame->GetTreeCtrl()->GetChildrenCount(m_frame->GetRootItem(), false));
    EXPECT_NE(std::string::npos, TreeText(*m_frame->GetTreeCtrl()).find("  " + paths[2] + "\n    File version 05.08.00\n"));
    EXPECT_EQ(sink.Text(), TreeText(*m_frame->GetTreeCtrl()));
}

TEST_F(ViewerFrameTest, RealFilesShowEveryLineTheTextSinkListsAndEveryNode) {
    struct RealFile {
        const char* name;
        const char* version;
        size_t nodes;  // as the reference reader counts them
    };
    const RealFile files[] = {
        {"max7_skin_5000_binary.fbx", "File version 05.00.00", 6},
        {"maya_character_6100_binary.fbx", "File version 06.01.00", 63},
    };
    const wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    for (const RealFile& file : files) {
        SCOPED_TRACE(file.name);
        const wxTreeItemId branch = ListAndCount((testsupport::TestDataDir() / "ufbx" / file.name).string());
        ASSERT_TRUE(branch.IsOk());
        wxTreeItemIdValue cookie;
        EXPECT_EQ(file.version, tree.GetItemText(tree.GetFirstChild(branch, cookie)).utf8_string());
        EXPECT_FALSE(FindChild(tree, branch, "Error: ").IsOk());
        const wxTreeItemId hierarchy = FindChild(tree, branch, "Hierarchy");
        ASSERT_TRUE(hierarchy.IsOk());
        EXPECT_EQ(file.nodes, tree.GetChildrenCount(hierarchy, true));
    }
    EXPECT_EQ(std::size(files), tree.GetChildrenCount(m_frame->GetRootItem(), false));
}

TEST_F(ViewerFrameTest, BrokenFilesShowTheReadersErrorInTheirBranch) {
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    std::ifstream whole(testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_binary.fbx", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
    const struct {
        size_t length;
        const char* error;
    } cuts[] = {
        {20, "Error: File is corrupted"},                 // inside the magic: the file does not open
        {100, "Error: File is corrupted"},                // inside the header's records: neither
        {bytes.size() / 2, "Error: File is corrupted (byte "},  // inside the scene's records: the import says where
    };
    const wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.length);
        const std::string path = folder.Path() + "/cut-" + std::to_string(cut.length) + ".fbx";
        std::ofstream(path, std::ios::binary) << bytes.substr(0, cut.length);
        const wxTreeItemId branch = ListAndCount(path);
        ASSERT_TRUE(branch.IsOk());
        const wxTreeItemId error = FindChild(tree, branch, "Error: ");
        ASSERT_TRUE(error.IsOk());
        EXPECT_EQ(0u, tree.GetItemText(error).utf8_string().find(cut.error)) << tree.GetItemText(error);
    }
}

// The last item shown when every item is expanded.
wxTreeItemId LastVisibleItem(const wxTreeCtrl& tree) {
    wxTreeItemId item = tree.GetRootItem();
    while (item.IsOk() && tree.ItemHasChildren(item) && tree.IsExpanded(item)) {
        item = tree.GetLastChild(item);
    }
    return item;
}

TEST_F(ViewerFrameTest, EveryLineOfAnExpandedFileWithAPoseCanBeScrolledTo) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    // Two files, so that the second file's branch lies below the first one's pose rows.
    const wxTreeItemId first = ListAndCount((testsupport::TestDataDir() / "ufbx" / "maya_transformed_skin_6100_ascii.fbx").string());
    ListAndCount((testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_ascii.fbx").string());
    ASSERT_TRUE(first.IsOk());
    tree.ExpandAll();
    wxTheApp->ProcessIdle();

    // A matrix row is one row of the tree: its text holds no line feed, and it is as high as
    // any other row.
    const wxTreeItemId pose = FindChild(tree, first, "Pose");
    ASSERT_TRUE(pose.IsOk());
    wxTreeItemId row = pose;
    for (const char* start : {"Pose Name: ", "Item name: ", "Matrix value:"}) {
        row = FindChild(tree, row, start);
        ASSERT_TRUE(row.IsOk()) << start;
    }
    wxTreeItemIdValue cookie;
    const wxTreeItemId matrixRow = tree.GetFirstChild(row, cookie);
    ASSERT_TRUE(matrixRow.IsOk());
    EXPECT_EQ(std::string::npos, tree.GetItemText(matrixRow).utf8_string().find('\n'));
    wxRect matrixRect;
    wxRect headingRect;
    tree.EnsureVisible(matrixRow);
    tree.Update();
    wxTheApp->ProcessIdle();
    wxYield();
    ASSERT_TRUE(tree.GetBoundingRect(matrixRow, matrixRect, true));
    ASSERT_TRUE(tree.GetBoundingRect(row, headingRect, true));
    EXPECT_EQ(headingRect.GetHeight(), matrixRect.GetHeight());

    // The last line of the second file scrolls into the window.
    const wxTreeItemId last = LastVisibleItem(tree);
    ASSERT_TRUE(last.IsOk());
    tree.Scroll(0, tree.GetScrollRange(wxVERTICAL));
    tree.Update();
    wxTheApp->ProcessIdle();
    wxYield();
    wxRect lastRect;
    ASSERT_TRUE(tree.GetBoundingRect(last, lastRect, true));
    EXPECT_TRUE(wxRect(tree.GetClientSize()).Contains(lastRect))
        << lastRect.GetTop() << ".." << lastRect.GetBottom() << " in " << tree.GetClientSize().GetHeight();
}

// The selected items.
size_t SelectionCount(const wxTreeCtrl& tree) {
    wxArrayTreeItemIds selected;
    return tree.GetSelections(selected);
}

TEST_F(ViewerFrameTest, NothingIsSelectedUntilTheUserClicks) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    const wxTreeItemId branch = ListAndCount((testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_ascii.fbx").string());
    ASSERT_TRUE(branch.IsOk());
    tree.Expand(tree.GetRootItem());
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessIdle();
        wxYield();
    }
    EXPECT_EQ(0u, SelectionCount(tree));

    // A click on the branch selects it, and it alone.
    wxRect rect;
    ASSERT_TRUE(tree.GetBoundingRect(branch, rect, true));
    wxUIActionSimulator simulator;
    simulator.MouseMove(tree.ClientToScreen(rect.GetPosition() + wxPoint(2, rect.GetHeight() / 2)));
    wxYield();
    simulator.MouseClick();
    for (int i = 0; i < 20 && SelectionCount(tree) == 0; ++i) {
        wxMilliSleep(10);
        wxYield();
    }
    wxArrayTreeItemIds selected;
    ASSERT_EQ(1u, tree.GetSelections(selected));
    EXPECT_EQ(branch, selected[0]);
}

TEST(ViewerFrameOpenFilter, ShowsFbxFilesInAnyLetterCase) {
    // The toolkit hands the pattern after '|' to GTK, whose matching follows fnmatch's.
    const std::string wildcard = viewer::kOpenDialogWildcard;
    const size_t bar = wildcard.find('|');
    ASSERT_NE(std::string::npos, bar);
    EXPECT_EQ("FBX files (*.fbx)", wildcard.substr(0, bar));
    const std::string pattern = wildcard.substr(bar + 1);
    for (const char* name : {"a.fbx", "B.FBX", "c.Fbx", "d.fbX", ".fbx"}) {
        EXPECT_EQ(0, fnmatch(pattern.c_str(), name, 0)) << name;
    }
    for (const char* name : {"a.fb", "a.fbx.txt", "afbx", "a.obj"}) {
        EXPECT_NE(0, fnmatch(pattern.c_str(), name, 0)) << name;
    }
}

TEST_F(ViewerFrameTest, TheTreeSinkShowsEachTextAsItsUtf8ReadingWithoutAFinalLineFeed) {
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    viewer::TreeLineSink sink(tree);
    const viewer::LineId root = sink.AddRoot("Root");
    // ASCII, Japanese, a character beyond 16 bits, code page 932 bytes, Latin-1 bytes, a line
    // feed of its own, an empty text.
    const std::string texts[] = {"plain", "日本語のテキスト", "clef \xF0\x9D\x84\x9E end", "\x93\xFA\x96\x7B",
                                 "caf\xE9", "   1.0000    0.0000\n", ""};
    std::string scratch;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const wxTreeItemId item = viewer::ToItem(sink.AppendLine(root, text));
        ASSERT_TRUE(item.IsOk());
        std::string expected(viewer::ToDisplayUtf8(text, scratch));
        if (!expected.empty() && expected.back() == '\n') {
            expected.pop_back();
        }
        EXPECT_EQ(expected, tree.GetItemText(item).utf8_string());
    }
    EXPECT_EQ(std::size(texts), tree.GetChildrenCount(tree.GetRootItem(), false));
}

TEST_F(ViewerFrameTest, AppendLineAddsALastChildWithoutImageOrData) {
    wxTreeCtrl* tree = m_frame->GetTreeCtrl();
    const wxTreeItemId root = tree->AddRoot("Root");
    m_frame->AppendLine(root, "first");
    const wxTreeItemId last = m_frame->AppendLine(root, "last");
    EXPECT_EQ(last, tree->GetLastChild(root));
    EXPECT_EQ(-1, tree->GetItemImage(last));
    EXPECT_EQ(nullptr, tree->GetItemData(last));
    EXPECT_FALSE(m_frame->AppendLine(wxTreeItemId(), "lost").IsOk());
    EXPECT_EQ(3u, tree->GetCount());
}

}  // namespace
