// Real games on loopback: several processes of the test build, each played through its own window
// by its driver, and checked by what each one shows.

#include "GameProcess.h"
#include "TestLevelWriter.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

const std::string kJoined = "You've joined the game.";
const std::string kSessionLost = "The DirectPlay session was lost. Tredlok will now quit.";

std::string JoinedLine(const std::string& name)
{
    return "Player '" + name + "' has joined the game.";
}
std::string DisconnectedLine(const std::string& name)
{
    return "Player '" + name + "' has been disconnected from the game.";
}
std::string NewHostLine(const std::string& name)
{
    return "Player '" + name + "' is now the host.";
}

// A small level for eight players that the test writes itself, with pictures the game decodes.
std::vector<std::uint8_t> SmallLevel(std::uint32_t stamp)
{
    test::TestLevel level;
    level.stamp = stamp;
    level.tilePictures = {test::BmpPicture(64, 64, 0x204020), test::BmpPicture(64, 64, 0x402020)};
    level.objectPictures = {test::TestLevel::ObjectPicture{3, 1, test::BmpPicture(40, 30, 0x808080)}};
    level.objects = {{0, 300, 400}};
    return level.Write();
}

// The roster as every game must agree on it: name -> (slot, colour).
std::map<std::string, std::pair<int, std::string>> Seats(GameProcess& game)
{
    std::map<std::string, std::pair<int, std::string>> seats;
    for (const RosterRow& row : game.Roster())
        if (row.active)
            seats[row.name] = {row.slot, row.colour};
    return seats;
}

class Scenarios : public ::testing::Test
{
  protected:
    // A game with the level files it should have; every process ends with the test.
    GameProcess& Launch(const std::string& label, const std::vector<std::string>& samples = {"Arena"})
    {
        m_games.push_back(std::make_unique<GameProcess>(label));
        GameProcess& game = *m_games.back();
        EXPECT_TRUE(game.Folder().Ready()) << label;
        for (const std::string& sample : samples)
            EXPECT_TRUE(game.Folder().AddSampleLevel(sample)) << label << ": " << sample;
        return game;
    }
    // Games still running end through Game > Exit, so that their shutdown runs (and is checked by
    // the sanitizers in that build); one held in a modal dialog is killed with the test.
    void TearDown() override
    {
        for (const auto& game : m_games) {
            if (!game->Running() || !game->Dialogs().empty() ||
                !game->Command({"menu", std::to_string(ids::kMenuExit)}).ok)
                continue;
            EXPECT_EQ(game->WaitForExit(), std::optional<int>(0)) << game->Label() << " did not end cleanly";
        }
    }

    static void Start(GameProcess& game) { ASSERT_TRUE(game.Start()) << game.Label() << " did not start"; }

    // The host makes a game on Arena, the others join it in order, each seeing itself joined.
    static void PlayTogether(const std::vector<GameProcess*>& games, const std::vector<std::string>& names,
                             const std::string& gameName)
    {
        const std::string failed = GatherSession(games, names, "Arena", gameName);
        ASSERT_TRUE(failed.empty()) << failed;
    }

    std::vector<std::unique_ptr<GameProcess>> m_games;
};

