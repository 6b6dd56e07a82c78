/*
 * Writes level files into a temporary game folder, loads them and checks the resulting world, its
 * surfaces and its behaviour on refused input. Most tests give the world a fake sprite maker that
 * keeps account of pictures and surfaces, so that leftovers after a failure can be counted. The
 * tests of the real sprites compare pixels, also after a surface was lost and painted again. A
 * recurring rule is that a file refused early leaves the loaded level alone, whereas a failure
 * further in unloads it. The last two tests cover files that would block or exhaust memory if they
 * were simply opened and read.
 */
#include "ChildLimits.h"
#include "FakeSpriteMaker.h"
#include "SpecialFiles.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/level/DataFile.h"
#include "core/level/LevelFile.h"
#include "core/level/LevelInfo.h"
#include "core/level/World.h"
#include "core/level/WorldSprites.h"
#include "picture/Picture.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

using test::TestLevel;

// Gives each test an empty world whose sprites go to the fake maker. The maker belongs to the
// fixture and has to outlive the world that points to it.
class WorldLevel : public testing::Test
{
  protected:
    test::CTempGameDir dir;
    test::CFakeSpriteMaker sprites;
    std::unique_ptr<CWorld> world = std::make_unique<CWorld>();

    void SetUp() override { world->SetSpriteMaker(&sprites); }
    // Destroys the world while the sprite maker and the folder still exist, as the world may still
    // hold surfaces of the maker.
    void TearDown() override { world.reset(); }

    // The file is written below Levels, but the world is given the bare name. Loading again under
    // the same name overwrites the earlier file.
    HRESULT Load(const TestLevel& level, const char* name = "level.tredloklevel")
    {
        dir.Write(std::string("Levels/") + name, level.Write());
        return world->LoadLevel(name);
    }
    // A loaded level the failures below are measured against.
    void LoadFirst()
    {
        TestLevel first;
        // Stamp 777 and version 0x102 differ from TestLevel's defaults of 1234 and 0x103, so a
        // check can tell whether a value comes from this level or from the one that failed.
        first.stamp = 777;
        first.version = 0x102;
        ASSERT_EQ(Load(first, "first.tredloklevel"), S_OK);
    }
};

