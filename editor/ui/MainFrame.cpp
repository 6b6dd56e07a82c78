/*
 * Builds the editor's main window around one document and turns menu, key, tool bar, print, drop
 * and close events into calls on it. Constant tables describe the menus and the tool bar.
 * AddCommand makes the actions and stores them by id; the tool bar and UpdateCommandUI look them
 * up there, so the menus must be built first. Opening, saving or renewing the document ends in
 * AfterDocumentChanged, which brings the item list, view, title and commands back in line. The
 * document calls back through two hooks, which the frame sets and clears.
 */
#include "ui/MainFrame.h"

#include "core/Placement.h"
#include "core/TredlokEditorDoc.h"
#include "ui/ColorMenu.h"
#include "ui/CommandIds.h"
#include "ui/DialogCalls.h"
#include "ui/EditorView.h"
#include "ui/FileDialogs.h"
#include "ui/LevelPrint.h"
#include "ui/OptionCommands.h"
#include "ui/RasterColors.h"
#include "ui/ToolBarImages.h"
#include "ui/dialogs/AboutPictures.h"
#include "win/Menu.h"
#include "win/MessageBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QVBoxLayout>
#include <span>

// One row of the menu tables: a command, a separator, the recent-file entries, or a raster colour
// submenu whose commands follow from its first id. A command without prompt takes the framework's.
struct MenuRow
{
    // For kRecentFiles and kRasterColors the row's id is the first of a run of consecutive ids,
    // which AddMenuRow expands into one entry each.
    enum Kind { kCommand, kSeparator, kRecentFiles, kRasterColors };
    Kind kind = kCommand;
    int id = 0;
    const char* text = nullptr;
    // The part before the line break goes to the status bar, the part after it to the tool tip. In
    // a raster colour row, %1 takes the colour's name.
    const char* prompt = nullptr;
    int alternate = 0; // a second shortcut as a combined key, 0 for none
};

