/*
 * Checks what sending inside a session promises: order, loopback, refusals, and that no handler is
 * run from within the sending call. The fixture starts several peers, joins them into one session
 * and waits until each has heard of all the players. Its send wrapper raises a per-thread flag,
 * and a hook in each handler counts the times it finds that flag up. Tests that need behaviour
 * inside a handler set the extra hook first and then build the session. After sending, they wait
 * on a peer's log and compare what it recorded with what was sent.
 */
#include "PeerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace peertest;

namespace {

// Per thread, so a handler running elsewhere during a send sees its own false copy. Just a handler
// called on the sending thread, beneath the send, finds it true.
thread_local bool t_insideSendTo = false;

// A session of the given names, all joined through the first.
class Mesh : public testing::Test
{
  protected:
    // The search filters by this id, so a fresh one per test keeps other sessions on the machine
    // out of the results.
    GUID app = RandomGuid();
    // Handlers of different peers can count at the same time, hence the atomic.
    std::atomic<int> calledInsideSendTo{0};
    // Runs inside every peer's handler; set before Build.
    std::function<void(RecordingPeer&, DWORD, void*)> extra;
    // Last, so that the peers, whose handlers still run as they close, go first.
    std::vector<std::unique_ptr<RecordingPeer>> peers;

    void Build(const std::vector<std::string>& names)
    {
        // At least two names are needed: the first peer hosts and the second does the searching.
        for (const std::string& n : names) {
            peers.push_back(std::make_unique<RecordingPeer>(n));
            // The hook is in place before Init, after which callbacks may begin. The captured raw
            // pointer survives growth of the vector, because the vector holds owning pointers and
            // not the peers themselves.
            peers.back()->onEvent = [this, peer = peers.back().get()](DWORD type, void* message) {
                if (t_insideSendTo)
                    ++calledInsideSendTo;
                if (extra)
                    extra(*peer, type, message);
            };
            ASSERT_EQ(peers.back()->Init(), S_OK);
        }
        ASSERT_EQ(peers[0]->Host(app, "Mesh", 8, true), S_OK);
        auto found = peers[1]->Find(app, {"Mesh"});
        ASSERT_EQ(found.size(), 1u);
        for (std::size_t i = 1; i < peers.size(); ++i)
            ASSERT_EQ(peers[i]->Join(found[0]), S_OK);
        // A finished Join speaks for the joiner alone. With three peers, each log must show three
        // creations, its own included, before a send to everyone can be expected to reach
        // everyone.
        for (auto& p : peers)
            ASSERT_TRUE(p->WaitForCount(DPN_MSGID_CREATE_PLAYER, peers.size()));
    }

    HRESULT Send(RecordingPeer& from, DPNID to, const std::string& bytes, DWORD flags)
    {
        // Replies made inside a handler call the peer's own Send instead, so they do not raise the
        // flag.
        t_insideSendTo = true;
        HRESULT hr = from.Send(to, bytes, flags);
        t_insideSendTo = false;
        return hr;
    }

