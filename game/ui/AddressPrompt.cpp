/*
 * Asks for a session's host and port in a modal dialog and hands them back only when both pass the
 * checks. AskForSessionAddress fills the dialog from the caller's values and runs it; a click on
 * OK goes through OnCommand to Accept, which stores the checked texts in the members the caller
 * then reads. Port 0 stands for a blank field in both directions.
 */
#include "ui/AddressPrompt.h"

#include "ui/GameDialogTables.h"
#include "ui/WizardDialogs.h"
#include "win/AnsiText.h"
#include "win/MessageBox.h"

namespace {

// A host name is at most 253 characters (the peer layer refuses longer ones).
constexpr std::size_t kMaxHostName = 253;

} // namespace

DialogSpec AddressSpec()
{
    return DialogSpec{
        "Session Address",
        220,
        86,
        {
            {IDC_STATIC, ControlKind::Static, "Host name or address (blank searches the local network):", 7,
             7, 206, 8},
            {IDC_ADDRESS_HOST, ControlKind::Edit, "", 7, 18, 206, 14, ES_AUTOHSCROLL | WS_TABSTOP},
            {IDC_STATIC, ControlKind::Static, "Port (blank for the default):", 7, 38, 120, 8},
            {IDC_ADDRESS_PORT, ControlKind::Edit, "", 7, 49, 50, 14, ES_AUTOHSCROLL | WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "OK", 109, 67, 50, 14, WS_TABSTOP},
            {IDCANCEL, ControlKind::Button, "Cancel", 163, 67, 50, 14, WS_TABSTOP},
        },
        "MS Shell Dlg",
        8,
    };
}

CAddressPromptDlg::CAddressPromptDlg(const std::string& hostName, std::uint16_t port, QWidget* parent)
    : Dialog(AddressSpec(), parent), m_hostName(hostName), m_port(port)
{
    SetDialogId(this, IDD_ADDRESS_PROMPT);
    SetDlgItemText(this, IDC_ADDRESS_HOST, m_hostName.c_str());
    // Port 0 leaves the field empty, and Accept turns an empty field back into 0.
    if (port)
        SetDlgItemInt(this, IDC_ADDRESS_PORT, port);
    SetCommandHandler(
        [this](int id, int notification) { return notification == BN_CLICKED && OnCommand(id); });
}

bool CAddressPromptDlg::OnCommand(int id)
{
    if (id == IDOK && Accept())
        done(IDOK);
    else if (id == IDCANCEL)
        done(IDCANCEL);
    // OK counts as handled even when Accept refused the entry; the dialog then stays open with the
    // typed text.
    return id == IDOK || id == IDCANCEL;
}

bool CAddressPromptDlg::Accept()
{
    std::string host = QStringToAnsi(GetDlgItemText(this, IDC_ADDRESS_HOST).trimmed());
    // The limit is compared with the bytes of the converted, trimmed text.
    if (host.size() > kMaxHostName) {
        MessageBox(this, QString::fromUtf8(kAddressHostError), QString::fromUtf8(kWizardMessageCaption),
                   MB_OK | MB_ICONERROR);
        return false;
    }
    std::uint16_t port = 0;
    QString portText = GetDlgItemText(this, IDC_ADDRESS_PORT).trimmed();
    if (!portText.isEmpty()) {
        bool ok = false;
        uint value = portText.toUInt(&ok, 10);
        // Text that is no decimal number, such as 12a, clears ok; 0 and 70000 parse but fall
        // outside the range.
        if (!ok || value < 1 || value > 65535) {
            MessageBox(this, QString::fromUtf8(kAddressPortError), QString::fromUtf8(kWizardMessageCaption),
                       MB_OK | MB_ICONERROR);
            return false;
        }
        port = static_cast<std::uint16_t>(value);
    }
    // Both values are stored together after the last check, so a refused entry leaves the old ones
    // untouched.
    m_hostName = host;
    m_port = port;
    return true;
}

bool AskForSessionAddress(QWidget* parent, std::string& hostName, std::uint16_t& port)
{
    // The caller's variables are written only after OK; cancelling leaves them as they were.
    CAddressPromptDlg dialog(hostName, port, parent);
    if (dialog.exec() != IDOK)
        return false;
    hostName = dialog.HostName();
    port = dialog.Port();
    return true;
}
