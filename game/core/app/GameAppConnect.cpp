#include "core/app/GameApp.h"
#include "core/session/ConnectWizard.h"
#include "peer/DirectPlay8.h"

#include <cstdio>

namespace {

// The wizard's names come back into the settings texts, cut to fit.
template <std::size_t N> void CopyBack(char (&to)[N], const char* from)
{
    std::snprintf(to, N, "%s", from ? from : "");
}

} // namespace

void CGameApp::SetConnectDialogs(IConnectDialogs* dialogs)
{
    m_connectDialogs = dialogs;
    if (CConnectWizard* wizard = ConnectWizard())
        wizard->SetDialogs(dialogs);
}

bool CGameApp::RunConnectWizard()
{
    CConnectWizard* wizard = ConnectWizard();
    if (!wizard)
        return false;
    if (m_connectDialogs)
        wizard->SetDialogs(m_connectDialogs);
    wizard->SetPlayerName(m_texts.playerName);
    wizard->SetSessionName(m_texts.sessionName);
    wizard->SetLevelName(m_texts.levelName);
    wizard->SetProvider(m_texts.preferredProvider);
    wizard->SetSettings(m_preferredSettings);

    HRESULT result = S_OK;
    {
        CModalScope modal(*this);
        result = wizard->DoConnectWizard(false);
    }
    // Only the wizard's own "done" means a session: any other code, success or not, leaves the
    // peer unconnected rather than counting an odd outcome as a connection.
    const bool connected = result == kWizardForward;
    if (connected) {
        CopyBack(m_texts.playerName, wizard->GetPlayerName());
        CopyBack(m_texts.sessionName, wizard->GetSessionName());
        CopyBack(m_texts.levelName, wizard->GetLevelName());
        CopyBack(m_texts.preferredProvider, wizard->GetProvider());
    }
    // The Options dialog may have changed the rules even when the wizard was then cancelled.
    m_preferredSettings = wizard->GetSettings();
    return connected;
}

void CGameApp::OpenSendMessageDialog()
{
    if (m_connectDialogs)
        m_connectDialogs->OpenSendMessage([this](const char* text) { SendChatText(text); });
}

HRESULT CGameApp::SendChatText(const char* text)
{
    if (!m_peer)
        return E_FAIL;
    return SendChatLine(*m_peer, text, LocalColour());
}
