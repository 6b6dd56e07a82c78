/*
 * Checks that closing a peer tells its own handler about all players leaving, and that it does so
 * without deadlock. One test closes from the outside while the handler is stuck on a lock the
 * closing thread holds; the other closes from inside the handler. Both take the roster before the
 * close and compare it with the DESTROY_PLAYER events afterwards. The first also follows the other
 * players' view and lets the closed peer join again.
 */
#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <set>

using namespace peertest;

namespace {

// A set, because the order of the reports does not matter to the tests; a player reported twice
// would show up once.
std::set<DPNID> Destroyed(RecordingPeer& p)
{
    std::set<DPNID> ids;
    for (const Seen& s : p.Of(DPN_MSGID_DESTROY_PLAYER))
        ids.insert(s.player);
    return ids;
}

std::set<DPNID> Ids(const std::map<DPNID, std::string>& roster)
{
    std::set<DPNID> ids;
    for (const auto& [id, name] : roster)
        ids.insert(id);
    return ids;
}

TEST(Close, ReportsEveryPlayerGoneWithoutWaitingOnAHandlerThatWaitsOnTheCaller)
{
    GUID app = RandomGuid();
    RecordingPeer host("h"), other("o"), closer("c");
    std::mutex gameLock; // the caller holds it across Close; the handler wants it
    // A lock apart from gameLock, so that the test can wait for the handler's signal while it
    // keeps gameLock.
    std::mutex flagLock;
    std::condition_variable flagChanged;
    bool handlerWaiting = false;
    // Signals first and blocks second. The other way round, the test would wait for a signal that
    // cannot come while it holds gameLock itself.
    closer.onEvent = [&](DWORD type, void* message) {
        if (type != DPN_MSGID_RECEIVE)
            return;
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        if (std::string(reinterpret_cast<const char*>(m->pReceiveData), m->dwReceiveDataSize) != "block")
            return;
        {
            std::lock_guard guard(flagLock);
            handlerWaiting = true;
        }
        flagChanged.notify_all();
        std::lock_guard wait(gameLock);
    };
    for (RecordingPeer* p : {&host, &other, &closer})
        ASSERT_EQ(p->Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Close", 8, true), S_OK);
    auto found = other.Find(app, {"Close"});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(other.Join(found[0]), S_OK);
    ASSERT_EQ(closer.Join(found[0]), S_OK);
    // Three players each, the peer's own included. The roster read next is complete only after
    // this.
    for (RecordingPeer* p : {&host, &other, &closer})
        ASSERT_TRUE(p->WaitForCount(DPN_MSGID_CREATE_PLAYER, 3));
    // Read now because it is the expected list for the events that Close brings.
    std::set<DPNID> everybody = Ids(closer.Roster());
    DPNID closerId = closer.LocalId();

    {
        std::unique_lock held(gameLock);
        ASSERT_EQ(host.Send(closerId, "block", DPNSEND_GUARANTEED), S_OK);
        {
            std::unique_lock lock(flagLock);
            // Close must not start before the handler is really inside its call, or the test would
            // not exercise the stuck case.
            ASSERT_TRUE(flagChanged.wait_for(lock, std::chrono::seconds(15), [&] { return handlerWaiting; }));
        }
        ASSERT_EQ(closer.peer.Close(0), S_OK);
        // Before Close returned, with its handler still stuck on our lock:
        EXPECT_EQ(Destroyed(closer), everybody);
        EXPECT_TRUE(closer.Of(DPN_MSGID_TERMINATE_SESSION).empty());
        // The reports came on the thread that called Close, which is how they could arrive while
        // the handler's other call was stuck.
        for (const Seen& s : closer.Of(DPN_MSGID_DESTROY_PLAYER))
            EXPECT_EQ(s.thread, std::this_thread::get_id());
    }

    // The others see an orderly leave, and nobody's session ends.
    for (RecordingPeer* p : {&host, &other}) {
        ASSERT_TRUE(p->WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1)) << p->name;
        auto gone = p->Of(DPN_MSGID_DESTROY_PLAYER);
        EXPECT_EQ(gone[0].player, closerId);
        // A leaving player says so, and the others must not take it for a lost connection.
        EXPECT_EQ(gone[0].reason, DPNDESTROYPLAYERREASON_NORMAL);
        EXPECT_TRUE(p->Of(DPN_MSGID_TERMINATE_SESSION).empty());
    }

    // The stuck call ends once we let go, and it was the last of that session.
    ASSERT_TRUE(closer.WaitFor([](const std::vector<Seen>& log) {
        return std::any_of(log.begin(), log.end(), [](const Seen& s) { return s.data == "block"; });
    }));
    // Nothing of the old session may be reported after the stuck call has returned.
    EXPECT_EQ(closer.Log().back().data, "block");

    // Initialised again, the same peer object joins again as a new player.
    closer.ClearLog();
    ASSERT_EQ(closer.Init(), S_OK);
    ASSERT_EQ(closer.Join(found[0]), S_OK);
    EXPECT_NE(closer.LocalId(), closerId);
    // Three players from the first round and the returning one; the roster then holds three, since
    // the old id is gone.
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 4));
    EXPECT_EQ(host.Roster().size(), 3u);
}

TEST(Close, AHandlerMayCloseItsOwnPeer)
{
    GUID app = RandomGuid();
    RecordingPeer host("h"), quitter("q");
    quitter.onEvent = [&](DWORD type, void* message) {
        // Four bytes are the length of "quit", the one message this test sends.
        if (type == DPN_MSGID_RECEIVE && static_cast<DPNMSG_RECEIVE*>(message)->dwReceiveDataSize == 4) {
            EXPECT_EQ(quitter.peer.Close(0), S_OK);
        }
    };
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(quitter.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Quit", 8, true), S_OK);
    auto found = quitter.Find(app, {"Quit"});
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(quitter.Join(found[0]), S_OK);
    std::set<DPNID> everybody = Ids(quitter.Roster());

    ASSERT_EQ(host.Send(quitter.LocalId(), "quit", DPNSEND_GUARANTEED), S_OK);
    // Two players, the host and the quitter itself.
    ASSERT_TRUE(quitter.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 2));
    EXPECT_EQ(Destroyed(quitter), everybody);
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
    // The Close made inside the handler did the whole job, so the peer is already uninitialised.
    EXPECT_EQ(quitter.peer.Close(0), DPNERR_UNINITIALIZED);
}

} // namespace