TEST_F(WorldLevel, LoadsEveryFieldOfTheLevel)
{
    TestLevel level;
    // Width and height differ in both map and tiles, so exchanged axes would show. The level is
    // still square in pixels: 16 * 32 and 8 * 64 both give 512.
    level.mapWidth = 16;
    level.tileWidth = 32;
    // Sets the first three cells; the writer fills the others with its pattern. Cell 2 would be 1
    // - (2 + 0) % 2 = 1 by the pattern as well.
    level.tileMap = {0, 1, 1};
    level.objectPictures = {{1, 0, test::FakePicture(40, 30)}, {3, 1, test::FakePicture(10, 10)}};
    // The objects name the pictures in reverse order, so the checks at the end show that file
    // order and picture index are not mixed up.
    level.objects = {{1, 5, 6}, {0, 7, 8}};
    ASSERT_EQ(Load(level), S_OK);

    EXPECT_TRUE(world->IsLevelLoaded());
    EXPECT_EQ(world->GetLevelStamp(), 1234u);
    EXPECT_EQ(world->GetFileVersion(), 0x103u);
    EXPECT_STREQ(world->GetLevelName(), "Test Level");
    EXPECT_STREQ(world->GetLevelAuthor(), "Tester");
    EXPECT_STREQ(world->GetOtherInfo(), "Line one\r\nLine two");
    EXPECT_EQ(world->GetMaxPlayers(), 8);
    EXPECT_EQ(world->GetMapWidth(), 16);
    EXPECT_EQ(world->GetMapHeight(), 8);
    EXPECT_EQ(world->GetTileWidth(), 32);
    EXPECT_EQ(world->GetTileHeight(), 64);
    EXPECT_EQ(world->GetLevelWidth(), 512);
    EXPECT_EQ(world->GetLevelHeight(), 512);
    // The file is row after row; the world indexes [x][y].
    EXPECT_EQ(world->GetTile(0, 0), 0u);
    EXPECT_EQ(world->GetTile(1, 0), 1u);
    EXPECT_EQ(world->GetTile(2, 0), 1u);
    EXPECT_EQ(world->GetTile(0, 1), 0u); // cell 16: 1 - (0 + 1) % 2
    EXPECT_EQ(world->GetTile(1, 1), 1u);
    // The map ends at x = 15. Outside it the answer is 0, which is also a real tile index, so a
    // caller cannot tell the two apart from the result.
    EXPECT_EQ(world->GetTile(16, 0), 0u); // outside the map
    EXPECT_EQ(world->GetTile(-1, 0), 0u);
    EXPECT_EQ(world->GetTilePictureCount(), 2);
    EXPECT_EQ(sprites.Count(SpriteSet::Tile), 2);
    // A tile's surface has the map's tile size, 32 x 64, although its picture is 64 x 64. An
    // object picture's surface, checked below, takes the size of the picture.
    EXPECT_EQ(sprites.surfaces[std::make_pair(SpriteSet::Tile, 1)].width, 32);
    EXPECT_EQ(sprites.surfaces[std::make_pair(SpriteSet::Tile, 1)].height, 64);

    ASSERT_EQ(world->GetObjectPictureCount(), 2);
    EXPECT_EQ(world->GetObjectPicture(0).kind, 1u);
    // The file's transparent value decides the blit flags: picture 0 was written with 0 and gets
    // none, picture 1 was written with 1 and gets the source colour key.
    EXPECT_EQ(world->GetObjectPicture(0).blitFlags, 0u);
    EXPECT_EQ(world->GetObjectPicture(1).blitFlags, kBlitKeySrc);
    EXPECT_TRUE(world->GetObjectPicture(1).hasSurface);
    EXPECT_EQ(sprites.surfaces[std::make_pair(SpriteSet::ObjectPicture, 0)].width, 40);
    EXPECT_EQ(sprites.surfaces[std::make_pair(SpriteSet::ObjectPicture, 0)].height, 30);
    ASSERT_EQ(world->GetObjectCount(), 2);
    EXPECT_EQ(world->GetObject(0).picture, 1u);
    EXPECT_EQ(world->GetObject(1).picture, 0u);
}

struct PositionCase
{
    std::uint32_t version;
    // Whether the loader moves the stored positions for this version: drop zones by a fixed 26,
    // objects by half the size of their picture.
    bool converted;
};

// gtest finds this by argument type and uses it to name the failing case in hexadecimal rather
// than dump the bytes of the struct.
void PrintTo(const PositionCase& c, std::ostream* os)
{
    *os << "version 0x" << std::hex << c.version;
}

class WorldPositions : public WorldLevel, public testing::WithParamInterface<PositionCase>
{
};

// One level is loaded under several versions and checked against stored position plus shift, with
// a shift of zero for the versions that are not converted. This pins down both the amounts and the
// version at which they begin.
TEST_P(WorldPositions, AreConvertedExactlyByVersion)
{
    TestLevel level;
    level.version = GetParam().version;
    // The second zone checks a negative value: -26 + 26 comes out at 0 in a converted level. The
    // remaining zones are padded by the writer.
    level.dropZones = {{5, 100, 200}, {31, -26, 0}};
    // Odd sizes and negative stored positions show the signed halving towards zero.
    level.objectPictures = {{3, 1, test::FakePicture(41, 31)}, {0, 0, {}}};
    // In a converted level the second object ends up at -21 + 20 = -1 and -16 + 15 = -1. The third
    // one uses the picture without bytes.
    level.objects = {{0, 10, 20}, {0, -21, -16}, {1, 50, 60}};
    ASSERT_EQ(Load(level), S_OK);
    int z = GetParam().converted ? 26 : 0;
    // Half of the picture's 41 x 31, rounded down: 20 and 15.
    int w = GetParam().converted ? 20 : 0;
    int h = GetParam().converted ? 15 : 0;
    EXPECT_EQ(world->GetDropZone(0).x, 100 + z);
    EXPECT_EQ(world->GetDropZone(0).y, 200 + z);
    EXPECT_EQ(world->GetDropZone(0).direction, 5u);
    EXPECT_EQ(world->GetDropZone(1).x, -26 + z);
    EXPECT_EQ(world->GetDropZone(1).direction, 31u);
    EXPECT_EQ(world->GetObject(0).x, 10 + w);
    EXPECT_EQ(world->GetObject(0).y, 20 + h);
    EXPECT_EQ(world->GetObject(1).x, -21 + w);
    EXPECT_EQ(world->GetObject(1).y, -16 + h);
    // A missing picture has no size: its objects stay where they are stored, and have no surface.
    EXPECT_EQ(world->GetObject(2).x, 50);
    EXPECT_FALSE(world->GetObjectPicture(1).hasSurface);
}

