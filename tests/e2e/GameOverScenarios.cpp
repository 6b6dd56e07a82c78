// The end of a game and the next one, played by several game processes on 127.0.0.1: the host ends
// the game, every game shows the same statistics, the host picks another level and rules, and play
// resumes everywhere; and a time limit that ends a game by itself.

#include "GameProcess.h"
#include "TestLevelWriter.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

namespace e2e {
namespace {

constexpr int kGameOverDialog = 10009;
constexpr int kOptionsDialog = 10006;
constexpr int kShowInfoDialog = 10010;
constexpr int kOverLevel = 11010;
constexpr int kOverOptions = 11012;
constexpr int kOptionsHits = 11024;
constexpr int kOptionsTimeLimitCheck = 11034;
constexpr int kOptionsTimeLimit = 11035;
constexpr int kCreateOptions = 11012;
constexpr int kShowHits = 11143;
constexpr int kMenuShowInfo = 40008;

std::vector<std::uint8_t> Level(std::uint32_t stamp)
{
    test::TestLevel level;
    level.stamp = stamp;
    level.tilePictures = {test::BmpPicture(64, 64, 0x203040), test::BmpPicture(64, 64, 0x402030)};
    level.objectPictures = {test::TestLevel::ObjectPicture{3, 1, test::BmpPicture(40, 30, 0x808080)}};
    level.objects = {{0, 300, 400}};
    // Eight zones that do not overlap on the 512-pixel level, so that a tank is never pushed off
    // its own zone by one on a neighbouring zone.
    for (int i = 0; i < 8; ++i)
        level.dropZones.push_back(
            {static_cast<std::uint8_t>(i * 4), 64 + 128 * (i % 4), 100 + 200 * (i / 4)});
    return level.Write();
}

std::string Id(int id)
{
    return std::to_string(id);
}

std::string Text(GameProcess& game, int dialog, int control)
{
    const Reply reply = game.Command({"text", Id(dialog), Id(control)});
    return reply.ok && !reply.fields.empty() ? reply.fields[0] : "<" + reply.Text() + ">";
}

bool Click(GameProcess& game, int dialog, int control)
{
    return game.Command({"click", Id(dialog), Id(control)}).ok;
}

bool Type(GameProcess& game, int dialog, int control, const std::string& text)
{
    return game.Command({"type", Id(dialog), Id(control), text}).ok;
}

// The statistics as the Game Over dialog shows them: the names, then every cell.
std::vector<std::string> Statistics(GameProcess& game)
{
    std::vector<std::string> table;
    for (int id = 11051; id <= 11138; ++id)
        table.push_back(Text(game, kGameOverDialog, id));
    return table;
}

// The local tank's "x y" once it is alive again; empty when it does not come back in time.
std::string LiveTankAt(GameProcess& game, const std::string& name)
{
    std::string at;
    game.Poll({"tanks"}, [&](const Reply& reply) {
        for (const std::string& field : reply.ok ? reply.fields : std::vector<std::string>{}) {
            std::istringstream in(field);
            int slot = 0, x = 0, y = 0, direction = 0;
            unsigned flags = 0;
            std::string tankName;
            if (!(in >> slot >> x >> y >> direction >> flags))
                continue;
            in.get();
            std::getline(in, tankName);
            if (tankName == name && !(flags & 1u)) {
                at = std::to_string(x) + " " + std::to_string(y);
                return true;
            }
        }
        return false;
    });
    return at;
}

class GameOver : public ::testing::Test
{
  protected:
    GameProcess& Launch(const std::string& label)
    {
        m_games.push_back(std::make_unique<GameProcess>(label));
        GameProcess& game = *m_games.back();
        EXPECT_TRUE(game.Folder().Ready());
        EXPECT_TRUE(game.Folder().AddLevel("Arena.tredloklevel", Level(11)));
        EXPECT_TRUE(game.Folder().AddLevel("Second.tredloklevel", Level(22)));
        return game;
    }

