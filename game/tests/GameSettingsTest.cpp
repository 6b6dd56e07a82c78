/*
 * Pins down the rules of a game in three ways: their exact bytes on the wire, their defaults and
 * their limits. The defaults are written through a byte writer, checked at a few fixed offsets and
 * read back into an equal struct. For the limits, one struct is filled with values that are too
 * low and another with values that are too high, and each result is compared with the limit it
 * must land on. The tests share no state.
 */
#include "core/shell/GameSettings.h"

#include "core/base/ByteIO.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(GameSettings, WireBlockIsSixtyFourBytesInFieldOrder)
{
    GameSettings s = DefaultGameSettings();
    CByteWriter out;
    WriteGameSettings(out, s);
    const std::vector<std::uint8_t>& bytes = out.Data();
    ASSERT_EQ(bytes.size(), kGameSettingsWireSize);
    // 0.025f is 0x3CCCCCCD; Hits to Kill is field 5 at offset 20; Kills for Victory field 14 at 56.
    EXPECT_EQ(bytes[0], 0xCD);
    // The low byte goes out first, so 0x3CCCCCCD puts 0xCD at offset 0 and 0x3C at offset 3.
    EXPECT_EQ(bytes[3], 0x3C);
    // Fields count from zero and take four bytes each: field 5 starts at 5 * 4 = 20, and the flag,
    // field 13, at 52.
    EXPECT_EQ(bytes[20], 3);
    EXPECT_EQ(bytes[56], 10);
    EXPECT_EQ(bytes[52], 1); // Kills for Victory Flag

    CByteReader in(bytes);
    GameSettings back{};
    ASSERT_TRUE(ReadGameSettings(in, back));
    EXPECT_EQ(back, s);
    // A block one byte short must make the read fail.
    CByteReader shortIn(std::span(bytes.data(), 63));
    EXPECT_FALSE(ReadGameSettings(shortIn, back));
}

TEST(GameSettings, DefaultsAreInsideTheirRanges)
{
    GameSettings s = DefaultGameSettings();
    EXPECT_EQ(ClampGameSettings(s), s);
    EXPECT_FLOAT_EQ(s.missileDelay, 0.008f);
    EXPECT_EQ(s.timeLimit, 900.0f);
}

TEST(GameSettings, ClampBringsEveryRuleIntoTheOptionsRanges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GameSettings low{};
    low.tankDelay = 0.0f;
    low.tankRotateDelay = -1.0f;
    // NaN compares false with every number, so a clamp built only on less-than and greater-than
    // would let it through.
    low.missileAirTime = nan;
    low.missileDelay = -0.5f;
    low.missileReloadTime = 0.0f;
    low.hitsToKill = -7;
    low.deadTime = 0.0f;
    low.indestructibleTime = -3.0f;
    low.timeLimit = 0.0f;
    low.killsForVictory = 0;
    // Flags have no range to be held to: any nonzero value becomes 1, here 5 and -1, and the
    // untouched autoRespawn stays 0.
    low.missileBounce = 5;
    low.minusForDeaths = -1;
    GameSettings c = ClampGameSettings(low);
    EXPECT_FLOAT_EQ(c.tankDelay, 0.01f);
    EXPECT_FLOAT_EQ(c.tankRotateDelay, 0.05f);
    EXPECT_FLOAT_EQ(c.missileAirTime, 1.0f);
    EXPECT_FLOAT_EQ(c.missileDelay, 0.001f);
    EXPECT_FLOAT_EQ(c.missileReloadTime, 0.1f);
    EXPECT_EQ(c.hitsToKill, 1);
    EXPECT_FLOAT_EQ(c.deadTime, 0.1f);
    EXPECT_FLOAT_EQ(c.indestructibleTime, 0.0f);
    EXPECT_FLOAT_EQ(c.timeLimit, 60.0f);
    EXPECT_EQ(c.killsForVictory, 1);
    EXPECT_EQ(c.missileBounce, 1);
    EXPECT_EQ(c.minusForDeaths, 1);
    EXPECT_EQ(c.autoRespawn, 0);

    GameSettings high{};
    const float inf = std::numeric_limits<float>::infinity();
    high.tankDelay = inf;
    high.tankRotateDelay = 1.0f;
    high.missileAirTime = 31.0f;
    high.missileDelay = 0.5f;
    high.missileReloadTime = 1e9f;
    high.hitsToKill = 256;
    high.deadTime = 30.5f;
    high.indestructibleTime = 31.0f;
    high.timeLimit = 3601.0f;
    high.killsForVictory = 1000;
    c = ClampGameSettings(high);
    EXPECT_FLOAT_EQ(c.tankDelay, 0.1f);
    EXPECT_FLOAT_EQ(c.tankRotateDelay, 0.25f);
    EXPECT_FLOAT_EQ(c.missileAirTime, 30.0f);
    EXPECT_FLOAT_EQ(c.missileDelay, 0.02f);
    EXPECT_FLOAT_EQ(c.missileReloadTime, 30.0f);
    EXPECT_EQ(c.hitsToKill, 255);
    EXPECT_FLOAT_EQ(c.deadTime, 30.0f);
    EXPECT_FLOAT_EQ(c.indestructibleTime, 30.0f);
    EXPECT_FLOAT_EQ(c.timeLimit, 3600.0f);
    EXPECT_EQ(c.killsForVictory, 255);
}

} // namespace
