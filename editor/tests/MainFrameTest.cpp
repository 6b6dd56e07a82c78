/*
 * Runs the editor's main window without a user and checks its menus, tool bar, keys, files,
 * dialogs, printing and start from the command line. Two fixtures build on each other: WindowTest
 * empties the settings and answers message boxes through a hook, and MainFrame adds a window whose
 * file dialogs return prepared paths. Most tests then trigger a command by its number and look at
 * the document, the window or the recorded boxes. Real modal dialogs are handled by timers that
 * act inside the dialog's own event loop. Printed pages are turned into images so that single
 * pixels can be checked.
 */
#include "ui/MainFrame.h"

#include "ChildLimits.h"
#include "EditorTestSupport.h"
#include "core/LevelExport.h"
#include "core/Placement.h"
#include "ui/ColorMenu.h"
#include "ui/CommandIds.h"
#include "ui/EditorView.h"
#include "ui/RasterColors.h"
#include "ui/TredlokEditorApp.h"
#include "win/MessageBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Stand for a separator and a submenu in the expected menus below. Command numbers are positive,
// so neither value can be taken for one.
constexpr int kSep = 0;
constexpr int kSub = -1;

// Empty settings, and message boxes recorded and answered with m_answer.
class WindowTest : public editor::test::EditorTest
{
  protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        // Settings outlive the process, so recent files left by an earlier test would otherwise
        // show up in this one.
        QSettings(kSettingsOrganization, kSettingsApplication).clear();
        // Takes the place of the real boxes, which would wait for a click. The hook captures this
        // fixture, so it must not stay installed longer than the fixture lives.
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            m_boxes.push_back(call);
            return m_answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        EditorTest::TearDown();
    }

    std::vector<MessageBoxCall> m_boxes;
    // Read each time a box is shown, so a test can change its answer between two commands.
    int m_answer = IDYES;
};

// One window on one document, with a recent file list of four entries. The members are public to
// the tests, which change the document directly and then see how the window follows.
class MainFrame : public WindowTest
{
  protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        m_frame = std::make_unique<CMainFrame>(m_doc, m_recent);
        // Both functions read their member when they are called, so a test sets the path just
        // before it triggers the command.
        m_frame->m_getSaveFileName = [this](const QString&) { return m_saveAs; };
        m_frame->m_getOpenFileName = [this] { return m_open; };
    }
    void TearDown() override
    {
        // The window goes first, while the message box hook is still in place and the document it
        // refers to still exists.
        m_frame.reset();
        WindowTest::TearDown();
    }

    // Looks a command up by its number, the same number its menu entry and tool button carry.
    QAction* Action(int id) const { return m_frame->Action(id); }
    void Trigger(int id) { Action(id)->trigger(); }
    QComboBox* Combo() const { return m_frame->findChild<QComboBox*>(QString::number(id::kItemCombo)); }
    QStringList ComboItems() const
    {
        QStringList items;
        for (int i = 0; i < Combo()->count(); ++i)
            items << Combo()->itemText(i);
        return items;
    }
    // Saves a document with `objects` object pictures under name; returns its path.
    QString SaveDocument(const QString& name, int objects = 0)
    {
        CTredlokEditorDoc doc;
        editor::test::WriteBmp(Path("o.bmp"), 8, 8);
        for (int i = 0; i < objects; ++i)
            AddObject(doc, Path("o.bmp"));
        const QString path = Path(name);
        EXPECT_TRUE(doc.OnSaveDocument(path));
        return path;
    }

    // Declared before the window because the window keeps using both. Members are destroyed in
    // reverse order, so the window would be the first to go even without the reset in TearDown.
    CTredlokEditorDoc m_doc;
    CRecentFileList m_recent{4};
    std::unique_ptr<CMainFrame> m_frame;
    QString m_saveAs;
    QString m_open;
};

TEST_F(MainFrame, MenusHoldTheirCommandsInOrder)
{
    struct Menu
    {
        const char* title;
        std::vector<int> items;
    };
    const Menu expected[] = {
        {"&File",
         {57600, 57601, 57603, 57604, kSep, 32828, kSep, 57607, 57609, 57606, kSep, 57616, 57617, 57618,
          57619, kSep, 57665}},
        {"&Edit", {57643, kSep, 57635, 57634, 57637}},
        {"&Level", {32820, kSep, 32821, kSep, 32829, 32830}},
        {"&Background", {32803, kSep, 32790, kSep, 32791, 32792, 32793, kSub}},
        {"&Objects", {32804, kSep, 32802, kSep, 32818, 32816, 32819, 32805, kSub}},
        {"&View", {59392, 59393, kSep, 32827, 32826, 32825}},
        {"&Help", {57664}},
    };
    const QList<QAction*> menus = m_frame->menuBar()->actions();
    ASSERT_EQ(menus.size(), 7);
    for (int m = 0; m < 7; ++m) {
        EXPECT_EQ(menus[m]->text(), QString::fromLatin1(expected[m].title));
        std::vector<int> items;
        // A separator is tested for first and a submenu second, as neither has a command number
        // worth comparing.
        for (QAction* item : menus[m]->menu()->actions())
            items.push_back(item->isSeparator() ? kSep : item->menu() ? kSub : item->data().toInt());
        EXPECT_EQ(items, expected[m].items) << expected[m].title;
    }
    // The Raster Color submenus: position 7 of Background, 8 of Objects, eight colours each.
    for (const auto& [menu, position, first] : {std::tuple{3, 7, 32794}, std::tuple{4, 8, 32806}}) {
        // Positions count separators as well, so 7 and 8 are the last entries of their menus as
        // listed above.
        QMenu* colours = menus[menu]->menu()->actions()[position]->menu();
        ASSERT_NE(colours, nullptr);
        EXPECT_EQ(colours->title(), QStringLiteral("Raster &Color"));
        ASSERT_EQ(colours->actions().size(), 8);
        for (int i = 0; i < 8; ++i) {
            // The colour commands are numbered in a row, so a colour's index is its command minus
            // the first one: 32797 is colour 3 of the background.
            EXPECT_EQ(colours->actions()[i]->data().toInt(), first + i);
            EXPECT_TRUE(colours->actions()[i]->text().isEmpty()) << "a colour bar, no text";
        }
    }
}

