/*
 * Runs the Multiplayer Games dialog and the CWizardDialogs calls that open the wizard's dialogs.
 * Commands arrive in OnCommand, while two timers do the waiting: one expires and relists found
 * games during a search, the other polls a join until it has a result. The wizard object holds the
 * search and connect state, so the handlers ask it and keep no flags of their own. Leaving goes
 * through End, which must store m_result before it calls done, because done cancels a pending join
 * unless the result is kWizardForward.
 */
#include "ui/CreateGameDlg.h"
#include "ui/GameDialogTables.h"
#include "ui/WizardDialogs.h"
#include "win/AnsiText.h"
#include "win/MessageBox.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QListWidget>
#include <cstring>

namespace {

constexpr int kSearchIntervalMs = 250;
constexpr int kConnectPollMs = 100;

// Copies the raw bytes, so an item's data does not depend on the vector of lines, which is gone
// after the refresh.
QByteArray GuidBytes(const GUID& guid)
{
    return QByteArray(reinterpret_cast<const char*>(&guid), sizeof guid);
}

// The game a line stands for; false for the hint line.
bool LineGuid(QListWidget* list, int row, GUID& guid)
{
    if (!list || row < 0 || row >= list->count())
        return false;
    // The hint line has no UserRole data, so its array is empty and fails the size check. On
    // false, guid stays unwritten and must not be read.
    QByteArray bytes = list->item(row)->data(Qt::UserRole).toByteArray();
    if (bytes.size() != static_cast<qsizetype>(sizeof guid))
        return false;
    std::memcpy(&guid, bytes.constData(), sizeof guid);
    return true;
}

void ShowBox(QWidget* owner, const char* text, std::uint32_t flags)
{
    MessageBox(owner, QString::fromUtf8(text), QString::fromUtf8(kWizardMessageCaption), flags);
}

} // namespace

