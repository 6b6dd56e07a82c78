// Two games play: one turns its tank to face the other and fires until it kills it, with nothing
// but the arrow keys and the space bar.

#include "GameProcess.h"
#include "TestLevelWriter.h"

#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

constexpr int kUp = 0;
constexpr int kDown = 16;
constexpr int kDirections = 32;

struct Tank
{
    int slot = -1, x = 0, y = 0, direction = 0;
    unsigned flags = 0;
    std::string name;
};

std::optional<Tank> LocalTank(GameProcess& game, const std::string& name)
{
    Reply reply = game.Command({"tanks"});
    for (const std::string& field : reply.ok ? reply.fields : std::vector<std::string>{}) {
        std::istringstream in(field);
        Tank tank;
        if (!(in >> tank.slot >> tank.x >> tank.y >> tank.direction >> tank.flags))
            continue;
        in.get();
        std::getline(in, tank.name);
        if (tank.name == name)
            return tank;
    }
    return std::nullopt;
}

// A level with every drop zone on one column, so that any two tanks face each other straight up or
// down, and nothing between them.
std::vector<std::uint8_t> ColumnLevel()
{
    test::TestLevel level;
    level.mapWidth = 16;
    level.mapHeight = 16;
    level.tilePictures = {test::BmpPicture(64, 64, 0x203020), test::BmpPicture(64, 64, 0x302020)};
    level.objectPictures = {test::TestLevel::ObjectPicture{3, 1, test::BmpPicture(40, 30, 0x808080)}};
    level.objects = {};
    level.dropZones.clear();
    for (int i = 0; i < 8; ++i)
        level.dropZones.push_back({8, 400, 100 + 80 * i}); // facing right: the shooter must turn
    return level.Write();
}

bool Hold(GameProcess& game, const std::string& key, Duration time)
{
    if (!game.Command({"key", "down", key}).ok)
        return false;
    std::this_thread::sleep_for(time);
    return game.Command({"key", "up", key}).ok;
}

// Turns with the arrow keys until the tank faces `wanted`; bounded.
bool TurnTo(GameProcess& game, const std::string& name, int wanted)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        std::optional<Tank> tank = LocalTank(game, name);
        if (!tank)
            return false;
        const int right = ((wanted - tank->direction) % kDirections + kDirections) % kDirections;
        if (right == 0)
            return true;
        // Short presses: a long one could turn past the wanted direction.
        if (!Hold(game, right <= kDirections / 2 ? "Right" : "Left", 15ms))
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(Play, OneTurnsAndFiresUntilAKill)
{
    GameProcess host("host"), shooter("shooter");
    for (GameProcess* game : {&host, &shooter})
        ASSERT_TRUE(game->Folder().AddLevel("Column.tredloklevel", ColumnLevel()));
    const std::string failed = GatherSession({&host, &shooter}, {"Hilda", "Arvid"}, "Column", "Shoot Out");
    ASSERT_TRUE(failed.empty()) << failed;

    std::optional<Tank> target = LocalTank(host, "Hilda");
    std::optional<Tank> own = LocalTank(shooter, "Arvid");
    ASSERT_TRUE(target && own);
    ASSERT_EQ(target->x, own->x) << "the drop zones are on one column";
    ASSERT_TRUE(TurnTo(shooter, "Arvid", target->y < own->y ? kUp : kDown));

    // Fire until the kill is told; every shot is a press the game's loop sees.
    const std::string killLine = "You've killed player 'Hilda'.";
    bool killed = false;
    for (int shot = 0; shot < 60 && !killed; ++shot) {
        ASSERT_TRUE(Hold(shooter, "Space", 40ms));
        killed = shooter.Poll(
            {"chat"}, [&](const Reply&) { return shooter.HasChat(killLine); }, 500ms);
    }
    ASSERT_TRUE(killed) << "no kill after sixty shots";
    EXPECT_TRUE(host.WaitForChat("You've been killed by player 'Arvid'."));
    // Both show the explosion and the counters: one kill for the shooter, one death for its target.
    for (GameProcess* game : {&host, &shooter}) {
        Reply animations;
        game->Poll(
            {"animations"}, [](const Reply& r) { return r.ok && r.fields.size() == 2 && r.fields[1] != "0"; },
            5s, &animations);
        EXPECT_TRUE(animations.ok && animations.fields.size() == 2 && animations.fields[1] != "0")
            << game->Label() << " showed no explosion";
        EXPECT_TRUE(game->Poll({"score"},
                               [](const Reply& r) {
                                   bool shooterRow = false, targetRow = false;
                                   for (const std::string& row : r.fields) {
                                       shooterRow |=
                                           row.find("|Arvid|Kills: 1|Deaths: 0|") != std::string::npos;
                                       targetRow |=
                                           row.find("|Hilda (Host)|Kills: 0|Deaths: 1|") != std::string::npos;
                                   }
                                   return r.ok && shooterRow && targetRow;
                               }))
            << game->Label() << ": " << game->Command({"score"}).Text();
    }
}

} // namespace
} // namespace e2e
