/*
 * Shows a table of kills and deaths and lets the host set up the next game. The setters store
 * names, counters and the level name; Show then opens a new modeless window and copies them into
 * it, so a later setter call does not change an open table. Commands come back through OnCommand,
 * where closing as host first posts the next game and keeps the window if that fails. The object
 * outlives its windows, and its level name and rules carry over from one Show to the next.
 * CGameDialogs registers this dialog and the info dialog with the application.
 */
#include "ui/GameOverDlg.h"

#include "core/app/GameApp.h"
#include "core/base/ByteIO.h"
#include "core/base/RefCount.h"
#include "core/level/LevelInfo.h"
#include "core/session/NextGame.h"
#include "ui/GameDialogTables.h"
#include "ui/LevelBrowserDlg.h"
#include "ui/LevelInfoDlg.h"
#include "ui/OptionsDlg.h"
#include "ui/ShowInfoDlg.h"
#include "win/AnsiText.h"
#include "win/MessageBox.h"

#include <cstdio>

namespace {

constexpr int kSlots = 8;
// The row after the last slot; ShowStatistics also uses it as the index of the total in a player's
// counters.
constexpr int kTotalsRow = 8;
// What the table shows of a name.
constexpr std::size_t kShownNameLength = 10;

// The table: a column of row names, a row of column names, and the cells.
constexpr int kNameWidth = 44;
constexpr int kCellWidth = 38;
constexpr int kRowHeight = 11;
constexpr int kTableLeft = 12;
constexpr int kTableTop = 17;

// Left edge of a cell column, past the row names and a gap of 2: column 0 starts at 12 + 44 + 2 =
// 58, and column 8, one past the last, gives the table's right end, 362.
int ColumnX(int column)
{
    return kTableLeft + kNameWidth + 2 + column * kCellWidth;
}
// Top of a table row. The added 1 leaves room for the column names at kTableTop, so row 0 is at 28
// and the totals row at 17 + 11 * 9 = 116.
int RowY(int row)
{
    return kTableTop + kRowHeight * (row + 1);
}

// Guards the per-slot arrays: the setters ignore a slot outside 0 to 7 instead of writing past the
// end.
bool IsSlot(int slot)
{
    return slot >= 0 && slot < kSlots;
}

void ErrorBox(QWidget* owner, const char* text)
{
    MessageBox(owner, QString::fromUtf8(text), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

} // namespace

// Computes the layout from the table constants, so a changed cell width or row height moves the
// controls below and the dialog's edges with it. Control ids are a base plus the slot, which lets
// ShowStatistics reach the name and cell controls by index.
DialogSpec GameOverSpec()
{
    std::vector<ControlSpec> rows;
    const int tableWidth = ColumnX(kSlots) - kTableLeft;
    rows.push_back({IDC_STATIC, ControlKind::GroupBox, "Statistics - Kills (Deaths)", 7, 5, tableWidth + 10,
                    RowY(kTotalsRow) + kRowHeight});
    static const char* const kPlayerLabels[kSlots] = {"Player 1", "Player 2", "Player 3", "Player 4",
                                                      "Player 5", "Player 6", "Player 7", "Player 8"};
    // The labels are placeholders until ShowStatistics writes the names. SS_NOPREFIX keeps an
    // ampersand in a player's name visible instead of making it a shortcut mark.
    for (int c = 0; c < kSlots; ++c)
        rows.push_back({IDC_OVER_COLUMN_NAME + c, ControlKind::Static, kPlayerLabels[c], ColumnX(c),
                        kTableTop, kCellWidth - 2, 8, SS_CENTER | SS_NOPREFIX});
    for (int r = 0; r <= kTotalsRow; ++r) {
        if (r < kTotalsRow)
            rows.push_back({IDC_OVER_ROW_NAME + r, ControlKind::Static, kPlayerLabels[r], kTableLeft, RowY(r),
                            kNameWidth, 8, SS_NOPREFIX});
        else
            rows.push_back({IDC_STATIC, ControlKind::Static, "Total", kTableLeft, RowY(r), kNameWidth, 8});
        for (int c = 0; c < kSlots; ++c)
            rows.push_back({GameOverCellId(r, c), ControlKind::Static, "", ColumnX(c), RowY(r),
                            kCellWidth - 2, 8, SS_CENTER});
    }
    const int y = RowY(kTotalsRow) + kRowHeight + 12;
    // The right edge of the group box, 7 + tableWidth + 10; with a table 350 wide it is 367. The
    // buttons on the right are placed back from it, and the dialog ends 7 beyond.
    const int right = tableWidth + 17;
    rows.push_back({IDC_OVER_LEVEL_LABEL, ControlKind::Static, "Level:", 7, y + 2, 24, 8});
    rows.push_back({IDC_OVER_LEVEL_NAME, ControlKind::Edit, "", 34, y, right - 34 - 120, 12,
                    ES_AUTOHSCROLL | WS_TABSTOP});
    rows.push_back({IDC_OVER_LEVEL_INFO, ControlKind::Button, "Show Level Info", right - 114, y - 1, 60, 14,
                    WS_TABSTOP});
    rows.push_back({IDC_OVER_BROWSE, ControlKind::Button, "Browse", right - 50, y - 1, 50, 14, WS_TABSTOP});
    rows.push_back({IDC_OVER_OPTIONS, ControlKind::Button, "Options", 7, y + 19, 50, 14, WS_TABSTOP});
    rows.push_back({IDOK, ControlKind::DefaultButton, "Close", right - 50, y + 19, 50, 14, WS_TABSTOP});
    return DialogSpec{"Game Over", right + 7, y + 40, std::move(rows)};
}

// Player rows share one run of ids, eight to a row, so row 2, column 5 is IDC_OVER_CELL + 21. The
// totals row has a run of its own starting at IDC_OVER_TOTAL.
int GameOverCellId(int row, int column)
{
    return row < kTotalsRow ? IDC_OVER_CELL + 8 * row + column : IDC_OVER_TOTAL + column;
}

CGameOverDlg::CGameOverDlg(QWidget* mainWindow, CMessageCenter& messageCenter, CLevelInfo& levelInfo,
                           std::function<int()> playerCount)
    : m_mainWindow(mainWindow), m_messageCenter(messageCenter), m_levelInfo(levelInfo),
      m_playerCount(std::move(playerCount))
{
    // The rules start from the defaults once; Show does not reset them, so the host's choices stay
    // for later games.
    m_rules = DefaultGameSettings();
}

CGameOverDlg::~CGameOverDlg()
{
    // The window's command handler holds this object's pointer, so the window is closed before the
    // object goes; then the reference to the local player is given back.
    Destroy();
    SetLocal(nullptr);
}

void CGameOverDlg::SetLevelName(const char* name)
{
    CopyTextField(m_levelName, sizeof m_levelName, name ? name : "");
}

void CGameOverDlg::SetPlayerName(const char* name, int slot)
{
    if (IsSlot(slot))
        CopyTextField(m_playerNames[slot], kPlayerNameSize, name ? name : "");
}

void CGameOverDlg::SetKills(const CSlotCounters& kills, int slot)
{
    if (IsSlot(slot))
        m_kills[static_cast<std::size_t>(slot)] = kills;
}

void CGameOverDlg::SetDeaths(const CSlotCounters& deaths, int slot)
{
    if (IsSlot(slot))
        m_deaths[static_cast<std::size_t>(slot)] = deaths;
}

// An empty name is what marks a slot as unused in the table; the counters are zeroed so that the
// next player there does not inherit them.
void CGameOverDlg::ClearPlayer(int slot)
{
    if (!IsSlot(slot))
        return;
    m_playerNames[slot][0] = '\0';
    m_kills[static_cast<std::size_t>(slot)].SetAll(0);
    m_deaths[static_cast<std::size_t>(slot)].SetAll(0);
}

void CGameOverDlg::SetLocal(CPlayer* local)
{
    CPlayer* previous = m_local;
    // The new reference is taken before the old one is released, so passing the player already
    // held cannot drop its last reference in between. Null just gives up the current one.
    m_local = AddRecordRef(local);
    ReleaseRecord(previous);
}

void CGameOverDlg::Show(CPlayer* local, bool host)
{
    SetLocal(local);
    m_host = host;
    // A window still open from an earlier Show is closed first, so there is at most one.
    Destroy();
    Dialog* window = OpenModeless(GameOverSpec(), IDD_GAME_OVER, m_mainWindow);
    window->SetCommandHandler(
        [this](int id, int notification) { return notification != BN_CLICKED || OnCommand(id); });
    // Must be set before the calls below, since ShowStatistics and UpdateControls reach the
    // controls through m_window.
    m_window = window;
    ShowStatistics();
    SetDlgItemText(window, IDC_OVER_LEVEL_NAME, m_levelName);
    UpdateControls();
    window->show();
}

// Turns an open dialog into the host's: the level controls become usable and the button reads
// Continue. The statistics stay as shown, and without a window only the stored state changes.
void CGameOverDlg::HostChanged(CPlayer* local)
{
    SetLocal(local);
    m_host = true;
    if (m_window)
        UpdateControls();
}

void CGameOverDlg::Close()
{
    // The session is going: the dialog goes without asking for a next game.
    Destroy();
    SetLocal(nullptr);
}

void CGameOverDlg::Destroy()
{
    CloseModeless(m_window);
}

void CGameOverDlg::ShowStatistics()
{
    Dialog* d = m_window;
    for (int r = 0; r <= kTotalsRow; ++r) {
        // The totals row counts as present at all times; a player row needs a name.
        const bool rowPlayer = r == kTotalsRow || m_playerNames[r][0] != '\0';
        if (r < kTotalsRow) {
            const QString name =
                rowPlayer ? AnsiToQString(m_playerNames[r], kShownNameLength) : QStringLiteral("-");
            SetDlgItemText(d, IDC_OVER_ROW_NAME + r, name);
            SetDlgItemText(d, IDC_OVER_COLUMN_NAME + r, name);
        }
        for (int c = 0; c < kSlots; ++c) {
            char cell[32] = "";
            // The column's player owns the counters and the row picks the entry: with 3 kills and
            // 1 death in entry 5 of slot 2, column 2 of row 5 shows 3 (1). The cell stays blank
            // when either side has no player.
            if (rowPlayer && m_playerNames[c][0] != '\0')
                std::snprintf(cell, sizeof cell, "%i (%i)",
                              static_cast<int>(m_kills[static_cast<std::size_t>(c)].Get(r)),
                              static_cast<int>(m_deaths[static_cast<std::size_t>(c)].Get(r)));
            SetDlgItemText(d, GameOverCellId(r, c), cell);
        }
    }
}

void CGameOverDlg::UpdateControls()
{
    Dialog* d = m_window;
    // Players who are not the host see the level controls greyed and can only close the dialog.
    for (int id :
         {IDC_OVER_LEVEL_LABEL, IDC_OVER_LEVEL_NAME, IDC_OVER_LEVEL_INFO, IDC_OVER_BROWSE, IDC_OVER_OPTIONS})
        EnableDlgItem(d, id, m_host);
    SetDlgItemText(d, IDOK, m_host ? "Continue" : "Close");
}

bool CGameOverDlg::OnCommand(int id)
{
    switch (id) {
    case IDC_OVER_LEVEL_INFO:
        OnShowLevelInfo();
        return true;
    case IDC_OVER_BROWSE:
        OnBrowse();
        return true;
    case IDC_OVER_OPTIONS:
        OnOptions();
        return true;
    case IDOK:
    case IDCANCEL:
        // IDCANCEL takes the same path as IDOK, so a host who dismisses the dialog that way also
        // tries to post the next game. The window and the local player are let go only if
        // OnContinue agrees.
        if (OnContinue()) {
            Destroy();
            SetLocal(nullptr);
        }
        return true;
    default:
        return true;
    }
}

// Reads the level named in the edit field into the shared m_levelInfo, which the information
// dialog then shows. On failure it tells the user and returns false, and the caller stops.
bool CGameOverDlg::ReadTypedLevel()
{
    char typed[sizeof m_levelName];
    GetDlgItemText(m_window, IDC_OVER_LEVEL_NAME, typed, sizeof typed);
    if (!ReadNextLevel(m_levelInfo, typed, m_levelName)) {
        ErrorBox(m_window, kNoLevelText);
        return false;
    }
    return true;
}

void CGameOverDlg::OnShowLevelInfo()
{
    if (!ReadTypedLevel())
        return;
    // Modal over this dialog, which takes no input meanwhile (a disabled owner would disable it too).
    CLevelInfoDlg info(m_levelInfo, m_window);
    info.DoModal();
}

void CGameOverDlg::OnBrowse()
{
    CLevelBrowserDlg browser(m_window);
    // The browser runs modally, and this window may have been closed meanwhile, for example by
    // Close; the check keeps the lines below from using a window that is gone.
    if (browser.DoModal() != IDOK || !m_window)
        return;
    SetLevelName(browser.GetFileName());
    SetDlgItemText(m_window, IDC_OVER_LEVEL_NAME, m_levelName);
}

void CGameOverDlg::OnOptions()
{
    // Works directly on the stored rules, which OnContinue later posts with the next game.
    RunOptionsDialog(m_window, m_rules);
}

// Returns whether the dialog may close. Anyone but the host just leaves; the host must first get
// the next game posted with the typed level, the rules and the current player count.
bool CGameOverDlg::OnContinue()
{
    if (!m_host)
        return true;
    char typed[sizeof m_levelName];
    GetDlgItemText(m_window, IDC_OVER_LEVEL_NAME, typed, sizeof typed);
    // Asked at the moment of posting, because players may have come or gone while the dialog was
    // open; without a callback the count is 0.
    const int players = m_playerCount ? m_playerCount() : 0;
    switch (PostNextGame(m_messageCenter, m_levelInfo, m_local, typed, m_levelName, m_rules, players)) {
    case NextGameResult::Posted:
        return true;
    case NextGameResult::NoLevel:
        ErrorBox(m_window, kNoLevelText);
        return false;
    case NextGameResult::TooManyPlayers:
        ErrorBox(m_window, kTooManyPlayersText);
        return false;
    // No message here; the dialog simply stays open and the host can press Continue again.
    case NextGameResult::NotPosted:
        break;
    }
    return false;
}

// The message center and level info are dereferenced here, so the application must have created
// both already. It must also outlive this object, since the player count callback and the
// destructor use it.
CGameDialogs::CGameDialogs(CGameApp& app, QWidget* mainWindow)
    : m_app(app), m_gameOver(mainWindow, *app.MessageCenter(), *app.LevelInfo(),
                             [&app] { return app.OnGetPlayerCount(); }),
      m_showInfo(mainWindow)
{
    m_app.SetGameDialogs(&m_gameOver, &m_showInfo);
}

CGameDialogs::~CGameDialogs()
{
    // Runs before the two members are destroyed, so the application is not left with pointers to
    // dialogs that no longer exist.
    m_app.SetGameDialogs(nullptr, nullptr);
}
