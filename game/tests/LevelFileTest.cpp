/*
 * Builds a small valid level in memory with TestLevel, changes it, writes it out as bytes and
 * checks what the parser accepts, refuses and returns. The LevelFile tests pass those bytes
 * straight to ParseLevelFile, while the LevelHeader tests mostly store them in a temporary game
 * folder and read them back through CLevelInfo. The expected numbers lean on TestLevel's defaults:
 * eight drop zones, two tile pictures, an 8 by 8 tile map and one object picture. Changing a
 * default there therefore shifts which values count as the first bad one here.
 */
#include "FakeSpriteMaker.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/level/LevelInfo.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

using test::TestLevel;

// Returns just the error and drops the parsed data, for tests that ask whether a level is accepted
// and not what it holds.
LevelParseError Parse(const TestLevel& level)
{
    std::vector<std::uint8_t> bytes = level.Write();
    LevelFileData data;
    return ParseLevelFile(bytes, data);
}

TEST(LevelFile, DefaultTestLevelParsesWithEveryField)
{
    TestLevel level;
    // The negative x shows that object positions are read as signed; the second object also proves
    // the step from one record to the next.
    level.objects = {{0, 100, 200}, {0, -5, 7}};
    std::vector<std::uint8_t> bytes = level.Write();
    LevelFileData data;
    ASSERT_EQ(ParseLevelFile(bytes, data), LevelParseError::None);
    EXPECT_EQ(data.header.version, 0x103u);
    EXPECT_EQ(data.header.timeStamp, 1234u);
    EXPECT_EQ(data.header.name, "Test Level");
    EXPECT_EQ(data.header.author, "Tester");
    EXPECT_EQ(data.header.otherInfo, "Line one\r\nLine two");
    EXPECT_EQ(data.dropZones.size(), 8u);
    // Looking at the fourth zone instead of the first also catches a wrong record length, since an
    // error would have added up over three zones.
    EXPECT_EQ(data.dropZones[3].direction, 12);
    EXPECT_EQ(data.dropZones[3].x, 300);
    ASSERT_EQ(data.tilePictures.size(), 2u);
    EXPECT_EQ(data.tilePictures[1].size(), 8u);
    ASSERT_EQ(data.tileMap.size(), 64u);
    EXPECT_EQ(data.tileMap[0], 1);
    EXPECT_EQ(data.tileMap[1], 0);
    ASSERT_EQ(data.objectPictures.size(), 1u);
    EXPECT_EQ(data.objectPictures[0].kind, 3);
    ASSERT_EQ(data.objects.size(), 2u);
    EXPECT_EQ(data.objects[1].x, -5);
    EXPECT_EQ(data.objects[1].y, 7);
}

// One row of the refusal table: a change made to a valid default level, and the error that change
// must give.
struct Refusal
{
    const char* what;
    std::function<void(TestLevel&)> change;
    LevelParseError error;
};

// GoogleTest finds this through argument-dependent lookup and prints the row's text in place of
// the struct's raw bytes.
void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.what;
}

class LevelFileRefusal : public testing::TestWithParam<Refusal>
{
};

TEST_P(LevelFileRefusal, IsRefusedWithItsReason)
{
    TestLevel level;
    // The level is fresh for each row, so a fault from one row cannot hide the error expected in
    // another.
    GetParam().change(level);
    EXPECT_EQ(Parse(level), GetParam().error) << GetParam().what;
}

// A text field of n bytes without the closing zero that the parser demands.
std::vector<std::uint8_t> Unterminated(std::size_t n)
{
    return std::vector<std::uint8_t>(n, 'a');
}

