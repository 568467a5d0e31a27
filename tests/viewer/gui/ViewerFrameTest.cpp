// Tests of the main frame under a real display: title, size, empty tree, menu, real and broken files in the tree,
// the Open command with its file dialog, and the keys of the tree.
#include "viewer/gui/ViewerFrame.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/init.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <dlfcn.h>
#include <fnmatch.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/GeneratedFbx.h"
#include "tests/support/GeneratedListing.h"
#include "tests/support/TestPaths.h"
#include "viewer/ViewerFileListing.h"
#include "viewer/gui/ViewerMenuBar.h"
#include "viewer/gui/ViewerTreeCtrl.h"
#include "viewer/gui/ViewerTreeSink.h"

namespace {

// The toolkit starts once for the whole binary, as it would for the program.
class ToolkitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // Scroll bars beside the view, not drawn over it only while the pointer moves: the
        // user's click on the bar's end lands on the bar whenever it comes.
        setenv("GTK_OVERLAY_SCROLLING", "0", 1);
        // The file dialog keeps its own settings (its size, its columns) and adds the files
        // chosen to the desktop's recent files: in memory and in a private folder here, not
        // in those of the user running the tests.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        m_dataHome = std::make_unique<testsupport::TempFolder>();
        ASSERT_TRUE(m_dataHome->IsValid());
        setenv("XDG_DATA_HOME", m_dataHome->Path().c_str(), 1);
        wxApp::SetInstance(new wxApp());
        static int argc = 1;
        static char name[] = "ViewerFrameTest";
        static char* argv[] = {name, nullptr};
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run";
        wxSetAssertHandler(FailOnAssert);
    }
    void TearDown() override {
        wxEntryCleanup();
        m_dataHome.reset();
    }

private:
    std::unique_ptr<testsupport::TempFolder> m_dataHome;

    // A toolkit assertion fails the test instead of waiting on a dialog nobody answers.
    static void FailOnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                             const wxString& message) {
        ADD_FAILURE_AT(file.utf8_str(), line) << function << ": " << condition << " " << message;
    }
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
    EXPECT_TRUE(tree->HasFlag(wxSUNKEN_BORDER));
    EXPECT_FALSE(tree->HasFlag(wxTR_MULTIPLE));  // single selection: the keyboard moves the highlight and the view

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

// The item shown below `item` when every item above it is shown; invalid after the last.
wxTreeItemId NextShown(const wxTreeCtrl& tree, wxTreeItemId item) {
    wxTreeItemIdValue cookie;
    if (tree.IsExpanded(item) && tree.GetFirstChild(item, cookie).IsOk()) {
        return tree.GetFirstChild(item, cookie);
    }
    for (; item.IsOk(); item = tree.GetItemParent(item)) {
        const wxTreeItemId next = tree.GetNextSibling(item);
        if (next.IsOk()) {
            return next;
        }
    }
    return item;
}

// The rows from `from` down to `to`, both shown; -1 when `to` does not come below `from`.
int RowsBetween(const wxTreeCtrl& tree, wxTreeItemId from, const wxTreeItemId& to) {
    int rows = 0;
    for (; from.IsOk() && from != to; from = NextShown(tree, from)) {
        ++rows;
    }
    return from.IsOk() ? rows : -1;
}

// Lets the toolkit deliver what the simulator sent, then lay out and paint what changed.
void Settle() {
    for (int i = 0; i < 10; ++i) {
        wxMilliSleep(5);
        wxYield();
        wxTheApp->ProcessIdle();
    }
}

// Settles until `done` holds, for at most five seconds: the toolkit animates a scroll over
// several frames, and a loaded machine delivers them late.
template <typename Done>
void SettleUntil(Done done) {
    for (int round = 0; round < 100 && !done(); ++round) {
        Settle();
    }
}

// Whether `item` lies wholly in the tree's visible area.
bool IsInView(const wxTreeCtrl& tree, const wxTreeItemId& item) {
    wxRect rect;
    return tree.GetBoundingRect(item, rect, true) && wxRect(tree.GetClientSize()).Contains(rect);
}

// The selected item; invalid when none is.
wxTreeItemId Selected(const wxTreeCtrl& tree) {
    wxArrayTreeItemIds selected;
    return tree.GetSelections(selected) == 1 ? selected[0] : wxTreeItemId();
}

// A user at the keyboard and the mouse over the frame's tree.
class User {
public:
    explicit User(wxTreeCtrl& tree) : m_tree(tree) {
        // Without a window manager the keyboard goes to the window under the pointer.
        m_tree.GetParent()->Raise();
        m_simulator.MouseMove(m_tree.GetScreenRect().GetPosition() + wxPoint(m_tree.GetClientSize().GetWidth() / 2, 5));
        m_tree.SetFocus();
        Settle();
    }

    void Press(int key, int modifiers = wxMOD_NONE) {
        m_simulator.Char(key, modifiers);
        Settle();
    }

    // Types `text` at once, as a user types a word.
    void Type(const char* text) {
        m_simulator.Text(text);
        Settle();
    }

    // Keypad `*` on the highlighted item, collapsed first with `-` when it is expanded (`*`
    // would collapse it): the item with everything below it expanded.
    void ExpandAllBelow() {
        const wxTreeItemId item = Selected(m_tree);
        if (item.IsOk() && m_tree.IsExpanded(item)) {
            Press(WXK_NUMPAD_SUBTRACT);
        }
        Press(WXK_NUMPAD_MULTIPLY);
    }

