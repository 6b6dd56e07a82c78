// Two games play: one turns its tank to face the other and fires until it kills it, with nothing
// but the arrow keys and the space bar.

#include "TankPlay.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(Play, OneTurnsAndFiresUntilAKill)
{
    GameProcess host("host"), shooter("shooter");
    for (GameProcess* game : {&host, &shooter})
        ASSERT_TRUE(game->Folder().AddLevel("Column.tredloklevel", ColumnLevel()));
    const std::string failed = GatherSession({&host, &shooter}, {"Hilda", "Arvid"}, "Column", "Shoot Out");
    ASSERT_TRUE(failed.empty()) << failed;

    // Turn and fire until the kill is told; every shot is a press the game's loop sees.
    ASSERT_EQ(ShootDown(shooter, "Arvid", host, "Hilda"), "");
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
