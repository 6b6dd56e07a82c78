#pragma once

// What the wizard's tests share: the peer handler that feeds the wizard, a two-peer session on this
// machine for chat lines, and made-up answers to a search.

#include "LoopbackDialogs.h"
#include "PeerTestSupport.h"
#include "core/session/ConnectWizard.h"

#include <gtest/gtest.h>

namespace wizardtest {

inline HRESULT WizardHandler(void* context, DWORD type, void* message)
{
    return static_cast<CConnectWizard*>(context)->WizardMessageHandler(context, type, message);
}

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

inline GUID Instance(std::uint8_t n)
{
    GUID g;
    g.Data1 = n;
    return g;
}

// An answer to a search, as the peer hands it to the handler: session `instance` on this machine.
struct Response
{
    DPN_APPLICATION_DESC desc;
    IDirectPlay8Address sender;
    IDirectPlay8Address device;
    DPNMSG_ENUM_HOSTS_RESPONSE message;

    Response(std::uint8_t instance, const std::string& name, DWORD current, DWORD max, DWORD latency)
    {
        desc.guidInstance = Instance(instance);
        desc.sessionName = name;
        desc.dwCurrentPlayers = current;
        desc.dwMaxPlayers = max;
        sender.SetSP(CLSID_DP8SP_TCPIP);
        sender.SetHostName("127.0.0.1");
        device.SetSP(CLSID_DP8SP_TCPIP);
        message.pApplicationDescription = &desc;
        message.pAddressSender = &sender;
        message.pAddressDevice = &device;
        message.dwRoundTripLatencyMS = latency;
    }
};

inline void Deliver(CConnectWizard& wizard, Response& r)
{
    EXPECT_EQ(wizard.WizardMessageHandler(nullptr, DPN_MSGID_ENUM_HOSTS_RESPONSE, &r.message), S_OK);
}

} // namespace wizardtest