// Where a change could trip a second rule, the row adjusts another field so that the expected
// error is the one reached. Case names are built from the index because the texts contain spaces
// and signs that GoogleTest does not allow in names.
INSTANTIATE_TEST_SUITE_P(
    Faults, LevelFileRefusal,
    testing::Values(
        Refusal{"magic", [](TestLevel& l) { l.magic = "TREDLOX"; }, LevelParseError::BadMagic},
        Refusal{"version 0x203", [](TestLevel& l) { l.version = 0x203; }, LevelParseError::BadVersion},
        Refusal{"version 0x003", [](TestLevel& l) { l.version = 0x003; }, LevelParseError::BadVersion},
        Refusal{"name without zero", [](TestLevel& l) { l.name = Unterminated(255); },
                LevelParseError::BadText},
        Refusal{"empty name field", [](TestLevel& l) { l.name.clear(); }, LevelParseError::BadText},
        Refusal{"author without zero", [](TestLevel& l) { l.author = Unterminated(3); },
                LevelParseError::BadText},
        Refusal{"info without zero", [](TestLevel& l) { l.otherInfo = Unterminated(10); },
                LevelParseError::BadText},
        Refusal{"info of 1027 bytes",
                [](TestLevel& l) { l.otherInfo = test::TextBytes(std::string(1026, 'i')); },
                LevelParseError::BadText},
        Refusal{"no drop zone", [](TestLevel& l) { l.maxPlayers = 0; }, LevelParseError::BadPlayerCount},
        Refusal{"nine drop zones", [](TestLevel& l) { l.maxPlayers = 9; }, LevelParseError::BadPlayerCount},
        Refusal{"map 256 wide",
                [](TestLevel& l) {
                    l.mapWidth = 256;
                    // 256 tiles of 8 pixels make 2048, well above the 512-pixel minimum, so the
                    // tile count alone is out of range.
                    l.tileWidth = 8;
                },
                LevelParseError::BadMapSize},
        Refusal{"map 256 high",
                [](TestLevel& l) {
                    l.mapHeight = 256;
                    l.tileHeight = 8;
                },
                LevelParseError::BadMapSize},
        Refusal{"map 0 wide", [](TestLevel& l) { l.mapWidth = 0; }, LevelParseError::BadMapSize},
        Refusal{"tile width 0", [](TestLevel& l) { l.tileWidth = 0; }, LevelParseError::BadTileSize},
        Refusal{"tile height 0", [](TestLevel& l) { l.tileHeight = 0; }, LevelParseError::BadTileSize},
        Refusal{"511 pixels wide",
                [](TestLevel& l) {
                    l.mapWidth = 7;
                    // 7 * 73 = 511, one pixel below the smallest accepted size of 512.
                    l.tileWidth = 73;
                },
                LevelParseError::LevelTooSmall},
        Refusal{"448 pixels high", [](TestLevel& l) { l.mapHeight = 7; }, LevelParseError::LevelTooSmall},
        Refusal{"256 object pictures", [](TestLevel& l) { l.objectPictures.resize(256); },
                LevelParseError::TooManyPictures},
        Refusal{"drop-zone direction 32",
                [](TestLevel& l) {
                    // The first zone is valid and the second holds 32, one past the last direction
                    // 31, so the check has to go beyond the first zone.
                    l.dropZones = {{0, 0, 0}, {32, 0, 0}};
                },
                LevelParseError::BadDirection},
        Refusal{"tile map byte = tile picture count",
                [](TestLevel& l) {
                    // With two tile pictures the valid indices are 0 and 1, which makes 2 the
                    // first bad one.
                    l.tileMap = {0, 1, 2};
                },
                LevelParseError::BadTileIndex},
        Refusal{"tile map without tile pictures", [](TestLevel& l) { l.tilePictures.clear(); },
                LevelParseError::BadTileIndex},
        Refusal{"object picture index = count",
                [](TestLevel& l) {
                    // The default level has one object picture, so index 0 is valid and index 1 is
                    // already past the end.
                    l.objects = {{0, 0, 0}, {1, 0, 0}};
                },
                LevelParseError::BadObjectPicture},
        Refusal{"object count says more pictures than the file has",
                [](TestLevel& l) { l.objectPictureCount = 2; }, LevelParseError::Truncated}),
    [](const testing::TestParamInfo<Refusal>& info) { return "case" + std::to_string(info.index); });

TEST(LevelFile, EveryTruncationIsRefused)
{
    // Cutting the file anywhere, inside a fixed field, a text or a picture block, is caught.
    std::vector<std::uint8_t> bytes = TestLevel{}.Write();
    // Runs over every length from 0 up to one byte short of the whole file. Which error comes back
    // is left open; it just must not be None.
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        LevelFileData data;
        LevelParseError error = ParseLevelFile(std::span(bytes.data(), n), data);
        EXPECT_NE(error, LevelParseError::None) << "cut at " << n;
    }
}