namespace {

const QString kFileFilter = QStringLiteral("Tredlok Editor Files (*.tredlok)");
const QString kDefaultExtension = QStringLiteral(".tredlok");

// The prompts of the commands the framework provides.
struct Prompt
{
    int id;
    const char* text;
};

constexpr Prompt kFrameworkPrompts[] = {
    {id::kFileNew, "Create a new document\nNew"},
    {id::kFileOpen, "Open an existing document\nOpen"},
    {id::kFileSave, "Save the active document\nSave"},
    {id::kFileSaveAs, "Save the active document with a new name\nSave As"},
    {id::kFilePrint, "Print the active document\nPrint"},
    {id::kFilePrintPreview, "Display full pages\nPrint Preview"},
    {id::kFilePrintSetup, "Change the printer and printing options\nPrint Setup"},
    {id::kAppExit, "Quit the application; prompts to save documents\nExit"},
    {id::kEditUndo, "Undo the last action\nUndo"},
    {id::kEditCut, "Cut the selection and put it on the Clipboard\nCut"},
    {id::kEditCopy, "Copy the selection and put it on the Clipboard\nCopy"},
    {id::kEditPaste, "Insert Clipboard contents\nPaste"},
    {id::kViewToolbar, "Show or hide the toolbar\nToggle ToolBar"},
    {id::kViewStatusBar, "Show or hide the status bar\nToggle StatusBar"},
    {id::kAppAbout, "Display program information, version number and copyright\nAbout"},
    {id::kNextPane, "Switch to the next window pane\nNext Pane"},
    {id::kPrevPane, "Switch back to the previous window pane\nPrevious Pane"},
};

// AddCommand asks here when a row brings no prompt. An id outside both the table and the
// recent-file range gets a null text, which leaves its status tip empty.
QString FrameworkPrompt(int id)
{
    for (const Prompt& prompt : kFrameworkPrompts) {
        if (prompt.id == id)
            return QString::fromLatin1(prompt.text);
    }
    if (id >= id::kFileMruFirst && id < id::kFileMruFirst + id::kFileMruCount)
        return QStringLiteral("Open this document");
    return {};
}

// The index in these three tables is the raster colour's number and also its offset from the first
// command id of the submenu, so all three must keep the same order.
const char* const kColorTexts[kRasterColorCount] = {"&Black",  "&Red",     "&Green", "B&lue",
                                                    "&Yellow", "&Magenta", "&Cyan",  "&White"};
const char* const kBackgroundColorNames[kRasterColorCount] = {"Black",  "Red",     "Green", "Bue",
                                                              "Yellow", "Magenta", "Cyan",  "White"};
const char* const kObjectsColorNames[kRasterColorCount] = {"Black",  "Red",     "Green", "Blue",
                                                           "Yellow", "Magenta", "Cyan",  "White"};

constexpr MenuRow Command(int id, const char* text, const char* prompt = nullptr,
                          QKeyCombination alternate = {})
{
    // A default QKeyCombination holds Qt::Key_unknown, which is not zero when combined, so it is
    // turned into the 0 that means no second shortcut.
    return {MenuRow::kCommand, id, text, prompt, alternate == QKeyCombination() ? 0 : alternate.toCombined()};
}

constexpr MenuRow kSeparatorRow{MenuRow::kSeparator};

constexpr MenuRow kFileMenu[] = {
    Command(id::kFileNew, "&New\tCtrl+N"),
    Command(id::kFileOpen, "&Open...\tCtrl+O"),
    Command(id::kFileSave, "&Save\tCtrl+S"),
    Command(id::kFileSaveAs, "Save &As..."),
    kSeparatorRow,
    Command(id::kExportLevel, "&Export Level", "Export Level to the Game Format\nExport Level"),
    kSeparatorRow,
    Command(id::kFilePrint, "&Print...\tCtrl+P"),
    Command(id::kFilePrintPreview, "Print Pre&view"),
    Command(id::kFilePrintSetup, "P&rint Setup..."),
    kSeparatorRow,
    {MenuRow::kRecentFiles, id::kFileMruFirst, "Recent File"},
    kSeparatorRow,
    Command(id::kAppExit, "E&xit"),
};

constexpr MenuRow kEditMenu[] = {
    Command(id::kEditUndo, "&Undo\tCtrl+Z", nullptr, Qt::ALT | Qt::Key_Backspace),
    kSeparatorRow,
    Command(id::kEditCut, "Cu&t\tCtrl+X", nullptr, Qt::SHIFT | Qt::Key_Delete),
    Command(id::kEditCopy, "&Copy\tCtrl+C", nullptr, Qt::CTRL | Qt::Key_Insert),
    Command(id::kEditPaste, "&Paste\tCtrl+V", nullptr, Qt::SHIFT | Qt::Key_Insert),
};

constexpr MenuRow kLevelMenu[] = {
    Command(id::kLevelProperties, "&Properties\tShift+L", "Set level properties\nLevel properties"),
    kSeparatorRow,
    Command(id::kDropZoneTool, "Drop &Zone Tool\tF3", "Use the drop zone tool\nDrop Zone Tool"),
    kSeparatorRow,
    Command(id::kResetAllToDefault, "&Reset all to Default",
            "Resets all options, values and colors to their default state\nReset to Default"),
    Command(id::kClearAll, "&Clear All", "Clears all placed Tiles and Objects\\Clear All"),
};

constexpr MenuRow kBackgroundMenu[] = {
    Command(id::kBackgroundTool, "&Tool\tF1", "Use the background tool\nBackground Tool"),
    kSeparatorRow,
    Command(id::kBackgroundProperties, "&Properties\tShift+B",
            "Set Background properties\nBackground properties"),
    kSeparatorRow,
    Command(id::kBackgroundUseFrame, "Use &Frame", "Turn Background Frame On/Off\nBackground Frame On/Off"),
    Command(id::kBackgroundFrameFollowMode, "F&rame Follow Mode",
            "Turn Background Frame Follow Mode On/Off\nBackground Frame Follow Mode On/Off"),
    Command(id::kBackgroundShowRasterDots, "Show Raster &Dots",
            "Turn Background Raster Dots On/Off\nBackground Raster Dots On/Off"),
    {MenuRow::kRasterColors, id::kBackgroundRasterColorFirst, "Raster &Color", "Set Background Raster to %1"},
};

constexpr MenuRow kObjectsMenu[] = {
    Command(id::kObjectsTool, "&Tool\tF2", "Use the object tool\nObject Tool"),
    kSeparatorRow,
    Command(id::kObjectsProperties, "&Properties\tShift+O", "Set Objects properties\nObjects properties"),
    kSeparatorRow,
    Command(id::kObjectsSnapToRaster, "&Snap to Raster",
            "Turn Object Snap To Raster On/Off\nObject Snap To Raster On/Off"),
    Command(id::kObjectsUseFrame, "Use &Frame", "Turn Object Frame On/Off\nObject Frame On/Off"),
    Command(id::kObjectsFrameFollowMode, "F&rame Follow Mode",
            "Turn Object Frame Follow Mode On/Off\nObject Frame Follow Mode On/Off"),
    Command(id::kObjectsShowRasterDots, "Show Raster &Dots",
            "Turn Object Raster Dots On/Off\nObject Raster Dots On/Off"),
    {MenuRow::kRasterColors, id::kObjectsRasterColorFirst, "Raster &Color", "Set Objects Raster to %1"},
};

constexpr MenuRow kViewMenu[] = {
    Command(id::kViewToolbar, "&Toolbar"),
    Command(id::kViewStatusBar, "&Status Bar"),
    kSeparatorRow,
    Command(id::kViewBackground, "&Background\tB", "Turn the Bakground Layer On/Off\nBackground On\\Off"),
    Command(id::kViewObjects, "&Objects\tO", "Turn the Object Layer On/Off\nObjects On\\Off"),
    Command(id::kViewDropZones, "&Drop Zones\tD", "Turn the Drop Zones Layer On/Off\nDrop Zones On\\Off"),
};

constexpr MenuRow kHelpMenu[] = {
    Command(id::kAppAbout, "&About Tredlok Level Editor..."),
};

// Commands on no menu, reached by their keys alone.
constexpr MenuRow kPaneCommands[] = {
    Command(id::kNextPane, "Next Pane\tF6"),
    Command(id::kPrevPane, "Previous Pane\tShift+F6"),
};

// The span only refers to the rows, so the arrays it is built from must outlive it, as the
// constants above do.
struct MenuTable
{
    const char* title;
    std::span<const MenuRow> rows;
};

constexpr MenuTable kMenus[] = {
    {"&File", kFileMenu},       {"&Edit", kEditMenu},
    {"&Level", kLevelMenu},     {"&Background", kBackgroundMenu},
    {"&Objects", kObjectsMenu}, {"&View", kViewMenu},
    {"&Help", kHelpMenu},
};

// Ids that are separators in the tool bar.
constexpr int kSeparator = 0;
// Zero marks a separator, so no command may have that id. The two slot ids are places where
// CreateToolBar puts widgets; each other id needs an action made by the menus beforehand.
constexpr int kToolBarItems[] = {
    id::kFileNew,        id::kFileOpen,        id::kFileSave,     kSeparator,     id::kEditCut,
    id::kEditCopy,       id::kEditPaste,       kSeparator,        id::kFilePrint, kSeparator,
    id::kBackgroundTool, id::kObjectsTool,     id::kDropZoneTool, kSeparator,     id::kItemComboSlot,
    kSeparator,          id::kCoordinatesSlot, kSeparator,        id::kAppAbout,
};

QFont ToolBarFont()
{
    // An 11-pixel sans-serif face; the sans-serif faces resolve to Liberation Sans.
    QFont font(QStringLiteral("Liberation Sans"));
    // A size in pixels does not grow with the screen's resolution, which suits the fixed pixel
    // widths of the combo box and the coordinates.
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

CMainToolBar::CMainToolBar(QWidget* parent) : QToolBar(parent)
{
    setObjectName(QString::number(id::kViewToolbar));
    setIconSize(QSize(15, 15));
    setMovable(true);
    setFloatable(true);
    setAllowedAreas(Qt::AllToolBarAreas);
}

// The document and the recent-file list are held by reference and must outlive the frame.
CMainFrame::CMainFrame(CTredlokEditorDoc& document, CRecentFileList& recentFiles, QWidget* parent)
    : QMainWindow(parent), m_document(document), m_recentFiles(recentFiles)
{
    setObjectName(QStringLiteral("mainFrame"));
    setWindowIcon(QIcon(QPixmap::fromImage(DrawEditorIcon(32))));
    // Without this Qt sends the window no drag or drop events.
    setAcceptDrops(true);
    // The two file questions are function members, so another way of asking can be put in their
    // place. An empty answer means cancelled to their callers.
    m_getOpenFileName = [this] {
        QFileDialog dialog(this, QStringLiteral("Open"), QString(),
                           kFileFilter + QStringLiteral(";;All Files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        return RunFileDialog(dialog);
    };
    m_getSaveFileName = [this](const QString& suggestion) {
        QFileDialog dialog(this, QStringLiteral("Save As"), suggestion,
                           kFileFilter + QStringLiteral(";;All Files (*)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        return RunFileDialog(dialog);
    };
    m_pView = new CTredlokEditorView(m_document, this, this);
    setCentralWidget(m_pView);
    m_pView->setFocus(); // keys go to the view once the window shows
    OnCreate();
    // The hooks are set after OnCreate because they use the combo box and the actions it makes.
    // AfterDocumentChanged below already fills the list through the first one.
    m_document.m_updateItemCombo = [this] { UpdateItemCombo(m_document, *m_wndToolBar->m_wndItemCombo); };
    m_document.m_updateAllViews = [this] {
        m_pView->OnUpdate();
        UpdateCommandUI();
    };
    resize(800, 600);
    AfterDocumentChanged(false);
}

CMainFrame::~CMainFrame()
{
    // Both hooks captured this frame. The document lives on, and a later call through them would
    // reach a destroyed window.
    m_document.m_updateItemCombo = nullptr;
    m_document.m_updateAllViews = nullptr;
}

// Null for an id that no menu or pane row has added. Several callers use the result unchecked, so
// an id they name must stay in the tables.
QAction* CMainFrame::Action(int id) const
{
    const auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// The order matters: the tool bar takes its actions from the menus, the colour items need the two
// submenus, and UpdateCommandUI reads the tool bar, the status bar and the actions.
void CMainFrame::OnCreate()
{
    m_font = ToolBarFont();
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateColorMenus();
    UpdateCommandUI();
}

// Makes the action, wires it to its handler and registers it under its id. A null menu is allowed
// for commands reached by keys alone.
QAction* CMainFrame::AddCommand(QMenu* menu, int id, const QString& text, const QString& prompt)
{
    QAction* action = AddMenuCommand(menu, id, text);
    // With no menu to belong to, the action is owned by the frame and goes when it does.
    if (!menu)
        action->setParent(this);
    // Only a null prompt falls back to the framework's; an empty but non-null one would be kept as
    // it is.
    const QString full = prompt.isNull() ? FrameworkPrompt(id) : prompt;
    // For "Save the active document\nSave" the status tip is "Save the active document" and the
    // tool tip "Save". Without a line break the whole text is the status tip.
    const qsizetype newline = full.indexOf(QLatin1Char('\n'));
    action->setStatusTip(newline < 0 ? full : full.left(newline));
    action->setToolTip(newline < 0 ? QString() : full.mid(newline + 1));
    const bool recentFile = id >= id::kFileMruFirst && id < id::kFileMruFirst + id::kFileMruCount;
    // A recent-file entry passes on its place in the list, counted from 0, instead of its command
    // id.
    if (recentFile)
        connect(action, &QAction::triggered, this, [this, id] { OnOpenRecentFile(id - id::kFileMruFirst); });
    else
        connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    m_actions[id] = action;
    // Second shortcuts are added later in AddMenuRow. IsAccelerator still finds them, as it reads
    // each action's shortcuts at the time of the key press.
    if (!action->shortcut().isEmpty())
        m_accelerators.append(action);
    // A command for which OptionCommandState gives a state can show a tick, and so can the two
    // bars, whose state is their visibility and is read in UpdateCommandUI.
    if (OptionCommandState(m_document, id) || id == id::kViewToolbar || id == id::kViewStatusBar)
        action->setCheckable(true);
    return action;
}

void CMainFrame::CreateMenus()
{
    QMenuBar* bar = menuBar();
    for (const MenuTable& table : kMenus) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(table.title));
        for (const MenuRow& row : table.rows)
            AddMenuRow(menu, row);
    }
    // F6 and Shift+F6 move between panes; with one pane they have nothing to do.
    for (const MenuRow& row : kPaneCommands)
        addAction(AddMenuRow(nullptr, row));

    // The search also finds the colour submenus, so it has to come after every row is added. Each
    // menu then refreshes its commands just before it opens.
    for (QMenu* menu : bar->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
}

// Returns the action of a plain command, or null for a row that adds a separator or several
// entries. Only a plain command may come with a null menu, since the other kinds use it directly.
QAction* CMainFrame::AddMenuRow(QMenu* menu, const MenuRow& row)
{
    switch (row.kind) {
    case MenuRow::kSeparator:
        menu->addSeparator();
        return nullptr;
    case MenuRow::kRecentFiles:
        // All the entries are made once, with a stand-by text. UpdateRecentFileMenu later renames,
        // shows or hides them and never adds or removes one.
        for (int i = 0; i < id::kFileMruCount; ++i)
            AddCommand(menu, id::kFileMruFirst + i, QString::fromLatin1(row.text), QString());
        return nullptr;
    case MenuRow::kRasterColors: {
        const bool background = row.id == id::kBackgroundRasterColorFirst;
        // A reference to the member itself, so the assignment below stores the new submenu where
        // CreateColorMenus will look for it.
        CColorMenu*& colors = background ? m_menuBackgroundRasterColor : m_menuObjectsRasterColor;
        colors = new CColorMenu(QString::fromLatin1(row.text), menu);
        colors->setObjectName(background ? QStringLiteral("backgroundRasterColor")
                                         : QStringLiteral("objectsRasterColor"));
        menu->addMenu(colors);
        // The objects' blue is spelt right; the background's is not, and stays as it has always read.
        const char* const* names = background ? kBackgroundColorNames : kObjectsColorNames;
        // In the background submenu i = 1 gives the second id of the run, the text "&Red" and the
        // prompt "Set Background Raster to Red".
        for (int i = 0; i < kRasterColorCount; ++i)
            AddCommand(colors, row.id + i, QString::fromLatin1(kColorTexts[i]),
                       QString::fromLatin1(row.prompt).arg(QString::fromLatin1(names[i])));
        return nullptr;
    }
    case MenuRow::kCommand:
        break;
    }
    QAction* action = AddCommand(menu, row.id, QString::fromLatin1(row.text),
                                 row.prompt ? QString::fromLatin1(row.prompt) : QString());
    // setShortcuts replaces the whole list, so the first shortcut is passed again along with the
    // second.
    if (row.alternate != 0)
        action->setShortcuts(
            {action->shortcut(), QKeySequence(QKeyCombination::fromCombined(row.alternate))});
    return action;
}

void CMainFrame::CreateToolBar()
{
    m_wndToolBar = new CMainToolBar(this);
    m_wndToolBar->setFont(m_font);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);
    for (const int item : kToolBarItems) {
        if (item == kSeparator) {
            m_wndToolBar->addSeparator();
        } else if (item == id::kItemComboSlot) {
            auto* combo = new QComboBox(m_wndToolBar);
            combo->setObjectName(QString::number(id::kItemCombo));
            combo->setFixedWidth(150);
            combo->setEditable(false);
            combo->setFont(m_font);
            combo->setStatusTip(QStringLiteral("Tiles\\Objects\\Drop Zones List"));
            combo->setToolTip(QStringLiteral("Tiles\\Objetcs\\Drop Zones List"));
            // Qt emits activated only when the user picks an entry. Filling the list or setting
            // its index from code does not come here, which is why SelectItem calls the handler
            // itself.
            connect(combo, &QComboBox::activated, this, [this] { OnSelChangeItemCombo(); });
            m_wndToolBar->m_wndItemCombo = combo;
            m_wndToolBar->addWidget(combo)->setObjectName(QString::number(id::kItemComboSlot));
        } else if (item == id::kCoordinatesSlot) {
            auto* slot = new QWidget(m_wndToolBar);
            slot->setFixedWidth(95);
            auto* layout = new QVBoxLayout(slot);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            // An empty label 7 pixels high pushes the coordinates down inside the slot. It carries
            // the same tips, so the slot answers alike over its whole height.
            auto* spacer = new QLabel(slot);
            spacer->setObjectName(QString::number(id::kSpacer));
            spacer->setFixedHeight(7);
            auto* coordinates = new QLabel(slot);
            coordinates->setObjectName(QString::number(id::kCoordinates));
            coordinates->setFont(m_font);
            coordinates->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            for (QLabel* label : {spacer, coordinates}) {
                label->setStatusTip(QStringLiteral("Current Coordinates"));
                label->setToolTip(QStringLiteral("Current Coordinates"));
                layout->addWidget(label);
            }
            m_wndToolBar->m_wndSpacer = spacer;
            m_wndToolBar->m_wndCoordinates = coordinates;
            m_wndToolBar->addWidget(slot)->setObjectName(QString::number(id::kCoordinatesSlot));
        } else {
            // The menu's own action is shared, so the button follows its enabled and checked state
            // and triggers the same command.
            QAction* action = Action(item);
            action->setIcon(ToolBarIcon(item));
            m_wndToolBar->addAction(action);
        }
    }
    // Set last, when the combo box and the coordinates label are both in place.
    m_wndToolBar->m_bControlsCreated = true;
}

void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = statusBar();
    m_wndStatusBar->setObjectName(QString::number(id::kViewStatusBar));
    // The stretch of 1 gives this pane the width the indicators leave. CMainFrame::event finds it
    // by its object name.
    auto* message = new QLabel(QStringLiteral("Ready"), m_wndStatusBar);
    message->setObjectName(QStringLiteral("messagePane"));
    m_wndStatusBar->addWidget(message, 1);
    // The lock-key indicators; the platform does not tell the lock states, so they stay blank.
    for (const int indicator : {id::kIndicatorCaps, id::kIndicatorNum, id::kIndicatorScrl}) {
        auto* pane = new QLabel(m_wndStatusBar);
        pane->setObjectName(QString::number(indicator));
        // All three panes take the width of "SCRL" plus 8 pixels, whichever indicator they are
        // for.
        pane->setMinimumWidth(m_wndStatusBar->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 8);
        m_wndStatusBar->addPermanentWidget(pane);
    }
}

void CMainFrame::CreateColorMenus()
{
    for (int i = 0; i < kRasterColorCount; ++i) {
        m_menuBackgroundRasterColor->MakeColorItem(id::kBackgroundRasterColorFirst + i, i);
        m_menuObjectsRasterColor->MakeColorItem(id::kObjectsRasterColorFirst + i, i);
    }
}

bool CMainFrame::event(QEvent* event)
{
    // Status tips are written into the message pane and stop here. QMainWindow would show them as
    // a temporary message, which hides the bar's normal widgets. An empty tip, sent when the
    // pointer leaves an item, brings "Ready" back.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (auto* pane = findChild<QLabel*>(QStringLiteral("messagePane")))
            pane->setText(tip.isEmpty() ? QStringLiteral("Ready") : tip);
        return true;
    }
    return QMainWindow::event(event);
}

// Reads everything from the document and the widgets and keeps no state of its own, so it can be
// called at any time after OnCreate has made the actions and both bars.
void CMainFrame::UpdateCommandUI()
{
    for (const auto& [id, action] : m_actions) {
        // An action without an option state is passed over and keeps what it had.
        if (const std::optional<CommandState> state = OptionCommandState(m_document, id)) {
            action->setEnabled(state->enabled);
            action->setChecked(state->checked);
        }
    }
    // These six stay disabled whatever the document holds; OnCommand has no case for them.
    for (const int id :
         {id::kEditUndo, id::kEditCut, id::kEditCopy, id::kEditPaste, id::kNextPane, id::kPrevPane})
        Action(id)->setEnabled(false);
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // frame is not yet shown, and the tick would be missing.
    Action(id::kViewToolbar)->setChecked(!m_wndToolBar->isHidden());
    Action(id::kViewStatusBar)->setChecked(!m_wndStatusBar->isHidden());
    UpdateRecentFileMenu();
}

// With two files, entries 0 and 1 show them and the rest are hidden. With none, entry 0 stays as a
// disabled "Recent File", so the menu keeps its place for the list.
void CMainFrame::UpdateRecentFileMenu()
{
    const QStringList& files = m_recentFiles.Files();
    for (int i = 0; i < id::kFileMruCount; ++i) {
        QAction* entry = Action(id::kFileMruFirst + i);
        if (i < files.size()) {
            // The number goes in first and the path second, so a path that contains %1 is not
            // altered. The first file reads "&1" and its path, which makes 1 its access key.
            entry->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
            entry->setVisible(true);
            entry->setEnabled(true);
        } else if (i == 0) {
            entry->setText(QStringLiteral("Recent File"));
            entry->setVisible(true);
            entry->setEnabled(false);
        } else {
            entry->setVisible(false);
        }
    }
}

// Entry point for all commands but the recent files. Each path through it ends by refreshing the
// command states.
void CMainFrame::OnCommand(int id)
{
    // The option commands are tried first; true means the id was one of them and is done.
    if (OnOptionCommand(m_document, id)) {
        UpdateCommandUI();
        return;
    }
    switch (id) {
    case id::kFileNew:
        OnFileNew();
        break;
    case id::kFileOpen: {
        const QString path = m_getOpenFileName();
        if (!path.isEmpty())
            OpenDocumentFile(path);
        break;
    }
    case id::kFileSave:
        OnFileSave();
        break;
    case id::kFileSaveAs:
        OnFileSaveAs();
        break;
    case id::kFilePrint:
        OnFilePrint();
        break;
    case id::kFilePrintPreview:
        OnFilePrintPreview();
        break;
    case id::kFilePrintSetup:
        OnFilePrintSetup();
        break;
    case id::kAppExit:
        // Leads to closeEvent, so leaving by the menu asks about unsaved changes just as closing
        // the window does.
        close();
        break;
    case id::kExportLevel:
        RunExportLevel(this, m_document);
        break;
    case id::kBackgroundProperties:
        RunBackgroundProperties(this, m_document);
        // Runs however the dialog ended, as its result is not looked at. The argument is false
        // because the document's file has not changed.
        AfterDocumentChanged(false);
        break;
    case id::kObjectsProperties:
        RunObjectsProperties(this, m_document);
        AfterDocumentChanged(false);
        break;
    case id::kLevelProperties:
        RunLevelProperties(this, m_document);
        break;
    case id::kResetAllToDefault:
        Confirm(QStringLiteral("This will restore all options, raster values and colors to their default "
                               "state.\nDo you want to continue?"),
                &CTredlokEditorDoc::OnResetAllToDefault);
        break;
    case id::kClearAll:
        Confirm(
            QStringLiteral("This will remove all placed tiles and objects and clear the whole level.\nDo you "
                           "want to continue?"),
            &CTredlokEditorDoc::OnClearAll);
        break;
    case id::kViewToolbar:
        // A hidden bar is shown and a shown one hidden; the tick follows in UpdateCommandUI below.
        m_wndToolBar->setVisible(m_wndToolBar->isHidden());
        break;
    case id::kViewStatusBar:
        m_wndStatusBar->setVisible(m_wndStatusBar->isHidden());
        break;
    case id::kAppAbout:
        RunAboutBox(this);
        break;
    default:
        break;
    }
    UpdateCommandUI();
}

// Asks before running a document command that takes no arguments. No is the default button, so
// Enter alone changes nothing, and any answer but Yes leaves the document as it was.
void CMainFrame::Confirm(const QString& text, void (CTredlokEditorDoc::*command)())
{
    if (MessageBox(this, text, kEditorTitle, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return;
    (m_document.*command)();
    // Reset all to Default brings the number of drop zones back, so the list is filled anew.
    if (m_document.m_updateItemCombo)
        m_document.m_updateItemCombo();
}

// Stores the list's index as the selection of the current tool; each of the three tools keeps its
// own. With nothing selected the index is -1, and it is stored like any other.
void CMainFrame::OnSelChangeItemCombo()
{
    CTredlokEditorDoc& doc = m_document;
    const int selection = m_wndToolBar->m_wndItemCombo->currentIndex();
    switch (doc.m_nTool) {
    case 0:
        doc.m_nSelBackground = selection;
        // The view is redrawn for a new tile only while this option is on.
        if (doc.m_bTileSideBySide)
            m_pView->OnUpdate();
        break;
    case 1: {
        // The old and the new selection go to the view together, so the old one must be read
        // before it is overwritten. The pair is a local and its address is good only during the
        // call.
        const std::pair<int, int> change(doc.m_nSelObject, selection);
        doc.m_nSelObject = selection;
        m_pView->OnUpdate(&change);
        break;
    }
    case 2:
        doc.m_nSelDropZone = selection;
        break;
    default:
        break;
    }
}

// Changes the selection as if the user had picked it. The index must lie within the list.
int CMainFrame::SelectItem(int index)
{
    m_wndToolBar->m_wndItemCombo->setCurrentIndex(index);
    OnSelChangeItemCombo();
    return index;
}

int CMainFrame::OnSelectNextItem()
{
    const int count = m_wndToolBar->m_wndItemCombo->count();
    if (count < 1)
        return -1;
    const int current = m_wndToolBar->m_wndItemCombo->currentIndex();
    // With 5 entries, 4 goes to 5 and wraps to 0. With no selection the first entry is taken.
    int next = current < 0 ? 0 : current + 1;
    if (next >= count)
        next = 0;
    return SelectItem(next);
}

int CMainFrame::OnSelectPreviousItem()
{
    const int count = m_wndToolBar->m_wndItemCombo->count();
    if (count < 1)
        return -1;
    const int current = m_wndToolBar->m_wndItemCombo->currentIndex();
    // With 5 entries, 0 goes to -1 and wraps to 4. The test of current comes first because a
    // missing selection, also -1, is to give entry 0 and not the last one.
    int previous = current < 0 ? 0 : current - 1;
    if (previous < 0)
        previous = count - 1;
    return SelectItem(previous);
}

// Counts from 1 and limits the number to the list: with 5 entries, 0 gives index 0 and 9 gives
// index 4. An empty list has to be turned away first, since std::clamp needs an upper bound no
// lower than the lower one.
int CMainFrame::OnSelectItemNumber(int number)
{
    const int count = m_wndToolBar->m_wndItemCombo->count();
    if (count < 1)
        return -1;
    return SelectItem(std::clamp(number - 1, 0, count - 1));
}

// Answers the index now selected, or -1 when the list is empty. An unknown message gives 0, which
// is also the index of the first entry.
int CMainFrame::SendMessage(unsigned message, int wParam, int lParam)
{
    (void)lParam;
    switch (message) {
    case WM_SELECTNEXTITEM:
        return OnSelectNextItem();
    case WM_SELECTPREVITEM:
        return OnSelectPreviousItem();
    case WM_SELECTITEM:
        return OnSelectItemNumber(wParam);
    default:
        return 0;
    }
}

void CMainFrame::SetCoordinatesText(const QString& text)
{
    m_wndToolBar->m_wndCoordinates->setText(text);
}

// Tells whether a key belongs to a command. Disabled commands count too, so Ctrl+Z is recognised
// even though Undo cannot run.
bool CMainFrame::IsAccelerator(const QKeyEvent& event) const
{
    // The keypad flag is removed because the shortcuts do not carry it, and the comparison is
    // exact. Shift, Ctrl and Alt stay and must match.
    const QKeySequence pressed(event.keyCombination().toCombined() & ~Qt::KeypadModifier);
    for (const QAction* action : m_accelerators) {
        for (const QKeySequence& shortcut : action->shortcuts()) {
            if (shortcut == pressed)
                return true;
        }
    }
    return false;
}

// The file's name without its folder, used in the window title, the save question and the name of
// the print job.
QString CMainFrame::DocumentTitle() const
{
    const QString path = m_document.GetPathName();
    return path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(path).fileName();
}

// Brings the frame in line with the document. It also runs after a failed open, but then with
// addToRecent false, so only files that were opened or saved enter the recent list.
void CMainFrame::AfterDocumentChanged(bool addToRecent)
{
    // The selections are checked before the list is filled and the view set up, as both follow the
    // document.
    ValidateSelections(m_document);
    if (m_document.m_updateItemCombo)
        m_document.m_updateItemCombo();
    m_pView->OnInitialUpdate();
    setWindowTitle(QStringLiteral("%1 - %2").arg(DocumentTitle(), kEditorTitle));
    if (addToRecent && !m_document.GetPathName().isEmpty()) {
        // Written out at once instead of waiting for closeEvent. UpdateCommandUI below then shows
        // the new order in the menu.
        m_recentFiles.Add(m_document.GetPathName());
        m_recentFiles.WriteList();
    }
    UpdateCommandUI();
}

// Tells the caller whether it may go on and drop the current document. Cancel gives false, No
// gives true, and an unmodified document gives true without a question.
bool CMainFrame::SaveModified()
{
    if (!m_document.IsModified())
        return true;
    const int answer = MessageBox(this, QStringLiteral("Save changes to %1?").arg(DocumentTitle()),
                                  kEditorTitle, MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    // Yes counts only if the save succeeds: a cancelled file name or a failed write stops the
    // caller as well, and the changes stay in the open document.
    if (answer == IDYES)
        return OnFileSave();
    return answer == IDNO;
}

bool CMainFrame::OnFileNew()
{
    if (!SaveModified())
        return false;
    const bool ok = m_document.OnNewDocument();
    AfterDocumentChanged(false);
    return ok;
}

bool CMainFrame::OpenDocumentFile(const QString& path)
{
    // Made absolute so that a relative path can be compared with the open document's. The
    // comparison is of plain text.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // The document that is open already stays as it is.
    if (!m_document.GetPathName().isEmpty() && absolute == m_document.GetPathName())
        return true;
    // Asked before OnOpenDocument, while the current document is still whole.
    if (!SaveModified())
        return false;
    const bool ok = m_document.OnOpenDocument(absolute);
    AfterDocumentChanged(ok);
    return ok;
}

void CMainFrame::OnOpenRecentFile(int index)
{
    // Covers an index with no file behind it, such as the stand-by entry of an empty list.
    if (index < 0 || index >= m_recentFiles.Files().size())
        return;
    const QString path = m_recentFiles.Files()[index];
    // A false result alone is not enough, as it also comes when the user cancels the save question
    // or the file cannot be read. The entry goes only if the file does not exist.
    if (!OpenDocumentFile(path) && !QFileInfo::exists(path)) {
        // A document that is gone leaves the list.
        m_recentFiles.Remove(index);
        m_recentFiles.WriteList();
        UpdateRecentFileMenu();
    }
}

// The shared end of Save and Save As. After a failed save the title and the recent list stay as
// they were.
bool CMainFrame::DoSave(const QString& path)
{
    if (!m_document.OnSaveDocument(path))
        return false;
    AfterDocumentChanged(true);
    return true;
}

bool CMainFrame::OnFileSave()
{
    // A document that has never had a file needs a name first.
    if (m_document.GetPathName().isEmpty())
        return OnFileSaveAs();
    return DoSave(m_document.GetPathName());
}

bool CMainFrame::OnFileSaveAs()
{
    const QString current = m_document.GetPathName();
    // A new document is offered as "Untitled.tredlok" in the current folder, one with a file under
    // its present path.
    const QString suggestion =
        current.isEmpty() ? QDir::current().filePath(DocumentTitle() + kDefaultExtension) : current;
    QString path = m_getSaveFileName(suggestion);
    if (path.isEmpty())
        return false;
    // "cave" becomes "cave.tredlok", while "cave.txt" keeps the ending the user typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += kDefaultExtension;
    return DoSave(path);
}

// Made at the first print command and then kept, so printing, preview and setup share one printer
// and its settings for as long as the frame lives.
QPrinter& CMainFrame::Printer()
{
    if (!m_printer)
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *m_printer;
}

// Draws the document on the given printer, for real printing and for the preview alike. False
// means that painting could not begin.
bool CMainFrame::PrintView(QPrinter& printer)
{
    // The name has to be set before the painter starts, as QPrinter refuses to change it while
    // printing is active.
    printer.setDocName(DocumentTitle());
    QPainter painter(&printer);
    if (!painter.isActive())
        return false;
    // The painter's origin is the printable area's top-left corner.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // Only the size of the printable area is passed on; its offset is already in the painter's
    // origin and would count twice. The view draws in two layers: PrintLevel turns the pictures
    // into one image and draws the frames over it.
    PrintLevel(
        painter, QRect(QPoint(0, 0), page.size()), printer.resolution(), m_document.GetLevelSize(),
        [this](QPainter& levelPainter, const QRect& clip) {
            m_pView->OnDraw(levelPainter, clip, DrawLayer::Pictures);
        },
        [this](QPainter& levelPainter, const QRect& clip) {
            m_pView->OnDraw(levelPainter, clip, DrawLayer::Frames);
        });
    return true;
}

void CMainFrame::OnFilePrint()
{
    QPrintDialog dialog(&Printer(), this);
    if (dialog.exec() == QDialog::Accepted)
        PrintView(Printer());
}

void CMainFrame::OnFilePrintPreview()
{
    QPrintPreviewDialog preview(&Printer(), this);
    // The preview asks for the page whenever it needs it anew, for example after a change of
    // orientation, and passes the printer to draw on.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter* printer) { PrintView(*printer); });
    // The widget is looked up among the dialog's children and may be null; the page mode is then
    // neither restored nor stored.
    QPrintPreviewWidget* widget = preview.findChild<QPrintPreviewWidget*>();
    if (widget && ReadPreviewPages() == 2)
        widget->setViewMode(QPrintPreviewWidget::FacingPagesView);
    preview.exec();
    // Stored however the preview was closed: 2 for facing pages, 1 for any other mode. The widget
    // can still be read because the dialog lives until the end of this method.
    if (widget)
        WritePreviewPages(widget->viewMode() == QPrintPreviewWidget::FacingPagesView ? 2 : 1);
}

void CMainFrame::OnFilePrintSetup()
{
    // The dialog puts the accepted settings into the shared printer itself, so its result is not
    // needed.
    QPageSetupDialog dialog(&Printer(), this);
    dialog.exec();
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps the window open when the user cancels or the save fails.
    if (!SaveModified()) {
        event->ignore();
        return;
    }
    m_recentFiles.WriteList();
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    // One local file among the dragged items is enough. If none is found the drag is not accepted,
    // and Qt then sends no drop.
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    OnDropFiles(event->mimeData()->urls());
}

// Opens the first local file and leaves the rest, as the frame holds a single document. Links that
// are not local files are passed over.
void CMainFrame::OnDropFiles(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            // The window comes forward before the file is opened, since opening may ask about
            // unsaved changes.
            activateWindow();
            OpenDocumentFile(url.toLocalFile());
            return;
        }
    }
}
