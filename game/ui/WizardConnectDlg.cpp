/*
 * Asks for the player's name and a connection type, and passes both to the wizard. Open must run
 * before the dialog is shown: it fills the list from the wizard's providers and selects the
 * preferred one. OnOK finds the chosen provider again through the index stored on its line, and
 * m_result carries the wizard's answer to the caller.
 */
#include "ui/GameDialogTables.h"
#include "ui/WizardDialogs.h"
#include "win/AnsiText.h"
#include "win/MessageBox.h"

#include <QListWidget>

namespace {

// The wizard's title is single-byte text; the result is UTF-8.
std::string Caption(const CConnectWizard& wizard, const char* suffix)
{
    return AnsiToQString(wizard.GetTitle()).toStdString() + suffix;
}

} // namespace

DialogSpec ConnectSpec(const char* caption)
{
    // LBS_SORT means a row number says nothing about the provider's place in m_providers, and
    // LBS_NOTIFY is what makes a list box report double clicks.
    return DialogSpec{
        caption,
        282,
        151,
        {
            {IDC_STATIC, ControlKind::Static, "Player Name:", 7, 10, 43, 8},
            {IDC_PLAYER_NAME, ControlKind::Edit, "", 7, 22, 268, 14, ES_AUTOHSCROLL | WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "Connection Type:", 7, 41, 57, 8},
            {IDC_PROVIDER_LIST, ControlKind::ListBox, "", 7, 53, 268, 72,
             LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "OK", 171, 130, 50, 14, WS_TABSTOP},
            {IDCANCEL, ControlKind::Button, "Cancel", 225, 130, 50, 14, WS_TABSTOP},
        },
        "MS Shell Dlg",
        8,
    };
}

void SetDialogId(QWidget* dialog, int id)
{
    dialog->setProperty("dialogId", id);
}

CConnectDlg::CConnectDlg(CConnectWizard& wizard, QWidget* parent)
    : Dialog(ConnectSpec(Caption(wizard, " - Multiplayer Connect").c_str()), parent), m_wizard(wizard)
{
    SetDialogId(this, IDD_MULTIPLAYER_CONNECT);
    SetCommandHandler([this](int id, int notification) { return OnCommand(id, notification); });
}

HRESULT CConnectDlg::Open()
{
    SetDlgItemText(this, IDC_PLAYER_NAME, m_wizard.GetPlayerName());
    HRESULT hr = m_wizard.EnumProviders(m_providers);
    // A failure leaves the list empty and goes back to the caller.
    if (FAILED(hr))
        return hr;
    auto* list = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PROVIDER_LIST));
    for (std::size_t i = 0; i < m_providers.size(); ++i) {
        int row = ListBoxAddString(this, IDC_PROVIDER_LIST, AnsiToQString(m_providers[i].name));
        if (row < 0 || !list)
            return E_FAIL;
        // The line keeps the index of its provider: the list sorts its lines.
        list->item(row)->setData(Qt::UserRole, static_cast<int>(i));
    }
    int preferred = m_wizard.PreferredProviderIndex(m_providers);
    // The first row stays selected if no line carries the preferred index.
    int select = 0;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toInt() == preferred)
            select = row;
    ListBoxSetCurSel(this, IDC_PROVIDER_LIST, select);
    list->setFocus();
    return S_OK;
}

bool CConnectDlg::OnCommand(int id, int notification)
{
    // A double click on a provider counts as OK.
    if (id == IDOK || (id == IDC_PROVIDER_LIST && notification == LBN_DBLCLK)) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        // The result is set before the dialog closes, so the caller can tell quitting from an
        // answer of the wizard.
        m_result = kWizardQuit;
        done(IDCANCEL);
        return true;
    }
    return false;
}

void CConnectDlg::OnOK()
{
    char typed[kWizardTextSize];
    GetDlgItemText(this, IDC_PLAYER_NAME, typed, sizeof typed);
    // Stays null when no line is selected or its index is out of range; the wizard is called all
    // the same and decides what that means.
    const WizardProvider* provider = nullptr;
    int row = ListBoxGetCurSel(this, IDC_PROVIDER_LIST);
    if (auto* list = qobject_cast<QListWidget*>(GetDlgItem(this, IDC_PROVIDER_LIST)); list && row >= 0) {
        bool ok = false;
        int index = list->item(row)->data(Qt::UserRole).toInt(&ok);
        if (ok && index >= 0 && static_cast<std::size_t>(index) < m_providers.size())
            provider = &m_providers[static_cast<std::size_t>(index)];
    }
    HRESULT hr = m_wizard.OnConnectOK(typed, provider);
    // S_FALSE is a success code, so FAILED would not catch it. The dialog stays open for another
    // try.
    if (hr == S_FALSE) {
        MessageBox(this, QStringLiteral("You must enter a valid player name."),
                   QString::fromUtf8(kWizardMessageCaption), MB_OK);
        return;
    }
    // Every other answer, errors included, closes the dialog with IDOK, so the caller has to look
    // at m_result to learn how it went.
    m_result = hr;
    done(IDOK);
}
