/*
 * Checks joining a session over loopback: the roster and event order that every member sees,
 * refusal when the session is full, and connects that fail or are cancelled. Each test initialises
 * its peers, hosts a session under a random application id, finds it by name and passes the search
 * result to Join. Join hands back the outcome, while other peers learn of the newcomer through
 * their own events, so the tests wait for creation events before they compare rosters. The
 * assertions then read each peer's recorded log.
 */
#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <set>

using namespace peertest;

namespace {

// Every message arrives after the creation of its sender.
void ExpectSendersCreatedFirst(RecordingPeer& p)
{
    // Ids are only ever added, so this checks creation before the first message and not whether
    // the sender was still present.
    std::set<DPNID> created;
    for (const Seen& s : p.Log()) {
        if (s.type == DPN_MSGID_CREATE_PLAYER)
            created.insert(s.player);
        if (s.type == DPN_MSGID_RECEIVE) {
            EXPECT_TRUE(created.count(s.player))
                << p.name << " got a message from " << s.player << " before its creation";
        }
    }
}

TEST(Join, FourPeersShareOneRosterAndSeeEventsInTheOrderTheGameNeeds)
{
    GUID app = RandomGuid();
    RecordingPeer host("Host"), a("Ann"), b("Bob"), c("Cy");
    std::vector<RecordingPeer*> joiners{&a, &b, &c};
    // A joiner greets everybody from inside its handler as soon as it is in.
    for (RecordingPeer* j : joiners)
        j->onEvent = [j](DWORD type, void* message) {
            // A failed connect raises this event too, hence the check of the result before
            // sending.
            if (type == DPN_MSGID_CONNECT_COMPLETE &&
                static_cast<DPNMSG_CONNECT_COMPLETE*>(message)->hResultCode == S_OK) {
                EXPECT_EQ(j->Send(DPNID_ALL_PLAYERS_GROUP, "hi from " + j->name, DPNSEND_GUARANTEED), S_OK);
            }
        };
    for (RecordingPeer* p : {&host, &a, &b, &c})
        ASSERT_EQ(p->Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Four", 8, true), S_OK);
    auto found = a.Find(app, {"Four"});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(a.Join(found[0]), S_OK);

    // Two join at once: the host takes them one after the other, and they still meet.
    HRESULT rb = E_FAIL, rc = E_FAIL;
    // Each thread writes only its own result, and both are read after the threads have been
    // joined.
    std::thread tb([&] { rb = b.Join(found[0]); });
    std::thread tc([&] { rc = c.Join(found[0]); });
    tb.join();
    tc.join();
    ASSERT_EQ(rb, S_OK);
    ASSERT_EQ(rc, S_OK);

    // Four creations are the peer itself plus three others. Ann's join completed before Bob and Cy
    // came, so without this wait her roster could still lack them.
    for (RecordingPeer* p : {&host, &a, &b, &c})
        ASSERT_TRUE(p->WaitForCount(DPN_MSGID_CREATE_PLAYER, 4)) << p->name;
    std::map<DPNID, std::string> roster = host.Roster();
    ASSERT_EQ(roster.size(), 4u);
    std::set<std::string> names;
    for (const auto& [id, name] : roster) {
        EXPECT_NE(id, 0u);
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"Host", "Ann", "Bob", "Cy"}));
    for (RecordingPeer* j : joiners) {
        SCOPED_TRACE(j->name);
        EXPECT_EQ(j->Roster(), roster);
        EXPECT_EQ(j->HostId(), host.LocalId());
        // An id missing from the roster would yield an empty name here, and the comparison would
        // fail.
        EXPECT_EQ(roster[j->LocalId()], j->name);

        // Everybody who was there, and itself, is created before the connect completes.
        auto log = j->Log();
        auto complete = std::find_if(log.begin(), log.end(),
                                     [](const Seen& s) { return s.type == DPN_MSGID_CONNECT_COMPLETE; });
        ASSERT_NE(complete, log.end());
        std::set<DPNID> before;
        for (auto it = log.begin(); it != complete; ++it)
            if (it->type == DPN_MSGID_CREATE_PLAYER)
                before.insert(it->player);
        // Only the peer itself and the host are checked, because whether Bob sees Cy by then
        // depends on which of them was admitted first.
        EXPECT_TRUE(before.count(j->LocalId()));
        EXPECT_TRUE(before.count(host.LocalId()));
        for (auto it = log.begin(); it != complete; ++it)
            if (it->type == DPN_MSGID_CREATE_PLAYER && it->player == host.LocalId()) {
                EXPECT_EQ(it->flags, DPNPLAYER_HOST);
            } else if (it->type == DPN_MSGID_CREATE_PLAYER && it->player == j->LocalId()) {
                EXPECT_EQ(it->flags, DPNPLAYER_LOCAL);
            }
    }

