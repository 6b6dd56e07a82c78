#pragma once

#include <cstddef>
#include <cstdint>

class CByteReader;
class CByteWriter;

// The sixteen rules of a game. The field order is the wire order: sixteen 4-byte fields, 64 bytes,
// little-endian. Flags hold 0 or 1.
struct GameSettings
{
    float tankDelay;         // s per one-pixel step of a tank
    float tankRotateDelay;   // s per 1/32 turn
    float missileAirTime;    // s a missile lives
    float missileDelay;      // s per one-pixel step of a missile
    float missileReloadTime; // s after a shot before the next
    std::int32_t hitsToKill;
    std::int32_t missileBounce;
    std::int32_t missileFriendlyFire;
    std::int32_t autoRespawn;
    float deadTime;           // s a destroyed tank stays dead with auto respawn
    float indestructibleTime; // s a (re)spawned tank cannot be hit
    std::int32_t timeLimitFlag;
    float timeLimit; // s
    std::int32_t killsForVictoryFlag;
    std::int32_t killsForVictory;
    std::int32_t minusForDeaths;

    bool operator==(const GameSettings&) const = default;
};

constexpr std::size_t kGameSettingsWireSize = 64;

GameSettings DefaultGameSettings();

// Brings every rule into the range the Options dialog enforces, so that a rule from the registry or
// from a peer can never make a delay 0 or negative, a tank unkillable or a flag other than 0 or 1.
// A value that is not a number takes the lower bound.
GameSettings ClampGameSettings(const GameSettings& settings);

void WriteGameSettings(CByteWriter& out, const GameSettings& settings);
// Reads the 64-byte block as it stands (no clamping); false when fewer than 64 bytes remain.
bool ReadGameSettings(CByteReader& in, GameSettings& out);

// The ranges of the Options dialog, in the rules' own units. The dialog and the clamp share them.
struct RuleRange
{
    float low;
    float high;
};
namespace rule_range {
constexpr RuleRange kMissileDelay{0.001f, 0.02f};
constexpr RuleRange kMissileAirTime{1.0f, 30.0f};
constexpr RuleRange kMissileReloadTime{0.1f, 30.0f};
constexpr RuleRange kHitsToKill{1.0f, 255.0f};
constexpr RuleRange kDeadTime{0.1f, 30.0f};
constexpr RuleRange kIndestructibleTime{0.0f, 30.0f};
constexpr RuleRange kTimeLimit{60.0f, 3600.0f};
constexpr RuleRange kKillsForVictory{1.0f, 255.0f};
constexpr RuleRange kTankDelay{0.01f, 0.1f};
constexpr RuleRange kTankRotateDelay{0.05f, 0.25f};
} // namespace rule_range
