// Game over and the next game in real sessions on 127.0.0.1: games of one process, each with a
// window the test pumps, a hand-driven clock and recording doubles of the two dialogs.

#include "LoopbackGame.h"
#include "clock/Timer.h"
#include "core/app/GameApp.h"
#include "core/level/World.h"
#include "core/session/ConnectWizard.h"
#include "core/session/GameMessages.h"
#include "core/session/GameOverDialogs.h"
#include "core/session/MessageCenter.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kStamp = 2468;
const char* const kLevel = test::kArenaFile;

// What the application gives its Game Over dialog, as a recording.
struct RecordedGameOver : IGameOverDialog
{
    void SetLevelName(const char* name) override { level = name; }
    void SetSettings(const GameSettings& r) override { rules = r; }
    void SetPlayerName(const char* name, int slot) override { names[slot] = name; }
    void SetKills(const CSlotCounters& k, int slot) override { kills[slot] = k; }
    void SetDeaths(const CSlotCounters&, int) override {}
    void ClearPlayer(int slot) override { names.erase(slot), kills.erase(slot); }
    void Show(CPlayer*, bool host) override
    {
        open = true;
        hostVersion = host;
        ++shows;
    }
    bool IsOpen() const override { return open; }
    bool IsHostVersion() const override { return hostVersion; }
    void HostChanged(CPlayer*) override
    {
        hostVersion = true;
        ++hostChanges;
    }
    void Close() override { open = false; }

    std::string level;
    GameSettings rules{};
    std::map<int, std::string> names;
    std::map<int, CSlotCounters> kills;
    bool open = false;
    bool hostVersion = false;
    int shows = 0;
    int hostChanges = 0;
};

struct RecordedShowInfo : IShowInfoDialog
{
    void SetLevelName(const char* t) override { level = t; }
    void SetAuthor(const char* t) override { author = t; }
    void SetOtherInfo(const char*) override {}
    void SetMaxPlayers(int n) override { maxPlayers = n; }
    void SetActivePlayers(int n) override { players = n; }
    void SetVersion(std::uint32_t v) override { version = v; }
    void SetMapSize(int w, int) override { mapWidth = w; }
    void SetTileSize(int, int) override {}
    void SetSettings(const GameSettings& r) override { rules = r; }
    void Create() override { ++creates; }
    bool IsOpen() const override { return creates > 0; }
    void Close() override {}

    std::string level, author;
    int maxPlayers = -1, players = -1, mapWidth = -1, creates = 0;
    std::uint32_t version = 99;
    GameSettings rules{};
};

// The clock every game of the test reads; it moves only when the test says.
std::atomic<double> g_now{1000.0};

// A loopback game with the recording dialogs.
struct Game : test::CLoopbackGame
{
    explicit Game(std::string player) : CLoopbackGame(std::move(player)) {}
    ~Game() { app.SetGameDialogs(nullptr, nullptr); }

    std::string Start()
    {
        if (std::string failed = Open(); !failed.empty())
            return failed;
        app.SetGameDialogs(&gameOver, &showInfo);
        return StartPeer();
    }

    RecordedGameOver gameOver;
    RecordedShowInfo showInfo;
};

class GameOverSession : public testing::Test
{
  protected:
    void SetUp() override
    {
        SetTimerSource([] { return g_now.load(); });
    }
    void TearDown() override { SetTimerSource({}); }

    static bool WaitUntil(const std::vector<Game*>& games, const std::function<bool()>& done)
    {
        return test::PumpUntil({games.begin(), games.end()}, done);
    }
    // One idle pass of each game, `seconds` after its previous one. The timer is the process's, as
    // in the program: each game's pass measures the time since the last pass of any game.
    void Idle(const std::vector<Game*>& games, double seconds)
    {
        for (Game* g : games) {
            g_now = g_now.load() + seconds;
            g->app.OnIdle();
        }
    }