TEST(LevelFile, PictureSizeBeyondTheFileIsTruncationNotAnAllocation)
{
    TestLevel level;
    std::vector<std::uint8_t> bytes = level.Write();
    // The first tile picture's size field follows the header (fixed part, texts) and the zones.
    std::size_t sizeField = 7 + 4 + 4 + 1 + 1 + level.name.size() + 1 + level.author.size() + 2 +
                            level.otherInfo.size() + 13 + 8 * 9;
    // Guards the offset sum above: for the default level it comes to 142, where the low byte of
    // the first picture's size, 8, must stand. If the layout changes, the test stops here instead
    // of damaging some other byte.
    ASSERT_EQ(bytes[sizeField], 8);
    // Sizes are stored low byte first, so the fourth byte is the highest one.
    bytes[sizeField + 3] = 0xFF; // 0xFF000008 bytes claimed
    LevelFileData data;
    EXPECT_EQ(ParseLevelFile(bytes, data), LevelParseError::Truncated);
}

TEST(LevelFile, AcceptedVersionsAndTrailingBytes)
{
    // Only the second-lowest byte decides and must be 1: 0x1FF varies the lowest byte and
    // 0xABCD01FF the upper two, while the refused 0x203 and 0x003 carry 2 and 0 there.
    for (std::uint32_t version : {0x100u, 0x101u, 0x102u, 0x103u, 0x1FFu, 0xABCD01FFu}) {
        TestLevel level;
        level.version = version;
        EXPECT_EQ(Parse(level), LevelParseError::None) << std::hex << version;
    }
    std::vector<std::uint8_t> bytes = TestLevel{}.Write();
    // Bytes left over after the last object are tolerated, unlike missing ones.
    bytes.insert(bytes.end(), {1, 2, 3});
    LevelFileData data;
    EXPECT_EQ(ParseLevelFile(bytes, data), LevelParseError::None);
}

TEST(LevelFile, LimitsAtTheirEdgesAreAccepted)
{
    TestLevel level;
    level.maxPlayers = 1;
    // 254 letters and the closing zero make 255, the most a one-byte length can state.
    level.name = test::TextBytes(std::string(254, 'n'));
    // 1026 bytes with the zero, one fewer than the refused 1027.
    level.otherInfo = test::TextBytes(std::string(1025, 'o'));
    level.mapWidth = 255;
    level.mapHeight = 1;
    level.tileWidth = 3;
    // 255 * 3 = 765 pixels wide and 1 * 512 = 512 high, so the height sits exactly on the minimum.
    level.tileHeight = 512;
    level.objectPictures.resize(255);
    // 254 is the last valid index among 255 pictures.
    level.objects = {{254, 0, 0}};
    level.dropZones = {{31, 0, 0}};
    EXPECT_EQ(Parse(level), LevelParseError::None);

    // A name length of 1 with a single zero byte is an empty name; a zero inside ends the text.
    level = TestLevel{};
    level.name = {0};
    level.author = {'a', 0, 'b', 0};
    std::vector<std::uint8_t> bytes = level.Write();
    LevelFileData data;
    ASSERT_EQ(ParseLevelFile(bytes, data), LevelParseError::None);
    EXPECT_EQ(data.header.name, "");
    EXPECT_EQ(data.header.author, "a");
}

// ReadLevelHeader: the header alone, for eight players, and no other range test.
class LevelHeader : public testing::Test
{
  protected:
    test::CTempGameDir dir;
    CLevelInfo info;
    // Each call overwrites the same file and reads into the same info, so whatever an earlier read
    // left in the record is still there when the next one starts.
    bool Read(const TestLevel& level)
    {
        dir.Write("Levels/header.tredloklevel", level.Write());
        return info.ReadLevelHeader("header.tredloklevel");
    }
};