    // Home, then everything expanded.
    void ExpandEverything() {
        Press(WXK_HOME);
        ExpandAllBelow();
    }

    // The Open command from the menu's keys, Alt+F then O, answered in its dialog by typing
    // `path` and Enter, or by Escape when `path` is empty. The folder the dialog showed.
    wxString Open(const std::string& path);

    void Click(const wxPoint& clientPoint) {
        m_simulator.MouseMove(m_tree.ClientToScreen(clientPoint));
        Settle();
        m_simulator.MouseClick();
        Settle();
    }

    // Clicks the text of `item`, which must be in view.
    void ClickItem(const wxTreeItemId& item) {
        wxRect rect;
        ASSERT_TRUE(m_tree.GetBoundingRect(item, rect, true));
        Click(rect.GetPosition() + wxPoint(2, rect.GetHeight() / 2));
    }

    // Clicks the far end of the vertical scroll bar's trough, which moves the view to the end.
    void ClickScrollBarEnd() {
        const wxSize client = m_tree.GetClientSize();
        const wxPoint origin = m_tree.ClientToScreen(wxPoint(0, 0));
        const int barRight = m_tree.GetScreenRect().GetRight() - (origin.x - m_tree.GetScreenRect().GetLeft());
        m_simulator.MouseMove(wxPoint((origin.x + client.GetWidth() + barRight) / 2, origin.y + client.GetHeight() - 3));
        Settle();
        m_simulator.MouseClick();
        Settle();
    }

    // Clicks the far right end of the horizontal scroll bar's trough, which moves the view to
    // the right end.
    void ClickHorizontalScrollBarEnd() {
        const wxSize client = m_tree.GetClientSize();
        const wxPoint origin = m_tree.ClientToScreen(wxPoint(0, 0));
        const int barBottom = m_tree.GetScreenRect().GetBottom() - (origin.x - m_tree.GetScreenRect().GetLeft());
        m_simulator.MouseMove(wxPoint(origin.x + client.GetWidth() - 3, (origin.y + client.GetHeight() + barBottom) / 2));
        Settle();
        m_simulator.MouseClick();
        Settle();
    }

private:
    wxTreeCtrl& m_tree;
    wxUIActionSimulator m_simulator;
};

// What the display server itself shows, asked through the toolkit's own connection to it. The
// toolkit's headers come without GTK's and X's, so the functions are found by name in the
// libraries the toolkit has loaded, as GDK and libXfixes declare them.
namespace xserver {

template <typename Function>
Function Find(const char* name) {
    const auto function = reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    if (!function) {
        ADD_FAILURE() << name << " is not loaded";
    }
    return function;
}

void* Connection() {
    static const auto display = Find<void* (*)()>("gdk_display_get_default");
    static const auto xdisplay = Find<void* (*)(void*)>("gdk_x11_display_get_xdisplay");
    return display && xdisplay ? xdisplay(display()) : nullptr;
}

// The image of the cursor shown at the pointer, as libXfixes lays it out.
struct CursorImage {
    short x, y;
    unsigned short width, height;
    unsigned short xhot, yhot;
    unsigned long cursorSerial;
    unsigned long* pixels;
    unsigned long atom;
    const char* name;
};

// The cursor the screen shows at the pointer, by its size and hot spot: the busy cursor's
// frames differ in their pixels only.
struct Cursor {
    int width = -1;
    int height = -1;
    int xhot = -1;
    int yhot = -1;
    bool operator==(const Cursor& other) const {
        return width == other.width && height == other.height && xhot == other.xhot && yhot == other.yhot;
    }
    bool operator!=(const Cursor& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const Cursor& cursor) {
    return out << cursor.width << "x" << cursor.height << " at " << cursor.xhot << "," << cursor.yhot;
}

Cursor ShownCursor() {
    static const auto image = Find<CursorImage* (*)(void*)>("XFixesGetCursorImage");
    static const auto release = Find<int (*)(void*)>("XFree");
    void* const connection = Connection();
    CursorImage* const shown = image && release && connection ? image(connection) : nullptr;
    if (!shown) {
        return Cursor();
    }
    const Cursor cursor{shown->width, shown->height, shown->xhot, shown->yhot};
    release(shown);
    return cursor;
}

// The server's id of the window of `window`; 0 when it has none.
unsigned long WindowId(const wxWindow& window) {
    static const auto windowOf = Find<void* (*)(void*)>("gtk_widget_get_window");
    static const auto idOf = Find<unsigned long (*)(void*)>("gdk_x11_window_get_xid");
    void* const gdkWindow = windowOf && idOf ? windowOf(window.GetHandle()) : nullptr;
    return gdkWindow ? idOf(gdkWindow) : 0;
}

// Whether the server still has the top-level window `id`.
bool HasWindow(unsigned long id) {
    using QueryTree = int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned int*);
    static const auto queryTree = Find<QueryTree>("XQueryTree");
    static const auto rootOf = Find<unsigned long (*)()>("gdk_x11_get_default_root_xwindow");
    static const auto release = Find<int (*)(void*)>("XFree");
    void* const connection = Connection();
    unsigned long root = 0;
    unsigned long parent = 0;
    unsigned long* children = nullptr;
    unsigned int count = 0;
    if (!queryTree || !rootOf || !release || !connection ||
        !queryTree(connection, rootOf(), &root, &parent, &children, &count)) {
        return false;
    }
    const bool found = std::find(children, children + count, id) != children + count;
    if (children) {
        release(children);
    }
    return found;
}

}  // namespace xserver