// A sample of commands with their exact wording. The texts are compared as they stand, odd
// spellings included, so correcting one in the program means correcting it here too.
TEST_F(MainFrame, EntriesCarryTheirTextsShortcutsAndPrompts)
{
    struct Entry
    {
        int id;
        const char* text;
        std::vector<QKeySequence> keys;
        const char* statusTip;
        const char* toolTip;
    };
    const Entry entries[] = {
        {57600, "&New", {QKeySequence("Ctrl+N")}, "Create a new document", "New"},
        {57607, "&Print...", {QKeySequence("Ctrl+P")}, "Print the active document", "Print"},
        {32828, "&Export Level", {}, "Export Level to the Game Format", "Export Level"},
        {57643,
         "&Undo",
         {QKeySequence("Ctrl+Z"), QKeySequence("Alt+Backspace")},
         "Undo the last action",
         "Undo"},
        {57635,
         "Cu&t",
         {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")},
         "Cut the selection and put it on the Clipboard",
         "Cut"},
        {57634,
         "&Copy",
         {QKeySequence("Ctrl+C"), QKeySequence("Ctrl+Ins")},
         "Copy the selection and put it on the Clipboard",
         "Copy"},
        {57637,
         "&Paste",
         {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")},
         "Insert Clipboard contents",
         "Paste"},
        {32820, "&Properties", {QKeySequence("Shift+L")}, "Set level properties", "Level properties"},
        {32821, "Drop &Zone Tool", {QKeySequence("F3")}, "Use the drop zone tool", "Drop Zone Tool"},
        {32830, "&Clear All", {}, "Clears all placed Tiles and Objects\\Clear All", nullptr},
        {32803, "&Tool", {QKeySequence("F1")}, "Use the background tool", "Background Tool"},
        {32790,
         "&Properties",
         {QKeySequence("Shift+B")},
         "Set Background properties",
         "Background properties"},
        {32797, "", {}, "Set Background Raster to Bue", nullptr},
        {32809, "", {}, "Set Objects Raster to Blue", nullptr},
        {32804, "&Tool", {QKeySequence("F2")}, "Use the object tool", "Object Tool"},
        {32802, "&Properties", {QKeySequence("Shift+O")}, "Set Objects properties", "Objects properties"},
        {32818, "&Snap to Raster", {}, "Turn Object Snap To Raster On/Off", "Object Snap To Raster On/Off"},
        {32827, "&Background", {QKeySequence("B")}, "Turn the Bakground Layer On/Off", "Background On\\Off"},
        {32826, "&Objects", {QKeySequence("O")}, "Turn the Object Layer On/Off", "Objects On\\Off"},
        {32825, "&Drop Zones", {QKeySequence("D")}, "Turn the Drop Zones Layer On/Off", "Drop Zones On\\Off"},
        {57664,
         "&About Tredlok Level Editor...",
         {},
         "Display program information, version number and copyright",
         "About"},
        {57680, "Next Pane", {QKeySequence("F6")}, "Switch to the next window pane", "Next Pane"},
        {57681,
         "Previous Pane",
         {QKeySequence("Shift+F6")},
         "Switch back to the previous window pane",
         "Previous Pane"},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.id);
        // Searched by object name rather than through the fixture's lookup, because this also
        // finds actions such as the pane commands, which appear in none of the menus above.
        QAction* action = m_frame->findChild<QAction*>(QString::number(e.id));
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromLatin1(e.text));
        // The order counts: the first key sequence is the one a menu shows beside the entry, and
        // the others merely work.
        EXPECT_EQ(action->shortcuts(), QList<QKeySequence>(e.keys.begin(), e.keys.end()));
        EXPECT_EQ(action->statusTip(), QString::fromLatin1(e.statusTip));
        if (e.toolTip) { // without a tool tip of its own an action shows its text
            EXPECT_EQ(action->toolTip(), QString::fromLatin1(e.toolTip));
        }
    }
}

// Reads the bar from left to right with separators as "|". The two entries 32773 and 32775 are
// placeholders for controls rather than buttons: the item combo and the coordinates field.
TEST_F(MainFrame, ToolBarHoldsTheButtonsAndTheTwoControls)
{
    CMainToolBar* bar = m_frame->GetMainToolBar();
    std::vector<QString> names;
    for (QAction* action : bar->actions())
        names.push_back(action->isSeparator() ? QStringLiteral("|") : action->objectName());
    const std::vector<QString> expected = {"57600", "57601", "57603", "|",     "57635", "57634", "57637",
                                           "|",     "57607", "|",     "32803", "32804", "32821", "|",
                                           "32773", "|",     "32775", "|",     "57664"};
    EXPECT_EQ(names, expected);
    EXPECT_TRUE(bar->m_bControlsCreated);
    EXPECT_EQ(Combo()->width(), 150);
    EXPECT_EQ(bar->m_wndSpacer->objectName(), QStringLiteral("103"));
    EXPECT_EQ(bar->m_wndCoordinates->objectName(), QStringLiteral("102"));
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("Untitled - Tredlok Level Editor"));
}

// Whether a command is enabled or checked is derived from the document after each command, so
// every step below changes something and then looks at the actions.
TEST_F(MainFrame, EnablingFollowsTheUpdateHandlers)
{
    for (const int id : {57643, 57635, 57634, 57637})
        EXPECT_FALSE(Action(id)->isEnabled()) << id;
    EXPECT_TRUE(Action(id::kBackgroundFrameFollowMode)->isEnabled());
    Trigger(id::kBackgroundUseFrame);
    EXPECT_FALSE(Action(id::kBackgroundUseFrame)->isChecked());
    // The follow mode makes no sense without a frame and is greyed, but its setting is kept for
    // when the frame returns.
    EXPECT_FALSE(Action(id::kBackgroundFrameFollowMode)->isEnabled());
    EXPECT_TRUE(Action(id::kBackgroundFrameFollowMode)->isChecked()) << "keeps its check mark";
    EXPECT_TRUE(m_doc.IsModified());

    Trigger(id::kObjectsTool);
    EXPECT_TRUE(Action(id::kObjectsTool)->isChecked());
    EXPECT_FALSE(Action(id::kBackgroundTool)->isChecked());
    // Triggering a checkable action normally flips its mark. For tools the mark has to be set
    // again from the document, otherwise choosing the current tool twice would leave none checked.
    Trigger(id::kObjectsTool);
    EXPECT_TRUE(Action(id::kObjectsTool)->isChecked()) << "choosing the current tool keeps it checked";

    Trigger(id::kObjectsRasterColorFirst + 6);
    EXPECT_EQ(m_doc.m_nObjectsRasterColor, 6);
    EXPECT_TRUE(Action(id::kObjectsRasterColorFirst + 6)->isChecked());
    EXPECT_FALSE(Action(id::kObjectsRasterColorFirst + 1)->isChecked());
    // The two colour groups are independent: choosing an object colour leaves the background's
    // colour 3 checked.
    EXPECT_TRUE(Action(id::kBackgroundRasterColorFirst + 3)->isChecked());
    EXPECT_FALSE(Action(id::kFileMruFirst)->isEnabled()) << "no recent files yet";
}

