// Four real games, each in a network namespace of its own, on a lab network with delay, jitter, loss,
// cuts, splits and home routers: at the end every game still in the session shows the same players
// and one host, and every game put out of it was told its session was lost.
//
// Each test prints its figures as lines that begin with "netlab figure:" (scripts/netlab gathers
// them): join times, the host's takeover, false disconnects, chat lines lost, rosters that disagree.

#include "GameProcess.h"
#include "Lab.h"
#include "TankPlay.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <thread>

namespace e2e {
namespace {

using netlab::Lab;
using netlab::Layout;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> kNames{"Hilda", "Arvid", "Britt", "Cecil"};
constexpr int kHost = 0;
const std::string kSessionLost = "The DirectPlay session was lost. Tredlok will now quit.";
const std::string kDisconnected = " has been disconnected from the game.";
const std::string kYouHost = "You're now the host.";

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string RowName()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// One line a reader of scripts/netlab sees: the figure, its goal and their ratio.
void Figure(const std::string& what, double value, const std::string& unit, double goal)
{
    std::printf("netlab figure: %-44s %s: %.2f%s (goal %.2f%s, ratio %.2f)\n", RowName().c_str(),
                what.c_str(), value, unit.c_str(), goal, unit.c_str(), goal > 0 ? value / goal : value);
    std::fflush(stdout);
}
void Count(const std::string& what, std::size_t value)
{
    std::printf("netlab figure: %-44s %s: %zu (goal 0)\n", RowName().c_str(), what.c_str(), value);
    std::fflush(stdout);
}

// What one game shows of the session: name -> "slot colour", and who it shows as host.
struct View
{
    bool connected = false;
    std::map<std::string, std::string> seats;
    std::vector<std::string> hosts;
    bool operator==(const View&) const = default;
    std::string Text() const
    {
        std::string text = connected ? "[" : "[not connected ";
        for (const auto& [name, seat] : seats)
            text += name + " ";
        text += "] hosts:";
        for (const std::string& host : hosts)
            text += " " + host;
        return text;
    }
};

View ViewOf(GameProcess& game)
{
    View view;
    view.connected = game.Connected();
    for (const RosterRow& row : game.Roster())
        if (row.active) {
            view.seats[row.name] = std::to_string(row.slot) + " " + row.colour;
            if (row.host)
                view.hosts.push_back(row.name);
        }
    return view;
}

class Netlab : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (const std::string why = Lab::Unavailable(); !why.empty())
            GTEST_SKIP() << "netlab: " << why;
    }

    // The lab network, four games in it (one per namespace), Hilda hosting and the others joining in
    // order through a search on `host` (the host's address when not given).
    void Gather(const Layout& layout, const std::string& gameName,
                const std::optional<std::string>& host = {})
    {
        m_lab = std::make_unique<Lab>(layout);
        ASSERT_EQ(m_lab->Error(), "") << "the lab network did not stand";
        std::vector<GameProcess*> games;
        for (int i = 0; i < m_lab->Players(); ++i) {
            m_games.push_back(std::make_unique<GameProcess>(kNames.at(static_cast<std::size_t>(i))));
            GameProcess& game = *m_games.back();
            ASSERT_TRUE(game.Folder().Ready());
            ASSERT_TRUE(game.Folder().AddSampleLevel("Arena"));
            game.SetLauncher(m_lab->Launcher(i));
            games.push_back(&game);
        }
        std::vector<double> joins;
        const std::string failed =
            GatherSession(games, {kNames.begin(), kNames.begin() + m_lab->Players()}, "Arena", gameName,
                          host.value_or(m_lab->Address(kHost)), &joins);
        if (!joins.empty()) {
            Figure("slowest join", *std::max_element(joins.begin(), joins.end()), " s", 5.0);
            Count("joins over 5 s", static_cast<std::size_t>(std::count_if(
                                        joins.begin(), joins.end(), [](double s) { return s > 5.0; })));
        }
        ASSERT_TRUE(failed.empty()) << failed;
    }

    GameProcess& Game(int i) { return *m_games.at(static_cast<std::size_t>(i)); }

    void RoundTrip(int from, int to)
    {
        if (const auto rtt = m_lab->RoundTripMs(from, to))
            std::printf("netlab figure: %-44s round trip %s to %s under load: %.1f ms\n", RowName().c_str(),
                        kNames.at(static_cast<std::size_t>(from)).c_str(),
                        kNames.at(static_cast<std::size_t>(to)).c_str(), *rtt);
    }

    // Every game drives a little and fires a little.
    void PlayALittle()
    {
        for (const auto& game : m_games) {
            EXPECT_TRUE(Press(*game, "Up", 300ms)) << game->Label();
            EXPECT_TRUE(Press(*game, "Space", 40ms)) << game->Label();
        }
    }