    void Host(Game& game, const GameSettings& rules)
    {
        ASSERT_EQ(game.Start(), "");
        ASSERT_EQ(test::HostSession(game.Wizard(), session, rules), "");
        ASSERT_TRUE(WaitUntil({&game}, [&] { return game.Active(); }));
    }
    void Join(Game& game, std::vector<Game*> others)
    {
        ASSERT_EQ(game.Start(), "");
        others.push_back(&game);
        ASSERT_EQ(test::JoinSession(game.Wizard(), session, test::PumpOf({others.begin(), others.end()})),
                  "");
        ASSERT_TRUE(WaitUntil(others, [&] { return game.Active(); }));
    }
    // The host and two joiners, in this order, all in the game-over screen.
    void EndAGameOfThree(Game& host, Game& first, Game& second)
    {
        ASSERT_NO_FATAL_FAILURE(Host(host, DefaultGameSettings()));
        ASSERT_NO_FATAL_FAILURE(Join(first, {&host}));
        ASSERT_NO_FATAL_FAILURE(Join(second, {&host, &first}));
        host.app.OnCommand(ID_GAME_ENDCURRENTGAME);
        ASSERT_TRUE(WaitUntil({&host, &first, &second}, [&] {
            return host.app.GameOverState() == 1 && first.app.GameOverState() == 1 &&
                   second.app.GameOverState() == 1;
        }));
    }
    // What the host's Continue posts to its own window.
    static void Continue(Game& host, const GameSettings& rules, std::uint32_t stamp = kStamp)
    {
        GmNewGame next;
        next.levelStamp = stamp;
        next.settings = rules;
        next.levelName = kLevel;
        std::lock_guard players(host.app.Roster().Lock());
        ASSERT_TRUE(
            host.app.MessageCenter()->Post(host.app.LocalPlayer(), BuildGameMessage<GM_NEXT_GAME>(next)));
    }

    test::CLoopbackFolder folder{kStamp};
    std::string session = test::UniqueSessionName("Over");
};

