#pragma once

// Playing a tank from outside, through a game's driver: where it stands, the keys, turning to face a
// direction and firing until a kill, on a level where every drop zone lies on one column.

#include "GameProcess.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

inline constexpr int kFacingUp = 0;
inline constexpr int kFacingDown = 16;

struct Tank
{
    int slot = -1, x = 0, y = 0, direction = 0;
    unsigned flags = 0;
    std::string name;
};

// The tank of the player `name` as `game` shows it.
std::optional<Tank> TankOf(GameProcess& game, const std::string& name);

// Every drop zone on one column, facing right, and nothing between them: any two tanks face each
// other straight up or down once the shooter has turned.
std::vector<std::uint8_t> ColumnLevel();

// Holds `key` down for `time`, then lets it go.
bool Press(GameProcess& game, const std::string& key, Duration time);

// Short presses of the arrow keys until the tank faces `wanted` (0..31); bounded.
bool Face(GameProcess& game, const std::string& name, int wanted);

// Fires, one press at a time, until `game` shows `killLine` in its chat; false after sixty shots.
bool FireUntilChat(GameProcess& game, const std::string& killLine);

// On the column level: the shooter's tank turns to face the target's and fires until the shooter's
// game tells the kill. Empty when it did, else what went wrong.
std::string ShootDown(GameProcess& shooter, const std::string& shooterName, GameProcess& target,
                      const std::string& targetName);

} // namespace e2e