  private:
    std::vector<std::unique_ptr<GameProcess>> m_games;
};

TEST_F(GameOver, TheHostEndsTheGameAndPicksTheNextLevelAndRules)
{
    GameProcess& ann = Launch("ann");
    GameProcess& bob = Launch("bob");
    ASSERT_EQ(GatherSession({&ann, &bob}, {"Ann", "Bob"}, "Arena", "Over Game"), "");

    ASSERT_TRUE(ann.Command({"menu", Id(ids::kMenuEndCurrentGame)}).ok);
    for (GameProcess* game : {&ann, &bob})
        ASSERT_TRUE(game->WaitForDialog(kGameOverDialog)) << game->Label();
    const std::vector<std::string> table = Statistics(ann);
    EXPECT_EQ(Statistics(bob), table) << "every game shows the same statistics";
    const std::set<std::string> names(table.begin(), table.begin() + 8);
    EXPECT_TRUE(names.count("Ann") && names.count("Bob"));
    EXPECT_EQ(Text(ann, kGameOverDialog, ids::kOk), "Continue");
    EXPECT_EQ(Text(bob, kGameOverDialog, ids::kOk), "Close");
    EXPECT_FALSE(Click(bob, kGameOverDialog, kOverLevel)) << "not a button, and not the guest's to choose";
    ASSERT_TRUE(Click(bob, kGameOverDialog, ids::kOk));
    ASSERT_TRUE(bob.WaitForNoDialog());

    // A game that joins now does not hold up the resume.
    GameProcess& cy = Launch("cy");
    ASSERT_TRUE(cy.Start());
    ASSERT_TRUE(cy.SearchAndJoin("Cy", "Over Game"));
    ASSERT_TRUE(ann.WaitForActivePlayers(3));

    // The host picks five hits to kill and the second level.
    ASSERT_TRUE(Click(ann, kGameOverDialog, kOverOptions));
    ASSERT_TRUE(ann.WaitForDialog(kOptionsDialog));
    ASSERT_TRUE(Type(ann, kOptionsDialog, kOptionsHits, "5"));
    ASSERT_TRUE(Click(ann, kOptionsDialog, ids::kOk));
    ASSERT_TRUE(Type(ann, kGameOverDialog, kOverLevel, "Second"));
    ASSERT_TRUE(Click(ann, kGameOverDialog, ids::kOk));
    ASSERT_TRUE(ann.WaitForNoDialog());

    std::set<std::string> places;
    for (auto [game, name] : {std::pair{&ann, "Ann"}, {&bob, "Bob"}, {&cy, "Cy"}}) {
        EXPECT_TRUE(game->WaitForChat("Loading level: 'Second.tredloklevel'")) << name;
        places.insert(LiveTankAt(*game, name));
        // The rules the host chose are the rules in force everywhere.
        ASSERT_TRUE(game->Command({"menu", Id(kMenuShowInfo)}).ok);
        ASSERT_TRUE(game->WaitForDialog(kShowInfoDialog));
        EXPECT_EQ(Text(*game, kShowInfoDialog, kShowHits), "5") << name;
    }
    EXPECT_EQ(places.size(), 3u) << "every tank starts on a drop zone of its own";
    EXPECT_FALSE(places.count(""));
}

TEST_F(GameOver, ATimeLimitOfOneMinuteEndsTheGameByItself)
{
    GameProcess& host = Launch("host");
    ASSERT_TRUE(host.Start());
    ASSERT_TRUE(host.OpenGamesDialog("Host"));
    ASSERT_TRUE(Click(host, ids::kGamesDialog, ids::kCreate));
    ASSERT_TRUE(host.WaitForDialog(ids::kCreateGameDialog));
    ASSERT_TRUE(Type(host, ids::kCreateGameDialog, ids::kLevelName, "Arena"));
    ASSERT_TRUE(Type(host, ids::kCreateGameDialog, ids::kGameName, "Timed Game"));
    ASSERT_TRUE(Click(host, ids::kCreateGameDialog, kCreateOptions));
    ASSERT_TRUE(host.WaitForDialog(kOptionsDialog));
    ASSERT_TRUE(Click(host, kOptionsDialog, kOptionsTimeLimitCheck));
    ASSERT_TRUE(Type(host, kOptionsDialog, kOptionsTimeLimit, "1"));
    ASSERT_TRUE(Click(host, kOptionsDialog, ids::kOk));
    ASSERT_TRUE(Click(host, ids::kCreateGameDialog, ids::kOk));
    ASSERT_TRUE(host.WaitForNoDialog());
    // Nobody ends it: the clock does, a minute after the start.
    ASSERT_TRUE(host.WaitForDialog(kGameOverDialog, 80s));
    EXPECT_EQ(Text(host, kGameOverDialog, ids::kOk), "Continue");
}

} // namespace
} // namespace e2e