// The folder a shown file dialog shows, as GTK's file chooser tells it; empty for none (its
// list of recent files, say).
wxString ShownFolder(const wxDialog& dialog) {
    static const auto folderOf = xserver::Find<char* (*)(void*)>("gtk_file_chooser_get_current_folder");
    static const auto release = xserver::Find<void (*)(void*)>("g_free");
    char* const folder = folderOf && release ? folderOf(dialog.GetHandle()) : nullptr;
    const wxString shown = folder ? wxString::FromUTF8(folder) : wxString();
    if (folder) {
        release(folder);
    }
    return shown;
}

// Answers the next file dialog as a user does, once it is on the screen: types the path (a '/'
// opens the dialog's location field) and Enter, or Escape when the path is empty. Keeps the
// folder the dialog showed and its window's id. A dialog still open after ten seconds is
// cancelled, so that a test that could not type into it fails instead of waiting.
class FileDialogUser : public wxModalDialogHook {
public:
    explicit FileDialogUser(std::string path) : m_path(std::move(path)) {
        m_timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        Register();
    }
    ~FileDialogUser() override { Unregister(); }

    bool WasAnswered() const { return m_answered; }
    const wxString& Folder() const { return m_folder; }
    unsigned long WindowId() const { return m_windowId; }

protected:
    int Enter(wxDialog* dialog) override {
        // The file dialog enters twice, as itself and as the dialog it is.
        if (!m_dialog) {
            m_dialog = dynamic_cast<wxFileDialog*>(dialog);
            m_timer.Start(kPollMs);
        }
        return wxID_NONE;  // shown as usual
    }
    void Exit(wxDialog* /*dialog*/) override { m_timer.Stop(); }

private:
    static constexpr int kPollMs = 50;

    void Poll() {
        ++m_polls;
        if (!m_dialog || m_answered) {
            return;
        }
        if (m_polls > 10000 / kPollMs) {
            m_timer.Stop();
            m_dialog->EndModal(wxID_CANCEL);
            return;
        }
        // Shown for a few rounds: the dialog has taken the keyboard.
        m_shownPolls = m_dialog->IsShownOnScreen() ? m_shownPolls + 1 : 0;
        if (m_shownPolls < 4) {
            return;
        }
        m_answered = true;
        m_timer.Stop();
        m_folder = ShownFolder(*m_dialog);
        m_windowId = xserver::WindowId(*m_dialog);
        if (m_path.empty()) {
            m_simulator.Char(WXK_ESCAPE);
        } else {
            m_simulator.Text(m_path.c_str());
            m_simulator.Char(WXK_RETURN);
        }
    }

    std::string m_path;
    wxFileDialog* m_dialog = nullptr;
    wxTimer m_timer;
    int m_polls = 0;
    int m_shownPolls = 0;
    bool m_answered = false;
    wxString m_folder;
    unsigned long m_windowId = 0;
    wxUIActionSimulator m_simulator;
};

wxString User::Open(const std::string& path) {
    FileDialogUser dialogUser(path);
    Press('f', wxMOD_ALT);
    Press('o');  // the dialog is answered while it is shown
    EXPECT_TRUE(dialogUser.WasAnswered()) << "no file dialog was answered";
    return dialogUser.Folder();
}

// The cursor the display shows over `window`: GDK's type of the cursor set on its window, -1 for
// none of its own. The toolkit's headers come without GTK's, so its three functions are found by
// name in the libraries the toolkit has loaded.
constexpr int kWatchCursor = 150;  // GDK_WATCH, the busy cursor

int ShownCursor(const wxWindow& window) {
    using WindowOf = void* (*)(void*);
    using CursorOf = void* (*)(void*);
    using TypeOf = int (*)(void*);
    static const auto windowOf = reinterpret_cast<WindowOf>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
    static const auto cursorOf = reinterpret_cast<CursorOf>(dlsym(RTLD_DEFAULT, "gdk_window_get_cursor"));
    static const auto typeOf = reinterpret_cast<TypeOf>(dlsym(RTLD_DEFAULT, "gdk_cursor_get_cursor_type"));
    if (!windowOf || !cursorOf || !typeOf) {
        ADD_FAILURE() << "GTK's cursor functions are not loaded";
        return -2;
    }
    void* const gdkWindow = windowOf(window.GetHandle());
    void* const cursor = gdkWindow ? cursorOf(gdkWindow) : nullptr;
    return cursor ? typeOf(cursor) : -1;
}

// The height of every row from the first visible one down to the last in view, and the distance
// between each row and the next; all are one height when the rows agree with their layout.
std::set<int> RowSteps(const wxTreeCtrl& tree) {
    std::set<int> steps;
    wxTreeItemId item = tree.GetFirstVisibleItem();
    wxRect rect;
    while (item.IsOk() && tree.GetBoundingRect(item, rect, true) && rect.GetTop() < tree.GetClientSize().GetHeight()) {
        steps.insert(rect.GetHeight());
        const wxTreeItemId next = NextShown(tree, item);
        wxRect nextRect;
        if (next.IsOk() && tree.GetBoundingRect(next, nextRect, true)) {
            steps.insert(nextRect.GetTop() - rect.GetTop());
        }
        item = next;
    }
    return steps;
}

