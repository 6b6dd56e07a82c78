// A game that ends by itself when a player reaches the kills for victory: the host sets one kill in
// its rules, a second game joins, one tank turns and fires until the kill, and then every game shows
// the game-over screen with the same statistics, with no one ending the game by hand.

#include "GameProcess.h"
#include "TankPlay.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace e2e {
namespace {

constexpr int kOptionsDialog = 10006;
constexpr int kGameOverDialog = 10009;
constexpr int kCreateOptions = 11012;
constexpr int kOptionsKillsCheck = 11037;
constexpr int kOptionsKills = 11038;
constexpr int kOverColumnName = 11059; // + column
constexpr int kOverCell = 11067;       // + 8 * row + column
constexpr int kOverTotal = 11131;      // + column
constexpr int kSlots = 8;

std::string Id(int id)
{
    return std::to_string(id);
}

std::string Text(GameProcess& game, int dialog, int control)
{
    const Reply reply = game.Command({"text", Id(dialog), Id(control)});
    return reply.ok && !reply.fields.empty() ? reply.fields[0] : "<" + reply.Text() + ">";
}

// The Game Over dialog's table: each column's name, then each cell and each total.
std::vector<std::string> Statistics(GameProcess& game)
{
    std::vector<std::string> table;
    for (int id = kOverColumnName; id < kOverTotal + kSlots; ++id)
        table.push_back(Text(game, kGameOverDialog, id));
    return table;
}

class Victory : public ::testing::Test
{
  protected:
    GameProcess& Launch(const std::string& label)
    {
        m_games.push_back(std::make_unique<GameProcess>(label));
        GameProcess& game = *m_games.back();
        EXPECT_TRUE(game.Folder().Ready()) << label;
        EXPECT_TRUE(game.Folder().AddLevel("Column.tredloklevel", ColumnLevel())) << label;
        return game;
    }

    // Every game leaves through Game > Exit, with the Game Over dialog still open, and ends cleanly.
    void TearDown() override
    {
        for (const auto& game : m_games) {
            if (!game->Running() || !game->Command({"menu", Id(ids::kMenuExit)}).ok)
                continue;
            EXPECT_EQ(game->WaitForExit(), std::optional<int>(0)) << game->Label() << " did not end cleanly";
        }
    }

  private:
    std::vector<std::unique_ptr<GameProcess>> m_games;
};

TEST_F(Victory, OneKillForVictoryEndsTheGameByItself)
{
    GameProcess& host = Launch("host");
    GameProcess& shooter = Launch("shooter");
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(shooter.Start());

    // The host's rules, typed into the real Options dialog of Create Game.
    const std::string gameName = "Victory Game";
    ASSERT_TRUE(host.OpenGamesDialog("Hilda"));
    ASSERT_TRUE(host.Command({"click", Id(ids::kGamesDialog), Id(ids::kCreate)}).ok);
    ASSERT_TRUE(host.WaitForDialog(ids::kCreateGameDialog));
    ASSERT_TRUE(host.Command({"type", Id(ids::kCreateGameDialog), Id(ids::kLevelName), "Column"}).ok);
    // The name carries this process's id as the harness's own games do, so that only this run finds it.
    ASSERT_TRUE(host.Command({"type", Id(ids::kCreateGameDialog), Id(ids::kGameName),
                              gameName + " #" + std::to_string(::getpid())})
                    .ok);
    ASSERT_TRUE(host.Command({"click", Id(ids::kCreateGameDialog), Id(kCreateOptions)}).ok);
    ASSERT_TRUE(host.WaitForDialog(kOptionsDialog));
    ASSERT_TRUE(host.Command({"click", Id(kOptionsDialog), Id(kOptionsKillsCheck)}).ok);
    ASSERT_TRUE(host.Command({"type", Id(kOptionsDialog), Id(kOptionsKills), "1"}).ok);
    ASSERT_TRUE(host.Command({"click", Id(kOptionsDialog), Id(ids::kOk)}).ok);
    ASSERT_TRUE(host.Command({"click", Id(ids::kCreateGameDialog), Id(ids::kOk)}).ok);
    ASSERT_TRUE(host.WaitForNoDialog());
    ASSERT_TRUE(host.Poll({"connected"},
                          [](const Reply& r) { return r.ok && r.fields == std::vector<std::string>{"1"}; }));
    ASSERT_TRUE(host.WaitForActivePlayers(1));

    ASSERT_TRUE(shooter.SearchAndJoin("Arvid", gameName));
    for (GameProcess* game : {&host, &shooter})
        ASSERT_TRUE(game->WaitForActivePlayers(2)) << game->Label();

    // Turn and fire until the kill is told; every shot is a press the game's loop sees.
    ASSERT_EQ(ShootDown(shooter, "Arvid", host, "Hilda"), "");
    EXPECT_TRUE(host.WaitForChat("You've been killed by player 'Arvid'."));

    // Nobody chooses End Current Game: the kill alone takes every game to the game-over screen.
    for (GameProcess* game : {&host, &shooter})
        ASSERT_TRUE(game->WaitForDialog(kGameOverDialog, 20s)) << game->Label();
    EXPECT_EQ(Text(host, kGameOverDialog, ids::kOk), "Continue");
    EXPECT_EQ(Text(shooter, kGameOverDialog, ids::kOk), "Close");

    const std::vector<std::string> table = Statistics(host);
    EXPECT_EQ(Statistics(shooter), table) << "every game shows the same statistics";
    ASSERT_EQ(table.size(), static_cast<std::size_t>(kOverTotal + kSlots - kOverColumnName));
    auto column = [&](const std::string& name) {
        for (int c = 0; c < kSlots; ++c)
            if (table[static_cast<std::size_t>(c)] == name)
                return c;
        return -1;
    };
    const int killer = column("Arvid");
    const int victim = column("Hilda");
    ASSERT_TRUE(killer >= 0 && victim >= 0) << "names missing from the table";
    auto cell = [&](int id) { return table[static_cast<std::size_t>(id - kOverColumnName)]; };
    // A column's cell "kills (deaths)" against the player of that row, and its totals at the foot.
    EXPECT_EQ(cell(kOverTotal + killer), "1 (0)");
    EXPECT_EQ(cell(kOverTotal + victim), "0 (1)");
    EXPECT_EQ(cell(kOverCell + 8 * victim + killer), "1 (0)");
    EXPECT_EQ(cell(kOverCell + 8 * killer + victim), "0 (1)");
    EXPECT_EQ(cell(kOverCell + 8 * killer + killer), "0 (0)");
    EXPECT_EQ(cell(kOverCell + 8 * victim + victim), "0 (0)");
}

} // namespace
} // namespace e2e