    // Each greeting reaches everybody who was in the session when it was sent, the sender too.
    EXPECT_TRUE(host.WaitForCount(DPN_MSGID_RECEIVE, 3));
    // A later joiner may miss earlier greetings, so its own is the only one each is sure to
    // receive.
    for (RecordingPeer* j : joiners) {
        EXPECT_TRUE(j->WaitFor([&](const std::vector<Seen>& log) {
            return std::any_of(log.begin(), log.end(), [&](const Seen& s) {
                return s.type == DPN_MSGID_RECEIVE && s.data == "hi from " + j->name;
            });
        })) << j->name;
    }
    // Ann was in before the other two, so she gets all three: her own, Bob's and Cy's.
    EXPECT_TRUE(a.WaitForCount(DPN_MSGID_RECEIVE, 3));
    for (RecordingPeer* p : {&host, &a, &b, &c})
        ExpectSendersCreatedFirst(*p);
}

TEST(Join, AJoinerBeyondTheMaximumIsRefused)
{
    GUID app = RandomGuid();
    RecordingPeer host("h"), first("f"), late("l");
    for (RecordingPeer* p : {&host, &first, &late})
        ASSERT_EQ(p->Init(), S_OK);
    // The maximum counts the host, so the first joiner already fills a session of two.
    ASSERT_EQ(host.Host(app, "Pair", 2, true), S_OK);
    auto found = first.Find(app, {"Pair"});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(first.Join(found[0]), S_OK);
    // The host's roster is read further down, and its creation event may come after the joiner's
    // Join has returned.
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));

    EXPECT_EQ(late.Join(found[0]), DPNERR_SESSIONFULL);
    // A refused joiner is told of no player, not even itself.
    EXPECT_TRUE(late.Of(DPN_MSGID_CREATE_PLAYER).empty());
    EXPECT_EQ(host.Roster().size(), 2u);
    EXPECT_EQ(first.Roster().size(), 2u);

    // The full session says so when searched.
    auto again = late.Find(app, {"Pair"});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].desc.dwCurrentPlayers, 2u);
}

TEST(Join, AConnectThatCannotSucceedCompletesWithAFailure)
{
    GUID app = RandomGuid();
    RecordingPeer host("h");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Real", 8, true), S_OK);
    RecordingPeer searcher("s");
    ASSERT_EQ(searcher.Init(), S_OK);
    auto found = searcher.Find(app, {"Real"});
    ASSERT_EQ(found.size(), 1u);

    struct Case
    {
        const char* name;
        Seen target;
        bool cancel;
        HRESULT expected;
    };
    // Each target is a copy of the real search result with one field changed, so a failure can
    // have only that cause.
    Seen wrongInstance = found[0];
    wrongInstance.desc.guidInstance = RandomGuid();
    Seen wrongProgram = found[0];
    wrongProgram.desc.guidApplication = RandomGuid();
    Seen nobody = found[0];
    nobody.port = 9; // no session listens there
    for (const Case& c :
         {Case{"another session of the host", wrongInstance, false, DPNERR_HOSTREJECTEDCONNECTION},
          Case{"another program", wrongProgram, false, DPNERR_HOSTREJECTEDCONNECTION},
          Case{"nobody answers", nobody, false, DPNERR_NOCONNECTION},
          Case{"cancelled", nobody, true, DPNERR_USERCANCEL}}) {
        SCOPED_TRACE(c.name);
        RecordingPeer joiner("j");
        ASSERT_EQ(joiner.Init(), S_OK);
        auto hostAddress = Loopback(c.target.port);
        auto device = Loopback();
        DPNHANDLE handle = 0;
        // Connect is called directly because the cancel case needs the handle while the operation
        // is pending. The outcome arrives later as a connect-complete event, also after a cancel.
        ASSERT_EQ(
            joiner.peer.Connect(c.target.desc, hostAddress.get(), device.get(), nullptr, nullptr, &handle, 0),
            DPNSUCCESS_PENDING);
        if (c.cancel) {
            // The target port has no session, so no host can accept the connect before the cancel
            // takes effect.
            EXPECT_EQ(joiner.peer.CancelAsyncOperation(handle, 0), S_OK);
        }
        ASSERT_TRUE(joiner.WaitForCount(DPN_MSGID_CONNECT_COMPLETE, 1));
        EXPECT_EQ(joiner.Of(DPN_MSGID_CONNECT_COMPLETE)[0].result, c.expected);
        EXPECT_TRUE(joiner.Of(DPN_MSGID_CREATE_PLAYER).empty());
        // A failed connect leaves the peer free to try again.
        EXPECT_EQ(joiner.Join(found[0]), S_OK);
    }
    EXPECT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 5)); // the last a moment after its join completed
    // One creation for the host and one for the successful retry in each of the four cases make
    // five; a sixth would mean that a failed attempt had created a player.
    EXPECT_EQ(host.Of(DPN_MSGID_CREATE_PLAYER).size(), 5u);
}

} // namespace
