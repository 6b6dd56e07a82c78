/*
 * Checks the host search on one machine: which sessions answer, what their answers say and how a
 * search ends. Hosts and searcher are peers in the same process, and a fresh application GUID in
 * each test keeps foreign sessions out. Searches come in two forms: one with a fixed number of
 * queries that completes by itself with S_OK, and an endless one that has to be cancelled. The log
 * of the searching peer carries both the answers and the completion, so it matters when it is
 * cleared.
 */
#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <set>

using namespace peertest;

namespace {

// A search of 127.0.0.1 that ends by itself after a few queries.
std::vector<Seen> ShortSearch(RecordingPeer& searcher, const GUID& app)
{
    DPN_APPLICATION_DESC filter;
    filter.guidApplication = app;
    auto host = Loopback();
    auto device = Loopback();
    // The same searcher may have searched before, and its old answers and completion would satisfy
    // the waits below.
    searcher.ClearLog();
    DPNHANDLE handle = 0;
    // Four queries 50 ms apart and a timeout of 300 ms: the search has an end of its own, so
    // nobody cancels it and the result is S_OK.
    EXPECT_EQ(searcher.peer.EnumHosts(filter, host.get(), device.get(), 4, 50, 300, nullptr, &handle, 0),
              S_OK);
    EXPECT_TRUE(searcher.WaitForCount(DPN_MSGID_ASYNC_OP_COMPLETE, 1));
    auto done = searcher.Of(DPN_MSGID_ASYNC_OP_COMPLETE);
    EXPECT_EQ(done.at(0).handle, handle);
    EXPECT_EQ(done.at(0).result, S_OK);
    return searcher.Of(DPN_MSGID_ENUM_HOSTS_RESPONSE);
}

// A host may answer several queries of one search, so the responses can repeat a name; the set
// keeps one of each.
std::set<std::string> Names(const std::vector<Seen>& responses)
{
    std::set<std::string> names;
    for (const Seen& s : responses)
        names.insert(s.desc.sessionName);
    return names;
}

TEST(Enumeration, OneSearchFindsBothHostsOfAMachine)
{
    GUID app = RandomGuid();
    RecordingPeer alpha("a"), bravo("b"), searcher("s");
    ASSERT_EQ(alpha.Init(), S_OK);
    ASSERT_EQ(bravo.Init(), S_OK);
    ASSERT_EQ(searcher.Init(), S_OK);
    ASSERT_EQ(alpha.Host(app, "Alpha", 4, true), S_OK);
    ASSERT_EQ(bravo.Host(app, "Bravo", 8, false), S_OK);

    // The results are used in the order of the names asked for: found[0] is Alpha and found[1] is
    // Bravo, which the table of expectations relies on.
    auto found = searcher.Find(app, {"Alpha", "Bravo"});
    ASSERT_EQ(found.size(), 2u);
    struct Expect
    {
        DWORD maxPlayers;
        DWORD flags;
    };
    // The two hosts differ in player limit and migration on purpose, so that an answer mixed up
    // between them would show.
    const Expect expect[] = {{4, DPNSESSION_MIGRATE_HOST}, {8, 0}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(found[i].desc.sessionName);
        // A host counts as a player of its own session, and nobody has joined.
        EXPECT_EQ(found[i].desc.dwCurrentPlayers, 1u);
        EXPECT_EQ(found[i].desc.dwMaxPlayers, expect[i].maxPlayers);
        EXPECT_EQ(found[i].desc.dwFlags, expect[i].flags);
        EXPECT_EQ(found[i].desc.guidApplication, app);
        EXPECT_FALSE(found[i].desc.guidInstance == GUID_NULL);
        EXPECT_EQ(found[i].hostName, "127.0.0.1");
        EXPECT_GE(found[i].port, kDefaultSessionPort);
        // A generous bound: it catches a nonsensical round trip without failing on a slow machine.
        EXPECT_LT(found[i].roundTripMs, 5000u);
    }
    // Both hosts share one address, so the port is what tells a joiner which of them to reach.
    EXPECT_NE(found[0].port, found[1].port);
    EXPECT_FALSE(found[0].desc.guidInstance == found[1].desc.guidInstance);

    // The search ran until cancelled, and its end says so.
    auto done = searcher.Of(DPN_MSGID_ASYNC_OP_COMPLETE);
    ASSERT_EQ(done.size(), 1u);
    // Different from the S_OK of a search that ran out by itself.
    EXPECT_EQ(done[0].result, DPNERR_USERCANCEL);
}

TEST(Enumeration, AClosedHostStopsAnsweringAndOtherProgramsAreNotListed)
{
    GUID app = RandomGuid();
    RecordingPeer alpha("a"), bravo("b"), other("o"), searcher("s");
    for (RecordingPeer* p : {&alpha, &bravo, &other, &searcher})
        ASSERT_EQ(p->Init(), S_OK);
    ASSERT_EQ(alpha.Host(app, "Alpha", 8, true), S_OK);
    ASSERT_EQ(bravo.Host(app, "Bravo", 8, true), S_OK);
    // Hosted under another application GUID, so neither search below may list it.
    ASSERT_EQ(other.Host(RandomGuid(), "Other", 8, true), S_OK);

    EXPECT_EQ(Names(ShortSearch(searcher, app)), (std::set<std::string>{"Alpha", "Bravo"}));
    ASSERT_EQ(alpha.peer.Close(0), S_OK);
    // The second search shows that the closed host is gone while the remaining one still answers.
    EXPECT_EQ(Names(ShortSearch(searcher, app)), (std::set<std::string>{"Bravo"}));
}

TEST(Enumeration, AMissingHostNameIsAskedOfThePrompt)
{
    GUID app = RandomGuid();
    RecordingPeer host("h"), searcher("s");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(searcher.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Prompted", 8, true), S_OK);

    bool answer = false;
    int asked = 0;
    // `answer` is captured by reference, so changing it later turns the same prompt from a refusal
    // into a consent. The port stays 0, and the host must be found without being given one.
    searcher.peer.SetAddressingPrompt([&](std::string& hostName, std::uint16_t& port) {
        ++asked;
        hostName = "127.0.0.1";
        port = 0;
        return answer;
    });
    DPN_APPLICATION_DESC filter;
    filter.guidApplication = app;
    // Has a provider but no host name, which is what makes the search turn to the prompt.
    IDirectPlay8Address nowhere;
    nowhere.SetSP(CLSID_DP8SP_TCPIP);
    auto device = Loopback();
    DPNHANDLE handle = 0;

    // Cancelled by the user: nothing starts.
    EXPECT_EQ(searcher.peer.EnumHosts(filter, &nowhere, device.get(), INFINITE, 100, INFINITE, nullptr,
                                      &handle, DPNENUMHOSTS_OKTOQUERYFORADDRESSING),
              DPNERR_USERCANCEL);
    // Asked once, and the refusal ended the call.
    EXPECT_EQ(asked, 1);

    answer = true;
    ASSERT_EQ(searcher.peer.EnumHosts(filter, &nowhere, device.get(), INFINITE, 100, INFINITE, nullptr,
                                      &handle, DPNENUMHOSTS_OKTOQUERYFORADDRESSING),
              S_OK);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(searcher.WaitForCount(DPN_MSGID_ENUM_HOSTS_RESPONSE, 1));
    EXPECT_EQ(searcher.Of(DPN_MSGID_ENUM_HOSTS_RESPONSE).at(0).desc.sessionName, "Prompted");
    // With this flag no particular handle is needed, so 0 is passed.
    EXPECT_EQ(searcher.peer.CancelAsyncOperation(0, DPNCANCEL_ALL_OPERATIONS), S_OK);
    // The cancelled search must have completed before its handle is tried again below; from then
    // on the handle names nothing.
    EXPECT_TRUE(searcher.WaitForCount(DPN_MSGID_ASYNC_OP_COMPLETE, 1));
    EXPECT_EQ(searcher.peer.CancelAsyncOperation(handle, 0), DPNERR_INVALIDHANDLE);
}

} // namespace