// 0x102 and 0x103 stand on either side of the change, and 0x1FF shows that later versions of the
// same major number are still accepted and converted. Test names take the version in decimal, so
// 0x103 runs as v259.
INSTANTIATE_TEST_SUITE_P(Versions, WorldPositions,
                         testing::Values(PositionCase{0x100, false}, PositionCase{0x101, false},
                                         PositionCase{0x102, false}, PositionCase{0x103, true},
                                         PositionCase{0x1FF, true}),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

TEST_F(WorldLevel, SevenDropZonesAreUsedAndTheEighthIsEmpty)
{
    TestLevel level;
    level.maxPlayers = 7;
    ASSERT_EQ(Load(level), S_OK);
    EXPECT_EQ(world->GetMaxPlayers(), 7);
    // The writer pads zone 6 to x = 600 and the version 0x103 shift adds 26. Zone 7 is not in the
    // file and stays at 0, without the shift.
    EXPECT_EQ(world->GetDropZone(6).x, 626);
    EXPECT_EQ(world->GetDropZone(7).x, 0);
    EXPECT_EQ(world->GetDropZone(8).x, 0); // no such zone
}

// Magic and version are judged before the loaded level is touched, so the old stamp, version and
// level must survive. The same holds for names that cannot be opened.
TEST_F(WorldLevel, RefusalBeforeTheBodyKeepsTheLoadedLevelWhole)
{
    LoadFirst();
    // The plus sign turns each lambda into a plain function pointer. Without it the lambdas would
    // have different types and could not share one list. The wrong magic has as many letters as
    // the right one, so the fields after it do not move.
    for (auto change : {+[](TestLevel& l) { l.magic = "NOTLEVL"; }, +[](TestLevel& l) { l.version = 0x203; },
                        +[](TestLevel& l) { l.version = 0x003; }}) {
        TestLevel bad;
        bad.stamp = 999;
        change(bad);
        EXPECT_EQ(Load(bad, "bad.tredloklevel"), E_FAIL);
        EXPECT_TRUE(world->IsLevelLoaded());
        EXPECT_EQ(world->GetLevelStamp(), 777u);
        EXPECT_EQ(world->GetFileVersion(), 0x102u);
    }
    EXPECT_EQ(world->LoadLevel("missing.tredloklevel"), E_FAIL);
    EXPECT_TRUE(world->IsLevelLoaded());
    // This path leads to a file that exists and loads under its bare name, so it is the form of
    // the name that is refused.
    EXPECT_EQ(world->LoadLevel("../Levels/first.tredloklevel"), E_FAIL);
    EXPECT_EQ(world->LoadLevel(std::string(300, 'a').c_str()), E_FAIL);
    EXPECT_TRUE(world->IsLevelLoaded());
}

// Once the body is being read, the old level is gone and a failure leaves an empty world. Each
// case damages a single thing in an otherwise valid level.
TEST_F(WorldLevel, LaterFailuresLeaveNoLevelAndNoSurface)
{
    struct Case
    {
        const char* what;
        void (*change)(TestLevel&);
        HRESULT expected;
    };
    // The cases sit just past a limit where there is one: 256 is more than a byte can hold, and
    // tile index 2 is one too many for two pictures. The undecodable object picture passes on an
    // error code of its own instead of E_FAIL.
    const Case cases[] = {
        {"map 256 wide", [](TestLevel& l) { l.mapWidth = 256; }, E_FAIL},
        {"256 object pictures", [](TestLevel& l) { l.objectPictures.resize(256); }, E_FAIL},
        {"nine drop zones", [](TestLevel& l) { l.maxPlayers = 9; }, E_FAIL},
        {"tile index", [](TestLevel& l) { l.tileMap = {2}; }, E_FAIL},
        {"object picture that does not decode",
         [](TestLevel& l) {
             l.objectPictures[0].bytes = {1, 2, 3};
         },
         DDERR_INVALIDPARAMS},
        {"zone x overflows",
         [](TestLevel& l) {
             // The conversion adds 26, and INT_MAX - 25 + 26 is one more than an int can hold.
             l.dropZones = {{0, INT_MAX - 25, 0}};
         },
         E_FAIL},
        {"object y overflows",
         [](TestLevel& l) {
             // Half of the default picture's height of 30 is 15, so INT_MAX - 14 + 15 is again one
             // too many. The file must be refused rather than the sum wrap around.
             l.objects = {{0, 0, INT_MAX - 14}};
         },
         E_FAIL},
    };
    for (const Case& c : cases) {
        // Loaded again for each case, because the failure before has emptied the world. Without it
        // there would be no old level or surface whose removal could be checked.
        LoadFirst();
        TestLevel bad;
        bad.stamp = 999;
        c.change(bad);
        EXPECT_EQ(Load(bad, "bad.tredloklevel"), c.expected) << c.what;
        EXPECT_FALSE(world->IsLevelLoaded()) << c.what;
        EXPECT_STREQ(world->GetLevelName(), "") << c.what;
        EXPECT_EQ(world->GetObjectCount(), 0) << c.what;
        EXPECT_TRUE(sprites.surfaces.empty()) << c.what;
        EXPECT_EQ(world->GetLevelStamp(), 777u) << c.what; // only an accepted file sets the stamp
    }
}

// The picture block promises more bytes than are left in the file. That has to end in a refusal,
// with no level loaded.
TEST_F(WorldLevel, FileCutInsideAPictureBlockFails)
{
    std::vector<std::uint8_t> bytes = TestLevel{}.Write();
    bytes.resize(bytes.size() - 10 - 4); // inside the object picture's bytes
    dir.Write("Levels/cut.tredloklevel", bytes);
    EXPECT_EQ(world->LoadLevel("cut.tredloklevel"), E_FAIL);
    EXPECT_FALSE(world->IsLevelLoaded());
}

// One tile surface is made before the second fails. The sprite maker's own error code must reach
// the caller, and the surface that was already made must be given back.
TEST_F(WorldLevel, SurfaceErrorIsReturnedAndTheWorldUnloaded)
{
    sprites.failCreateAfter = 1; // the second tile
    EXPECT_EQ(Load(TestLevel{}), DDERR_SURFACELOST);
    EXPECT_FALSE(world->IsLevelLoaded());
    EXPECT_TRUE(sprites.surfaces.empty());
}

// Tiles are treated more leniently than object pictures: an empty block and one of three
// meaningless bytes both load, where undecodable bytes in an object picture fail the level.
TEST_F(WorldLevel, TilesThatAreMissingOrDoNotDecodeStillGetTheirSurface)
{
    TestLevel level;
    level.tilePictures = {{}, {9, 9, 9}};
    ASSERT_EQ(Load(level), S_OK);
    EXPECT_EQ(sprites.Count(SpriteSet::Tile), 2);
    EXPECT_EQ(sprites.pictures[std::make_pair(SpriteSet::Tile, 0)].width, 0);
}

TEST_F(WorldLevel, ASecondLoadReplacesTheFirstAndForgetsItsMissingPictures)
{
    TestLevel first;
    // More pictures than the second level has, so that something would be left over if the second
    // load did not clear the first.
    first.objectPictures = {{1, 1, test::FakePicture(40, 30)}, {3, 1, test::FakePicture(8, 8)}};
    ASSERT_EQ(Load(first), S_OK);
    TestLevel second;
    second.objectPictures = {{3, 1, {}}};
    second.tilePictures = {test::FakePicture(64, 64)};
    // With a single tile picture, 0 is the only valid index. The writer's default pattern also
    // uses 1, which would make this level invalid.
    second.tileMap = std::vector<std::uint8_t>(64, 0);
    ASSERT_EQ(Load(second), S_OK);
    EXPECT_EQ(sprites.Count(SpriteSet::Tile), 1);
    EXPECT_EQ(sprites.Count(SpriteSet::ObjectPicture), 0);
    // The second file does write kind 3 for this picture, but as it has no bytes the record stays
    // cleared.
    EXPECT_EQ(world->GetObjectPicture(0).kind, 0u); // nothing of the first level's picture 0
    EXPECT_EQ(world->GetObjectPicture(0).size.width, 0);
    EXPECT_EQ(world->GetObjectPicture(1).kind, 0u);
    world->UnloadLevel();
    EXPECT_TRUE(sprites.surfaces.empty());
    EXPECT_EQ(world->GetLevelStamp(), 1234u); // unloading keeps the stamp
}

// No sprite maker is set here, so the world decodes and paints with its own sprites, and real
// surfaces can be read pixel by pixel.
TEST(WorldOwnSprites, DecodeRealPicturesAndPlaceObjectsByTheirSize)
{
    test::CTempGameDir dir;
    TestLevel level;
    // The second picture is half the tile size in both directions and leaves part of its surface
    // unpainted.
    level.tilePictures = {test::BmpPicture(64, 64, 0x336699), test::BmpPicture(32, 32, 0xFFFFFF)};
    level.objectPictures = {{1, 1, test::BmpPicture(41, 31, 0xFF0000)}};
    level.objects = {{0, 100, 200}};
    dir.Write("Levels/real.tredloklevel", level.Write());

    CWorld world;
    ASSERT_EQ(world.LoadLevel("real.tredloklevel"), S_OK);
    // Half of 41 x 31 is 20 and 15, so the object stored at (100, 200) is placed at (120, 215).
    EXPECT_EQ(world.GetObject(0).x, 120);
    EXPECT_EQ(world.GetObject(0).y, 215);
    const Sprite* object = world.GetSprites().GetSprite({SpriteSet::ObjectPicture, 0});
    ASSERT_TRUE(object && object->surface);
    EXPECT_EQ(object->surface->Width(), 41);
    EXPECT_EQ(object->surface->Height(), 31);
    EXPECT_TRUE(object->surface->HasColorKey());
    // The mask drops the top byte, since the colour alone is compared.
    EXPECT_EQ(object->surface->Image().pixel(20, 15) & 0xFFFFFF, 0xFF0000u);

    // A tile smaller than its surface is painted at its own size; the rest stays black.
    const Sprite* tile = world.GetSprites().GetSprite({SpriteSet::Tile, 1});
    ASSERT_TRUE(tile && tile->surface);
    EXPECT_EQ(tile->surface->Width(), 64);
    EXPECT_FALSE(tile->surface->HasColorKey());
    // (31, 31) is the last pixel the 32 x 32 picture covers, and (40, 40) lies beyond it. A
    // picture stretched over the whole tile would be white at both.
    EXPECT_EQ(tile->surface->Image().pixel(31, 31) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(tile->surface->Image().pixel(40, 40) & 0xFFFFFF, 0u);

    // After a loss, the restore callback paints the surface again.
    object->surface->SimulateLoss();
    // Restoring brings back the surface but not what was on it, so it comes first and the repaint
    // after it.
    ASSERT_EQ(object->surface->Restore(), S_OK);
    EXPECT_EQ(object->Repaint(), S_OK);
    EXPECT_EQ(object->surface->Image().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);

    world.UnloadLevel();
    // The sprite's entry can still be asked for after unloading; just its surface is gone.
    EXPECT_EQ(world.GetSprites().GetSprite({SpriteSet::Tile, 0})->surface, nullptr);
}

// The bytes of an image file of `format` holding `image`.
std::vector<std::uint8_t> Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Fails the test when Qt cannot write the format, instead of handing on an empty picture that
    // would be blamed on the sprites.
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return {bytes.begin(), bytes.end()};
}

// A picture whose every pixel differs from its neighbours, so that a shifted or cut row shows.
QImage Pattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    // Red follows x, green follows y and blue mixes both. Pixel (0, 0) gets 40, 30, 0 and pixel
    // (1, 0) gets 77, 30, 11. Where x + y is divisible by 3 the pixel is fully transparent, which
    // has an effect in formats with alpha and none in RGB32.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(
                x, y, qRgba(40 + x * 37 % 200, 30 + y * 53 % 220, (x ^ y) * 11 % 256, (x + y) % 3 ? 255 : 0));
    return image;
}