// Keys are sent to the view, yet the window's shortcuts have to get them first. Otherwise the view
// would use a letter or Delete for itself.
TEST_F(MainFrame, AcceleratorsActBeforeTheView)
{
    m_frame->show();
    QApplication::setActiveWindow(m_frame.get());
    // Shortcuts work only in the active window, so the test stops here if the platform never
    // activates it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame.get()));
    CTredlokEditorView* view = m_frame->GetView();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_EQ(m_doc.m_bShowBackground, 0) << "B toggles the layer, with the background tool too";
    EXPECT_TRUE(m_doc.IsModified());
    QTest::keyClick(view, Qt::Key_B);
    EXPECT_EQ(m_doc.m_bShowBackground, 1);
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_EQ(m_doc.m_nTool, 1);

    // A disabled accelerator still keeps its key from the view: Shift+Delete is Cut, not Delete.
    m_doc.m_placedObjects.push_front({view->m_ptObjectFrame, -1});
    // Cut is disabled, so this key must do nothing at all. If it fell through to the view, it
    // would delete the object just placed under the frame.
    QTest::keyClick(view, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(m_doc.m_placedObjects.size(), 1u);
    // The same key without Shift belongs to the view and removes the object, which shows that the
    // step before failed to do so for the right reason.
    QTest::keyClick(view, Qt::Key_Delete);
    EXPECT_TRUE(m_doc.m_placedObjects.empty());
}

// Next and previous wrap round the list, while a choice by number is limited to it. With three
// items, next from 2 gives 0 and previous from 0 gives 2.
TEST_F(MainFrame, SelectionMessagesWrapAndClamp)
{
    editor::test::WriteBmp(Path("o.bmp"), 8, 8);
    for (int i = 0; i < 3; ++i)
        AddObject(m_doc, Path("o.bmp"));
    Trigger(id::kObjectsTool);
    ASSERT_EQ(Combo()->count(), 3);
    struct Case
    {
        int selected; // -1: nothing
        unsigned message;
        int wParam;
        int result;
    };
    // With nothing selected, next and previous both start at item 0. The number sent with
    // WM_SELECTITEM counts from 1: 2 picks index 1, 0 is raised to index 0, and 10 is lowered to
    // index 2.
    const Case cases[] = {
        {2, WM_SELECTNEXTITEM, 0, 0},  {-1, WM_SELECTNEXTITEM, 0, 0}, {0, WM_SELECTPREVITEM, 0, 2},
        {-1, WM_SELECTPREVITEM, 0, 0}, {1, WM_SELECTITEM, 0, 0},      {1, WM_SELECTITEM, 10, 2},
        {0, WM_SELECTITEM, 2, 1},
    };
    for (const Case& c : cases) {
        Combo()->setCurrentIndex(c.selected);
        // The combo and the document are set separately, because changing the combo from code
        // doesn't count as a user's choice and leaves the document alone.
        m_doc.m_nSelObject = c.selected;
        EXPECT_EQ(m_frame->SendMessage(c.message, c.wParam, 0), c.result);
        EXPECT_EQ(Combo()->currentIndex(), c.result);
        EXPECT_EQ(m_doc.m_nSelObject, c.result) << "the document follows";
    }
    m_doc.m_nObjectPictureCount = 0;
    // Choosing the tool again refills the combo from the document, which now offers no pictures.
    Trigger(id::kObjectsTool);
    m_doc.m_nSelObject = 7;
    for (const unsigned message : {WM_SELECTNEXTITEM, WM_SELECTPREVITEM, WM_SELECTITEM})
        EXPECT_EQ(m_frame->SendMessage(message, 1, 0), -1);
    EXPECT_EQ(m_doc.m_nSelObject, 7) << "an empty combo changes nothing";
}

// A selection is a matter of the editor, not of the level, so it must not lead to a question about
// saving.
TEST_F(MainFrame, ChoosingAnItemSetsTheToolsSelectionWithoutMarkingModified)
{
    Trigger(id::kDropZoneTool);
    m_doc.SetModifiedFlag(false);
    Combo()->setCurrentIndex(5);
    // Qt sends this signal only when a user picks an entry, not for setCurrentIndex, so the test
    // sends it itself.
    emit Combo()->activated(5);
    EXPECT_EQ(m_doc.m_nSelDropZone, 5);
    EXPECT_FALSE(m_doc.IsModified());
}

// Asks first and changes nothing on No. On Yes it also has to refill the combo, because the reset
// raises the number of players and with it the number of zones on offer.
TEST_F(MainFrame, ResetAllToDefaultAsksAndRefillsTheItemCombo)
{
    m_doc.m_nMaxPlayers = 3;
    Trigger(id::kDropZoneTool);
    ASSERT_EQ(Combo()->count(), 3);
    m_doc.m_nTileWidth = 20;
    // Cleared so that the check after No sees only what the refused command did.
    m_doc.SetModifiedFlag(false);
    m_answer = IDNO;
    Trigger(id::kResetAllToDefault);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text,
              QStringLiteral("This will restore all options, raster values and colors to their "
                             "default state.\nDo you want to continue?"));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Tredlok Level Editor"));
    // The second button is the default, so pressing Return by habit answers No and loses nothing.
    EXPECT_EQ(m_boxes[0].flags, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2);
    EXPECT_EQ(m_doc.m_nTileWidth, 20);
    EXPECT_FALSE(m_doc.IsModified());

    m_answer = IDYES;
    Trigger(id::kResetAllToDefault);
    EXPECT_EQ(m_doc.m_nTileWidth, 50);
    EXPECT_EQ(Combo()->count(), 8) << "the eight zones are offered again";
    EXPECT_TRUE(m_doc.IsModified());

    // Clear All goes through a question of its own. The answer is still Yes from above, so the
    // object just added must be gone.
    m_doc.m_placedObjects.push_front({{5, 5}, 0});
    Trigger(id::kClearAll);
    EXPECT_EQ(m_boxes.back().text,
              QStringLiteral("This will remove all placed tiles and objects and clear the whole "
                             "level.\nDo you want to continue?"));
    EXPECT_TRUE(m_doc.m_placedObjects.empty());
}