// LBS_SORT makes the list choose the place of an added line, so its row is known only from the add
// call. The button labelled Cancel has the id IDC_BACK and ends with kWizardBack, whereas IDCANCEL
// ends with kWizardQuit.
DialogSpec GamesSpec(const std::string& caption)
{
    return DialogSpec{
        caption.c_str(),
        282,
        140,
        {
            {IDC_STATIC, ControlKind::Static, "Select Game To Join:", 7, 15, 69, 8},
            {IDC_SEARCH_CHECK, ControlKind::CheckBox, "Start Search", 220, 7, 55, 14,
             BS_PUSHLIKE | WS_TABSTOP},
            {IDC_GAMES_LIST, ControlKind::ListBox, "", 7, 24, 268, 91,
             LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
            {IDC_JOIN, ControlKind::Button, "Join", 7, 119, 50, 14, WS_TABSTOP},
            {IDC_CREATE, ControlKind::Button, "Create", 61, 119, 50, 14, WS_TABSTOP},
            {IDC_BACK, ControlKind::Button, "Cancel", 225, 119, 50, 14, WS_TABSTOP},
        },
        "MS Shell Dlg",
        8,
    };
}

CGamesDlg::CGamesDlg(CConnectWizard& wizard, const CreateGameNeighbours& neighbours, QWidget* parent)
    : Dialog(GamesSpec(AnsiToQString(wizard.GetTitle()).toStdString() + " - Multiplayer Games"), parent),
      m_wizard(wizard), m_neighbours(neighbours)
{
    SetDialogId(this, IDD_MULTIPLAYER_GAMES);
    SetCommandHandler([this](int id, int notification) { return OnCommand(id, notification); });
    m_searchTimer.setInterval(kSearchIntervalMs);
    m_connectTimer.setInterval(kConnectPollMs);
    connect(&m_searchTimer, &QTimer::timeout, this, &CGamesDlg::OnSearchTimer);
    connect(&m_connectTimer, &QTimer::timeout, this, &CGamesDlg::OnConnectTimer);
    // A search from an earlier opening does not carry over.
    if (m_wizard.IsSearching())
        m_wizard.StopSearch();
    CheckDlgButton(this, IDC_SEARCH_CHECK, false);
    SetDlgItemText(this, IDC_SEARCH_CHECK, QStringLiteral("Start Search"));
    // Must follow the stop above, since the hint's text depends on IsSearching.
    ShowSearchHint();
}

CGamesDlg::~CGamesDlg()
{
    m_searchTimer.stop();
    m_connectTimer.stop();
}

void CGamesDlg::done(int r)
{
    // Closing ends the search with the dialog.
    m_searchTimer.stop();
    m_connectTimer.stop();
    if (m_wizard.IsSearching())
        m_wizard.StopSearch();
    // A join still running when the player leaves the dialog must not complete behind its back.
    if (m_result != kWizardForward)
        m_wizard.CancelConnect();
    Dialog::done(r);
}

// Back and forward both close with IDOK, so the value exec returns cannot tell them apart;
// RunGamesDialog reads Result instead.
void CGamesDlg::End(HRESULT result)
{
    m_result = result;
    done(result == kWizardQuit ? IDCANCEL : IDOK);
}

bool CGamesDlg::OnCommand(int id, int notification)
{
    switch (id) {
    case IDC_SEARCH_CHECK:
        ToggleSearch();
        return true;
    case IDC_JOIN:
        JoinGame();
        return true;
    case IDC_GAMES_LIST:
        if (notification == LBN_DBLCLK)
            JoinGame();
        return true;
    case IDC_CREATE:
        CreateGame();
        return true;
    case IDC_BACK:
        End(kWizardBack);
        return true;
    case IDCANCEL:
        End(kWizardQuit);
        return true;
    case IDOK:
        return true; // Enter has no default button to press here
    default:
        return false;
    }
}

void CGamesDlg::ToggleSearch()
{
    if (m_wizard.IsSearching()) {
        m_wizard.StopSearch();
        ShowSearchStopped();
        return;
    }
    CheckDlgButton(this, IDC_SEARCH_CHECK, true);
    SetDlgItemText(this, IDC_SEARCH_CHECK, QStringLiteral("Searching..."));
    m_searchTimer.start();
    if (FAILED(m_wizard.StartSearch())) {
        // Button, label and timer were switched on before StartSearch, so a failure takes all
        // three back before the modal box opens.
        ShowSearchStopped();
        ShowBox(this, "Error enumerating DirectPlay games.", MB_OK | MB_ICONERROR);
    }
}

void CGamesDlg::ShowSearchStopped()
{
    m_searchTimer.stop();
    CheckDlgButton(this, IDC_SEARCH_CHECK, false);
    SetDlgItemText(this, IDC_SEARCH_CHECK, QStringLiteral("Start Search"));
    ShowSearchHint();
}

void CGamesDlg::OnSearchEnded()
{
    // A search started again since the peer ended the old one stays shown.
    if (!m_wizard.IsSearching())
        ShowSearchStopped();
}

// The hint becomes the list's only line. It is selected but carries no GUID, so Join is disabled
// with it.
void CGamesDlg::ShowSearchHint()
{
    ListBoxResetContent(this, IDC_GAMES_LIST);
    ListBoxAddString(this, IDC_GAMES_LIST,
                     QString::fromUtf8(m_wizard.IsSearching() ? kSearchHintSearching : kSearchHintIdle));
    ListBoxSetCurSel(this, IDC_GAMES_LIST, 0);
    EnableDlgItem(this, IDC_JOIN, false);
}

void CGamesDlg::RefreshGameList()
{
    std::vector<WizardGameLine> lines;
    // On false the list stays untouched, which keeps the player's selection and scroll position
    // between changes.
    if (!m_wizard.TakeGameList(lines))
        return;
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_GAMES_LIST));
    if (!list)
        return;
    // The selection is remembered by GUID and read before the reset removes the items. A row
    // number would not do: a game at row 0 moves to row 1 when a new line sorts before it.
    GUID selected;
    bool hadSelection = LineGuid(list, ListBoxGetCurSel(this, IDC_GAMES_LIST), selected);
    list->setUpdatesEnabled(false);
    if (!lines.empty()) {
        ListBoxResetContent(this, IDC_GAMES_LIST);
        // A refresh during a running join must not enable the button again.
        EnableDlgItem(this, IDC_JOIN, !m_wizard.IsConnecting());
        int select = 0;
        for (const WizardGameLine& line : lines) {
            // The GUID is attached at once, while the returned row is still right; the next sorted
            // insert may shift it.
            int row = ListBoxAddString(this, IDC_GAMES_LIST, AnsiToQString(line.text));
            if (row >= 0)
                list->item(row)->setData(Qt::UserRole, GuidBytes(line.instance));
        }
        // A separate pass, because rows are final only after the last insert. If the selected game
        // is gone, select stays 0 and the first line is chosen.
        for (int row = 0; hadSelection && row < list->count(); ++row) {
            GUID guid;
            if (LineGuid(list, row, guid) && guid == selected)
                select = row;
        }
        ListBoxSetCurSel(this, IDC_GAMES_LIST, select);
    } else {
        ShowSearchHint();
    }
    list->setUpdatesEnabled(true);
    list->update();
}

