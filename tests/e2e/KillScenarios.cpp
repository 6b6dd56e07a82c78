// Four real games on loopback, one of which is killed (SIGKILL) in the middle of play: the others
// see it gone and play on with what they had, the scores included. Killing the host also moves the
// session to a new host.

#include "GameProcess.h"

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace e2e {
namespace {

const std::vector<std::string> kNames{"Hilda", "Arvid", "Britt", "Cecil"};

// A score panel row without its last column (the tank's state, which changes as tanks spawn) and
// without the host's mark, which moves with the host: name -> "kills|deaths".
std::map<std::string, std::string> Scores(GameProcess& game)
{
    std::map<std::string, std::string> scores;
    for (const std::string& row : game.ScorePanel()) {
        // colour|name|kills|deaths|state
        std::vector<std::string> parts;
        std::size_t from = 0;
        for (std::size_t bar; (bar = row.find('|', from)) != std::string::npos; from = bar + 1)
            parts.push_back(row.substr(from, bar - from));
        parts.push_back(row.substr(from));
        if (parts.size() < 4)
            continue;
        std::string name = parts[1];
        if (const std::string mark = " (Host)"; name.ends_with(mark))
            name.erase(name.size() - mark.size());
        scores[name] = parts[2] + "|" + parts[3];
    }
    return scores;
}

// name -> slot and colour, of the active players.
std::map<std::string, std::string> Seats(GameProcess& game)
{
    std::map<std::string, std::string> seats;
    for (const RosterRow& row : game.Roster())
        if (row.active)
            seats[row.name] = std::to_string(row.slot) + " " + row.colour;
    return seats;
}

class KilledPeer : public ::testing::Test
{
  protected:
    // Four games on the arena, Hilda hosting; true once every one shows all four.
    void PlayFour(const std::string& gameName)
    {
        std::vector<GameProcess*> games;
        for (const char* label : {"host", "a", "b", "c"}) {
            m_games.push_back(std::make_unique<GameProcess>(label));
            ASSERT_TRUE(m_games.back()->Folder().Ready()) << label;
            ASSERT_TRUE(m_games.back()->Folder().AddSampleLevel("Arena")) << label;
            games.push_back(m_games.back().get());
        }
        const std::string failed = GatherSession(games, kNames, "Arena", gameName);
        ASSERT_TRUE(failed.empty()) << failed;
    }

    // Kills game `victim` and checks that the others show it gone, keep every other player in
    // its seat with its score, and still hear each other.
    void KillAndPlayOn(std::size_t victim)
    {
        const std::string gone = kNames[victim];
        std::vector<GameProcess*> survivors;
        for (std::size_t i = 0; i < m_games.size(); ++i)
            if (i != victim)
                survivors.push_back(m_games[i].get());
        std::map<std::string, std::string> seats = Seats(*survivors[0]), scores = Scores(*survivors[0]);
        ASSERT_EQ(seats.size(), 4u);
        ASSERT_EQ(scores.size(), 4u);
        seats.erase(gone);
        scores.erase(gone);

        m_games[victim]->Signal(SIGKILL);
        ASSERT_TRUE(m_games[victim]->WaitForExit().has_value());
        for (GameProcess* game : survivors) {
            SCOPED_TRACE(game->Label());
            ASSERT_TRUE(game->WaitForChat("Player '" + gone + "' has been disconnected from the game.", 10s));
            ASSERT_TRUE(game->WaitForActivePlayers(3));
            EXPECT_TRUE(game->Connected());
            EXPECT_EQ(Seats(*game), seats);
            EXPECT_EQ(Scores(*game), scores);
        }
        const std::string line = "Still playing after " + gone;
        ASSERT_TRUE(survivors.back()->SendChat(line));
        for (GameProcess* game : survivors) {
            EXPECT_TRUE(game->WaitForChat(line)) << game->Label();
            EXPECT_EQ(game->CountChat(line), 1u) << game->Label();
        }
    }

    std::vector<std::unique_ptr<GameProcess>> m_games;
};

TEST_F(KilledPeer, APlayerWhoIsNotTheHost)
{
    ASSERT_NO_FATAL_FAILURE(PlayFour("Four, One Falls"));
    ASSERT_NO_FATAL_FAILURE(KillAndPlayOn(2));
    // The host is still the host, and nobody else says otherwise.
    EXPECT_TRUE(m_games[0]->MenuEnabled(ids::kMenuEndCurrentGame));
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_FALSE(m_games[i]->HasChat("You're now the host.")) << m_games[i]->Label();
        EXPECT_FALSE(m_games[i]->HasChat("Player 'Hilda' is now the host.")) << m_games[i]->Label();
    }
}

TEST_F(KilledPeer, TheHost)
{
    ASSERT_NO_FATAL_FAILURE(PlayFour("Four, Host Falls"));
    ASSERT_NO_FATAL_FAILURE(KillAndPlayOn(0));
    // Exactly one of the three takes over, and the other two say who.
    std::vector<std::size_t> hosts;
    ASSERT_TRUE(m_games[1]->Poll({"chat"}, [&](const Reply&) {
        hosts.clear();
        for (std::size_t i = 1; i < m_games.size(); ++i)
            if (m_games[i]->HasChat("You're now the host."))
                hosts.push_back(i);
        return !hosts.empty();
    })) << "nobody became the host";
    ASSERT_EQ(hosts.size(), 1u);
    const std::string newHost = kNames[hosts[0]];
    for (std::size_t i = 1; i < m_games.size(); ++i) {
        SCOPED_TRACE(m_games[i]->Label());
        if (i == hosts[0]) {
            EXPECT_TRUE(m_games[i]->Poll({"menus"}, [](const Reply& r) {
                return r.ok && std::count(r.fields.begin(), r.fields.end(), "40007=1") == 1;
            }));
        } else {
            EXPECT_TRUE(m_games[i]->WaitForChat("Player '" + newHost + "' is now the host."));
            EXPECT_FALSE(m_games[i]->MenuEnabled(ids::kMenuEndCurrentGame));
        }
    }
}

} // namespace
} // namespace e2e