TEST_F(GameOverSession, TheHostEndsTheGameAndEveryPeerContinuesWithTheNextRules)
{
    Game host("Host"), guest("Guest");
    ASSERT_NO_FATAL_FAILURE(Host(host, DefaultGameSettings()));
    ASSERT_NO_FATAL_FAILURE(Join(guest, {&host}));
    const std::vector<Game*> both{&host, &guest};
    // A score to see in the statistics and to see reset.
    guest.Local([](CPlayer& p) { return p.kills.Set(8, 4); });
    // Both tanks on the level, and each game knows the other's alive.
    // The other's tank as `g` holds it.
    const auto remoteTank = [](Game& g, Game& other) {
        std::lock_guard players(g.app.Roster().Lock());
        const CPlayer* p = g.app.Roster().Find(other.app.LocalDpnid());
        return p ? std::optional<TankData>(p->tank) : std::nullopt;
    };
    const auto remoteAlive = [&](Game& g, Game& other) {
        const std::optional<TankData> tank = remoteTank(g, other);
        return tank && !(tank->stateFlags & (kTankDead | kTankConnecting));
    };
    const auto remoteShown = [&](Game& g, Game& other) {
        const std::optional<TankData> tank = remoteTank(g, other);
        return tank && tank->visible != 0;
    };
    ASSERT_TRUE(WaitUntil(both, [&] {
        Idle(both, 0.01);
        return remoteAlive(host, guest) && remoteAlive(guest, host);
    }));

    // Only the host ends a game.
    guest.app.OnCommand(ID_GAME_ENDCURRENTGAME);
    host.app.OnCommand(ID_GAME_ENDCURRENTGAME);
    ASSERT_TRUE(WaitUntil(both, [&] {
        return host.app.GameOverState() == 1 && guest.app.GameOverState() == 1 && host.Local([&](CPlayer&) {
            return host.app.Roster().Find(guest.app.LocalDpnid())->waiting;
        }) == 1;
    }));
    for (Game* g : both) {
        EXPECT_EQ(g->Local([](CPlayer& p) { return p.waiting; }), 1) << g->name;
        EXPECT_FLOAT_EQ(g->app.GameOverCountdown(), 1.0f) << g->name;
    }

    // The dialog opens about a second later, with the same table on every peer.
    Idle(both, 0.6);
    EXPECT_EQ(host.gameOver.shows + guest.gameOver.shows, 0);
    Idle(both, 0.5);
    for (Game* g : both) {
        ASSERT_EQ(g->gameOver.shows, 1) << g->name;
        EXPECT_EQ(g->gameOver.level, kLevel);
        EXPECT_EQ(g->gameOver.rules, DefaultGameSettings());
        ASSERT_EQ(g->gameOver.names.size(), 2u) << g->name;
    }
    EXPECT_EQ(host.gameOver.names, guest.gameOver.names);
    EXPECT_TRUE(host.gameOver.hostVersion);
    EXPECT_FALSE(guest.gameOver.hostVersion);
    const int guestSlot = guest.Local([](CPlayer& p) { return p.tank.slot; });
    EXPECT_EQ(guest.gameOver.kills[guestSlot].Get(8), 4u);

    // Nobody is ready yet: no resume however long the screen stays.
    Idle(both, 5.0);
    EXPECT_EQ(host.app.GameOverState(), 1u);

    GameSettings next = DefaultGameSettings();
    next.hitsToKill = 5;
    next.missileBounce = 0;
    ASSERT_NO_FATAL_FAILURE(Continue(host, next));
    ASSERT_TRUE(WaitUntil(both, [&] {
        return host.AllWaitingClear() && guest.AllWaitingClear() && guest.app.CurrentSettings() == next;
    }));
    EXPECT_EQ(host.app.PreferredSettings(), next);
    std::set<int> zones;
    for (Game* g : both) {
        EXPECT_EQ(g->app.CurrentSettings(), next) << g->name;
        EXPECT_TRUE(g->app.World()->IsLevelLoaded()) << g->name;
        const int zone = g->Local([](CPlayer& p) { return p.spawnPoint; });
        EXPECT_GE(zone, 0);
        EXPECT_LT(zone, 8);
        zones.insert(zone);
        EXPECT_EQ(g->app.GameOverState(), 1u) << "nothing resumes before the host says so";
    }
    // The other's tank of the last game neither shows nor blocks a respawn on the new level.
    for (auto [g, other] : {std::pair{&host, &guest}, {&guest, &host}}) {
        EXPECT_FALSE(remoteAlive(*g, *other)) << g->name;
        EXPECT_FALSE(remoteShown(*g, *other)) << g->name;
    }
    EXPECT_EQ(zones.size(), 2u) << "every player starts on a drop zone of its own";
    // The zeros every peer sent came back to all of them.
    ASSERT_TRUE(WaitUntil(both, [&] {
        std::lock_guard players(host.app.Roster().Lock());
        return host.app.Roster().Find(guest.app.LocalDpnid())->kills.Get(8) == 0;
    }));
    EXPECT_EQ(guest.Local([](CPlayer& p) { return p.kills.Get(8); }), 0u);

    // The host's next idle pass resumes play everywhere.
    Idle(both, 0.01);
    ASSERT_TRUE(
        WaitUntil(both, [&] { return host.app.GameOverState() == 0 && guest.app.GameOverState() == 0; }));
    // And the tanks come back on their zones.
    Idle(both, 0.01);
    Idle(both, 0.01);
    const auto position = [](CPlayer& p) { return std::pair{p.tank.x, p.tank.y}; };
    EXPECT_NE(host.Local(position), guest.Local(position));
    EXPECT_EQ(host.Local([](CPlayer& p) { return p.tank.stateFlags & kTankDead; }), 0u);

    // Show Info shows the loaded level and the rules the host sent.
    guest.app.OnShowInfo();
    EXPECT_EQ(guest.showInfo.creates, 1);
    EXPECT_EQ(guest.showInfo.level, "Test Level");
    EXPECT_EQ(guest.showInfo.maxPlayers, 8);
    EXPECT_EQ(guest.showInfo.players, 2);
    EXPECT_EQ(guest.showInfo.version, 0x103u);
    EXPECT_EQ(guest.showInfo.mapWidth, 8);
    EXPECT_EQ(guest.showInfo.rules, next);
}

