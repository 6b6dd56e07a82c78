#include "PeerTestSupport.h"
#include "peer/Wire.h"

#include <atomic>
#include <chrono>
#include <enet/enet.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <random>
#include <thread>

using namespace peertest;
using namespace peerwire;

namespace {

// A bare ENet endpoint that speaks to the host without going through a peer object.
class Stranger
{
  public:
    explicit Stranger(std::size_t connections = 4)
    {
        m_host = enet_host_create(nullptr, connections, 2, 0, 0);
    }
    ~Stranger()
    {
        if (m_host)
            enet_host_destroy(m_host);
    }
    // Connects with the given connect data; true once ENet says connected.
    ENetPeer* Dial(std::uint16_t port, std::uint32_t data)
    {
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        ENetPeer* peer = enet_host_connect(m_host, &to, 2, data);
        for (int i = 0; i < 200 && peer; ++i) {
            ENetEvent e;
            if (enet_host_service(m_host, &e, 10) > 0 && e.type == ENET_EVENT_TYPE_CONNECT)
                return peer;
        }
        return nullptr;
    }
    void Send(ENetPeer* peer, const Bytes& bytes, std::uint8_t channel = 0)
    {
        enet_peer_send(peer, channel,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        Pump(50);
    }
    void Pump(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            ENetEvent e;
            while (enet_host_service(m_host, &e, 2) > 0)
                if (e.type == ENET_EVENT_TYPE_RECEIVE)
                    enet_packet_destroy(e.packet);
        }
    }
    // Counts the datagrams that came back outside ENet (search answers), for `ms`.
    int CountAnswers(int ms)
    {
        int answers = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        Bytes buffer(2048);
        while (std::chrono::steady_clock::now() < end) {
            ENetSocketSet set;
            ENET_SOCKETSET_EMPTY(set);
            ENET_SOCKETSET_ADD(set, m_host->socket);
            if (enet_socketset_select(m_host->socket, &set, nullptr, 10) <= 0)
                continue;
            ENetAddress from{};
            ENetBuffer b{buffer.data(), buffer.size()};
            int n = enet_socket_receive(m_host->socket, &from, &b, 1);
            if (n > 0 && DecodeResponse(View(buffer.data(), static_cast<std::size_t>(n))))
                ++answers;
        }
        return answers;
    }
    ENetHost* Host() { return m_host; }
    void Raw(std::uint16_t port, const Bytes& bytes)
    {
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        ENetBuffer b{const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
        enet_socket_send(m_host->socket, &to, &b, 1);
    }

  private:
    ENetHost* m_host = nullptr;
};

TEST(HostileInput, StrayDatagramsAndMessagesFromNonPlayersAreDropped)
{
    GUID app = RandomGuid();
    RecordingPeer host("host"), joiner("joiner");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(joiner.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Guarded", 8, true), S_OK);
    auto found = joiner.Find(app, {"Guarded"});
    ASSERT_EQ(found.size(), 1u);
    std::uint16_t port = found[0].port;

    Stranger stranger;
    // Datagrams: garbage, cut and padded search queries, answers sent to a host, a flood.
    Bytes query = Encode(EnumQuery{1, 2, app});
    Bytes response = Encode(EnumResponse{1, 2, app, RandomGuid(), 0, 8, 1, "fake"});
    std::mt19937 noise(7);
    std::vector<Bytes> datagrams = {
        {},
        {0x00},
        Bytes(query.begin(), query.begin() + 10),
        [&] {
            Bytes b = query;
            b.resize(b.size() + 100, 0xEE);
            return b;
        }(),
        Bytes(60000, 0x54),
        response,
        EncodeDirect(0, 1, EncodeAppData(Bytes{'n', 'o', 'b', 'o', 'd', 'y'})),
        Bytes(kDirectHeaderBytes, 0x54),
    };
    for (std::uint32_t guess = 1; guess <= 64; ++guess) // connections it might name
        datagrams.push_back(EncodeDirect(guess, guess, EncodeAppData(Bytes{'g', 'u', 'e', 's', 's'})));
    for (int i = 0; i < 200; ++i) {
        Bytes b(1 + noise() % 1400);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(noise());
        datagrams.push_back(b);
    }
    for (const Bytes& d : datagrams)
        stranger.Raw(port, d);

    // A connection that never joined: its messages, and a host's announcements it forges.
    ENetPeer* prospect = stranger.Dial(port, 0);
    ASSERT_NE(prospect, nullptr);
    stranger.Send(prospect, EncodeAppData(Bytes{'e', 'v', 'i', 'l'}));
    stranger.Send(prospect, EncodeAppData(Bytes{'e', 'v', 'i', 'l'}), 1);
    // ... also straight from where its connection is, naming it.
    stranger.Raw(port, EncodeDirect(prospect->connectID, 1, EncodeAppData(Bytes{'e', 'v', 'i', 'l'})));
    stranger.Send(prospect, EncodeId(Kind::PlayerJoined, 42));
    stranger.Send(prospect, Encode(Pending{{43, 0x0100007F, 9, "ghost"}}));
    stranger.Send(prospect, EncodeEmpty(Kind::JoinReady));
    stranger.Send(prospect, Bytes{0x7F, 1, 2, 3});
    Bytes cut = Encode(JoinRequest{app, GUID_NULL, "x"});
    cut.pop_back();
    stranger.Send(prospect, cut);

    // A connection claiming an id the host never gave out.
    ENetPeer* impostor = stranger.Dial(port, 2);
    ASSERT_NE(impostor, nullptr);
    stranger.Send(impostor, EncodeAppData(Bytes{'f', 'a', 'k', 'e'}));
    stranger.Raw(port, EncodeDirect(impostor->connectID, 1, EncodeAppData(Bytes{'f', 'a', 'k', 'e'})));
    stranger.Pump(20);

    // A real joiner still gets in, and the host hears only from players.
    ASSERT_EQ(joiner.Join(found[0]), S_OK);
    ASSERT_EQ(joiner.Send(host.LocalId(), "real", DPNSEND_GUARANTEED), S_OK);
    ASSERT_TRUE(host.WaitForCount(DPN_MSGID_RECEIVE, 1));
    stranger.Pump(20);
    auto got = host.Of(DPN_MSGID_RECEIVE);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].data, "real");
    EXPECT_EQ(got[0].player, joiner.LocalId());
    EXPECT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2)); // its handler hears of it a moment later
    EXPECT_EQ(host.Roster().size(), 2u);
    EXPECT_EQ(joiner.Roster(), host.Roster());
}

