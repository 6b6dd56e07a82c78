/*
 * Supplies the default rules, forces rules into their permitted ranges, and moves them to and from
 * their wire form. Reading and clamping are separate steps: values that were read stay raw until
 * ClampGameSettings is applied to them. Writing and reading both walk ForEachField, so a change of
 * field order there changes the wire format in both directions.
 */
#include "core/shell/GameSettings.h"

#include "core/base/ByteIO.h"

#include <cmath>

// Each default lies inside its range, so ClampGameSettings returns this set unchanged.
GameSettings DefaultGameSettings()
{
    GameSettings s{};
    s.tankDelay = 0.025f;
    s.tankRotateDelay = 0.15f;
    s.missileAirTime = 5.0f;
    s.missileDelay = 0.008f;
    s.missileReloadTime = 1.0f;
    s.hitsToKill = 3;
    s.missileBounce = 1;
    s.missileFriendlyFire = 1;
    s.autoRespawn = 1;
    s.deadTime = 2.0f;
    s.indestructibleTime = 5.0f;
    s.timeLimitFlag = 0;
    // Holds a usable limit even though the flag above is off, so switching the flag on needs no
    // second change.
    s.timeLimit = 900.0f;
    s.killsForVictoryFlag = 1;
    s.killsForVictory = 10;
    s.minusForDeaths = 0;
    return s;
}

namespace {

float Clamp(float v, RuleRange r)
{
    // NaN compares false with both bounds and would otherwise pass through unchanged. Infinities
    // need no test of their own: they end at the nearer bound.
    if (std::isnan(v) || v < r.low)
        return r.low;
    return v > r.high ? r.high : v;
}

std::int32_t Clamp(std::int32_t v, RuleRange r)
{
    // The integer rules have whole-number bounds, 1 and 255, so the casts lose nothing; 0 becomes
    // 1 and 300 becomes 255.
    auto low = static_cast<std::int32_t>(r.low);
    auto high = static_cast<std::int32_t>(r.high);
    return v < low ? low : (v > high ? high : v);
}

// Negative values count as set too, so -1 becomes 1.
std::int32_t Flag(std::int32_t v)
{
    return v != 0 ? 1 : 0;
}

// One table of the rules in wire order, so that writing and reading cannot disagree on it.
template <class Settings, class FloatFn, class IntFn>
void ForEachField(Settings& s, FloatFn onFloat, IntFn onInt)
{
    onFloat(s.tankDelay);
    onFloat(s.tankRotateDelay);
    onFloat(s.missileAirTime);
    onFloat(s.missileDelay);
    onFloat(s.missileReloadTime);
    onInt(s.hitsToKill);
    onInt(s.missileBounce);
    onInt(s.missileFriendlyFire);
    onInt(s.autoRespawn);
    onFloat(s.deadTime);
    onFloat(s.indestructibleTime);
    onInt(s.timeLimitFlag);
    onFloat(s.timeLimit);
    onInt(s.killsForVictoryFlag);
    onInt(s.killsForVictory);
    onInt(s.minusForDeaths);
}

} // namespace

GameSettings ClampGameSettings(const GameSettings& in)
{
    using namespace rule_range;
    GameSettings s = in;
    s.tankDelay = Clamp(s.tankDelay, kTankDelay);
    s.tankRotateDelay = Clamp(s.tankRotateDelay, kTankRotateDelay);
    s.missileAirTime = Clamp(s.missileAirTime, kMissileAirTime);
    s.missileDelay = Clamp(s.missileDelay, kMissileDelay);
    s.missileReloadTime = Clamp(s.missileReloadTime, kMissileReloadTime);
    s.hitsToKill = Clamp(s.hitsToKill, kHitsToKill);
    s.missileBounce = Flag(s.missileBounce);
    s.missileFriendlyFire = Flag(s.missileFriendlyFire);
    s.autoRespawn = Flag(s.autoRespawn);
    s.deadTime = Clamp(s.deadTime, kDeadTime);
    s.indestructibleTime = Clamp(s.indestructibleTime, kIndestructibleTime);
    s.timeLimitFlag = Flag(s.timeLimitFlag);
    s.timeLimit = Clamp(s.timeLimit, kTimeLimit);
    s.killsForVictoryFlag = Flag(s.killsForVictoryFlag);
    s.killsForVictory = Clamp(s.killsForVictory, kKillsForVictory);
    s.minusForDeaths = Flag(s.minusForDeaths);
    return s;
}

void WriteGameSettings(CByteWriter& out, const GameSettings& settings)
{
    ForEachField(
        settings, [&](float v) { out.F32(v); }, [&](std::int32_t v) { out.I32(v); });
}

bool ReadGameSettings(CByteReader& in, GameSettings& out)
{
    // Filled aside and copied out only after the whole block was read, so a short block leaves the
    // caller's settings untouched.
    GameSettings s{};
    ForEachField(
        s, [&](float& v) { in.F32(v); }, [&](std::int32_t& v) { in.I32(v); });
    if (!in.Ok())
        return false;
    out = s;
    return true;
}