// A sprite's surface holds, pixel for pixel, what a painter drawing its picture onto a black
// surface leaves, whichever way the picture got in: at its own size, cut by a smaller surface,
// on a larger one, stretched, and with transparency. A lost surface comes back the same.
TEST(WorldOwnSprites, SurfacesHoldWhatAPainterDrawingTheirPictureLeaves)
{
    struct Case
    {
        const char* what;
        SpriteId id;
        QSize surface;
        std::vector<std::uint8_t> bytes;
        QSize drawn; // the rectangle the picture is drawn into, from the surface's corner
    };
    const auto bmp = [](int width, int height) {
        return Encoded(Pattern(width, height, QImage::Format_RGB32), "BMP");
    };
    using S = SpriteSet;
    // The drawn size is what sets the kinds apart. A 13 x 11 tile is drawn in full and cut off by
    // its 8 x 8 surface, and a 5 x 7 tile leaves black around it, whereas a 3 x 5 missile is
    // stretched to 4 x 4.
    const Case cases[] = {
        {"tile at its size", {S::Tile, 0}, {8, 8}, bmp(8, 8), {8, 8}},
        {"tile larger than its surface", {S::Tile, 1}, {8, 8}, bmp(13, 11), {13, 11}},
        {"tile smaller than its surface", {S::Tile, 2}, {16, 12}, bmp(5, 7), {5, 7}},
        {"object picture", {S::ObjectPicture, 0}, {41, 31}, bmp(41, 31), {41, 31}},
        {"object picture with transparency",
         {S::ObjectPicture, 1},
         {16, 16},
         Encoded(Pattern(16, 16, QImage::Format_ARGB32), "ICO"),
         {16, 16}},
        {"tank", {S::Tank, 5}, {52, 52}, bmp(52, 52), {52, 52}},
        {"missile stretched", {S::Missile, 2}, {4, 4}, bmp(3, 5), {4, 4}},
        {"animation frame", {S::Animation, 3}, {30, 20}, bmp(30, 20), {30, 20}},
    };
    for (const Case& c : cases) {
        QImage expected(c.surface, QImage::Format_RGB32);
        // Opaque black, the ground on which transparent and uncovered pixels have to show.
        expected.fill(0xFF000000u);
        {
            // The inner block ends the painter before the image is read. The reference uses the
            // same decoder as the sprites, so the comparison is about how the picture gets onto
            // the surface.
            QPainter painter(&expected);
            picture::Picture::Decode(c.bytes.data(), c.bytes.size())
                .Render(painter, QRect(QPoint(), c.drawn));
        }
        CWorldSprites sprites;
        sprites.DecodePicture(c.id, c.bytes);
        ASSERT_EQ(sprites.CreateSpriteSurface(c.id, c.surface.width(), c.surface.height()), S_OK) << c.what;
        const Sprite& sprite = *sprites.GetSprite(c.id);
        // Gives the place of the first pixel that differs, or an empty text when there is none.
        // Comparing that with "" puts the coordinates into the failure message.
        const auto differs = [&] {
            for (int y = 0; y < c.surface.height(); ++y)
                for (int x = 0; x < c.surface.width(); ++x)
                    if ((sprite.surface->Image().pixel(x, y) ^ expected.pixel(x, y)) & 0xFFFFFF)
                        return QStringLiteral("first at (%1, %2)").arg(x).arg(y).toStdString();
            return std::string();
        };
        EXPECT_EQ(differs(), "") << c.what;
        // The contents are thrown away and then built up again from the picture the sprite still
        // has. The result must equal the same reference as before.
        sprite.surface->SimulateLoss();
        ASSERT_EQ(sprite.surface->Restore(), S_OK);
        ASSERT_EQ(sprite.Repaint(), S_OK);
        EXPECT_EQ(differs(), "") << c.what << ", repainted after a loss";
    }
}