TEST_F(GameOverSession, TheHostComparesTheStampOfItsOwnNextGame)
{
    Game host("Host");
    ASSERT_NO_FATAL_FAILURE(Host(host, DefaultGameSettings()));
    // Outside the game-over screen a next game is dropped.
    ASSERT_NO_FATAL_FAILURE(Continue(host, DefaultGameSettings(), kStamp + 1));
    host.window.Pump(host.app);
    EXPECT_TRUE(host.app.World()->IsLevelLoaded());
    EXPECT_EQ(host.app.Roster().PlayerCount(), 1);
    host.app.OnCommand(ID_GAME_ENDCURRENTGAME);
    ASSERT_TRUE(WaitUntil({&host}, [&] { return host.app.GameOverState() == 1; }));
    Idle({&host}, 1.1);
    EXPECT_TRUE(host.gameOver.open);
    ASSERT_NO_FATAL_FAILURE(Continue(host, DefaultGameSettings(), kStamp + 1));
    ASSERT_TRUE(WaitUntil({&host}, [&] { return host.app.Roster().PlayerCount() == 0; }));
    EXPECT_FALSE(host.app.World()->IsLevelLoaded());
    EXPECT_EQ(host.app.GameOverState(), 0u);
    bool refused = false;
    for (const ChatLinePlacement& line : host.app.MessageCenter()->ChatLayout())
        refused = refused || line.text == "Error!! Level not the same as the Host level.";
    EXPECT_TRUE(refused);
    EXPECT_FALSE(host.gameOver.open) << "the session's end closes the dialog";
}

TEST_F(GameOverSession, APlayerWhoJoinsDuringTheScreenDoesNotHoldUpTheResume)
{
    Game host("Host"), late("Late");
    ASSERT_NO_FATAL_FAILURE(Host(host, DefaultGameSettings()));
    host.app.OnCommand(ID_GAME_ENDCURRENTGAME);
    ASSERT_TRUE(WaitUntil({&host}, [&] { return host.app.GameOverState() == 1; }));
    ASSERT_NO_FATAL_FAILURE(Join(late, {&host}));
    EXPECT_EQ(late.app.GameOverState(), 1u);
    EXPECT_EQ(late.Local([](CPlayer& p) { return p.waiting; }), 0);

    ASSERT_NO_FATAL_FAILURE(Continue(host, DefaultGameSettings()));
    ASSERT_TRUE(WaitUntil({&host, &late}, [&] { return host.AllWaitingClear(); }));
    Idle({&host, &late}, 0.01);
    ASSERT_TRUE(WaitUntil({&host, &late},
                          [&] { return host.app.GameOverState() == 0 && late.app.GameOverState() == 0; }));
}

TEST_F(GameOverSession, ANewHostTakesOverTheGameOverScreen)
{
    Game host("Host"), open("Open"), closed("Closed");
    ASSERT_NO_FATAL_FAILURE(EndAGameOfThree(host, open, closed));
    const std::vector<Game*> all{&host, &open, &closed};
    Idle(all, 1.1);
    ASSERT_TRUE(open.gameOver.open && closed.gameOver.open);
    closed.gameOver.Close(); // that player closed it already
    // Whichever of the two the session makes the new host, the screen is handed over to it.
    host.app.OnDisconnect();
    Game* next = nullptr;
    ASSERT_TRUE(WaitUntil({&open, &closed}, [&] {
        for (Game* g : {&open, &closed})
            if (g->Local([](CPlayer& p) { return p.host; }))
                next = g;
        return next && (next->gameOver.hostChanges == 1 || next->app.GameOverCountdown() == 1.0f);
    }));
    if (next == &open) {
        // The open dialog turns into the host's version; the screen goes on as it was.
        EXPECT_TRUE(open.gameOver.hostVersion);
        EXPECT_EQ(open.gameOver.shows, 1);
        EXPECT_EQ(open.app.GameOverCountdown(), kTimerStopped);
    } else {
        // The closed one opens again in the host's version a second later.
        Idle({&open, &closed}, 1.1);
        EXPECT_EQ(closed.gameOver.shows, 2);
        EXPECT_TRUE(closed.gameOver.hostVersion);
    }
    ASSERT_NO_FATAL_FAILURE(Continue(*next, DefaultGameSettings()));
    ASSERT_TRUE(WaitUntil({&open, &closed}, [&] { return next->AllWaitingClear(); }));
    Idle({&open, &closed}, 0.01);
    ASSERT_TRUE(WaitUntil({&open, &closed},
                          [&] { return open.app.GameOverState() == 0 && closed.app.GameOverState() == 0; }));
}