// The field is filled before the view moves its frame, so it shows the cell from before the mouse
// event, here (3, 4), and not the one below the pointer.
TEST_F(MainFrame, TheViewWritesTheCoordinatesField)
{
    m_frame->show();
    CTredlokEditorView* view = m_frame->GetView();
    view->m_ptBackgroundFrame = {3, 4};
    QTest::mouseMove(view->viewport(), QPoint(10, 10));
    EXPECT_EQ(m_frame->GetMainToolBar()->m_wndCoordinates->text(), QStringLiteral(" x: 3, y: 4"))
        << "the frame cell from before the move";
}

// On a full disk (a file size limit here) Save, Save As and Export Level fail, say so, and leave the
// file they would have replaced as it was; with exactly the room the new file needs it is written
// whole. The documents and levels are small, as every sample is, so they sit whole in the writer's
// buffer until its flush.
TEST_F(MainFrame, WritesTheDiskRefusesFailSaySoAndKeepTheOldFile)
{
    // Each write is reduced to one number, the form in which the limited run hands its outcome
    // back. A refusal without a message has a value of its own, so it can't pass for a proper one.
    constexpr int kWritten = 0, kRefusedAndSaid = 1, kRefusedSilently = 2;
    MakeCleanLevel(m_doc);
    const QString target = Path("target.file");
    const QString saveFailed = QStringLiteral("Failed to save document %1.").arg(target);
    const QString exportFailed = QStringLiteral("Error: Couldn't write the level file '%1'!").arg(target);
    // Looks through all recorded messages, since the one about the failed save need not be the
    // last.
    const auto said = [this](const QString& text) {
        return std::any_of(m_messages.begin(), m_messages.end(),
                           [&](const editor::EditorMessage& m) { return m.text == text; });
    };
    struct Write
    {
        const char* name;
        std::function<int()> run;
    };
    const Write writes[] = {
        {"Save",
         [&] {
             // With a path set, Save writes straight to it and asks for no name.
             m_doc.SetPathName(target);
             if (m_frame->OnFileSave())
                 return kWritten;
             return said(saveFailed) ? kRefusedAndSaid : kRefusedSilently;
         }},
        {"Save As",
         [&] {
             // Without a path the name has to come from the save dialog, which the fixture answers
             // with the target.
             m_doc.SetPathName(QString());
             m_saveAs = target;
             if (m_frame->OnFileSaveAs())
                 return kWritten;
             return said(saveFailed) ? kRefusedAndSaid : kRefusedSilently;
         }},
        {"Export Level",
         [&] {
             CLevelExport exporter(m_doc);
             // The file written in the first run is compared with a later one, so the time stamp
             // must not move between them.
             exporter.m_clock = [] { return std::uint32_t{0x12345678}; };
             if (!exporter.CheckLevel())
                 return kRefusedSilently;
             if (exporter.WriteLevelFile(target))
                 return kWritten;
             return exporter.Results().contains(exportFailed) ? kRefusedAndSaid : kRefusedSilently;
         }},
    };
    // Contents that no document or level could have, which makes it plain whether the old file was
    // touched.
    const editor::test::Bytes old(100, 0x55);
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        editor::test::WriteFile(target, old);
        // A limit of one mebibyte is far more than needed. This run supplies the complete file
        // that the later runs are measured against.
        ASSERT_EQ(tredlok::test::RunUnderFileSizeLimit(1 << 20, write.run), kWritten);
        const editor::test::Bytes fresh = editor::test::ReadFile(target);
        // The new file must be larger than the 100 old bytes, or the limit equal to the old size
        // would let the write succeed.
        ASSERT_GT(fresh.size(), old.size());
        ASSERT_LT(fresh.size(), 16384u);
        // No room at all, room for the old file only, for half of the new one, and for all but its
        // last byte. For a file of 3000 bytes these are 0, 100, 1500 and 2999.
        for (std::size_t limit : {std::size_t{0}, old.size(), fresh.size() / 2, fresh.size() - 1}) {
            SCOPED_TRACE(limit);
            // Put back before every attempt, so each limit is judged against an intact old file.
            editor::test::WriteFile(target, old);
            EXPECT_EQ(tredlok::test::RunUnderFileSizeLimit(limit, write.run), kRefusedAndSaid);
            EXPECT_EQ(editor::test::ReadFile(target), old);
        }
        editor::test::WriteFile(target, old);
        // Exactly enough room has to be enough. A writer that needed space beyond the size of the
        // file would fail here.
        EXPECT_EQ(tredlok::test::RunUnderFileSizeLimit(fresh.size(), write.run), kWritten);
        EXPECT_EQ(editor::test::ReadFile(target), fresh);
    }
}