TEST_F(Scenarios, JoinThree)
{
    GameProcess& host = Launch("host");
    GameProcess& a = Launch("a");
    GameProcess& b = Launch("b");
    const std::vector<std::string> names{"Hilda", "Arvid", "Britt"};
    ASSERT_NO_FATAL_FAILURE(PlayTogether({&host, &a, &b}, names, "Three On Arena"));

    // Every game shows the same three players in slots 0, 1, 2 with the same colours.
    const auto seats = Seats(host);
    ASSERT_EQ(seats.size(), 3u);
    std::set<int> slots;
    std::set<std::string> colours;
    for (const auto& [name, seat] : seats) {
        slots.insert(seat.first);
        colours.insert(seat.second);
    }
    EXPECT_EQ(slots, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(colours.size(), 3u);
    EXPECT_EQ(Seats(a), seats);
    EXPECT_EQ(Seats(b), seats);
    for (GameProcess* game : {&host, &a, &b})
        EXPECT_EQ(game->ScorePanel().size(), 3u) << game->Label();

    // Joiners are told they joined; everybody who was there is told who came.
    EXPECT_TRUE(host.HasChat(JoinedLine("Arvid")));
    EXPECT_TRUE(host.HasChat(JoinedLine("Britt")));
    EXPECT_TRUE(a.HasChat(JoinedLine("Britt")));
    EXPECT_FALSE(a.HasChat(JoinedLine("Arvid")));
    EXPECT_FALSE(b.HasChat(JoinedLine("Britt")));

    // A line sent from one game appears once on every game, in its sender's colour.
    const std::string line = "Good luck, everyone!";
    ASSERT_TRUE(a.SendChat(line));
    for (GameProcess* game : {&host, &a, &b}) {
        ASSERT_TRUE(game->WaitForChat(line)) << game->Label();
        EXPECT_EQ(game->CountChat(line), 1u) << game->Label();
        for (const ChatRow& row : game->Chat()) {
            if (row.text == line) {
                EXPECT_EQ(row.colour, seats.at("Arvid").second) << game->Label();
            }
        }
    }
}

TEST_F(Scenarios, MissingLevel)
{
    GameProcess& host = Launch("host");
    GameProcess& joiner = Launch("joiner", {});
    ASSERT_NO_FATAL_FAILURE(Start(host));
    ASSERT_NO_FATAL_FAILURE(Start(joiner));
    ASSERT_TRUE(host.CreateGame("Hilda", "Arena", "Where Is Arena"));
    ASSERT_TRUE(joiner.SearchAndJoin("Lost", "Where Is Arena"));

    ASSERT_TRUE(joiner.WaitForChat("Loading level: 'Arena.tredloklevel'"));
    ASSERT_TRUE(joiner.WaitForChat("Error!! Failed to load the level."));
    // The joiner is out of the game, and the host alone again.
    EXPECT_TRUE(joiner.Poll(
        {"connected"}, [](const Reply& r) { return r.ok && r.fields == std::vector<std::string>{"0"}; }));
    EXPECT_TRUE(host.WaitForActivePlayers(1));
    EXPECT_TRUE(host.Poll({"roster"}, [](const Reply& r) { return r.ok && r.fields.size() == 1; }));
}

TEST_F(Scenarios, DifferentLevel)
{
    GameProcess& host = Launch("host", {});
    GameProcess& joiner = Launch("joiner", {});
    // Two levels of one name that are not the same level.
    ASSERT_TRUE(host.Folder().AddLevel("Duel.tredloklevel", SmallLevel(1111)));
    ASSERT_TRUE(joiner.Folder().AddLevel("Duel.tredloklevel", SmallLevel(2222)));
    ASSERT_NO_FATAL_FAILURE(Start(host));
    ASSERT_NO_FATAL_FAILURE(Start(joiner));
    ASSERT_TRUE(host.CreateGame("Hilda", "Duel", "Not The Same"));
    ASSERT_TRUE(joiner.SearchAndJoin("Other", "Not The Same"));

    ASSERT_TRUE(joiner.WaitForChat("Error!! Level not the same as the Host level."));
    EXPECT_FALSE(joiner.HasChat(kJoined));
    EXPECT_TRUE(joiner.Poll(
        {"connected"}, [](const Reply& r) { return r.ok && r.fields == std::vector<std::string>{"0"}; }));
    EXPECT_TRUE(host.WaitForActivePlayers(1));
}

TEST_F(Scenarios, ReconnectAndFull)
{
    // Games are always made for eight players: the host and seven who join fill one.
    std::vector<GameProcess*> games;
    std::vector<std::string> names;
    for (int i = 0; i < 8; ++i) {
        games.push_back(&Launch("game" + std::to_string(i)));
        names.push_back("Player" + std::to_string(i));
    }
    GameProcess& host = *games[0];
    GameProcess& a = *games[1];
    ASSERT_NO_FATAL_FAILURE(PlayTogether(games, names, "Room For Eight"));
    EXPECT_EQ(host.ScorePanel().size(), 8u);

    // Disconnect, then Connect again into the same game.
    ASSERT_TRUE(a.Command({"menu", std::to_string(ids::kMenuDisconnect)}).ok);
    ASSERT_TRUE(a.Poll({"connected"},
                       [](const Reply& r) { return r.ok && r.fields == std::vector<std::string>{"0"}; }));
    EXPECT_TRUE(a.WaitForChat("You've been disconnected from the game."));
    ASSERT_TRUE(host.WaitForChat(DisconnectedLine("Player1")));
    ASSERT_TRUE(host.WaitForActivePlayers(7));
    EXPECT_TRUE(a.MenuEnabled(ids::kMenuConnect));
    EXPECT_FALSE(a.MenuEnabled(ids::kMenuDisconnect));
    ASSERT_TRUE(a.SearchAndJoin("Player1", "Room For Eight"));
    ASSERT_TRUE(host.Poll({"chat"}, [&](const Reply& r) {
        return r.ok && std::count_if(r.fields.begin(), r.fields.end(), [&](const std::string& f) {
                           auto row = ParseChatRow(f);
                           return row && row->text == JoinedLine("Player1");
                       }) == 2;
    }));
    for (GameProcess* game : games)
        ASSERT_TRUE(game->WaitForActivePlayers(8)) << game->Label();

    // The game is full: the next one is refused and stays out.
    GameProcess& late = Launch("late");
    ASSERT_NO_FATAL_FAILURE(Start(late));
    ASSERT_TRUE(late.SearchAndJoin("Late", "Room For Eight"));
    ASSERT_TRUE(late.WaitForBox("Unable to join game."));
    EXPECT_FALSE(late.Connected());
    EXPECT_TRUE(late.WaitForDialog(ids::kGamesDialog));
    EXPECT_FALSE(host.HasChat(JoinedLine("Late")));
    EXPECT_TRUE(host.WaitForActivePlayers(8));
}

// The host leaves (by Exit or by being killed): the others keep the game under a new host, which
// a fourth game can still join.
class HostLeaves : public Scenarios
{
  protected:
    void Run(bool killed)
    {
        GameProcess& host = Launch("host");
        GameProcess& a = Launch("a");
        GameProcess& b = Launch("b");
        const std::vector<std::string> names{"Hilda", "Arvid", "Britt"};
        const std::string gameName = killed ? "Host Falls" : "Host Walks";
        ASSERT_NO_FATAL_FAILURE(PlayTogether({&host, &a, &b}, names, gameName));
        EXPECT_TRUE(host.MenuEnabled(ids::kMenuEndCurrentGame));
        EXPECT_FALSE(a.MenuEnabled(ids::kMenuEndCurrentGame));
        EXPECT_FALSE(b.MenuEnabled(ids::kMenuEndCurrentGame));

        if (killed) {
            host.Signal(SIGKILL);
        } else {
            ASSERT_TRUE(host.Command({"menu", std::to_string(ids::kMenuExit)}).ok);
        }
        if (killed)
            ASSERT_TRUE(host.WaitForExit().has_value());
        else
            ASSERT_EQ(host.WaitForExit(), std::optional<int>(0));

        // Within a few seconds both see the host gone and exactly one of them becomes the host.
        for (GameProcess* game : {&a, &b}) {
            ASSERT_TRUE(game->WaitForChat(DisconnectedLine("Hilda"), 10s)) << game->Label();
            ASSERT_TRUE(game->WaitForActivePlayers(2)) << game->Label();
        }
        GameProcess* newHost = nullptr;
        GameProcess* other = nullptr;
        const bool found = a.Poll({"chat"}, [&](const Reply&) {
            newHost = a.HasChat("You're now the host.")   ? &a
                      : b.HasChat("You're now the host.") ? &b
                                                          : nullptr;
            return newHost != nullptr;
        });
        ASSERT_TRUE(found) << "nobody became the host";
        other = newHost == &a ? &b : &a;
        const std::string newHostName = newHost == &a ? "Arvid" : "Britt";
        EXPECT_FALSE(other->HasChat("You're now the host."));
        EXPECT_TRUE(other->WaitForChat(NewHostLine(newHostName)));
        EXPECT_FALSE(newHost->HasChat(NewHostLine(newHostName)));
        EXPECT_TRUE(newHost->Poll({"menus"}, [](const Reply& r) {
            return r.ok && std::count(r.fields.begin(), r.fields.end(), "40007=1") == 1;
        }));
        EXPECT_FALSE(other->MenuEnabled(ids::kMenuEndCurrentGame));

        // A fourth game finds the session under its new host and joins it.
        GameProcess& d = Launch("d");
        ASSERT_NO_FATAL_FAILURE(Start(d));
        ASSERT_TRUE(d.SearchAndJoin("Dagny", gameName));
        ASSERT_TRUE(d.WaitForChat(kJoined));
        for (GameProcess* game : {&a, &b, &d})
            EXPECT_TRUE(game->WaitForActivePlayers(3)) << game->Label();
        EXPECT_TRUE(newHost->WaitForChat(JoinedLine("Dagny")));
        EXPECT_TRUE(other->WaitForChat(JoinedLine("Dagny")));
        EXPECT_EQ(Seats(d), Seats(*newHost));
    }
};

TEST_F(HostLeaves, Quits)
{
    Run(false);
}

TEST_F(HostLeaves, Killed)
{
    Run(true);
}

TEST_F(Scenarios, SessionLost)
{
    GameProcess& host = Launch("host");
    GameProcess& a = Launch("a");
    GameProcess& cut = Launch("cut");
    ASSERT_NO_FATAL_FAILURE(PlayTogether({&host, &a, &cut}, {"Hilda", "Arvid", "Cutter"}, "Cut Off"));

    // Frozen, it answers nobody and the others drop it; woken, it finds itself alone.
    cut.Signal(SIGSTOP);
    bool dropped = true;
    for (GameProcess* game : {&host, &a})
        dropped = game->WaitForChat(DisconnectedLine("Cutter"), 15s) && dropped;
    cut.Signal(SIGCONT);
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(cut.WaitForBox(kSessionLost, 15s));
    EXPECT_EQ(cut.WaitForExit(15s), std::optional<int>(0)) << "the game went on after its session was lost";
    // The two others carry on together.
    for (GameProcess* game : {&host, &a}) {
        EXPECT_TRUE(game->Connected()) << game->Label();
        EXPECT_TRUE(game->WaitForActivePlayers(2)) << game->Label();
        EXPECT_TRUE(game->Boxes().empty()) << game->Label();
    }
}

// Asking a game that has ended fails, and the test goes on to check the rest.
TEST_F(Scenarios, ACommandToAGameThatEndedFails)
{
    GameProcess& game = Launch("gone");
    ASSERT_NO_FATAL_FAILURE(Start(game));
    game.Signal(SIGKILL);
    ASSERT_TRUE(game.WaitForExit().has_value());
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_FALSE(game.Command({"ping"}).ok);
    EXPECT_TRUE(game.Roster().empty());
}

// Of two, the host's process dies: the one left sees it gone, becomes the host and plays on.
TEST_F(Scenarios, TheLastOfTwoCarriesOnWhenTheHostDies)
{
    GameProcess& host = Launch("host");
    GameProcess& a = Launch("a");
    ASSERT_NO_FATAL_FAILURE(PlayTogether({&host, &a}, {"Hilda", "Arvid"}, "Pair"));
    host.Signal(SIGKILL);
    ASSERT_TRUE(host.WaitForExit().has_value());
    ASSERT_TRUE(a.WaitForChat(DisconnectedLine("Hilda"), 10s));
    EXPECT_TRUE(a.WaitForChat("You're now the host."));
    EXPECT_TRUE(a.WaitForActivePlayers(1));
    EXPECT_TRUE(a.Connected());
    EXPECT_TRUE(a.MenuEnabled(ids::kMenuEndCurrentGame));
    EXPECT_TRUE(a.Boxes().empty()) << "no session-lost box";
}

// Another test run's game whose name holds this run's whole session name (its process id is ours
// with a digit more) answers a search while ours cannot yet; the joiner must wait for ours.
TEST_F(Scenarios, JoinsItsOwnGameBesideALongerNamedOne)
{
    GameProcess& host = Launch("host");
    GameProcess& other = Launch("other");
    GameProcess& a = Launch("a");
    for (GameProcess* game : {&host, &other, &a})
        ASSERT_NO_FATAL_FAILURE(Start(*game));
    const std::string gameName = "Look Alike";
    ASSERT_TRUE(host.CreateGame("Hilda", "Arena", gameName));
    ASSERT_TRUE(other.CreateGame("Olga", "Arena", gameName + " #" + std::to_string(::getpid()) + "0"));
    // Frozen, our host answers no search: for a while only the other game is listed. It is woken
    // whatever the search does, so the join never waits on it for long.
    host.Signal(SIGSTOP);
    std::thread wake([&host] {
        std::this_thread::sleep_for(2s);
        host.Signal(SIGCONT);
    });
    const bool joined = a.SearchAndJoin("Arvid", gameName);
    wake.join();
    ASSERT_TRUE(joined);
    ASSERT_TRUE(a.WaitForChat(kJoined));
    EXPECT_TRUE(host.WaitForActivePlayers(2));
    EXPECT_TRUE(other.WaitForActivePlayers(1));
    EXPECT_EQ(Seats(a), Seats(host));
}

} // namespace
} // namespace e2e
