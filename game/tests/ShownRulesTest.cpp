/*
 * Checks the conversion between the rules the game keeps, in seconds or counts, and the whole
 * numbers a dialog shows. ShownRuleValue goes from rule to number and cuts off the fraction;
 * RuleForShownValue goes back and keeps the rule in its range. LeaveFieldValue cleans up typed
 * text by way of both units and ranges, and TakeShownRule uses a ShownRuleSource to keep a rule
 * whose number was not edited.
 */
#include "core/shell/ShownRules.h"

#include <climits>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(ShownRules, EveryShownNumberComesBackFromItsRule)
{
    struct Field
    {
        RuleUnit unit;
        int low, high;
        RuleRange range;
    };
    const Field fields[] = {
        {RuleUnit::Speed, 50, 999, rule_range::kMissileDelay},
        {RuleUnit::Speed, 9, 100, rule_range::kTankDelay},
        {RuleUnit::Speed, 4, 19, rule_range::kTankRotateDelay},
        {RuleUnit::Milliseconds, 0, 30000, rule_range::kIndestructibleTime},
        {RuleUnit::Minutes, 1, 60, rule_range::kTimeLimit},
        {RuleUnit::Count, 1, 255, rule_range::kHitsToKill},
    };
    for (const Field& f : fields)
        for (int n = f.low; n <= f.high; ++n) {
            // A plain 1 / n would not do for speeds: 1 / 40 as a float lies slightly above 0.025,
            // and its speed, cut off, would show as 39. The rule picked has to show as n again.
            const float rule = RuleForShownValue(f.unit, n, f.range);
            ASSERT_GE(rule, f.range.low) << n;
            ASSERT_LE(rule, f.range.high) << n;
            // 9 pixels per second lies beyond the slowest delay, which shows as 9 itself.
            ASSERT_EQ(ShownRuleValue(f.unit, rule), n) << static_cast<int>(f.unit) << " " << n;
        }
}

TEST(ShownRules, RulesBeyondAnyRangeNeitherOverflowNorDivideByZero)
{
    struct Case
    {
        RuleUnit unit;
        double rule;
        int shown;
    };
    // Converting a double outside the range of int is undefined in C++, so such results stop at
    // INT_MAX or INT_MIN, and NaN shows as 0. The negative delay is in range and converts
    // normally: 1 / -0.5 = -2.
    const Case cases[] = {
        {RuleUnit::Speed, 0.0, INT_MAX},
        {RuleUnit::Speed, 1e-30, INT_MAX},
        {RuleUnit::Speed, -0.5, -2},
        {RuleUnit::Milliseconds, 1e30, INT_MAX},
        {RuleUnit::Milliseconds, -1e30, INT_MIN},
        {RuleUnit::Minutes, std::numeric_limits<double>::quiet_NaN(), 0},
        {RuleUnit::Count, 1e10, INT_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShownRuleValue(c.unit, c.rule), c.shown) << c.rule;
}

TEST(ShownRules, LeavingAFieldKeepsItsDigitsInsideTheRange)
{
    struct Case
    {
        const ShownRule& rule;
        const char* typed;
        int shown;
    };
    // Characters that are not digits are dropped, so "a4b2" reads as 42 and "-5" as 5. The number
    // is then held to the range of its rule: 999 ms of air time becomes 1000, and an empty field
    // ends at the lowest hit count, 1.
    const Case cases[] = {
        {shown_rule::kHitsToKill, "42", 42},
        {shown_rule::kHitsToKill, "a4b2", 42},
        {shown_rule::kHitsToKill, "", 1},
        {shown_rule::kHitsToKill, "0", 1},
        {shown_rule::kHitsToKill, "999", 255},
        {shown_rule::kIndestructibleTime, "-5", 5},
        {shown_rule::kIndestructibleTime, "0", 0},
        // Only the first nine characters are read: 123456789 ms lies above the range.
        {shown_rule::kAirTime, "1234567890123", 30000},
        {shown_rule::kAirTime, "999", 1000},
        {shown_rule::kTimeLimit, "0", 1},
        {shown_rule::kTimeLimit, "61", 60},
        // A speed of 0 is an endless delay, above the range; a high speed is a delay below it.
        {shown_rule::kMissileSpeed, "0", 50},
        {shown_rule::kMissileSpeed, "5000", 999},
        {shown_rule::kMissileSpeed, "123", 123},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LeaveFieldValue(c.rule.unit, QString::fromLatin1(c.typed), c.rule.range), c.shown)
            << c.typed;
}

TEST(ShownRules, AFieldLeftAsItWasKeepsItsRuleExactly)
{
    GameSettings rules = DefaultGameSettings();
    // 1 / 0.0251 is 39.84, and 5.0017 seconds are 5001.7 ms; both lose their fraction when shown,
    // so the rule cannot be worked out from the number alone.
    rules.tankDelay = 0.0251f;      // shows as 39
    rules.missileAirTime = 5.0017f; // shows as 5001
    rules.hitsToKill = 7;
    struct Case
    {
        const ShownRule& rule;
        int shown;
    };
    const Case cases[] = {
        {shown_rule::kTankSpeed, 39},
        {shown_rule::kAirTime, 5001},
        {shown_rule::kHitsToKill, 7},
    };
    for (const Case& c : cases) {
        const double rule = RuleOf(rules, c.rule);
        ASSERT_EQ(ShownRuleValue(c.rule.unit, rule), c.shown);
        // Remembers the number as first shown together with the exact rule it came from.
        const ShownRuleSource source{c.shown, rule};

        // Starts from the defaults, which differ from the three rules tested, so the exact rule
        // has to come from the source.
        GameSettings kept = DefaultGameSettings();
        TakeShownRule(kept, c.rule, c.shown, source);
        EXPECT_EQ(RuleOf(kept, c.rule), rule) << c.shown;

        // A changed number takes the rule it stands for, which shows as that number again.
        GameSettings changed = rules;
        // 40, 5002 and 8 no longer match the source, so its rule must not be used.
        TakeShownRule(changed, c.rule, c.shown + 1, source);
        EXPECT_NE(RuleOf(changed, c.rule), rule) << c.shown;
        EXPECT_EQ(ShownRuleValue(c.rule.unit, RuleOf(changed, c.rule)), c.shown + 1);
    }
}

} // namespace