TEST_F(ViewerFrameTest, EveryLineOfAnExpandedFileWithAPoseCanBeReached) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    // Two files, so that the second file's branch lies below the first one's pose rows.
    const wxTreeItemId first = ListAndCount((testsupport::TestDataDir() / "ufbx" / "maya_transformed_skin_6100_ascii.fbx").string());
    ListAndCount((testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_ascii.fbx").string());
    ASSERT_TRUE(first.IsOk());
    Settle();
    User user(tree);
    user.ExpandEverything();
    ASSERT_TRUE(tree.IsExpanded(first));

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
    for (int page = 0; page < 1000 && !IsInView(tree, matrixRow); ++page) {
        user.Press(WXK_PAGEDOWN);
    }
    wxRect matrixRect;
    wxRect headingRect;
    ASSERT_TRUE(tree.GetBoundingRect(matrixRow, matrixRect, true));
    ASSERT_TRUE(tree.GetBoundingRect(row, headingRect, true));
    EXPECT_EQ(headingRect.GetHeight(), matrixRect.GetHeight());

    // The last line of the second file comes into the window.
    user.Press(WXK_END);
    const wxTreeItemId last = LastVisibleItem(tree);
    EXPECT_EQ(last, Selected(tree));
    EXPECT_TRUE(IsInView(tree, last));
}

TEST_F(ViewerFrameTest, TheKeyboardMovesTheViewOfALongListingWithTheHighlight) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    // About 87,000 lines: one long file listed five times.
    const std::string path = (testsupport::TestDataDir() / "ufbx" / "maya_human_ik_6100_binary.fbx").string();
    for (int i = 0; i < 5; ++i) {
        m_frame->ListFile(wxString::FromUTF8(path));
    }
    ASSERT_GT(tree.GetCount(), 80000u);
    Settle();
    const wxTreeItemId root = tree.GetRootItem();
    EXPECT_EQ(tree.GetLastChild(root), Selected(tree));  // the file listed last

    User user(tree);
    user.ExpandEverything();
    EXPECT_TRUE(tree.IsExpanded(root));
    const wxTreeItemId last = LastVisibleItem(tree);
    ASSERT_NE(root, last);
    EXPECT_FALSE(IsInView(tree, last));

    user.Press(WXK_END);
    EXPECT_EQ(last, Selected(tree));
    EXPECT_TRUE(IsInView(tree, last));
    EXPECT_EQ(1u, RowSteps(tree).size());

    user.Press(WXK_HOME);
    EXPECT_EQ(root, Selected(tree));
    EXPECT_EQ(root, tree.GetFirstVisibleItem());

    // Down past the last row in view scrolls the view along with the highlight.
    const int rowsInView = tree.GetClientSize().GetHeight() / *RowSteps(tree).begin();
    for (int i = 0; i < rowsInView + 3; ++i) {
        user.Press(WXK_DOWN);
    }
    ASSERT_TRUE(Selected(tree).IsOk());
    EXPECT_NE(root, Selected(tree));
    EXPECT_TRUE(IsInView(tree, Selected(tree)));
    EXPECT_NE(root, tree.GetFirstVisibleItem());

    // PageDown moves the highlight by about a page, and the view with it: the highlighted row
    // keeps its place in the view.
    const int rowStep = *RowSteps(tree).begin();
    const wxTreeItemId from = Selected(tree);
    wxRect fromRect;
    ASSERT_TRUE(tree.GetBoundingRect(from, fromRect, true));
    const wxTreeItemId top = tree.GetFirstVisibleItem();
    user.Press(WXK_PAGEDOWN);
    const wxTreeItemId paged = Selected(tree);
    const int moved = RowsBetween(tree, from, paged);
    EXPECT_GT(moved, rowsInView / 2);
    EXPECT_LE(moved, rowsInView);
    ASSERT_TRUE(IsInView(tree, paged));
    wxRect pagedRect;
    ASSERT_TRUE(tree.GetBoundingRect(paged, pagedRect, true));
    EXPECT_NEAR(fromRect.GetTop(), pagedRect.GetTop(), rowStep);
    EXPECT_NEAR(moved, RowsBetween(tree, top, tree.GetFirstVisibleItem()), 1);

    // The next key goes on from the highlight, where the view is; PageUp comes back a page.
    user.Press(WXK_DOWN);
    EXPECT_EQ(NextShown(tree, paged), Selected(tree));
    EXPECT_TRUE(IsInView(tree, Selected(tree)));
    user.Press(WXK_PAGEUP);
    EXPECT_EQ(NextShown(tree, from), Selected(tree));
    EXPECT_TRUE(IsInView(tree, Selected(tree)));

    // At either end of the listing a page goes to the first or the last row.
    user.Press(WXK_END);
    user.Press(WXK_PAGEUP);
    user.Press(WXK_PAGEDOWN);
    EXPECT_EQ(last, Selected(tree));
    EXPECT_TRUE(IsInView(tree, last));
    user.Press(WXK_HOME);
    user.Press(WXK_DOWN);
    user.Press(WXK_PAGEUP);
    EXPECT_EQ(root, Selected(tree));
    EXPECT_EQ(root, tree.GetFirstVisibleItem());
}