// Saves five documents into a list of four, so the oldest falls out. The rest of the test follows
// the list through the settings, the menu, an opened entry and one whose file is gone.
TEST_F(MainFrame, RecentFilesKeepTheFourNewestInTheSettings)
{
    QStringList saved;
    for (int i = 0; i < 5; ++i) {
        m_saveAs = Path(QStringLiteral("level%1").arg(i)); // the extension is added
        ASSERT_TRUE(m_frame->OnFileSaveAs());
        // Put in front, because the list runs from the newest to the oldest: level4, level3,
        // level2, level1.
        saved.prepend(m_saveAs + QStringLiteral(".tredlok"));
    }
    EXPECT_EQ(m_frame->windowTitle(), QStringLiteral("level4.tredlok - Tredlok Level Editor"));
    const QStringList newest = saved.mid(0, 4);
    EXPECT_EQ(m_recent.Files(), newest);
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    settings.beginGroup(QStringLiteral("Recent File List"));
    EXPECT_EQ(settings.childKeys(), QStringList({"File1", "File2", "File3", "File4"}));
    EXPECT_EQ(settings.value("File1").toString(), newest[0]);
    EXPECT_EQ(settings.value("File4").toString(), newest[3]);
    settings.endGroup();
    EXPECT_EQ(settings.childGroups(), QStringList({"Recent File List"})) << "nothing else is kept";

    // A second list that knows only the settings must arrive at the same four files, which proves
    // that they were stored and not just kept in memory.
    CRecentFileList read(4);
    read.ReadList();
    EXPECT_EQ(read.Files(), newest);
    // Entries are numbered from 1 in the menu, so the one at index 1 starts with 2, and that digit
    // is its access key.
    EXPECT_EQ(Action(id::kFileMruFirst + 1)->text(), QStringLiteral("&2 %1").arg(newest[1]));

    // Opens level2, the third entry. The order becomes level2, level4, level3, level1, so the last
    // entry is still level1, which the next steps depend on.
    Trigger(id::kFileMruFirst + 2);
    EXPECT_EQ(m_doc.GetPathName(), newest[2]);
    EXPECT_EQ(m_recent.Files().front(), newest[2]) << "an opened document moves to the top";

    ASSERT_TRUE(QFile::remove(newest[3]));
    // Opening fails because the file has just been removed, and the failed entry is taken out so
    // that it isn't offered again.
    Trigger(id::kFileMruFirst + 3);
    EXPECT_EQ(m_recent.Files().size(), 3) << "a document that is gone leaves the list";
    EXPECT_FALSE(m_recent.Files().contains(newest[3]));
}

// A stored selection may refer to something the document no longer has. After loading, such
// selections become -1 and the view's frames are moved back inside the level.
TEST_F(MainFrame, OpeningValidatesTheSelectionsAgainstTheLists)
{
    CTredlokEditorDoc source;
    editor::test::WriteBmp(Path("o.bmp"), 8, 8);
    AddObject(source, Path("o.bmp"));
    source.m_nSelObject = 200; // a file may name any picture below 255
    // Two players leave zones 0 and 1, so the stored selection of 6 has nothing to point at.
    source.m_nMaxPlayers = 2;
    source.m_nSelDropZone = 6;
    source.m_nTilesWide = 2;
    source.m_nTilesHigh = 2;
    ASSERT_TRUE(source.OnSaveDocument(Path("stale.tredlok")));

    // Both positions lie far outside the small level about to be opened, as if a larger one had
    // been on screen before.
    m_frame->GetView()->m_ptBackgroundFrame = {20, 20};
    m_frame->GetView()->m_ptObjectFrame = {1000, 1000};
    ASSERT_TRUE(m_frame->OpenDocumentFile(Path("stale.tredlok")));
    EXPECT_EQ(m_doc.m_nSelObject, -1);
    EXPECT_EQ(m_doc.m_nSelDropZone, -1);
    // The level has 2 by 2 tiles of 50 pixels, so the last cell is (1, 1) and the last pixel is
    // (99, 99).
    EXPECT_EQ(m_frame->GetView()->m_ptBackgroundFrame, QPoint(1, 1));
    EXPECT_EQ(m_frame->GetView()->m_ptObjectFrame, QPoint(99, 99));
    Trigger(id::kDropZoneTool);
    EXPECT_EQ(Combo()->count(), 2);
    // Choosing the tool fills the combo and turns the missing selection into the first zone.
    EXPECT_EQ(m_doc.m_nSelDropZone, 0);
}

// Cancel keeps the window open. No closes it and drops the changes.
TEST_F(MainFrame, ClosingAModifiedDocumentAsksFirst)
{
    m_doc.SetModifiedFlag();
    m_frame->show();
    m_answer = IDCANCEL;
    EXPECT_FALSE(m_frame->close());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Save changes to Untitled?"));
    EXPECT_EQ(m_boxes[0].flags, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    m_answer = IDNO;
    EXPECT_TRUE(m_frame->close());
}

TEST_F(MainFrame, ADroppedDocumentOpens)
{
    const QString path = SaveDocument(QStringLiteral("dropped.tredlok"), 2);
    // The first address isn't a local file and has to be passed over, so the document opened is
    // the second one dropped.
    m_frame->OnDropFiles({QUrl(QStringLiteral("https://example.org/x.tredlok")), QUrl::fromLocalFile(path)});
    EXPECT_EQ(m_doc.GetPathName(), path);
    EXPECT_EQ(m_doc.m_nObjectPictureCount, 2);
}

TEST_F(MainFrame, PrintsOnePageToAPdfFile)
{
    m_doc.m_dropZones[0].Set(100, 100, 0);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(Path("level.pdf"));
    m_frame->PrintView(printer);
    QFile file(Path("level.pdf"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    // The pattern excludes a following s because a PDF also has a /Pages node for its page tree,
    // which would be counted as a second page.
    EXPECT_EQ(QString::fromLatin1(pdf).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 1);
}

// Every dialog of the Edit and Help menus and Export Level opens centred on the editor's window.
TEST_F(MainFrame, DialogsOpenCentredOnTheEditor)
{
    // The level has to pass the check with a loaded background, so that the commands below find a
    // complete document.
    MakeCleanLevel(m_doc);
    m_frame->setGeometry(40, 30, 720, 540); // within the offscreen platform's 800 x 600 screen
    m_frame->show();
    for (int command : {id::kExportLevel, id::kLevelProperties, id::kBackgroundProperties,
                        id::kObjectsProperties, id::kAppAbout}) {
        QRect opened;
        QTimer poll;
        // Trigger doesn't return while its dialog is open. The timer fires inside the dialog's
        // event loop, notes the position and closes the dialog, which lets the test go on.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = dialog->frameGeometry();
                dialog->reject();
            }
        });
        poll.start(10);
        Trigger(command);
        poll.stop();
        // Still null when no dialog was ever seen, and then there is no position to compare.
        ASSERT_FALSE(opened.isNull()) << command;
        // Allows two pixels in all, since halving odd widths and heights rounds the centre.
        EXPECT_LE((opened.center() - m_frame->frameGeometry().center()).manhattanLength(), 2)
            << command << " opened at " << opened.x() << "," << opened.y();
    }
}