TEST(HostileInput, AJoinerThatNeverFinishesDoesNotBlockTheNext)
{
    GUID app = RandomGuid();
    RecordingPeer host("host"), joiner("joiner");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(joiner.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Stalled", 8, true), S_OK);
    auto found = joiner.Find(app, {"Stalled"});
    ASSERT_EQ(found.size(), 1u);

    // Asks to join, is accepted, then goes silent without a word.
    std::optional<Stranger> stranger(std::in_place);
    ENetPeer* stall = stranger->Dial(found[0].port, 0);
    ASSERT_NE(stall, nullptr);
    stranger->Send(stall, Encode(JoinRequest{app, GUID_NULL, "stall"}));
    stranger.reset();

    EXPECT_EQ(joiner.Join(found[0]), S_OK);
    EXPECT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2)); // its handler hears of it a moment later
    EXPECT_EQ(host.Roster().size(), 2u);
}

// Twenty fake joiners ask to join and then say nothing more; a real player asking after them
// gets in all the same, without waiting for theirs to time out.
TEST(HostileInput, StalledJoinersDoNotHoldUpARealOne)
{
    GUID app = RandomGuid();
    RecordingPeer host("host"), joiner("joiner");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(joiner.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Besieged", 8, true), S_OK);
    auto found = joiner.Find(app, {"Besieged"});
    ASSERT_EQ(found.size(), 1u);

    std::vector<std::unique_ptr<Stranger>> stalled;
    for (int i = 0; i < 20; ++i) {
        stalled.push_back(std::make_unique<Stranger>());
        ENetPeer* peer = stalled.back()->Dial(found[0].port, 0);
        ASSERT_NE(peer, nullptr) << i;
        stalled.back()->Send(peer, Encode(JoinRequest{app, GUID_NULL, "stall " + std::to_string(i)}));
    }
    // Queued behind them, it would wait ten seconds for each: far past the join's patience.
    ASSERT_EQ(joiner.Join(found[0]), S_OK);
    EXPECT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2)); // its handler hears of it a moment later
    EXPECT_EQ(host.Roster().size(), 2u);
    EXPECT_EQ(joiner.Roster(), host.Roster());
}