    // Lines sent (each from the game that sends it) that some game of `to` did not show exactly once.
    std::size_t LinesLost(const std::vector<std::pair<int, std::string>>& sent, const std::vector<int>& to)
    {
        for (int i : to)
            Game(i).WaitForChat(sent.back().second, 15s);
        std::size_t lost = 0;
        for (int i : to) {
            const std::vector<ChatRow> chat = Game(i).Chat();
            for (const auto& line : sent) {
                const auto seen = std::count_if(chat.begin(), chat.end(),
                                                [&](const ChatRow& r) { return r.text == line.second; });
                lost += seen != 1;
            }
        }
        return lost;
    }

    // Cuts `player` off for `time`, then heals the network.
    void CutFor(int player, Duration time)
    {
        ASSERT_TRUE(m_lab->CutOff(player)) << m_lab->Error();
        std::this_thread::sleep_for(time);
        ASSERT_TRUE(m_lab->Heal()) << m_lab->Error();
    }

    // Disconnect lines on any game about a player not in `gone`, and session-lost boxes on games not
    // in `gone`: each is a player dropped that should not have been.
    std::size_t FalseDisconnects(const std::set<int>& gone)
    {
        std::size_t count = 0;
        auto tell = [&](const std::string& what) {
            std::printf("netlab: %s\n", what.c_str());
            ++count;
        };
        for (int i = 0; i < static_cast<int>(m_games.size()); ++i) {
            if (!gone.contains(i) && Game(i).WaitForBox(kSessionLost, 0ms))
                tell(Game(i).Label() + " got the session-lost box");
            if (!Game(i).Running())
                continue;
            for (const ChatRow& row : Game(i).Chat())
                for (int k = 0; k < static_cast<int>(m_games.size()); ++k)
                    if (!gone.contains(k) &&
                        row.text == "Player '" + kNames.at(static_cast<std::size_t>(k)) + "'" + kDisconnected)
                        tell(Game(i).Label() + " shows \"" + row.text + "\"");
        }
        Count("false disconnects", count);
        return count;
    }

    // Nobody but `host` ever said it was the host, nor named another.
    void ExpectNoMigration()
    {
        for (const auto& game : m_games) {
            EXPECT_FALSE(game->HasChat(kYouHost)) << game->Label();
            for (const std::string& name : kNames)
                EXPECT_FALSE(game->HasChat("Player '" + name + "' is now the host.")) << game->Label();
        }
    }

