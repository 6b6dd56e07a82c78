/*
 * Checks what a caller gets back from the peer and address calls without a second player: the
 * error codes, the buffer sizes and the copied values. The calls before Initialize are tried on a
 * bare peer, and the later tests initialise a RecordingPeer first. Variable-sized answers follow
 * one pattern, in which a call without a buffer yields the size and a second call fills a buffer
 * of that size. The address test needs no peer at all.
 */
#include "PeerTestSupport.h"

#include <cstring>
#include <gtest/gtest.h>

using namespace peertest;

namespace {

// Being uninitialised must be reported whatever the arguments are: some cases pass null pointers,
// zero counts or player 0 and still expect the same code.
TEST(Api, EveryCallBeforeInitializeIsRefused)
{
    IDirectPlay8Peer peer;
    DWORD size = 0, count = 0;
    DPN_SP_CAPS caps;
    DPN_APPLICATION_DESC desc;
    DPN_PLAYER_INFO info;
    DPN_BUFFER_DESC buffer{1, reinterpret_cast<const BYTE*>("x")};
    auto host = Loopback();
    struct Case
    {
        const char* name;
        std::function<HRESULT()> call;
    };
    // The lambdas refer to the locals above, so these must outlive the loop that runs the calls.
    const Case cases[] = {
        {"Close", [&] { return peer.Close(0); }},
        {"EnumServiceProviders",
         [&] { return peer.EnumServiceProviders(nullptr, nullptr, nullptr, &size, &count, 0); }},
        {"GetSPCaps", [&] { return peer.GetSPCaps(CLSID_DP8SP_TCPIP, &caps, 0); }},
        {"EnumHosts",
         [&] { return peer.EnumHosts(desc, host.get(), nullptr, 1, 10, 10, nullptr, nullptr, 0); }},
        {"SetPeerInfo", [&] { return peer.SetPeerInfo(info, nullptr, nullptr, 0); }},
        {"GetPeerInfo", [&] { return peer.GetPeerInfo(1, nullptr, &size, 0); }},
        {"Host", [&] { return peer.Host(desc, nullptr, 0, nullptr, 0); }},
        {"Connect", [&] { return peer.Connect(desc, host.get(), nullptr, nullptr, nullptr, nullptr, 0); }},
        {"SendTo", [&] { return peer.SendTo(0, &buffer, 1, 0, nullptr, nullptr, 0); }},
        {"CancelAsyncOperation", [&] { return peer.CancelAsyncOperation(0, DPNCANCEL_ALL_OPERATIONS); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), DPNERR_UNINITIALIZED) << c.name;
    // The refused calls have left the peer uninitialised, so this answer is about the missing
    // handler.
    EXPECT_EQ(peer.Initialize(nullptr, nullptr, 0), DPNERR_INVALIDPARAM);
}

TEST(Api, ProviderListAndCapabilitiesAnswerAsTheWizardAsks)
{
    RecordingPeer p;
    ASSERT_EQ(p.Init(), S_OK);
    // The handler given here is a valid one, so the refusal can only come from the earlier Init.
    EXPECT_EQ(p.peer.Initialize(
                  nullptr, [](void*, DWORD, void*) { return S_OK; }, 0),
              DPNERR_ALREADYINITIALIZED);

    // Size first, then the list.
    DWORD size = 0, count = 0;
    ASSERT_EQ(p.peer.EnumServiceProviders(nullptr, nullptr, nullptr, &size, &count, 0),
              DPNERR_BUFFERTOOSMALL);
    // More than the bare struct, since the provider's name has to fit in the same buffer.
    ASSERT_GT(size, sizeof(DPN_SERVICE_PROVIDER_INFO));
    std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
    auto* list = reinterpret_cast<DPN_SERVICE_PROVIDER_INFO*>(buffer.data());
    // One byte short is the closest failing size. It has its own variable so that `size` keeps the
    // right value for the call that should succeed.
    DWORD tooSmall = size - 1;
    EXPECT_EQ(p.peer.EnumServiceProviders(nullptr, nullptr, list, &tooSmall, &count, 0),
              DPNERR_BUFFERTOOSMALL);
    ASSERT_EQ(p.peer.EnumServiceProviders(nullptr, nullptr, list, &size, &count, 0), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(list[0].pszName, "DirectPlay8 TCP/IP Service Provider");
    EXPECT_EQ(list[0].guid, CLSID_DP8SP_TCPIP);

    DPN_SP_CAPS caps;
    ASSERT_EQ(p.peer.GetSPCaps(list[0].guid, &caps, 0), S_OK);
    EXPECT_GT(caps.dwDefaultEnumRetryInterval, 0u);
    DPN_SP_CAPS wrongSize;
    // The same call with an untouched struct has just succeeded, so the size field alone makes the
    // difference.
    wrongSize.dwSize = 24;
    EXPECT_EQ(p.peer.GetSPCaps(CLSID_DP8SP_TCPIP, &wrongSize, 0), DPNERR_INVALIDPARAM);
    EXPECT_EQ(p.peer.GetSPCaps(RandomGuid(), &caps, 0), DPNERR_DOESNOTEXIST);
    GUID other = RandomGuid();
    // Asking for one particular provider that does not exist is an error, not an empty list.
    EXPECT_EQ(p.peer.EnumServiceProviders(&other, nullptr, nullptr, &size, &count, 0), DPNERR_DOESNOTEXIST);
}

TEST(Api, PlayerInfoIsAskedForBySizeAndNamesAreKeptWhole)
{
    std::string forty(40, 'n');
    RecordingPeer p(forty);
    ASSERT_EQ(p.Init(), S_OK);
    ASSERT_EQ(p.Host(RandomGuid(), "Info", 8, true), S_OK);
    DPNID me = p.LocalId();
    ASSERT_NE(me, 0u);

    DWORD size = 0;
    ASSERT_EQ(p.peer.GetPeerInfo(me, nullptr, &size, 0), DPNERR_BUFFERTOOSMALL);
    // The struct, the 40 characters and one byte for the terminating zero.
    EXPECT_EQ(size, sizeof(DPN_PLAYER_INFO) + forty.size() + 1);
    std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<DPN_PLAYER_INFO*>(buffer.data());
    DWORD short1 = size - 1;
    EXPECT_EQ(p.peer.GetPeerInfo(me, info, &short1, 0), DPNERR_BUFFERTOOSMALL);
    // The failed call has written the needed size back over the short one.
    EXPECT_EQ(short1, size);
    ASSERT_EQ(p.peer.GetPeerInfo(me, info, &size, 0), S_OK);
    EXPECT_EQ(std::string(info->pszName), forty);
    // The only player of a session it hosts itself carries both flags.
    EXPECT_EQ(info->dwPlayerFlags, DPNPLAYER_LOCAL | DPNPLAYER_HOST);
    // The session has one player, so an id this far from it belongs to nobody.
    EXPECT_EQ(p.peer.GetPeerInfo(me + 100, info, &size, 0), DPNERR_INVALIDPLAYER);

    // A second session on the same peer needs a Close first.
    DPN_APPLICATION_DESC desc;
    EXPECT_EQ(p.peer.Host(desc, nullptr, 0, nullptr, 0), DPNERR_ALREADYCONNECTED);
}

TEST(Api, AddressesCopyWhatTheyHold)
{
    IDirectPlay8Address a;
    GUID sp;
    EXPECT_EQ(a.GetSP(&sp), DPNERR_DOESNOTEXIST);
    a.SetSP(CLSID_DP8SP_TCPIP);
    a.SetHostName("127.0.0.1");
    a.SetPort(2310);
    // Taken before the host name changes, so the checks below show that the copy keeps the old
    // name.
    auto copy = a.Duplicate();
    a.SetHostName("other");
    ASSERT_EQ(copy->GetSP(&sp), S_OK);
    EXPECT_EQ(sp, CLSID_DP8SP_TCPIP);
    EXPECT_EQ(copy->GetHostName(), "127.0.0.1");
    EXPECT_EQ(copy->GetPort(), 2310);
    EXPECT_EQ(a.SetHostName(std::string(300, 'h')), DPNERR_INVALIDADDRESSFORMAT);
    // The explicit length keeps the zero byte inside the string; built from the literal alone it
    // would end after "a".
    EXPECT_EQ(a.SetHostName(std::string("a\0b", 3)), DPNERR_INVALIDADDRESSFORMAT);
}

} // namespace