// Bare connections from one address, retried whenever the host drops one, do not keep a real
// player out; and a bare connection that says nothing is dropped soon.
TEST(HostileInput, AFloodOfBareConnectionsLeavesRoomForARealJoiner)
{
    GUID app = RandomGuid();
    RecordingPeer host("host"), joiner("joiner");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(joiner.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Flooded", 8, true), S_OK);
    auto found = joiner.Find(app, {"Flooded"});
    ASSERT_EQ(found.size(), 1u);
    std::uint16_t port = found[0].port;

    Stranger silent;
    ENetPeer* quiet = silent.Dial(port, 0);
    ASSERT_NE(quiet, nullptr);

    std::atomic<bool> stop{false};
    std::thread flood([&] {
        Stranger flooder(256);
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        for (int i = 0; i < 200; ++i)
            enet_host_connect(flooder.Host(), &to, 2, 0);
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int reconnects = 0; !stop && reconnects < 5000 && std::chrono::steady_clock::now() < end;) {
            ENetEvent e;
            if (enet_host_service(flooder.Host(), &e, 5) <= 0)
                continue;
            if (e.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(e.packet);
            if (e.type == ENET_EVENT_TYPE_DISCONNECT && enet_host_connect(flooder.Host(), &to, 2, 0))
                ++reconnects;
        }
    });
    HRESULT joined = joiner.Join(found[0]);
    stop = true;
    flood.join();
    EXPECT_EQ(joined, S_OK);
    EXPECT_TRUE(host.WaitForCount(DPN_MSGID_CREATE_PLAYER, 2)); // its handler hears of it a moment later
    EXPECT_EQ(host.Roster().size(), 2u);

    bool dropped = false;
    for (int i = 0; i < 500 && !dropped; ++i) {
        ENetEvent e;
        if (enet_host_service(silent.Host(), &e, 10) > 0 && e.type == ENET_EVENT_TYPE_DISCONNECT)
            dropped = true;
    }
    EXPECT_TRUE(dropped) << "a connection that never asked to join still holds its slot";
}

// A flood of search queries from one address gets a few answers a second, not one each; a real
// search beside it still finds the game.
TEST(HostileInput, AQueryFloodGetsFewAnswersAndARealSearchStillFindsTheGame)
{
    GUID app = RandomGuid();
    RecordingPeer host("host"), searcher("searcher");
    ASSERT_EQ(host.Init(), S_OK);
    ASSERT_EQ(searcher.Init(), S_OK);
    ASSERT_EQ(host.Host(app, "Quiet", 8, true), S_OK);
    auto found = searcher.Find(app, {"Quiet"});
    ASSERT_EQ(found.size(), 1u);

    Stranger flooder;
    Bytes query = Encode(EnumQuery{1, 2, app});
    auto start = std::chrono::steady_clock::now();
    std::thread search([&] { EXPECT_EQ(searcher.Find(app, {"Quiet"}).size(), 1u); });
    int answers = 0;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 200; ++i)
            flooder.Raw(found[0].port, query);
        answers += flooder.CountAnswers(100);
    }
    answers += flooder.CountAnswers(300);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    search.join();
    EXPECT_LE(answers, 4 + static_cast<int>(2 * seconds) + 1) << "of 2000 queries in " << seconds << " s";
    EXPECT_GE(answers, 1);
}

} // namespace