// A FIFO named like a level or a data file, typed into Create Game or found in Data, is refused at
// once as a file that cannot be read; nothing waits for a writer that never comes.
TEST_F(WorldLevel, AFifoNamedLikeALevelOrDataFileIsRefusedWithoutWaiting)
{
    ASSERT_TRUE(tredlok::test::MakeFifo(dir.Root() + "/Levels/pipe.tredloklevel"));
    ASSERT_TRUE(tredlok::test::MakeFifo(dir.Root() + "/Data/Tank3.dat"));
    struct Case
    {
        const char* what;
        // Path below the game folder, used to watch the FIFO. The call under test gets a bare
        // name, which may differ in case.
        std::string fifo;
        std::function<bool()> refused;
    };
    CLevelInfo info;
    std::vector<std::uint8_t> bytes;
    std::vector<std::span<const std::uint8_t>> blocks;
    // Covers each reader that may meet such a name. The upper-case row matches no file name
    // exactly, so it reaches the FIFO by the search that ignores case, where that is needed.
    const Case cases[] = {
        {"Show Level Info", "Levels/pipe.tredloklevel",
         [&] { return !info.ReadLevelHeader("pipe.tredloklevel"); }},
        {"the game's level", "Levels/pipe.tredloklevel",
         [&] { return FAILED(world->LoadLevel("pipe.tredloklevel")); }},
        {"the same without regard to case", "Levels/pipe.tredloklevel",
         [&] { return FAILED(world->LoadLevel("PIPE.tredloklevel")); }},
        {"a data file", "Data/Tank3.dat",
         [&] { return FAILED(ReadDataFile("Tank3.dat", 1, bytes, blocks)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as false, so a read that did not get to its end cannot pass for a refusal.
        bool refused = false;
        EXPECT_TRUE(
            tredlok::test::FinishesWithoutWaiting(dir.Root() + "/" + c.fifo, [&] { refused = c.refused(); }));
        EXPECT_TRUE(refused);
    }
}

// A file larger than the largest level the format can describe is refused before anything of it
// is read (the child has too little memory to read it whole).
TEST_F(WorldLevel, AFileLargerThanAnyLevelIsRefusedUnread)
{
    const std::string giant = dir.Root() + "/Levels/giant.tredloklevel";
    TestLevel level;
    dir.Write("Levels/giant.tredloklevel", level.Write());
    // One byte over the limit is the smallest size that has to be refused. The file is sparse and
    // so needs hardly any disk space, but a file system may still not allow that length; the test
    // is then skipped, not failed.
    if (!tredlok::test::MakeSparseFile(giant, kLevelFileMaxBytes + 1))
        GTEST_SKIP() << "this file system holds no file of " << kLevelFileMaxBytes + 1 << " bytes";
    // The child's verdict comes back as a number, so both outcomes get a name. Any other value
    // also fails the comparison with kRefused.
    constexpr int kRefused = 0, kTaken = 1;
    EXPECT_EQ(
        tredlok::test::RunWithAddressSpaceToSpare(std::uint64_t{1} << 30,
                                                  [&] {
                                                      CLevelInfo info;
                                                      // Both ways in are tried: the header reader behind
                                                      // Show Level Info and the full load. Either of them
                                                      // accepting the file is enough for kTaken.
                                                      if (info.ReadLevelHeader("giant.tredloklevel") ||
                                                          SUCCEEDED(world->LoadLevel("giant.tredloklevel")))
                                                          return kTaken;
                                                      return kRefused;
                                                  }),
        kRefused);
}

} // namespace