    // The end of every row: the games of `in` show one session (the same players, in the same seats,
    // and one host, the same everywhere) and every game of `out` saw its session end.
    void ExpectOneSession(const std::vector<int>& in, const std::vector<int>& out)
    {
        std::vector<View> views;
        auto agree = [&] {
            views.clear();
            for (int i : in)
                views.push_back(ViewOf(Game(i)));
            return std::all_of(views.begin(), views.end(), [&](const View& v) {
                return v == views[0] && v.connected && v.hosts.size() == 1 && v.seats.size() == in.size();
            });
        };
        const auto deadline = Clock::now() + 15s;
        while (!agree() && Clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        std::size_t disagreeing = 0;
        for (std::size_t k = 0; k < views.size(); ++k) {
            const View& v = views[k];
            const bool fine =
                v == views[0] && v.connected && v.hosts.size() == 1 && v.seats.size() == in.size();
            disagreeing += !fine;
            EXPECT_TRUE(fine) << Game(in[k]).Label() << " shows " << v.Text() << ", " << Game(in[0]).Label()
                              << " shows " << views[0].Text() << "; one host and " << in.size()
                              << " players expected";
        }
        Count("rosters disagreeing at the end", disagreeing);
        for (int i : out)
            EXPECT_TRUE(Game(i).WaitForBox(kSessionLost, 15s))
                << Game(i).Label() << " was put out of the session without its session-lost box";
    }

    // Nothing happened to the session: nobody dropped, nobody else hosting, all four agree.
    void ExpectAllFourStayed()
    {
        EXPECT_EQ(FalseDisconnects({}), 0u);
        ExpectNoMigration();
        ExpectOneSession({0, 1, 2, 3}, {});
    }

    // Kills the host and waits until the others show one new host, the same everywhere: the time
    // from the kill to that, or nothing.
    std::optional<double> CrashHost()
    {
        const std::vector<int> survivors{1, 2, 3};
        Game(kHost).Signal(SIGKILL);
        const auto killed = Clock::now();
        const auto deadline = killed + 20s;
        while (Clock::now() < deadline) {
            std::set<std::string> hosts;
            bool settled = true;
            for (int i : survivors) {
                const View v = ViewOf(Game(i));
                settled = settled && v.seats.size() == survivors.size() && v.hosts.size() == 1;
                if (!v.hosts.empty())
                    hosts.insert(v.hosts[0]);
            }
            if (settled && hosts.size() == 1 && !hosts.contains(kNames[kHost]))
                return Seconds(Clock::now() - killed);
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // Declared before the games, so that the games end before their network goes.
    std::unique_ptr<Lab> m_lab;
    std::vector<std::unique_ptr<GameProcess>> m_games;
};

// ---- Join, play, chat, host crash under each condition ----

struct Condition
{
    const char* name;
    Layout layout;
    double takeoverGoal; // seconds
};

void PrintTo(const Condition& c, std::ostream* out)
{
    *out << c.name;
}

class Conditions : public Netlab, public ::testing::WithParamInterface<Condition>
{
};

TEST_P(Conditions, JoinPlayChatAndTheHostCrashes)
{
    const Condition& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Gather(c.layout, std::string("Netlab ") + c.name));
    RoundTrip(1, 2);
    PlayALittle();
    const std::string line = std::string("Hello over ") + c.name;
    ASSERT_TRUE(Game(2).SendChat(line));
    EXPECT_EQ(LinesLost({{2, line}}, {0, 1, 2, 3}), 0u);

    const std::optional<double> takeover = CrashHost();
    ASSERT_TRUE(takeover.has_value()) << "no one new host on all three";
    Figure("host takeover after a crash", *takeover, " s", c.takeoverGoal);
    EXPECT_EQ(FalseDisconnects({kHost}), 0u);
    ExpectOneSession({1, 2, 3}, {});
}

INSTANTIATE_TEST_SUITE_P(Netlab, Conditions,
                         ::testing::Values(Condition{"lan", {}, 3.0},
                                           Condition{"delay_80ms", {.delayMs = 80, .jitterMs = 20}, 4.0},
                                           Condition{"delay_200ms", {.delayMs = 200, .jitterMs = 50}, 4.0},
                                           Condition{"loss_2pct", {.lossPercent = 2}, 3.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Cuts of one player ----

// Cuts too short to be a lost player: nobody drops it, and it plays on.
TEST_F(Netlab, APlayerCutOffForUnderASecondStays)
{
    ASSERT_NO_FATAL_FAILURE(Gather({}, "Netlab Short Cuts"));
    for (Duration cut : {700ms, 900ms}) {
        ASSERT_NO_FATAL_FAILURE(CutFor(2, cut));
        std::this_thread::sleep_for(4s);
    }
    ExpectAllFourStayed();
}

TEST_F(Netlab, APlayerCutOffForOneSecondStays)
{
    ASSERT_NO_FATAL_FAILURE(Gather({}, "Netlab One Second"));
    ASSERT_NO_FATAL_FAILURE(CutFor(2, 1000ms));
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(FalseDisconnects({}), 0u);
    EXPECT_TRUE(Game(2).Running());
    ExpectNoMigration();
    ExpectOneSession({0, 1, 2, 3}, {});
}

TEST_F(Netlab, APlayerCutOffForTenSecondsIsRemovedForEverybody)
{
    ASSERT_NO_FATAL_FAILURE(Gather({}, "Netlab Long Cut"));
    ASSERT_NO_FATAL_FAILURE(CutFor(2, 10s));
    for (int i : {0, 1, 3})
        EXPECT_TRUE(Game(i).WaitForChat("Player 'Britt'" + kDisconnected, 10s)) << Game(i).Label();
    EXPECT_EQ(FalseDisconnects({2}), 0u);
    ExpectNoMigration();
    ExpectOneSession({0, 1, 3}, {2});
}

// ---- Cuts of the host ----

struct HostCut
{
    const char* name;
    Layout layout;
    Duration cut;
};

void PrintTo(const HostCut& c, std::ostream* out)
{
    *out << c.name;
}

class ShortHostCuts : public Netlab, public ::testing::WithParamInterface<HostCut>
{
};

// Nobody takes over from a host that is back within a second.
TEST_P(ShortHostCuts, NobodyMigrates)
{
    const HostCut& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Gather(c.layout, std::string("Netlab Host ") + c.name));
    ASSERT_NO_FATAL_FAILURE(CutFor(kHost, c.cut));
    std::this_thread::sleep_for(5s);
    ExpectAllFourStayed();
}

INSTANTIATE_TEST_SUITE_P(Netlab, ShortHostCuts,
                         ::testing::Values(HostCut{"lan_0_7s", {}, 700ms},
                                           HostCut{"delay_80ms_1s", {.delayMs = 80, .jitterMs = 20}, 1000ms}),
                         [](const auto& info) { return std::string(info.param.name); });

// A host gone for three seconds is lost: the others go on under one new host, and the old host,
// back again, is told its session is over.
TEST_F(Netlab, TheHostCutOffForThreeSecondsIsReplaced)
{
    ASSERT_NO_FATAL_FAILURE(Gather({.delayMs = 80, .jitterMs = 20}, "Netlab Host Gone"));
    ASSERT_NO_FATAL_FAILURE(CutFor(kHost, 3s));
    for (int i : {1, 2, 3})
        EXPECT_TRUE(Game(i).WaitForChat("Player 'Hilda'" + kDisconnected, 10s)) << Game(i).Label();
    EXPECT_EQ(FalseDisconnects({kHost}), 0u);
    ExpectOneSession({1, 2, 3}, {kHost});
}

// ---- Broken links and splits ----

// Britt and Cecil cannot reach each other for ten seconds; the host carries what they send each other.
TEST_F(Netlab, ALinkBetweenTwoPlayersBreaksAndBothStay)
{
    ASSERT_NO_FATAL_FAILURE(Gather({}, "Netlab Broken Link"));
    ASSERT_TRUE(m_lab->Block(2, 3)) << m_lab->Error();
    const auto blocked = Clock::now();
    std::this_thread::sleep_for(4s);
    const std::string line = "Britt to Cecil through the host";
    ASSERT_TRUE(Game(2).SendChat(line));
    EXPECT_TRUE(Game(3).WaitForChat(line, 5s)) << "the line did not go round the broken link";
    std::this_thread::sleep_until(blocked + 10s);
    ASSERT_TRUE(m_lab->Heal());
    std::this_thread::sleep_for(3s);
    ExpectAllFourStayed();
}

// Hilda and Arvid on one side, Britt and Cecil on the other, for ten seconds: the side with the
// earliest joiner goes on, the other ends, and there are never two hosts.
TEST_F(Netlab, ATwoTwoSplitLeavesTheHostsSide)
{
    ASSERT_NO_FATAL_FAILURE(Gather({}, "Netlab Split"));
    for (int a : {0, 1})
        for (int b : {2, 3})
            ASSERT_TRUE(m_lab->Block(a, b)) << m_lab->Error();
    std::this_thread::sleep_for(10s);
    ASSERT_TRUE(m_lab->Heal());
    for (int i : {2, 3})
        EXPECT_FALSE(Game(i).HasChat(kYouHost)) << Game(i).Label() << " hosted a side of its own";
    EXPECT_EQ(FalseDisconnects({2, 3}), 0u);
    ExpectOneSession({0, 1}, {2, 3});
}

// ---- Finding the host ----

// A blank host name searches the local network, which has no default route.
TEST_F(Netlab, ABlankSearchFindsTheGameOnTheLan)
{
    ASSERT_NO_FATAL_FAILURE(Gather({}, "Netlab Blank Search", std::string()));
    ExpectOneSession({0, 1, 2, 3}, {});
}

// Britt and Cecil each behind a masquerading home router, the host on the open network.
TEST_F(Netlab, TwoPlayersBehindHomeRoutersJoin)
{
    ASSERT_NO_FATAL_FAILURE(Gather({.lanPlayers = 2, .homePlayers = 2}, "Netlab Home Routers"));
    const std::string line = "Cecil from home";
    ASSERT_TRUE(Game(3).SendChat(line));
    EXPECT_EQ(LinesLost({{3, line}}, {0, 1, 2, 3}), 0u);
    EXPECT_EQ(FalseDisconnects({}), 0u);
    ExpectOneSession({0, 1, 2, 3}, {});
}

// ---- Long rows, run by hand (scripts/netlab) ----

// Two minutes of play at 200 +/- 50 ms with 5 % loss: nobody is dropped, every chat line arrives.
TEST_F(Netlab, LongPlayAt200msWithFivePercentLoss)
{
    constexpr int kLines = 30;
    constexpr auto kPlay = 120s;
    ASSERT_NO_FATAL_FAILURE(Gather({.delayMs = 200, .jitterMs = 50, .lossPercent = 5}, "Netlab Long Play"));
    RoundTrip(1, 2);
    std::vector<std::pair<int, std::string>> sent;
    const auto start = Clock::now();
    for (int k = 0; k < kLines && Clock::now() - start < kPlay; ++k) {
        const int from = k % 4;
        PlayALittle();
        const std::string line =
            "Line " + std::to_string(k + 1) + " from " + kNames[static_cast<std::size_t>(from)];
        EXPECT_TRUE(Game(from).SendChat(line)) << line;
        sent.emplace_back(from, line);
        std::this_thread::sleep_until(start + kPlay * (k + 1) / kLines);
    }
    const std::size_t lost = LinesLost(sent, {0, 1, 2, 3});
    std::printf("netlab figure: %-44s chat lines lost: %zu of %zu sent to 4 games (goal 0)\n",
                RowName().c_str(), lost, sent.size() * 4);
    EXPECT_EQ(lost, 0u);
    ExpectAllFourStayed();
}

} // namespace
} // namespace e2e