void CGamesDlg::OnSearchTimer()
{
    if (!m_wizard.IsSearching())
        return;
    // Expiring comes first, so that games dropped now can leave the list in the same tick.
    m_wizard.ExpireGames();
    RefreshGameList();
}

void CGamesDlg::OnConnectTimer()
{
    HRESULT result = S_OK;
    if (!m_wizard.PollConnect(result))
        return;
    // Stopped before the message box: its modal loop still delivers timer events, which would poll
    // a finished connect again.
    m_connectTimer.stop();
    EnableDlgItem(this, IDC_CREATE, true);
    if (SUCCEEDED(result)) {
        End(kWizardForward);
        return;
    }
    ShowBox(this, "Unable to join game.", MB_OK | MB_ICONERROR);
}

void CGamesDlg::JoinGame()
{
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_GAMES_LIST));
    GUID instance;
    // S_FALSE stands for "nothing to join": it remains when no line with a GUID is selected, and
    // the wizard's own S_FALSE gets the same message.
    HRESULT hr = S_FALSE;
    if (!m_wizard.IsConnecting() && LineGuid(list, ListBoxGetCurSel(this, IDC_GAMES_LIST), instance))
        hr = m_wizard.JoinGame(instance);
    else if (m_wizard.IsConnecting())
        return; // one connect at a time: a double click on a line while it runs changes nothing
    if (hr == S_FALSE) {
        ShowBox(this, "There are no games to join.", MB_OK);
        return;
    }
    if (FAILED(hr)) {
        ShowBox(this, "Unable to join game.", MB_OK | MB_ICONERROR);
        return;
    }
    // From here OnConnectTimer finishes the join. Create is disabled meanwhile, so that hosting
    // cannot start beside it.
    m_connectTimer.start();
    EnableDlgItem(this, IDC_JOIN, false);
    EnableDlgItem(this, IDC_CREATE, false);
}

void CGamesDlg::CreateGame()
{
    int answer = IDCANCEL;
    {
        // Modal over this dialog, which takes no input meanwhile.
        CCreateGameDlg create(m_wizard, m_neighbours, this);
        answer = create.exec();
    }
    // Cancelling leaves a running search alone; it is stopped only once a game is about to be
    // hosted.
    if (answer != IDOK)
        return;
    if (m_wizard.IsSearching()) {
        m_wizard.StopSearch();
        ShowSearchStopped();
    }
    if (FAILED(m_wizard.HostGame())) {
        ShowBox(this, "Unable to create game.", MB_OK | MB_ICONERROR);
        return;
    }
    End(kWizardForward);
}

HRESULT CWizardDialogs::RunConnectDialog(CConnectWizard& wizard)
{
    CConnectDlg dialog(wizard, m_mainWindow);
    if (HRESULT hr = dialog.Open(); FAILED(hr))
        return hr;
    dialog.exec();
    return dialog.Result();
}

HRESULT CWizardDialogs::RunGamesDialog(CConnectWizard& wizard)
{
    CGamesDlg dialog(wizard, m_neighbours, m_mainWindow);
    // Set only while the dialog runs: AskForAddress uses it as owner, and PostSearchEnded's queued
    // call finds the dialog through it.
    m_games = &dialog;
    dialog.exec();
    m_games = nullptr;
    return dialog.Result();
}

// The queued call may run after a new search has begun, which is why OnSearchEnded asks
// IsSearching again.
void CWizardDialogs::PostSearchEnded()
{
    // From the peer's thread: the dialog is reached on the main thread, if it is still open then.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_games)
                m_games->OnSearchEnded();
        },
        Qt::QueuedConnection);
}
