/*
 * Lets the host pick a level, a game name and the rules, keeping the results in the connect wizard
 * rather than in the dialog. The constructor fills the fields from the wizard, and each button's
 * click passes through OnCommand to its handler. Browsing, level information and options are
 * callbacks of the neighbours, which may be empty. The wizard and the neighbours are held by
 * reference, so both must outlive the dialog.
 */
#include "ui/CreateGameDlg.h"

#include "ui/GameDialogTables.h"
#include "win/MessageBox.h"

namespace {

void ErrorBox(QWidget* owner, const char* text)
{
    MessageBox(owner, QString::fromUtf8(text), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

} // namespace

DialogSpec CreateGameSpec()
{
    return DialogSpec{
        "Create Game",
        186,
        103,
        {
            {IDC_STATIC, ControlKind::Static, "Level:", 5, 5, 20, 8},
            {IDC_LEVEL_NAME, ControlKind::Edit, "", 10, 15, 170, 14, ES_AUTOHSCROLL | WS_TABSTOP},
            {IDC_SHOW_LEVEL_INFO, ControlKind::Button, "Show Level Info", 6, 33, 60, 14, WS_TABSTOP},
            {IDC_BROWSE_LEVEL, ControlKind::Button, "Browse", 130, 33, 50, 14, WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "Game Name:", 5, 54, 42, 8},
            {IDC_GAME_NAME, ControlKind::Edit, "", 10, 64, 170, 14, ES_AUTOHSCROLL | WS_TABSTOP},
            {IDC_GAME_OPTIONS, ControlKind::Button, "Options", 6, 84, 50, 14, WS_TABSTOP},
            {IDCANCEL, ControlKind::Button, "Cancel", 76, 84, 50, 14, WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "OK", 130, 84, 50, 14, WS_TABSTOP},
        },
        "MS Shell Dlg",
        8,
    };
}

CCreateGameDlg::CCreateGameDlg(CConnectWizard& wizard, const CreateGameNeighbours& neighbours,
                               QWidget* parent)
    : Dialog(CreateGameSpec(), parent), m_wizard(wizard), m_neighbours(neighbours)
{
    SetDialogId(this, IDD_CREATE_GAME);
    SetCommandHandler(
        [this](int id, int notification) { return notification == BN_CLICKED && OnCommand(id); });
    SetDlgItemText(this, IDC_GAME_NAME, m_wizard.GetSessionName());
    SetDlgItemText(this, IDC_LEVEL_NAME, m_wizard.GetLevelName());
}

bool CCreateGameDlg::OnCommand(int id)
{
    switch (id) {
    case IDOK:
        OnOK();
        return true;
    case IDCANCEL:
        done(IDCANCEL);
        return true;
    case IDC_BROWSE_LEVEL:
        OnBrowse();
        return true;
    case IDC_SHOW_LEVEL_INFO:
        OnShowLevelInfo();
        return true;
    case IDC_GAME_OPTIONS:
        OnOptions();
        return true;
    default:
        return false;
    }
}

// Passes the level field's current text to the wizard, whose answer tells whether the level could
// be read. OK and Show Level Info both come here first, so neither works from an earlier text
// after the host has edited the field.
bool CCreateGameDlg::ReadTypedLevel()
{
    char typed[kWizardTextSize];
    GetDlgItemText(this, IDC_LEVEL_NAME, typed, sizeof typed);
    return m_wizard.ReadTypedLevel(typed);
}

void CCreateGameDlg::OnOK()
{
    char name[kWizardTextSize];
    GetDlgItemText(this, IDC_GAME_NAME, name, sizeof name);
    // The name goes to the wizard before it is checked, so an empty one replaces the old name
    // there even though the dialog stays open.
    m_wizard.SetSessionName(name);
    if (name[0] == '\0') {
        ErrorBox(this, "You must enter a Game Name!");
        return;
    }
    if (!ReadTypedLevel()) {
        ErrorBox(this, kLevelErrorText);
        return;
    }
    // Reached only with a name set and the level read by the call above; the dialog closes after
    // the wizard has accepted that level.
    m_wizard.AcceptLevel();
    done(IDOK);
}

void CCreateGameDlg::OnBrowse()
{
    if (!m_neighbours.browseLevels)
        return;
    std::string fileName;
    if (!m_neighbours.browseLevels(this, fileName))
        return;
    m_wizard.SetLevelName(fileName.c_str());
    // The field is filled from the wizard, not from fileName, so it shows the name as the wizard
    // keeps it.
    SetDlgItemText(this, IDC_LEVEL_NAME, m_wizard.GetLevelName());
}

void CCreateGameDlg::OnShowLevelInfo()
{
    // A level that cannot be read is reported even when no showLevelInfo callback is given.
    if (!ReadTypedLevel()) {
        ErrorBox(this, kLevelErrorText);
        return;
    }
    if (m_neighbours.showLevelInfo)
        m_neighbours.showLevelInfo(this);
}

void CCreateGameDlg::OnOptions()
{
    // The Options dialog comes from its owner (CreateGameNeighbours::options); until it is given,
    // the button does nothing. It edits a copy, which the wizard keeps only after OK.
    if (!m_neighbours.options)
        return;
    GameSettings settings = m_wizard.GetSettings();
    if (m_neighbours.options(this, settings))
        m_wizard.SetSettings(settings);
}
