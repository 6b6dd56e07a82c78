/*
 * Checks the texts and rectangles behind the score panel and the splash screen without drawing
 * anything. The functions under test take a player, a point, a version text or a logo and return
 * plain values, so a case sets a few inputs and compares the result. The status and double-click
 * cases run through tables whose failure messages print the inputs of the row.
 */
#include "core/app/Render.h"

#include "core/players/Player.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Connecting wins over paused and paused over dead, whatever the damage, so the first row sets
// three flags and shows one state. Percentages are cut off, not rounded: 2 of 3 hits gives 200 / 3
// = 66.
TEST(ScorePanel, StatusTakesTheFirstStateThatApplies)
{
    const struct
    {
        std::uint32_t flags;
        std::uint32_t damage;
        int hitsToKill;
        const char* text;
    } cases[] = {
        {kTankConnecting | kTankDead | kTankPaused, 2, 3, "(Connecting)"},
        {kTankConnecting, 0, 3, "(Connecting)"},
        {kTankPaused | kTankDead, 1, 3, "(Paused)"},
        {kTankDead, 2, 3, "(Dead)"},
        {kTankIndestructible, 0, 3, "(No Damage)"},
        {0, 1, 3, "(33% Damage)"},
        {0, 2, 3, "(66% Damage)"},
        {0, 1, 1, "(100% Damage)"},
        {0, 3, 7, "(42% Damage)"},
        // Rules from a host cannot divide by zero or overflow the percentage.
        {0, 1, 0, "(100% Damage)"},
        {0, 1, -5, "(100% Damage)"},
        {0, 4000000000u, 1, "(2147483647% Damage)"},
    };
    for (const auto& c : cases) {
        CPlayer p;
        p.tank.stateFlags = c.flags;
        p.damage = c.damage;
        EXPECT_EQ(ScorePanelStatus(p, c.hitsToKill), c.text)
            << "flags " << c.flags << " damage " << c.damage << " hits " << c.hitsToKill;
    }
}

TEST(ScorePanel, NameKillsAndDeaths)
{
    CPlayer p;
    std::strcpy(p.name, "Anna");
    p.kills.Set(kSlotTotal, 12);
    p.kills.Set(3, 5);
    // Too big for a signed 32-bit int, so a signed conversion would show a negative count.
    p.deaths.Set(kSlotTotal, 4000000000u);
    EXPECT_EQ(ScorePanelName(p), "Anna");
    EXPECT_EQ(ScorePanelKills(p), "Kills: 12");
    EXPECT_EQ(ScorePanelDeaths(p), "Deaths: 4000000000");
    p.host = 1;
    EXPECT_EQ(ScorePanelName(p), "Anna (Host)");
}

TEST(ScorePanel, ANameFillingItsFieldIsNotReadPastIt)
{
    CPlayer p;
    std::memset(p.name, 'x', sizeof p.name); // no terminator
    EXPECT_EQ(ScorePanelName(p), std::string(sizeof p.name, 'x'));
}

// Inside means x from 194 to 224 and y from 469 to 496; the false rows step one pixel over an
// edge.
TEST(SplashLogo, TheDoubleClickSpotHasExclusiveBounds)
{
    const struct
    {
        int x, y;
        bool inside;
    } cases[] = {
        {194, 469, true},  {224, 496, true},  {210, 480, true},  {193, 469, false},
        {194, 468, false}, {225, 480, false}, {210, 497, false}, {-1, -1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInSplashSpot(c.x, c.y), c.inside) << c.x << ", " << c.y;
}

TEST(SplashLogo, LinesCarryTheVersionAndTheirFixedTexts)
{
    const std::vector<SplashLine> lines = SplashLines("1.2.3");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].y, 150);
    EXPECT_EQ(lines[0].text, "Version: 1.2.3");
    EXPECT_EQ(lines[3].text, "Tredlok comes without any warranty or support, but if you have problems,");
    EXPECT_EQ(lines[6].text, "Visit the 'Quillmoor' homepage to learn about new releases.");
    const int tops[] = {150, 180, 195, 225, 240, 255, 285, 300};
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].y, tops[i]) << i;
}

TEST(SplashLogo, LogoRectangles)
{
    // The splash logo is centred in 800 x 600 (140 + 660 = 800, 100 + 500 = 600); the corner logo
    // keeps 8 pixels from the top and right edges.
    EXPECT_EQ(LogoRect(kSplashLogo), (display::RECT{140, 100, 660, 500}));
    EXPECT_EQ(LogoRect(kCornerLogo), (display::RECT{528, 8, 792, 136}));
}

} // namespace