// Open and Save As show each document's name, size, kind and date whole in their list.
TEST_F(MainFrame, FileDialogsShowEveryColumnWhole)
{
    // The long name and the five digit size make wide entries, which a column of default width
    // would cut off.
    editor::test::WriteFile(Path(QStringLiteral("The Long Road Through The Hills.tredlok")),
                            editor::test::Bytes(13800, 1));
    editor::test::WriteFile(Path(QStringLiteral("Arena.tredlok")), editor::test::Bytes(900, 1));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_dir.path()); // where Open starts
    // A window of its own, because the fixture's one has its file dialogs replaced. Here the real
    // ones must open.
    CMainFrame frame(m_doc, m_recent);
    struct Case
    {
        const char* name;
        std::function<void()> run;
    };
    for (const Case& c :
         {Case{"Open", [&] { frame.m_getOpenFileName(); }},
          Case{"Save As", [&] { frame.m_getSaveFileName(Path(QStringLiteral("new.tredlok"))); }}}) {
        QStringList cut;
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* view = dialog ? dialog->findChild<QTreeView*>(QStringLiteral("treeView")) : nullptr;
            // The dialog reads the folder in the background. Until both files are listed there is
            // nothing to measure, so the timer tries again.
            if (!view || view->model()->rowCount(view->rootIndex()) < 2)
                return;
            QApplication::processEvents(); // the columns follow the rows
            for (int column = 0; column < 4; ++column) {
                // A section narrower than its widest entry would show that entry cut. The cast is
                // needed because QTreeView makes sizeHintForColumn protected, while the base class
                // offers it publicly.
                if (view->header()->sectionSize(column) <
                    static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
                    cut << view->model()->headerData(column, Qt::Horizontal).toString();
            }
            seen = true;
            dialog->reject();
        });
        poll.start(20);
        c.run();
        poll.stop();
        ASSERT_TRUE(seen) << c.name << ": no list of files";
        EXPECT_TRUE(cut.isEmpty()) << c.name << " cuts " << cut.join(QStringLiteral(", ")).toStdString();
    }
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(previous);
}

// The page of a PDF file as pdftoppm draws it at `dotsPerInch`; a null image when it cannot.
QImage RasterisePdf(const QString& pdf, int dotsPerInch)
{
    QProcess process;
    // pdftoppm adds ".png" to this name itself. With -singlefile it leaves out the page number, so
    // the name of the result is known in advance.
    const QString out = pdf + QStringLiteral("-page");
    process.start(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-r"), QString::number(dotsPerInch), QStringLiteral("-singlefile"),
                   QStringLiteral("-png"), pdf, out});
    // Also true when the program isn't installed, because a process that never started can't
    // finish.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QImage(out + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

// The level is drawn in four quarters of their own colours, so the page shows which parts of it
// came out and whether anything white runs between its tiles.
struct PrintCase
{
    const char* what;
    int tilesWide, tilesHigh;
};

// Uses the main window fixture once for each PrintCase, so each level shape is printed from a new
// document.
class Printing : public MainFrame, public testing::WithParamInterface<PrintCase>
{
};

TEST_P(Printing, PutsTheWholeLevelOnOnePageWithoutSeams)
{
    const PrintCase c = GetParam();
    constexpr int kTile = 32;
    // All four are dark or saturated enough to stay clear of pure white, which is what counts as
    // empty paper below.
    const QRgb quarters[4] = {qRgb(200, 0, 0), qRgb(0, 160, 0), qRgb(0, 0, 200), qRgb(220, 200, 0)};
    for (QRgb colour : quarters) {
        QImage tile(kTile, kTile, QImage::Format_RGB32);
        tile.fill(colour);
        // The colour written in hexadecimal becomes part of the file name, so the four tiles don't
        // overwrite each other.
        const QString path = Path(QStringLiteral("tile%1.bmp").arg(colour, 0, 16));
        ASSERT_TRUE(tile.save(path, "BMP"));
        AddBackground(m_doc, path);
    }
    m_doc.m_nTileWidth = m_doc.m_nTileHeight = kTile;
    m_doc.m_nTilesWide = c.tilesWide;
    m_doc.m_nTilesHigh = c.tilesHigh;
    m_doc.m_bTileSideBySide = 0;
    // The right half adds 1 and the bottom half adds 2, which gives the index of the quarter's
    // picture. In a level of 40 by 40 tiles, cell (25, 5) gets 1 and cell (25, 30) gets 3.
    for (int x = 0; x < c.tilesWide; ++x)
        for (int y = 0; y < c.tilesHigh; ++y)
            m_doc.Cell(x, y) = (x * 2 >= c.tilesWide ? 1 : 0) + (y * 2 >= c.tilesHigh ? 2 : 0);
    // The frame would be drawn over the tiles and upset the colours measured below.
    m_doc.m_bBackgroundUseFrame = 0;

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(Path(QStringLiteral("level.pdf")));
    m_frame->PrintView(printer);

    constexpr int kDpi = 48;
    const QImage page = RasterisePdf(Path(QStringLiteral("level.pdf")), kDpi);
    ASSERT_FALSE(page.isNull()) << "pdftoppm could not draw the page";
    // Where the level belongs: at 96 level pixels an inch, or smaller to fit the printable area.
    const QRect printable = printer.pageLayout().paintRectPixels(kDpi);
    const QSizeF level(c.tilesWide * kTile, c.tilesHigh * kTile);
    // Half a page pixel for each level pixel at 48 dots an inch. The small level of 320 by 256
    // pixels then takes 160 by 128. The 1280 pixels of the large one would need 640, more than the
    // width of an A4 page, so the smaller ratio wins.
    const double scale =
        std::min({kDpi / 96.0, printable.width() / level.width(), printable.height() / level.height()});
    const QRectF want(printable.topLeft(), level * scale);

    QRect drawn;
    int white = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            // Only pure white counts as blank. A pixel blended from tile and paper belongs to the
            // drawing, which is why the edges are compared with some tolerance.
            const bool blank = page.pixel(x, y) == qRgb(255, 255, 255);
            if (!blank)
                drawn |= QRect(x, y, 1, 1);
            // The outermost pixel on each side is left out, since the level's edge may fall in the
            // middle of it. Adding 0.5 tests the centre of the pixel rather than its corner.
            white += blank && want.adjusted(1, 1, -1, -1).contains(x + 0.5, y + 0.5);
        }
    EXPECT_NEAR(drawn.left(), want.left(), 1.5) << c.what;
    EXPECT_NEAR(drawn.top(), want.top(), 1.5) << c.what;
    // QRect::right gives the last column inside the rectangle, one less than the edge that QRectF
    // reports, so 1 is added before comparing.
    EXPECT_NEAR(drawn.right() + 1, want.right(), 1.5) << c.what;
    EXPECT_NEAR(drawn.bottom() + 1, want.bottom(), 1.5) << c.what;
    EXPECT_EQ(white, 0) << c.what << ": white pixels inside the level";
    // Each quarter where it belongs, the bottom right one too.
    for (int q = 0; q < 4; ++q) {
        // The middle of each quarter, far from the seams: q = 3 is sampled at three quarters of
        // the width and of the height.
        const QPointF at(want.left() + want.width() * (q % 2 ? 0.75 : 0.25),
                         want.top() + want.height() * (q / 2 ? 0.75 : 0.25));
        const QColor got = page.pixelColor(at.toPoint());
        const QColor expected = QColor::fromRgb(quarters[q]);
        // The differences of the three channels are added up and may reach 24, enough for rounding
        // but far less than the distance between two quarters.
        EXPECT_LE(std::abs(got.red() - expected.red()) + std::abs(got.green() - expected.green()) +
                      std::abs(got.blue() - expected.blue()),
                  24)
            << c.what << ": quarter " << q << " is " << got.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, Printing,
                         testing::Values(PrintCase{"larger than the page", 40, 40},
                                         PrintCase{"smaller than the page", 10, 8}, PrintCase{"wide", 80, 20},
                                         PrintCase{"tall", 12, 90}),
                         [](const testing::TestParamInfo<PrintCase>& info) {
                             // Tests are named by number because the descriptions contain spaces,
                             // which GoogleTest doesn't accept in a name.
                             return std::to_string(info.index);
                         });

