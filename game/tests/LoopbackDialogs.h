#pragma once

// The connect wizard's dialogs as tests answer them: the addressing prompt always names this
// machine, so that no search ever goes to the whole network; the two wizard pages do what the test
// gives them, or cancel. Tests that script more override them.

#include "core/session/ConnectWizard.h"

#include <cstdint>
#include <functional>
#include <string>

namespace test {

inline const WizardProvider kTcpIp{kTcpIpProviderName, CLSID_DP8SP_TCPIP};

struct LoopbackDialogs : IConnectDialogs
{
    std::function<HRESULT(CConnectWizard&)> connect; // the Connect dialog; cancels when empty
    std::function<HRESULT(CConnectWizard&)> games;   // the Games dialog; cancels when empty
    int prompts = 0;                                 // addressing prompts answered

    HRESULT RunConnectDialog(CConnectWizard& wizard) override
    {
        return connect ? connect(wizard) : kWizardQuit;
    }
    HRESULT RunGamesDialog(CConnectWizard& wizard) override { return games ? games(wizard) : kWizardQuit; }
    void PostSearchEnded() override {}
    bool AskForAddress(std::string& hostName, std::uint16_t& port) override
    {
        ++prompts;
        hostName = "127.0.0.1";
        port = 0;
        return true;
    }
    void OpenSendMessage(std::function<void(const char*)>) override {}
};

} // namespace test