TEST_F(ViewerFrameTest, TheEndOfAListingStaysWithinReachWhenTallerRowsArrive) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    // A path in CJK characters, which this machine's fonts draw taller than Latin text.
    const std::filesystem::path japanese = std::filesystem::u8path(folder.Path() + "/日本語のファイル.fbx");
    std::filesystem::copy_file(testsupport::TestDataDir() / "ufbx" / "maya_character_6100_binary.fbx", japanese);

    ListAndCount((testsupport::TestDataDir() / "ufbx" / "max2009_blob_6100_binary.fbx").string());
    Settle();
    User user(tree);
    user.ExpandEverything();
    const std::set<int> latinSteps = RowSteps(tree);
    ASSERT_EQ(1u, latinSteps.size());

    const wxTreeItemId second = ListAndCount(japanese.u8string());
    ASSERT_TRUE(second.IsOk());
    Settle();
    EXPECT_EQ(second, Selected(tree));
    EXPECT_TRUE(IsInView(tree, second));
    const std::set<int> steps = RowSteps(tree);
    ASSERT_EQ(1u, steps.size());
    EXPECT_GT(*steps.begin(), *latinSteps.begin()) << "the CJK row is no taller: the test shows nothing";

    user.ExpandAllBelow();  // the second file, opened as a whole
    EXPECT_TRUE(tree.IsExpanded(second));
    const wxTreeItemId last = LastVisibleItem(tree);
    user.Press(WXK_END);
    EXPECT_EQ(last, Selected(tree));
    EXPECT_TRUE(IsInView(tree, last));
    EXPECT_EQ(1u, RowSteps(tree).size());

    user.Press(WXK_HOME);
    EXPECT_FALSE(IsInView(tree, last));
    user.ClickScrollBarEnd();
    SettleUntil([&] { return IsInView(tree, last); });
    EXPECT_TRUE(IsInView(tree, last));
    EXPECT_EQ(1u, RowSteps(tree).size());
}

TEST_F(ViewerFrameTest, KeypadStarAndPlusOnLongListingsShowTheBusyCursorWhileTheyWork) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    // A short listing, one of about 90,000 lines and a branch of 7,000 rows of its own, all
    // collapsed under the root.
    tree.Freeze();
    viewer::TreeLineSink sink(tree);
    const viewer::LineId root = sink.AddRoot("Root");
    const wxTreeItemId small = viewer::ToItem(sink.AppendLine(root, "small.fbx"));
    testsupport::AppendGeneratedListing(sink, viewer::ToLine(small), 10);
    const wxTreeItemId large = viewer::ToItem(sink.AppendLine(root, "generated.fbx"));
    testsupport::AppendGeneratedListing(sink, viewer::ToLine(large), 3000);
    const wxTreeItemId flat = viewer::ToItem(sink.AppendLine(root, "flat.fbx"));
    for (int row = 0; row < 7000; ++row) {
        sink.AppendFormat(viewer::ToLine(flat), "Row %d", row);
    }
    tree.Thaw();
    ASSERT_GT(tree.GetCount(), 90000u);
    Settle();

    // The cursor shown as each item expands, and after the key's work.
    std::vector<int> cursors;
    tree.Bind(wxEVT_TREE_ITEM_EXPANDED, [&](wxTreeEvent& event) {
        cursors.push_back(ShownCursor(*m_frame));
        event.Skip();
    });
    User user(tree);
    const int idle = ShownCursor(*m_frame);
    ASSERT_NE(kWatchCursor, idle);
    user.Press(WXK_NUMPAD_ADD);  // the root: two rows more, at once
    user.Press(WXK_DOWN);
    ASSERT_EQ(small, Selected(tree));
    user.Press(WXK_NUMPAD_MULTIPLY);  // 301 rows: quick
    EXPECT_TRUE(tree.IsExpanded(small));
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(std::vector<int>(cursors.size(), idle), cursors);

    cursors.clear();
    user.Press(WXK_NUMPAD_SUBTRACT);
    user.Press(WXK_DOWN);
    ASSERT_EQ(large, Selected(tree));
    user.Press(WXK_NUMPAD_MULTIPLY);
    EXPECT_TRUE(tree.IsExpanded(large));
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(std::vector<int>(cursors.size(), kWatchCursor), cursors);
    EXPECT_EQ(idle, ShownCursor(*m_frame));

    // `+` on the branch of many rows.
    cursors.clear();
    user.Press(WXK_END);
    ASSERT_EQ(flat, Selected(tree));
    user.Press(WXK_NUMPAD_ADD);
    EXPECT_TRUE(tree.IsExpanded(flat));
    EXPECT_EQ(std::vector<int>{kWatchCursor}, cursors);
    EXPECT_EQ(idle, ShownCursor(*m_frame));

    // Every row of the expanded listing is laid out and reached.
    const wxTreeItemId last = LastVisibleItem(tree);
    EXPECT_FALSE(IsInView(tree, last));
    user.Press(WXK_END);
    EXPECT_EQ(last, Selected(tree));
    EXPECT_TRUE(IsInView(tree, last));
    EXPECT_EQ(1u, RowSteps(tree).size());
}