TEST_F(LevelHeader, ReadsEveryHeaderField)
{
    TestLevel level;
    level.version = 0x102;
    level.stamp = 0xDEADBEEF;
    ASSERT_TRUE(Read(level));
    EXPECT_STREQ(info.GetLevelName(), "Test Level");
    EXPECT_STREQ(info.GetAuthor(), "Tester");
    EXPECT_STREQ(info.GetOtherInfo(), "Line one\r\nLine two");
    EXPECT_EQ(info.GetVersion(), 0x102u);
    EXPECT_EQ(info.GetTimeStamp(), 0xDEADBEEFu);
    EXPECT_EQ(info.GetMaxPlayers(), 8u);
    EXPECT_EQ(info.GetMapWidth(), 8u);
    EXPECT_EQ(info.GetTileHeight(), 64u);
    EXPECT_EQ(info.GetTilePictureCount(), 2u);
    EXPECT_EQ(info.GetObjectPictureCount(), 1u);
    EXPECT_EQ(info.GetObjectCount(), 1u);
}

TEST_F(LevelHeader, TestsNoSizesButTheBodyMayBeAnything)
{
    TestLevel level;
    level.mapWidth = 256;
    // ParseLevelFile refuses both a width of 256 and a tile width of 0; reading the header alone
    // lets them through.
    level.tileWidth = 0;
    std::vector<std::uint8_t> bytes = level.Write();
    bytes.resize(bytes.size() - 20); // the body is not read
    dir.Write("Levels/wide.tredloklevel", bytes);
    EXPECT_TRUE(info.ReadLevelHeader("wide.tredloklevel"));
    EXPECT_EQ(info.GetMapWidth(), 256u);
}

TEST_F(LevelHeader, RefusalsLeaveTheRecordReset)
{
    // Fills the record first, so the empty name and zero stamp after the first refusal must come
    // from clearing it.
    ASSERT_TRUE(Read(TestLevel{}));
    // Seven players are refused here although ParseLevelFile takes any count from 1 to 8.
    std::vector<std::function<void(TestLevel&)>> faults = {
        [](TestLevel& l) { l.maxPlayers = 7; },    [](TestLevel& l) { l.maxPlayers = 9; },
        [](TestLevel& l) { l.version = 0x203; },   [](TestLevel& l) { l.version = 0x003; },
        [](TestLevel& l) { l.magic = "tredlok"; }, [](TestLevel& l) { l.author = Unterminated(20); },
    };
    for (std::size_t i = 0; i < faults.size(); ++i) {
        TestLevel level;
        faults[i](level);
        EXPECT_FALSE(Read(level)) << "fault " << i;
        EXPECT_STREQ(info.GetLevelName(), "") << "fault " << i;
        EXPECT_EQ(info.GetTimeStamp(), 0u) << "fault " << i;
    }
    // A header cut inside its last field.
    std::vector<std::uint8_t> bytes = TestLevel{}.Write();
    std::size_t header = 0;
    LevelFileHeader parsed;
    // Parsing the intact bytes yields the header's length, so the cut below removes exactly its
    // last byte.
    ASSERT_EQ(ParseLevelHeader(bytes, parsed, &header), LevelParseError::None);
    bytes.resize(header - 1);
    EXPECT_FALSE(info.ReadLevelHeaderFromBytes(bytes));
}

TEST_F(LevelHeader, NamesOutsideTheLevelsFolderAreRefused)
{
    // The file exists and is valid, so the refusal of the first name comes from its path and not
    // from a failed open or bad content.
    dir.Write("Data/secret.tredloklevel", TestLevel{}.Write());
    for (const char* name : {"../Data/secret.tredloklevel", "..", ".", "", "sub\\x.tredloklevel"})
        EXPECT_FALSE(info.ReadLevelHeader(name)) << name;
    EXPECT_FALSE(info.ReadLevelHeader(nullptr));
    EXPECT_FALSE(info.ReadLevelHeader(std::string(300, 'x').c_str()));
}

TEST_F(LevelHeader, NameIsFoundWithoutRegardToCase)
{
    dir.Write("Levels/Arena.TredlokLevel", TestLevel{}.Write());
    EXPECT_TRUE(info.ReadLevelHeader("arena.tredloklevel"));
    // Case is ignored, but the rest of the name must still match in full.
    EXPECT_FALSE(info.ReadLevelHeader("arena2.tredloklevel"));
}

} // namespace
