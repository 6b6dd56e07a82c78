#include "ui/WizardDialogs.h"

#include "ui/AddressPrompt.h"
#include "ui/SendMessageDlg.h"

CWizardDialogs::CWizardDialogs(QWidget* mainWindow, CreateGameNeighbours neighbours)
    : m_mainWindow(mainWindow), m_neighbours(std::move(neighbours))
{
}

CWizardDialogs::~CWizardDialogs()
{
    delete m_sendMessage.data();
}

bool CWizardDialogs::AskForAddress(std::string& hostName, std::uint16_t& port)
{
    // Over the dialog that searches or joins, when one is open.
    QWidget* owner = m_games ? static_cast<QWidget*>(m_games.data()) : m_mainWindow;
    return AskForSessionAddress(owner, hostName, port);
}

void CWizardDialogs::OpenSendMessage(std::function<void(const char* text)> send)
{
    // An open dialog keeps its text: choosing Send Message again changes nothing.
    if (m_sendMessage)
        return;
    auto* dialog = new CSendMessageDlg(std::move(send), m_mainWindow);
    m_sendMessage = dialog;
    dialog->show();
}