TEST_F(ViewerFrameTest, TallerRowsKeepTheHighlightedRowWhereItWasInTheView) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();

    // A long listing under the root of a first file's.
    ListAndCount((testsupport::TestDataDir() / "ufbx" / "max2009_blob_6100_binary.fbx").string());
    tree.Freeze();
    viewer::TreeLineSink sink(tree);
    testsupport::AppendGeneratedListing(sink, sink.AppendLine(viewer::ToLine(m_frame->GetRootItem()), "generated.fbx"), 300);
    tree.Thaw();
    Settle();
    User user(tree);
    user.ExpandEverything();
    const int latinStep = *RowSteps(tree).begin();
    // The highlight well inside a long listing, some rows above the view's bottom.
    user.Press(WXK_END);
    for (int i = 0; i < 8; ++i) {
        user.Press(WXK_UP);
    }
    const wxTreeItemId highlighted = Selected(tree);
    ASSERT_TRUE(highlighted.IsOk());
    ASSERT_TRUE(IsInView(tree, highlighted));
    wxRect before;
    ASSERT_TRUE(tree.GetBoundingRect(highlighted, before, true));

    // A new row in CJK characters, which this machine's fonts draw taller than Latin text:
    // every row is laid out again at its height.
    tree.Freeze();
    sink.AppendLine(viewer::ToLine(m_frame->GetRootItem()), "日本語のファイル.fbx");
    tree.Thaw();
    Settle();
    const std::set<int> steps = RowSteps(tree);
    ASSERT_EQ(1u, steps.size());
    ASSERT_GT(*steps.begin(), latinStep) << "the CJK row is no taller: the test shows nothing";
    EXPECT_EQ(highlighted, Selected(tree));
    ASSERT_TRUE(IsInView(tree, highlighted));
    wxRect after;
    ASSERT_TRUE(tree.GetBoundingRect(highlighted, after, true));
    // The view scrolls by whole steps of the scroll bar: the row lies within half of one.
    int unitX = 0;
    int unitY = 0;
    tree.GetScrollPixelsPerUnit(&unitX, &unitY);
    EXPECT_LE(std::abs(after.GetTop() - before.GetTop()), unitY / 2) << before.GetTop() << " -> " << after.GetTop();

    // The highlighted row stays in view as the keys go on from it.
    user.Press(WXK_DOWN);
    EXPECT_TRUE(IsInView(tree, Selected(tree)));
}

