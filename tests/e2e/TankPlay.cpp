/*
 * Drives a tank through text commands to a running game and reads the outcome back from that game.
 * The work is done in closed loops: Face reads the direction with TankOf before every press, and
 * FireUntilChat looks for the kill line after every shot. ShootDown joins the two and needs both
 * tanks at the same x, as on the level from ColumnLevel, because it turns the shooter only
 * straight up or down.
 */
#include "TankPlay.h"

#include "TestLevelWriter.h"

#include <sstream>
#include <thread>

namespace e2e {

namespace {
constexpr int kDirections = 32;
} // namespace

std::optional<Tank> TankOf(GameProcess& game, const std::string& name)
{
    const Reply reply = game.Command({"tanks"});
    for (const std::string& field : reply.ok ? reply.fields : std::vector<std::string>{}) {
        std::istringstream in(field);
        Tank tank;
        if (!(in >> tank.slot >> tank.x >> tank.y >> tank.direction >> tank.flags))
            continue;
        // Skips the one separator after the flags, so that getline takes the rest as the name,
        // spaces included.
        in.get();
        std::getline(in, tank.name);
        if (tank.name == name)
            return tank;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> ColumnLevel()
{
    test::TestLevel level;
    level.mapWidth = 16;
    level.mapHeight = 16;
    level.tilePictures = {test::BmpPicture(64, 64, 0x203020), test::BmpPicture(64, 64, 0x302020)};
    level.objectPictures = {test::TestLevel::ObjectPicture{3, 1, test::BmpPicture(40, 30, 0x808080)}};
    level.objects = {};
    level.dropZones.clear();
    // The zones run from y 100 to 660 in steps of 80, inside a map 16 * 64 = 1024 high.
    for (int i = 0; i < 8; ++i)
        level.dropZones.push_back({8, 400, 100 + 80 * i});
    return level.Write();
}

bool Press(GameProcess& game, const std::string& key, Duration time)
{
    if (!game.Command({"key", "down", key}).ok)
        return false;
    std::this_thread::sleep_for(time);
    return game.Command({"key", "up", key}).ok;
}

bool Face(GameProcess& game, const std::string& name, int wanted)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const std::optional<Tank> tank = TankOf(game, name);
        if (!tank)
            return false;
        // A C++ remainder can be negative, hence the added 32: from 8 to 0 gives -8, then 24, over
        // half a turn, so Left is pressed; from 8 to 16 gives 8, so Right.
        const int clockwise = ((wanted - tank->direction) % kDirections + kDirections) % kDirections;
        if (clockwise == 0)
            return true;
        // Short presses: a long one could turn past the wanted direction.
        if (!Press(game, clockwise <= kDirections / 2 ? "Right" : "Left", 15ms))
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

bool FireUntilChat(GameProcess& game, const std::string& killLine)
{
    // Every shot is a press long enough for the game's loop to see.
    for (int shot = 0; shot < 60; ++shot) {
        if (!Press(game, "Space", 40ms))
            return false;
        // The wait ends once the line is there, and otherwise spaces the shots.
        if (game.Poll(
                {"chat"}, [&](const Reply&) { return game.HasChat(killLine); }, 500ms))
            return true;
    }
    return false;
}

std::string ShootDown(GameProcess& shooter, const std::string& shooterName, GameProcess& target,
                      const std::string& targetName)
{
    const std::optional<Tank> aim = TankOf(target, targetName);
    const std::optional<Tank> own = TankOf(shooter, shooterName);
    if (!aim || !own)
        return "a tank is not shown";
    if (aim->x != own->x)
        return "the drop zones are not on one column";
    // y grows downwards, so a target with the smaller y is above.
    if (!Face(shooter, shooterName, aim->y < own->y ? kFacingUp : kFacingDown))
        return "the shooter did not turn to its target";
    if (!FireUntilChat(shooter, "You've killed player '" + targetName + "'."))
        return "no kill after sixty shots";
    return "";
}

} // namespace e2e