// Peers notice a crashed host seconds apart: the new host's next game can reach a peer that still
// knows the old host. It is held there and applied once that peer sees the new host too; a message
// from one who does not become the host is never applied.
TEST_F(GameOverSession, ANextGameFromTheHostToBeIsAppliedOnceItHosts)
{
    Game host("Host"), first("First"), second("Second");
    ASSERT_NO_FATAL_FAILURE(EndAGameOfThree(host, first, second));

    // As the peer's thread would hand it over: a message from `from`, as `to` knows that player.
    const auto deliver = [](Game& to, Game& from, const GameSettings& rules) {
        GmNewGame next;
        next.levelStamp = kStamp;
        next.settings = rules;
        next.levelName = kLevel;
        next.spawnPoint = 2;
        const std::vector<std::uint8_t> bytes = BuildGameMessage<GM_NEW_GAME>(next);
        DPNMSG_RECEIVE receive;
        receive.dpnidSender = from.app.LocalDpnid();
        {
            std::lock_guard players(to.app.Roster().Lock());
            receive.pvPlayerContext = to.app.Roster().Find(from.app.LocalDpnid());
        }
        ASSERT_NE(receive.pvPlayerContext, nullptr);
        receive.pReceiveData = bytes.data();
        receive.dwReceiveDataSize = static_cast<DWORD>(bytes.size());
        to.app.DirectPlayMessageHandler(DPN_MSGID_RECEIVE, &receive);
    };
    GameSettings fromFirst = DefaultGameSettings();
    fromFirst.hitsToKill = 6;
    GameSettings fromSecond = DefaultGameSettings();
    fromSecond.hitsToKill = 7;
    ASSERT_NO_FATAL_FAILURE(deliver(second, first, fromFirst));
    ASSERT_NO_FATAL_FAILURE(deliver(first, second, fromSecond));
    for (Game* g : {&first, &second})
        g->window.Pump(g->app);
    for (Game* g : {&first, &second}) {
        EXPECT_EQ(g->app.CurrentSettings(), DefaultGameSettings()) << "not from a player who is not the host";
        EXPECT_EQ(g->Local([](CPlayer& p) { return p.waiting; }), 1) << g->name;
    }

    // The earliest joiner takes over; what it said early now counts, and only that.
    host.app.OnDisconnect();
    ASSERT_TRUE(WaitUntil({&first, &second}, [&] {
        return second.app.CurrentSettings() == fromFirst &&
               second.Local([](CPlayer& p) { return p.waiting; }) == 0;
    }));
    EXPECT_EQ(second.Local([](CPlayer& p) { return p.spawnPoint; }), 2);
    EXPECT_TRUE(first.Local([](CPlayer& p) { return p.host; }));
    EXPECT_EQ(first.app.CurrentSettings(), DefaultGameSettings());
}

TEST(GameOverShowInfo, WithoutALevelShowsDashesAndThePreferredRules)
{
    RecordedShowInfo info;
    CGameApp app;
    app.PreferredSettings().hitsToKill = 7;
    app.SetGameDialogs(nullptr, &info);
    app.OnShowInfo();
    app.SetGameDialogs(nullptr, nullptr);
    EXPECT_EQ(info.creates, 1);
    EXPECT_EQ(info.level, "-");
    EXPECT_EQ(info.author, "-");
    EXPECT_EQ(info.maxPlayers, 0);
    EXPECT_EQ(info.players, 0);
    EXPECT_EQ(info.version, 0u);
    EXPECT_EQ(info.mapWidth, 0);
    EXPECT_EQ(info.rules.hitsToKill, 7);
}

} // namespace