TEST_F(ViewerFrameTest, ATextHoldingLineBreaksListsAsOneRowOfTheFontsHeight) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    // A model whose name holds a line feed and a carriage return (escaped in the ASCII form) and a tab.
    testsupport::GeneratedFbxOptions options;
    options.m_models = 3;
    std::string text = testsupport::GeneratedFbxText(options);
    for (size_t at = text.find("n000001"); at != std::string::npos; at = text.find("n000001", at)) {
        text.replace(at, 7, "two&lf;lines&cr;and\ta tab");
    }
    const std::string path = folder.Path() + "/breaks.fbx";
    std::ofstream(path, std::ios::binary) << text;

    ListAndCount((testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_ascii.fbx").string());
    Settle();
    User user(tree);
    user.ExpandEverything();
    const std::set<int> plainSteps = RowSteps(tree);
    ASSERT_EQ(1u, plainSteps.size());

    const wxTreeItemId branch = ListAndCount(path);
    ASSERT_TRUE(branch.IsOk());
    Settle();
    ASSERT_EQ(branch, Selected(tree));
    user.ExpandAllBelow();
    const wxTreeItemId hierarchy = FindChild(tree, branch, "Hierarchy");
    ASSERT_TRUE(hierarchy.IsOk());
    const wxTreeItemId named = FindChild(tree, hierarchy, "Model::two");
    ASSERT_TRUE(named.IsOk());
    EXPECT_EQ(0u, tree.GetItemText(named).utf8_string().find("Model::two\\nlines\\rand\\ta tab ")) << tree.GetItemText(named);
    // Paged down to the row: it and every row in view are one height, the font's.
    user.Press(WXK_HOME);
    for (int page = 0; page < 100 && !IsInView(tree, named); ++page) {
        user.Press(WXK_PAGEDOWN);
    }
    ASSERT_TRUE(IsInView(tree, named));
    EXPECT_EQ(plainSteps, RowSteps(tree));

    // The text listing shows the same lines.
    viewer::TextLineSink textSink;
    viewer::LineId textRoot;
    viewer::ListFile(textSink, textRoot, (testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_ascii.fbx").string().c_str());
    viewer::ListFile(textSink, textRoot, path.c_str());
    EXPECT_EQ(textSink.Text(), TreeText(tree));
}

TEST_F(ViewerFrameTest, ALineWiderThanTheWindowIsReadToItsLastCharacter) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    // A cut file under a long name: its branch row (the path) is far wider than the window.
    std::ifstream whole(testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_binary.fbx", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(whole), std::istreambuf_iterator<char>()};
    const std::string path = folder.Path() + "/" + std::string(200, 'w') + "-cut.fbx";
    std::ofstream(path, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    const wxTreeItemId branch = ListAndCount(path);
    ASSERT_TRUE(branch.IsOk());
    Settle();
    User user(tree);
    ASSERT_EQ(branch, Selected(tree));
    const bool expanded = tree.IsExpanded(branch);
    const int width = tree.GetClientSize().GetWidth();
    wxRect row;
    ASSERT_TRUE(tree.GetBoundingRect(branch, row, true));
    ASSERT_GT(row.GetRight(), 2 * width);
    const int left = row.GetLeft();

    // Ctrl+Right scrolls the view along the row up to its end; Ctrl+Left back to its start.
    for (int i = 0; i < 50 && tree.GetBoundingRect(branch, row, true) && row.GetRight() >= width; ++i) {
        user.Press(WXK_RIGHT, wxMOD_CONTROL);
    }
    ASSERT_TRUE(tree.GetBoundingRect(branch, row, true));
    EXPECT_LT(row.GetRight(), width);
    EXPECT_LT(row.GetLeft(), 0);
    EXPECT_EQ(branch, Selected(tree));
    EXPECT_EQ(expanded, tree.IsExpanded(branch));
    for (int i = 0; i < 50 && tree.GetBoundingRect(branch, row, true) && row.GetLeft() < left; ++i) {
        user.Press(WXK_LEFT, wxMOD_CONTROL);
    }
    ASSERT_TRUE(tree.GetBoundingRect(branch, row, true));
    EXPECT_EQ(left, row.GetLeft());
    EXPECT_EQ(branch, Selected(tree));

    // The scroll bar's far end shows the row's end as well.
    user.ClickHorizontalScrollBarEnd();
    SettleUntil([&] { return tree.GetBoundingRect(branch, row, true) && row.GetRight() < width; });
    EXPECT_LT(row.GetRight(), width);
}

TEST_F(ViewerFrameTest, AClickSelectsExactlyTheItemClicked) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    const wxTreeItemId branch = ListAndCount((testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_ascii.fbx").string());
    ASSERT_TRUE(branch.IsOk());
    Settle();
    User user(tree);
    ASSERT_EQ(branch, Selected(tree));
    const wxTreeItemId version = FindChild(tree, branch, "File version");
    ASSERT_TRUE(version.IsOk());
    user.ClickItem(version);
    wxArrayTreeItemIds selected;
    ASSERT_EQ(1u, tree.GetSelections(selected));
    EXPECT_EQ(version, selected[0]);
}

// The items that are expanded, the root's included.
std::set<void*> ExpandedItems(const wxTreeCtrl& tree) {
    std::set<void*> expanded;
    for (wxTreeItemId item = tree.GetRootItem(); item.IsOk(); item = tree.GetNext(item)) {
        if (tree.IsExpanded(item)) {
            expanded.insert(item.GetID());
        }
    }
    return expanded;
}

// Checks that `branch` is shown as the Open command leaves a file: selected, in view with its
// first line, expanded with its own lines collapsed, and the tree has the keyboard.
void ExpectShownAsOpened(const wxTreeCtrl& tree, const wxTreeItemId& branch) {
    EXPECT_EQ(branch, Selected(tree));
    EXPECT_TRUE(tree.IsExpanded(tree.GetRootItem()));
    EXPECT_TRUE(tree.IsExpanded(branch));
    EXPECT_TRUE(IsInView(tree, branch));
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree.GetFirstChild(branch, cookie);
    EXPECT_TRUE(IsInView(tree, first));
    for (wxTreeItemId line = first; line.IsOk(); line = tree.GetNextChild(branch, cookie)) {
        EXPECT_FALSE(tree.IsExpanded(line)) << tree.GetItemText(line);
    }
    EXPECT_EQ(&tree, wxWindow::FindFocus());
}

TEST_F(ViewerFrameTest, TheOpenCommandShowsTheFileItOpenedSelectedInViewBelowALongListing) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    Settle();
    User user(tree);

    // A fresh window: the dialog starts in the working folder; the file shows at once.
    const std::filesystem::path first = testsupport::TestDataDir() / "ufbx" / "maya_human_ik_6100_binary.fbx";
    EXPECT_EQ(wxGetCwd(), user.Open(first.string()));
    ASSERT_TRUE(tree.GetRootItem().IsOk());
    const wxTreeItemId firstBranch = tree.GetLastChild(tree.GetRootItem());
    ASSERT_TRUE(firstBranch.IsOk());
    EXPECT_EQ(first.string(), tree.GetItemText(firstBranch).utf8_string());
    ExpectShownAsOpened(tree, firstBranch);

    // About 17,000 rows above the next file: the first one opened as a whole.
    user.ExpandAllBelow();
    ASSERT_GT(tree.GetChildrenCount(firstBranch, true), 10000u);
    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const std::string second = folder.Path() + "/second.fbx";
    std::filesystem::copy_file(testsupport::TestDataDir() / "ufbx" / "max2009_cube_anim_5800_ascii.fbx", second);
    EXPECT_EQ(first.parent_path().string(), user.Open(second));  // the folder of the last file opened
    const wxTreeItemId secondBranch = tree.GetLastChild(tree.GetRootItem());
    ASSERT_NE(firstBranch, secondBranch);
    EXPECT_EQ(second, tree.GetItemText(secondBranch).utf8_string());
    ExpectShownAsOpened(tree, secondBranch);
    EXPECT_TRUE(tree.IsExpanded(firstBranch));

    // A cancelled dialog starts in the second file's folder and changes nothing.
    const unsigned int count = tree.GetCount();
    EXPECT_EQ(folder.Path(), user.Open(""));
    EXPECT_EQ(count, tree.GetCount());
    EXPECT_EQ(secondBranch, Selected(tree));
}

TEST_F(ViewerFrameTest, TheBusyCursorShowsFromTheClosedDialogUntilTheFileIsListed) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    Settle();
    User user(tree);
    // The cursors the screen shows at the pointer, over the tree, idle and busy.
    const xserver::Cursor idle = xserver::ShownCursor();
    xserver::Cursor busy;
    {
        wxBusyCursor busyCursor;
        Settle();
        busy = xserver::ShownCursor();
    }
    Settle();
    ASSERT_EQ(idle, xserver::ShownCursor());
    ASSERT_NE(idle, busy) << "the busy cursor looks like the idle one: the test shows nothing";

    testsupport::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    testsupport::GeneratedFbxOptions options;
    options.m_models = 3000;
    options.m_propertyBlock = testsupport::GeneratedFbxOptions::kExporter;
    const std::string path = folder.Path() + "/generated.fbx";
    ASSERT_TRUE(testsupport::WriteGeneratedFbx(options, path, true));

    // The dialog's window, known once the dialog has given the path.
    class DialogWindow : public wxModalDialogHook {
    public:
        DialogWindow() { Register(); }
        ~DialogWindow() override { Unregister(); }
        unsigned long m_id = 0;

    protected:
        int Enter(wxDialog* /*dialog*/) override { return wxID_NONE; }
        void Exit(wxDialog* dialog) override { m_id = xserver::WindowId(*dialog); }
    } dialog;
    // Whether the dialog's window was still on the server when the tree was painted while the
    // window was busy and before the file was read (the tree has no root yet); the cursor the
    // screen shows when the file's branch is selected, the window still held.
    std::vector<bool> dialogAtPaint;
    std::vector<xserver::Cursor> cursorAtSelection;
    tree.Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        if (wxIsBusy() && !tree.GetRootItem().IsOk()) {
            dialogAtPaint.push_back(dialog.m_id == 0 || xserver::HasWindow(dialog.m_id));
        }
        event.Skip();
    });
    tree.Bind(wxEVT_TREE_SEL_CHANGED, [&](wxTreeEvent& event) {
        if (wxIsBusy()) {
            cursorAtSelection.push_back(xserver::ShownCursor());
        }
        event.Skip();
    });
    user.Open(path);
    ASSERT_TRUE(tree.GetRootItem().IsOk());
    EXPECT_EQ(path, tree.GetItemText(tree.GetLastChild(tree.GetRootItem())).utf8_string());

    EXPECT_NE(0u, dialog.m_id);
    EXPECT_EQ(std::vector<bool>{false}, dialogAtPaint) << "the window was not painted once, without the dialog, before the read";
    ASSERT_FALSE(cursorAtSelection.empty());
    EXPECT_EQ(std::vector<xserver::Cursor>(cursorAtSelection.size(), busy), cursorAtSelection);
    Settle();
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(idle, xserver::ShownCursor());
}

TEST_F(ViewerFrameTest, TypingTheStartOfARowFindsItAmongTheRowsShownAndExpandsNothing) {
    m_frame->Show(true);
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    // Collapsed sections whose rows start with "Pos" above the section "Pose".
    const wxTreeItemId branch = ListAndCount((testsupport::TestDataDir() / "ufbx" / "maya_transformed_skin_6100_ascii.fbx").string());
    ASSERT_TRUE(branch.IsOk());
    const wxTreeItemId pose = FindChild(tree, branch, "Pose");
    ASSERT_TRUE(pose.IsOk());
    const wxTreeItemId camera = FindChild(tree, branch, "Global Camera Settings");
    ASSERT_TRUE(camera.IsOk());
    ASSERT_FALSE(tree.IsExpanded(camera));
    Settle();
    User user(tree);
    ASSERT_EQ(branch, Selected(tree));
    const std::set<void*> expanded = ExpandedItems(tree);

    user.Type("Pose");
    EXPECT_EQ(pose, Selected(tree));
    EXPECT_EQ(expanded, ExpandedItems(tree));
    // Typed on, after a pause, to a text no row shown starts with: the highlight stays.
    wxMilliSleep(2 * viewer::ViewerTreeCtrl::kTypeAheadPause);
    user.Type("Position");
    EXPECT_EQ(pose, Selected(tree));
    EXPECT_EQ(expanded, ExpandedItems(tree));

    // The same letter again goes on to the next row shown starting with it, round through the
    // root; letter case does not matter.
    wxMilliSleep(2 * viewer::ViewerTreeCtrl::kTypeAheadPause);
    user.Type("g");
    const wxTreeItemId light = FindChild(tree, branch, "Global Light Settings");
    EXPECT_EQ(light, Selected(tree));
    user.Type("g");
    EXPECT_EQ(camera, Selected(tree));
    EXPECT_EQ(expanded, ExpandedItems(tree));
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

TEST_F(ViewerFrameTest, TheTreeSinkShowsEachTextAsItsUtf8ReadingWithItsLineBreaksEscaped) {
    wxTreeCtrl& tree = *m_frame->GetTreeCtrl();
    viewer::TreeLineSink sink(tree);
    const viewer::LineId root = sink.AddRoot("Root");
    // ASCII, Japanese, a character beyond 16 bits, code page 932 bytes, Latin-1 bytes, a line
    // feed of its own (a matrix row's), line breaks and a tab within, an empty text.
    const struct {
        std::string text;
        std::string shown;
    } texts[] = {
        {"plain", "plain"},
        {"日本語のテキスト", "日本語のテキスト"},
        {"clef \xF0\x9D\x84\x9E end", "clef \xF0\x9D\x84\x9E end"},
        {"\x93\xFA\x96\x7B", "日本"},
        {"caf\xE9", "café"},
        {"   1.0000    0.0000\n", "   1.0000    0.0000\\n"},
        {"two\nlines\r\n\tand a tab", "two\\nlines\\r\\n\\tand a tab"},
        {std::string("nul\0, bell\x07 and del\x7f", 20), "nul\\x00, bell\\x07 and del\\x7f"},
        {"", ""},
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text.text);
        const wxTreeItemId item = viewer::ToItem(sink.AppendLine(root, text.text));
        ASSERT_TRUE(item.IsOk());
        EXPECT_EQ(text.shown, tree.GetItemText(item).utf8_string());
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
