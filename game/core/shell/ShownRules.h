#pragma once

#include "core/shell/GameSettings.h"

#include <QString>
#include <cstdint>

// How a rule is shown: a speed is the inverse of a delay, times are shown in milliseconds or
// minutes, counts as they are.
enum class RuleUnit { Speed, Milliseconds, Minutes, Count };

// The shown whole number of a rule in its own unit, truncated towards zero and computed from the
// stored float; a delay of 0, a value that is not a number or one beyond int saturates instead of
// overflowing.
int ShownRuleValue(RuleUnit unit, double rule);

// The rule a shown number stands for, inside `range`: of the floats that do, the one that shows as
// `shown` again when there is one, so that a number typed once is what the dialog shows next time.
float RuleForShownValue(RuleUnit unit, long long shown, RuleRange range);

// What leaving a field writes back: the typed text reduced to its digits (at most nine characters
// read), taken in the rule's unit and held inside `range`; a number inside the range stays as typed,
// one outside becomes the bound as shown.
int LeaveFieldValue(RuleUnit unit, const QString& typed, RuleRange range);

// A rule shown as a number: its unit, the shown numbers its control steps through, the range that
// leaving the field enforces in the rule's own unit, and the rule it stands for (a float or a whole
// number).
struct ShownRule
{
    RuleUnit unit;
    int low;
    int high;
    RuleRange range;
    float GameSettings::*real;
    std::int32_t GameSettings::*whole;
};

namespace shown_rule {
inline constexpr ShownRule kMissileSpeed{
    RuleUnit::Speed, 50, 999, rule_range::kMissileDelay, &GameSettings::missileDelay, nullptr};
inline constexpr ShownRule kReloadTime{
    RuleUnit::Milliseconds,           100,    30000, rule_range::kMissileReloadTime,
    &GameSettings::missileReloadTime, nullptr};
inline constexpr ShownRule kAirTime{RuleUnit::Milliseconds,        1000,   30000, rule_range::kMissileAirTime,
                                    &GameSettings::missileAirTime, nullptr};
inline constexpr ShownRule kHitsToKill{RuleUnit::Count,         1,       255,
                                       rule_range::kHitsToKill, nullptr, &GameSettings::hitsToKill};
inline constexpr ShownRule kRespawnTime{RuleUnit::Milliseconds,  100,    30000, rule_range::kDeadTime,
                                        &GameSettings::deadTime, nullptr};
inline constexpr ShownRule kIndestructibleTime{RuleUnit::Milliseconds,
                                               0,
                                               30000,
                                               rule_range::kIndestructibleTime,
                                               &GameSettings::indestructibleTime,
                                               nullptr};
inline constexpr ShownRule kTimeLimit{RuleUnit::Minutes,        1,      60, rule_range::kTimeLimit,
                                      &GameSettings::timeLimit, nullptr};
inline constexpr ShownRule kKillsForVictory{
    RuleUnit::Count, 1, 255, rule_range::kKillsForVictory, nullptr, &GameSettings::killsForVictory};
inline constexpr ShownRule kTankSpeed{RuleUnit::Speed,          9,      100, rule_range::kTankDelay,
                                      &GameSettings::tankDelay, nullptr};
inline constexpr ShownRule kRotationSpeed{
    RuleUnit::Speed, 4, 19, rule_range::kTankRotateDelay, &GameSettings::tankRotateDelay, nullptr};
} // namespace shown_rule

// The rule's value in `settings`, in its own unit.
double RuleOf(const GameSettings& settings, const ShownRule& rule);

// What a shown number was last set from: the rule and the number that showed for it.
struct ShownRuleSource
{
    int shown = 0;
    double rule = 0.0;
};

// Takes the shown number back into `settings`. A number that still shows what it was set from keeps
// that rule exactly: the shown number is truncated, and taking it back would move the rule a little
// every time.
void TakeShownRule(GameSettings& settings, const ShownRule& rule, int shown, const ShownRuleSource& source);