// A page printed at few dots an inch shows a large level small: a drop zone's frame, one level
// pixel wide, still runs whole round its area.
TEST_F(MainFrame, PrintedFramesStayWholeOnASmallPage)
{
    QImage tile(32, 32, QImage::Format_RGB32);
    tile.fill(qRgb(0, 120, 0));
    ASSERT_TRUE(tile.save(Path(QStringLiteral("green.bmp")), "BMP"));
    AddBackground(m_doc, Path(QStringLiteral("green.bmp")));
    m_doc.m_nTileWidth = m_doc.m_nTileHeight = 32;
    // 40 tiles of 32 pixels make the level 1280 pixels wide and high, the figure used for the
    // scale below.
    m_doc.m_nTilesWide = m_doc.m_nTilesHigh = 40;
    m_doc.m_bTileSideBySide = 1;
    m_doc.m_nSelBackground = 0;
    m_doc.m_bBackgroundUseFrame = 0;
    m_doc.m_bShowDropZones = 1;
    m_doc.m_dropZones[0].Set(600, 600, 0);
    m_doc.m_nObjectsRasterColor = 1; // red

    constexpr int kDpi = 30;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Set on the printer itself, so that the page is really laid out in coarse dots instead of
    // being reduced afterwards.
    printer.setResolution(kDpi);
    printer.setOutputFileName(Path(QStringLiteral("small.pdf")));
    m_frame->PrintView(printer);
    const QImage page = RasterisePdf(Path(QStringLiteral("small.pdf")), kDpi);
    ASSERT_FALSE(page.isNull()) << "pdftoppm could not draw the page";

    const QRect printable = printer.pageLayout().paintRectPixels(kDpi);
    // An A4 page at 30 dots an inch is about 248 dots wide, so a level pixel covers less than a
    // fifth of a dot. A frame drawn at its true width could vanish between dots.
    const double scale = std::min(double(printable.width()) / 1280, double(printable.height()) / 1280);
    const QRect area = DropZoneArea(QPoint(600, 600)).ToQRect();
    auto onPage = [&](int x, int y) {
        return QPoint(int(printable.left() + x * scale), int(printable.top() + y * scale));
    };
    // Something redder than the ground near every point of the frame's four sides.
    auto reddish = [&](QPoint at) {
        // Looks at the neighbouring dots as well, because rounding may put the line one dot beside
        // the computed place.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const QColor c = page.pixelColor(at + QPoint(dx, dy));
                // The ground has no red at all, so a dot with more red than green must come from
                // the frame, even when it is partly blended with the tile.
                if (c.red() > 40 && c.red() > c.green())
                    return true;
            }
        return false;
    };
    int gaps = 0;
    // Four level pixels are less than one dot at this scale, so no dot along a side is skipped.
    // The corners are left out, where two sides meet and one could hide a gap in the other.
    for (int t = 4; t < area.width() - 4; t += 4) {
        gaps += !reddish(onPage(area.left() + t, area.top()));
        gaps += !reddish(onPage(area.left() + t, area.bottom()));
    }
    for (int t = 4; t < area.height() - 4; t += 4) {
        gaps += !reddish(onPage(area.left(), area.top() + t));
        gaps += !reddish(onPage(area.right(), area.top() + t));
    }
    EXPECT_EQ(gaps, 0);
}

