/*
 * Takes two peers once through the whole course of a session, from hosting and searching to
 * joining and one message, comparing both logs on the way.
 */
#include "PeerTestSupport.h"

#include <gtest/gtest.h>

using namespace peertest;

namespace {

TEST(Session, TwoPeersJoinAndTalk)
{
    GUID app = RandomGuid();
    RecordingPeer host("Hana"), joiner("Jo");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(joiner.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Duel", 8, true), S_OK);

    auto found = joiner.Find(app, {"Duel"});
    ASSERT_EQ(found.size(), 1u);
    // The joiner is still searching, so the host alone is counted.
    EXPECT_EQ(found[0].desc.dwCurrentPlayers, 1u);
    EXPECT_EQ(found[0].desc.dwMaxPlayers, 8u);
    ASSERT_EQ(joiner.Join(found[0]), S_OK);
    // Join waits for the joiner's side; the host hears of the newcomer separately, as its second
    // creation after its own.
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2));

    std::map<DPNID, std::string> expected{{host.LocalId(), "Hana"}, {joiner.LocalId(), "Jo"}};
    EXPECT_EQ(host.Roster(), expected);
    EXPECT_EQ(joiner.Roster(), expected);
    EXPECT_EQ(joiner.HostId(), host.LocalId());

    ASSERT_EQ(joiner.Send(host.LocalId(), "hello", DPNSEND_GUARANTEED), S_OK);
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_RECEIVE, 1));
    auto got = host.Of(DPN_MSGID_RECEIVE);
    EXPECT_EQ(got[0].data, "hello");
    EXPECT_EQ(got[0].player, joiner.LocalId());
}

} // namespace
