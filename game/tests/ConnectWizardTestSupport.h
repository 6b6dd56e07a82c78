#pragma once

// What the wizard's tests share: the peer handler that feeds the wizard, the one provider, and a
// two-peer session on this machine for chat lines.

#include "PeerTestSupport.h"
#include "core/ConnectWizard.h"

#include <gtest/gtest.h>

namespace wizardtest {

inline HRESULT WizardHandler(void* context, DWORD type, void* message)
{
    return static_cast<CConnectWizard*>(context)->WizardMessageHandler(context, type, message);
}

inline const WizardProvider kTcpIp{kTcpIpProviderName, CLSID_DP8SP_TCPIP};

// A host and a joiner in one session of their own program.
struct PeerPair
{
    peertest::RecordingPeer host{"Host"};
    peertest::RecordingPeer joiner{"Joiner"};

    ::testing::AssertionResult Join()
    {
        GUID app = peertest::RandomGuid();
        if (host.Init() != S_OK || joiner.Init() != S_OK)
            return ::testing::AssertionFailure() << "peers did not start";
        if (host.Host(app, "Chat", 8, true) != S_OK)
            return ::testing::AssertionFailure() << "no session hosted";
        auto found = joiner.Find(app, {"Chat"});
        if (found.size() != 1)
            return ::testing::AssertionFailure() << "the session was not found";
        if (joiner.Join(found[0]) != S_OK)
            return ::testing::AssertionFailure() << "the join failed";
        return ::testing::AssertionSuccess();
    }
};

} // namespace wizardtest