// Draws single menu entries into an image and samples a few pixels. The positions are tied to the
// menu's layout constants and to the shape of the check mark, so a change to either means choosing
// new points.
TEST(ColorMenu, BarsCheckMarksAndInvertedOutlines)
{
    CColorMenu menu(QStringLiteral("Raster &Color"));
    const QRect item(0, 0, 2 * CColorMenu::kMenuButtonSize, CColorMenu::kMenuButtonSize);
    struct Case
    {
        int color;
        bool checked;
        bool selected;
        QRgb outline;
    };
    // An unselected bar has an outline in its own colour, white for 7. A selected one has it
    // inverted: white turns black, and red for 1 turns to 0x00FFFF.
    for (const Case c : {Case{7, true, true, 0xFF000000}, Case{7, false, false, 0xFFFFFFFF},
                         Case{1, false, true, 0xFF00FFFF}}) {
        QImage image(item.size(), QImage::Format_ARGB32);
        // A grey that none of the cases draws, so a pixel left untouched can be told apart.
        image.fill(0xFF808080);
        QPainter painter(&image);
        menu.DrawItem(painter, item, c.color, c.checked, c.selected);
        painter.end();
        const int left = CColorMenu::kMenuCheckWidth + 4;
        EXPECT_EQ(image.pixel(left, 1), c.outline);
        EXPECT_EQ(image.pixel(item.width() - 1, item.height() - 2), c.outline);
        EXPECT_EQ(image.pixel(left + 3, 6), QColor(GetRasterColor(c.color)).rgba()) << "the bar";
        EXPECT_EQ(image.pixel(left, 0), 0xFF808080u) << "one pixel free above the bar";
        const QRgb ink = menu.palette().color(QPalette::WindowText).rgba();
        // Points on the strokes of the check mark. They must have the text colour exactly when the
        // entry is checked.
        for (const QPoint p : {QPoint(4, 7), QPoint(6, 9), QPoint(6, 9), QPoint(10, 5), QPoint(8, 9)})
            EXPECT_EQ(image.pixel(p) == ink, c.checked) << p.x() << "," << p.y();
        EXPECT_NE(image.pixel(7, 11), ink) << "the segment ends before its last point";
    }
}

// Switches start with a slash or a hyphen. An absolute path starts with a slash too and must still
// be taken as a file. Unknown switches are passed over without losing the file name behind them,
// and after -pt the driver and port are read but not kept.
TEST(CommandLine, FileNamesAndSwitches)
{
    using Shell = CCommandLineInfo::Shell;
    struct Case
    {
        QStringList arguments;
        Shell shell;
        QString file;
        QString printer;
    };
    const Case cases[] = {
        {{}, Shell::FileNew, {}, {}},
        {{"level.tredlok"}, Shell::FileOpen, "level.tredlok", {}},
        {{"/home/a/level.tredlok"}, Shell::FileOpen, "/home/a/level.tredlok", {}},
        {{"/p", "level.tredlok"}, Shell::FilePrint, "level.tredlok", {}},
        {{"-pt", "a.tredlok", "Office", "driver", "port"}, Shell::FilePrintTo, "a.tredlok", "Office"},
        {{"/dde"}, Shell::FileNew, {}, {}},
        {{"/Embedding", "-Automation", "/Register", "x.tredlok"}, Shell::FileOpen, "x.tredlok", {}},
    };
    for (const Case& c : cases) {
        const CCommandLineInfo info = ParseCommandLine(c.arguments);
        EXPECT_EQ(info.m_nShellCommand, c.shell) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(info.m_strFileName, c.file);
        EXPECT_EQ(info.m_strPrinterName, c.printer);
    }
}

using Application = WindowTest;

// Goes through the whole start of the program: the document is loaded, the window is titled after
// it and shown, and the file enters the recent list just as if it had been opened from the menu.
TEST_F(Application, StartsWithTheDocumentOnTheCommandLine)
{
    CTredlokEditorDoc source;
    source.m_strLevelName = "From the command line";
    ASSERT_TRUE(source.OnSaveDocument(Path("start.tredlok")));
    CTredlokEditorApp app;
    ASSERT_TRUE(app.InitInstance({Path("start.tredlok")}));
    EXPECT_EQ(app.GetMainWnd()->windowTitle(), QStringLiteral("start.tredlok - Tredlok Level Editor"));
    EXPECT_TRUE(app.GetMainWnd()->isVisible());
    EXPECT_EQ(app.GetDocument().m_strLevelName, "From the command line");
    EXPECT_EQ(app.GetRecentFileList().Files(), QStringList({Path("start.tredlok")}));
}

// A start that fails still has a main window object, but it is never shown. The user sees one
// message, the file stays out of the recent list, and the exit code tells a calling script.
TEST_F(Application, EndsWithoutAWindowWhenTheDocumentCannotBeRead)
{
    editor::test::WriteFile(Path("bad.tredlok"), {'N', 'O', 'P', 'E', 1, 2, 3});
    CTredlokEditorApp app;
    EXPECT_FALSE(app.InitInstance({Path("bad.tredlok")}));
    EXPECT_FALSE(app.GetMainWnd()->isVisible());
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Unexpected file format."));
    EXPECT_TRUE(app.GetRecentFileList().Files().isEmpty());
    EXPECT_NE(app.ExitCode(), 0) << "the program's status says it failed";
}

// A print from the command line with no printer to print on says so on standard error and ends
// with a failing status, as does one whose document cannot be opened.
TEST_F(Application, APrintWithoutAPrinterSaysSoAndFails)
{
    // With a printer present the first case would really print, so the test is left out on such
    // machines.
    if (!QPrinterInfo::availablePrinterNames().isEmpty())
        GTEST_SKIP() << "this machine has a printer";
    CTredlokEditorDoc source;
    ASSERT_TRUE(source.OnSaveDocument(Path("print.tredlok")));
    struct Case
    {
        QStringList arguments;
        const char* said;
    };
    const Case cases[] = {
        {{"/p", Path("print.tredlok")}, "TredlokEditor: there is no printer to print"},
        {{"/pt", Path("print.tredlok"), "No Such Printer"}, "there is no printer \"No Such Printer\""},
        {{"/p", Path("missing.tredlok")}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // A new application for each case, so an exit code left by the one before can't make this
        // one pass.
        CTredlokEditorApp app;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(app.InitInstance(c.arguments));
        // Ends the capture before anything is checked, so the messages of failing expectations
        // reach the real error output.
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(app.ExitCode(), 0);
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_FALSE(app.GetMainWnd()->isVisible());
    }
}

} // namespace