    std::vector<std::string> From(RecordingPeer& at, DPNID sender)
    {
        // Keeps the order of arrival, which the order checks below depend on.
        std::vector<std::string> out;
        for (const Seen& s : at.Of(DPN_MSGID_RECEIVE))
            if (s.player == sender)
                out.push_back(s.data);
        return out;
    }
};

TEST_F(Mesh, GuaranteedMessagesArriveInOrderFromTheConnectionThatSentThem)
{
    Build({"p0", "p1", "p2"});
    constexpr int kCount = 300;
    std::vector<std::thread> senders;
    std::mutex callerLock; // the callers' own lock, held across every send
    for (auto& p : peers)
        senders.emplace_back([&, peer = p.get()] {
            for (int i = 0; i < kCount; ++i) {
                // The lock mixes the three senders freely, but each thread still sends its own i
                // before i + 1, and that is the order checked later.
                std::lock_guard guard(callerLock);
                EXPECT_EQ(Send(*peer, DPNID_ALL_PLAYERS_GROUP, peer->name + ":" + std::to_string(i),
                               DPNSEND_GUARANTEED),
                          S_OK);
            }
        });
    for (std::thread& t : senders)
        t.join();

    for (auto& at : peers) {
        // Loopback is on, so each peer hears itself too: 300 messages from 3 senders make 900.
        ASSERT_TRUE(at->WaitForCount(DPN_MSGID_RECEIVE, kCount * peers.size())) << at->name;
        for (auto& sender : peers) {
            SCOPED_TRACE(at->name + " from " + sender->name);
            auto got = From(*at, sender->LocalId());
            // The count is asserted first so that the loop below cannot index past the end.
            ASSERT_EQ(got.size(), static_cast<std::size_t>(kCount));
            for (int i = 0; i < kCount; ++i)
                ASSERT_EQ(got[i], sender->name + ":" + std::to_string(i));
        }
        // A default thread id stands for no thread, so this shows that the handler's thread was
        // recorded.
        for (const Seen& s : at->Of(DPN_MSGID_RECEIVE))
            EXPECT_NE(s.thread, std::thread::id());
    }
    // Even a peer's own looped-back copy must not be delivered beneath its SendTo.
    EXPECT_EQ(calledInsideSendTo.load(), 0);
}

// Messages that need not arrive go straight to each player, outside the connection's protocol,
// unless they are too large for one datagram. Either way each comes from the player that sent it,
// at most once, and never after a later one of the same way; on loopback the small ones all arrive.
TEST_F(Mesh, MessagesThatNeedNotArriveComeOnceInOrderFromTheirSender)
{
    Build({"p0", "p1", "p2"});
    constexpr int kCount = 200, kLarge = 4;
    const std::string padding(kMaxMessageBytes, '.');
    std::vector<std::thread> senders;
    for (auto& p : peers)
        senders.emplace_back([&, peer = p.get()] {
            for (int i = 0; i < kCount; ++i) {
                EXPECT_EQ(Send(*peer, DPNID_ALL_PLAYERS_GROUP, peer->name + ":" + std::to_string(i),
                               DPNSEND_NOLOOPBACK),
                          S_OK);
                // 200 / 4 is 50, so a large message goes out at i = 0, 50, 100 and 150.
                if (i % (kCount / kLarge) == 0) {
                    std::string large = peer->name + "+" + std::to_string(i);
                    // The tag replaces the first dots of the padding: "p0+50" takes 5 bytes and
                    // the remaining kMaxMessageBytes - 5 are dots, so the message has exactly the
                    // largest size.
                    EXPECT_EQ(Send(*peer, DPNID_ALL_PLAYERS_GROUP, large + padding.substr(large.size()), 0),
                              S_OK);
                }
                if (i % 5 == 4) // a socket holds a burst, not an unpaced flood into a slow build
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    for (std::thread& t : senders)
        t.join();

    // Length tells the two sorts apart: the longest small text, such as "p2:199", has 6
    // characters, far under 16.
    auto small = [](const std::vector<Seen>& log) {
        return std::count_if(log.begin(), log.end(),
                             [](const Seen& s) { return s.type == DPN_MSGID_RECEIVE && s.data.size() < 16; });
    };
    for (auto& at : peers) {
        // Small messages are sent without loopback, so each peer expects 200 from each of the two
        // others, 400 in total.
        ASSERT_TRUE(at->WaitFor([&](const std::vector<Seen>& log) { return small(log) == 2 * kCount; }))
            << at->name;
        for (auto& sender : peers) {
            if (at == sender)
                continue;
            SCOPED_TRACE(at->name + " from " + sender->name);
            std::vector<std::string> smallOnes, largeOnes;
            for (const std::string& m : From(*at, sender->LocalId()))
                (m.size() < 16 ? smallOnes : largeOnes).push_back(m);
            ASSERT_EQ(smallOnes.size(), static_cast<std::size_t>(kCount));
            for (int i = 0; i < kCount; ++i)
                ASSERT_EQ(smallOnes[i], sender->name + ":" + std::to_string(i));
            // Large ones have just an upper bound, since they may be lost and the wait above did
            // not cover them.
            EXPECT_LE(largeOnes.size(), static_cast<std::size_t>(kLarge));
            // Starting at -1 lets index 0 pass. The strict comparison then rejects repeats as well
            // as reordering: 0, 100, 150 passes, 50, 50 does not.
            int last = -1;
            for (const std::string& m : largeOnes) {
                ASSERT_EQ(m.size(), kMaxMessageBytes);
                ASSERT_EQ(m.substr(0, sender->name.size() + 1), sender->name + "+");
                // Past the tag the text reads like "50....", and stoi stops at the first dot.
                int i = std::stoi(m.substr(sender->name.size() + 1));
                EXPECT_GT(i, last);
                last = i;
            }
        }
    }
    EXPECT_EQ(calledInsideSendTo.load(), 0);
}

TEST_F(Mesh, LoopbackFollowsTheTargetAndTheFlag)
{
    Build({"me", "you"});
    RecordingPeer& me = *peers[0];
    RecordingPeer& you = *peers[1];
    // The target is everyone if toAll is set, else the sender itself if toSelf is set, else the
    // other peer.
    struct Case
    {
        const char* tag;
        bool toAll;
        bool toSelf;
        DWORD flags;
        bool meGets, youGets;
    };
    // The no-loopback flag takes away the sender's copy of a message to everyone, but not one
    // addressed to the sender itself: "self-noloop" still arrives.
    const Case cases[] = {
        {"all", true, false, DPNSEND_GUARANTEED, true, true},
        {"all-noloop", true, false, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK, false, true},
        {"self-noloop", false, true, DPNSEND_GUARANTEED | DPNSEND_NOLOOPBACK, true, false},
        {"you", false, false, DPNSEND_GUARANTEED | DPNSEND_PRIORITY_HIGH, false, true},
        {"all-unguaranteed", true, false, 0, true, true},
        {"you-unguaranteed", false, false, DPNSEND_NOLOOPBACK, false, true},
    };
    for (const Case& c : cases) {
        DPNID to = c.toAll ? DPNID_ALL_PLAYERS_GROUP : c.toSelf ? me.LocalId() : you.LocalId();
        ASSERT_EQ(Send(me, to, c.tag, c.flags), S_OK);
    }
    // The marker goes to both peers, the sender included, which gives each log something to wait
    // for.
    ASSERT_EQ(Send(me, DPNID_ALL_PLAYERS_GROUP, "end", DPNSEND_GUARANTEED), S_OK);
    auto gotEnd = [](const std::vector<Seen>& log) {
        return std::any_of(log.begin(), log.end(), [](const Seen& s) { return s.data == "end"; });
    };
    ASSERT_TRUE(me.WaitFor(gotEnd));
    ASSERT_TRUE(you.WaitFor(gotEnd));
    auto mine = From(me, me.LocalId());
    auto yours = From(you, me.LocalId());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // Whole strings are compared, so "all" does not match "all-noloop". An exact 1 or 0
        // catches a doubled message as well as a missing one.
        EXPECT_EQ(std::count(mine.begin(), mine.end(), c.tag), c.meGets ? 1 : 0);
        EXPECT_EQ(std::count(yours.begin(), yours.end(), c.tag), c.youGets ? 1 : 0);
    }
    EXPECT_EQ(calledInsideSendTo.load(), 0);
}

TEST_F(Mesh, AHandlerRepliesFromInsideWhileAnotherThreadSendsUnderTheSameLock)
{
    std::mutex gameLock; // stands for the game's players lock
    extra = [&](RecordingPeer& at, DWORD type, void* message) {
        if (type != DPN_MSGID_RECEIVE)
            return;
        auto* m = static_cast<DPNMSG_RECEIVE*>(message);
        std::string text(reinterpret_cast<const char*>(m->pReceiveData), m->dwReceiveDataSize);
        // A prefix test: neither "noise" nor "pong" matches, so replies do not set off further
        // replies.
        if (text.rfind("ping", 0) == 0) {
            // If a send waited for the receiving handler, this would deadlock: the noise thread
            // would hold the lock inside its send while this handler waited for the lock.
            std::lock_guard guard(gameLock);
            // The number is carried over, so "ping17" is answered by "pong17".
            EXPECT_EQ(at.Send(m->dpnidSender, "pong" + text.substr(4), DPNSEND_GUARANTEED), S_OK);
        }
    };
    Build({"asker", "answerer"});
    RecordingPeer& asker = *peers[0];
    RecordingPeer& answerer = *peers[1];
    constexpr int kCount = 100;
    std::thread noise([&] {
        for (int i = 0; i < kCount; ++i) {
            std::lock_guard guard(gameLock);
            EXPECT_EQ(Send(answerer, asker.LocalId(), "noise", DPNSEND_GUARANTEED), S_OK);
        }
    });
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(Send(asker, answerer.LocalId(), "ping" + std::to_string(i), DPNSEND_GUARANTEED), S_OK);
    noise.join();
    // The asker receives 100 noise messages and 100 replies.
    ASSERT_TRUE(asker.WaitForCount(DPN_MSGID_RECEIVE, 2 * kCount));
    auto got = From(asker, answerer.LocalId());
    std::vector<std::string> pongs;
    // Noise may fall anywhere between the replies, so it is dropped before their order is checked.
    std::copy_if(got.begin(), got.end(), std::back_inserter(pongs),
                 [](const std::string& s) { return s != "noise"; });
    ASSERT_EQ(pongs.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i)
        EXPECT_EQ(pongs[i], "pong" + std::to_string(i));
    EXPECT_EQ(calledInsideSendTo.load(), 0);
}

TEST_F(Mesh, SendRefusesWhatItCannotDeliver)
{
    Build({"one", "two"});
    RecordingPeer& one = *peers[0];
    // Initialised but never hosting or joining, so it has no session to send into.
    RecordingPeer lonely("lonely");
    ASSERT_EQ(lonely.Init(), S_OK);
    std::string biggest(kMaxMessageBytes, 'x');
    struct Case
    {
        const char* name;
        RecordingPeer* from;
        DPNID to;
        std::string bytes;
        HRESULT expected;
    };
    // The last two rows pin the limit from both sides: kMaxMessageBytes goes through and one byte
    // more is refused.
    const Case cases[] = {
        {"not in a session", &lonely, DPNID_ALL_PLAYERS_GROUP, "x", DPNERR_NOCONNECTION},
        {"no such player", &one, 0x7777, "x", DPNERR_INVALIDPLAYER},
        {"nothing to send", &one, DPNID_ALL_PLAYERS_GROUP, "", DPNERR_INVALIDPARAM},
        {"too large", &one, DPNID_ALL_PLAYERS_GROUP, biggest + "y", DPNERR_SENDTOOLARGE},
        {"largest", &one, DPNID_ALL_PLAYERS_GROUP, biggest, S_OK},
    };
    // Both delivery modes must give the same answers. The guaranteed pass comes first, so its
    // largest message is the one the wait below can count on.
    for (DWORD flags : {DWORD{DPNSEND_GUARANTEED}, DWORD{0}})
        for (const Case& c : cases)
            EXPECT_EQ(Send(*c.from, c.to, c.bytes, flags), c.expected) << c.name << ", flags " << flags;
    ASSERT_TRUE(peers[1]->WaitForCount(DPN_MSGID_RECEIVE, 1));
    // The first message to arrive has the full size, so none of the refused ones got there ahead
    // of it.
    EXPECT_EQ(peers[1]->Of(DPN_MSGID_RECEIVE)[0].data.size(), kMaxMessageBytes);
}

// A sender that need not wait for the session must still see it as its handler does: a player
// the handler was told has left can no longer be sent to, from that handler call on.
TEST_F(Mesh, APlayerWhoLeftIsNoLongerSentToFromTheMomentTheHandlerHears)
{
    // Shared with the handlers, which still run while the fixture closes the peers.
    struct Watch
    {
        // The hook is installed before the session exists, when the id is not known yet; 0 matches
        // no player until it is filled in.
        std::atomic<DPNID> leaver{0};
        std::mutex lock;
        std::vector<HRESULT> inHandler;
    };
    auto watch = std::make_shared<Watch>();
    extra = [watch](RecordingPeer& at, DWORD type, void* message) {
        if (at.name != "one" || type != DPN_MSGID_DESTROY_PLAYER)
            return;
        DPNID gone = static_cast<DPNMSG_DESTROY_PLAYER*>(message)->dpnidPlayer;
        // Ignores other departures, such as those when the fixture closes its peers.
        if (gone != watch->leaver)
            return;
        std::lock_guard guard(watch->lock);
        for (DWORD flags : {DWORD{0}, DWORD{DPNSEND_GUARANTEED}})
            watch->inHandler.push_back(at.Send(gone, "late", flags));
    };
    Build({"one", "two", "three"});
    RecordingPeer &one = *peers[0], &two = *peers[1], &three = *peers[2];
    const DPNID leaver = two.LocalId();
    // Must be set before the close, or the handler would not recognise the departure.
    watch->leaver = leaver;
    // Before the leave the direct way to two is open.
    ASSERT_EQ(Send(one, leaver, "before", 0), S_OK);
    ASSERT_EQ(two.peer.Close(0), S_OK);
    // The hook runs before the event is logged, so once the event can be counted both results are
    // in the list.
    ASSERT_TRUE(one.WaitForCount(DPN_MSGID_DESTROY_PLAYER, 1));
    {
        std::lock_guard guard(watch->lock);
        EXPECT_EQ(watch->inHandler, (std::vector<HRESULT>{DPNERR_INVALIDPLAYER, DPNERR_INVALIDPLAYER}));
    }
    // The refusal must also hold outside the handler, on an ordinary thread.
    EXPECT_EQ(Send(one, leaver, "after", 0), DPNERR_INVALIDPLAYER);
    // One player leaving must not spoil a send to everyone: the remaining third peer still has to
    // get it.
    ASSERT_EQ(Send(one, DPNID_ALL_PLAYERS_GROUP, "rest", DPNSEND_NOLOOPBACK), S_OK);
    const DPNID sender = one.LocalId();
    ASSERT_TRUE(three.WaitFor([&](const std::vector<Seen>& log) {
        return std::any_of(log.begin(), log.end(), [&](const Seen& s) {
            return s.type == DPN_MSGID_RECEIVE && s.player == sender && s.data == "rest";
        });
    }));
}

} // namespace
