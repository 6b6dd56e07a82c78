/*
 * Asks for one line of text and passes it to a callback, then closes and removes itself. The
 * command handler lets only clicks through to OnCommand, which deals with Send and Cancel alike
 * except for the callback.
 */
#include "ui/SendMessageDlg.h"

#include "core/session/ConnectWizard.h"
#include "ui/GameDialogTables.h"
#include "ui/WizardDialogs.h"

DialogSpec SendMessageSpec()
{
    return DialogSpec{
        "Send Message",
        275,
        60,
        {
            {IDC_STATIC, ControlKind::Static, "Message to send:", 7, 7, 57, 8},
            {IDC_SEND_TEXT, ControlKind::Edit, "", 14, 17, 254, 14, ES_AUTOHSCROLL | WS_TABSTOP},
            {IDCANCEL, ControlKind::Button, "Cancel", 161, 39, 50, 14, WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "Send", 218, 39, 50, 14, WS_TABSTOP},
        },
    };
}

CSendMessageDlg::CSendMessageDlg(std::function<void(const char* text)> send, QWidget* parent)
    : Dialog(SendMessageSpec(), parent), m_send(std::move(send))
{
    SetDialogId(this, IDD_SEND_MESSAGE);
    setModal(false);
    SetCommandHandler(
        [this](int id, int notification) { return notification == BN_CLICKED && OnCommand(id); });
}

bool CSendMessageDlg::OnCommand(int id)
{
    if (id != IDOK && id != IDCANCEL)
        return false;
    // An empty callback is skipped, since calling an empty std::function throws. The text lives on
    // the stack, so it is valid only during the call.
    if (id == IDOK && m_send) {
        char text[kWizardTextSize];
        GetDlgItemText(this, IDC_SEND_TEXT, text, sizeof text);
        m_send(text);
    }
    done(id);
    // Deletion waits for the event loop because this runs inside the dialog's own handler.
    deleteLater();
    return true;
}
