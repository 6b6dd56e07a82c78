/*
 * Checks the texts made from a hit and from the game clock, using tables of inputs and exact
 * expected strings. The damage of a hit becomes a percentage text, which the hit line quotes
 * unless the hit killed. Seconds go through ClockSeconds before ClockTitle formats them.
 */
#include "core/play/Hits.h"

#include "core/play/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(HitTexts, DamageIsTruncatedPercent)
{
    struct Case
    {
        unsigned damage;
        int hitsToKill;
        const char* text;
    };
    // The percentage is cut, not rounded: 2 of 3 is 66.67 and gives 66, 5 of 255 is 1.96 and gives
    // 1. Zero hits to kill must give 100 instead of dividing by zero.
    for (const Case c : {Case{1, 3, "33"}, Case{2, 3, "66"}, Case{3, 3, "100"}, Case{1, 1, "100"},
                         Case{2, 7, "28"}, Case{1, 0, "100"}, Case{5, 255, "1"}})
        EXPECT_EQ(DamageText(c.damage, c.hitsToKill), c.text) << c.damage << "/" << c.hitsToKill;
}

TEST(HitTexts, TheLineDependsOnWhoIsLocal)
{
    struct Case
    {
        // In order: the shooter is local, the victim is local, shooter and victim are the same
        // player.
        HitParties who;
        bool kill;
        const char* line;
    };
    // A hit that neither kills nor involves the local player gives an empty line.
    const Case cases[] = {
        {{true, true, true}, false, "You've been hit by yourself. (33% damage)"},
        {{true, true, true}, true, "You've been killed by yourself."},
        {{true, false, false}, false, "You've hit player 'Victim' (33% damage)."},
        {{true, false, false}, true, "You've killed player 'Victim'."},
        {{false, true, false}, false, "You've been hit by player 'Shooter' (33% damage)."},
        {{false, true, false}, true, "You've been killed by player 'Shooter'."},
        {{false, false, false}, false, ""},
        {{false, false, true}, false, ""},
        {{false, false, true}, true, "Player 'Shooter' has killed himself."},
        {{false, false, false}, true, "Player 'Shooter' has killed player 'Victim'."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HitLine(c.who, c.kill, "Shooter", "Victim", "33"), c.line);
}

TEST(HitTexts, NamesAreCutTo32Characters)
{
    const std::string longName(40, 'n');
    EXPECT_EQ(HitLine({true, false, false}, true, "S", longName.c_str(), "0"),
              "You've killed player '" + std::string(32, 'n') + "'.");
}

TEST(ClockTexts, MinutesAndSeconds)
{
    struct Case
    {
        double seconds;
        const char* title;
    };
    // Fractions are dropped: 899.999 counts as 899 = 14 * 60 + 59. Negative times show 0:00, and a
    // full hour stays in minutes as 60:00.
    for (const Case c :
         {Case{899.999, "Tredlok - 14:59"}, Case{900.0, "Tredlok - 15:00"}, Case{0.5, "Tredlok - 0:00"},
          Case{61.0, "Tredlok - 1:01"}, Case{3599.9, "Tredlok - 59:59"}, Case{3600.0, "Tredlok - 60:00"},
          Case{-0.5, "Tredlok - 0:00"}, Case{-30.0, "Tredlok - 0:00"}})
        EXPECT_EQ(ClockTitle(ClockSeconds(c.seconds)), c.title) << c.seconds;
}

} // namespace
