/*
 * Moves the player's texts and the game rules between their structs and the registry. A single
 * walk over the values, ForEachValue, holds the value names, their order, their types and their
 * defaults; loading and saving each run it with their own three handlers, so the two cannot
 * disagree about a name or a type. Loading fills copies, clamps the rules and then hands them to
 * the caller, while saving writes what it is given without clamping.
 */
#include "core/shell/SettingsStore.h"

#include "core/base/ByteIO.h"
#include "registry/Registry.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kPlayerName = "Player Name";
constexpr const char* kSessionName = "Session Name";
constexpr const char* kLevelName = "Level Name";
constexpr const char* kPreferredProvider = "Preferred Provider";

// The registry's value types and the order of reading and writing: the rules in field order, except
// that Missile Delay comes before Missile Air Time.
template <class Texts, class Settings, class TextFn, class FloatFn, class IntFn>
void ForEachValue(Texts& t, Settings& s, TextFn text, FloatFn real, IntFn integer)
{
    const GameSettings d = DefaultGameSettings();
    const SettingsTexts dt = DefaultSettingsTexts();
    text(kPlayerName, t.playerName, dt.playerName);
    text(kSessionName, t.sessionName, dt.sessionName);
    text(kLevelName, t.levelName, dt.levelName);
    text(kPreferredProvider, t.preferredProvider, dt.preferredProvider);
    real("Tank Delay", s.tankDelay, d.tankDelay);
    real("Tank Rotate Delay", s.tankRotateDelay, d.tankRotateDelay);
    real("Missile Delay", s.missileDelay, d.missileDelay);
    real("Missile Air Time", s.missileAirTime, d.missileAirTime);
    real("Missile Reload Time", s.missileReloadTime, d.missileReloadTime);
    // The last argument marks a yes/no rule: true sends the value through the registry's bool
    // functions, false through the int ones. The two counts, hits and kills, pass false.
    integer("Hits to Kill", s.hitsToKill, d.hitsToKill, false);
    integer("Missile Bounce", s.missileBounce, d.missileBounce, true);
    integer("Missile Friendly Fire", s.missileFriendlyFire, d.missileFriendlyFire, true);
    integer("Auto Respawn", s.autoRespawn, d.autoRespawn, true);
    real("Dead Time", s.deadTime, d.deadTime);
    real("Indestructible Time", s.indestructibleTime, d.indestructibleTime);
    integer("Time Limit Flag", s.timeLimitFlag, d.timeLimitFlag, true);
    real("Time Limit", s.timeLimit, d.timeLimit);
    integer("Kills for Victory Flag", s.killsForVictoryFlag, d.killsForVictoryFlag, true);
    integer("Kills for Victory", s.killsForVictory, d.killsForVictory, false);
    integer("Minus for Deaths", s.minusForDeaths, d.minusForDeaths, true);
}

} // namespace

// The struct starts zeroed, so bytes the copies do not reach are zero.
SettingsTexts DefaultSettingsTexts()
{
    SettingsTexts t{};
    CopyTextField(t.playerName, sizeof t.playerName, "Tredlok Player");
    CopyTextField(t.sessionName, sizeof t.sessionName, "Tredlok Game");
    CopyTextField(t.levelName, sizeof t.levelName, "Tredlok Level");
    CopyTextField(t.preferredProvider, sizeof t.preferredProvider, "DirectPlay8 TCP/IP Service Provider");
    return t;
}

HRESULT LoadSettings(SettingsTexts& texts, GameSettings& preferred)
{
    HKEY key = nullptr;
    HRESULT hr = RegCreateKey(kSettingsKey, &key);
    if (FAILED(hr))
        return hr;
    // The handlers write into these copies, which start from the caller's values, so a rule the
    // walk does not name still carries the caller's value into the clamp.
    SettingsTexts t = texts;
    GameSettings s = preferred;
    ForEachValue(
        t, s,
        [&](const char* name, char* field, const char* fallback) {
            ReadRegString(key, name, field, kSettingsTextSize, fallback);
        },
        [&](const char* name, float& field, float fallback) { ReadRegFloat(key, name, &field, fallback); },
        [&](const char* name, std::int32_t& field, std::int32_t fallback, bool flag) {
            flag ? ReadRegBool(key, name, &field, fallback) : ReadRegInt(key, name, &field, fallback);
        });
    texts = t;
    // Clamping comes after the whole walk, so values from the registry and defaults both pass
    // through it.
    preferred = ClampGameSettings(s);
    // The result of closing is the result of the load; by then both structs already hold the new
    // values.
    return RegCloseKey(key);
}

HRESULT SaveSettings(const SettingsTexts& texts, const GameSettings& preferred)
{
    HKEY key = nullptr;
    HRESULT hr = RegCreateKey(kSettingsKey, &key);
    if (FAILED(hr))
        return hr;
    // The const structs make the walk hand out const fields, and the unnamed last text and number
    // parameters are the defaults, which saving ignores.
    ForEachValue(
        texts, preferred,
        [&](const char* name, const char* field, const char*) {
            // A field filled to its end without a terminator is written as far as it can be read back.
            WriteRegString(key, name, std::string(field, strnlen(field, kSettingsTextSize - 1)).c_str());
        },
        [&](const char* name, float field, float) { WriteRegFloat(key, name, field); },
        [&](const char* name, std::int32_t field, std::int32_t, bool flag) {
            flag ? WriteRegBool(key, name, field) : WriteRegInt(key, name, field);
        });
    return RegCloseKey(key);
}
