/*
 * Writes small data files into a temporary game directory, runs the loaders of CWorld on them and
 * checks the result codes and the surfaces that come out. Container builds the bytes that
 * ParseDataFile takes apart, and a fake sprite maker counts the surfaces, so no display is needed.
 * Damage is made by changing, cutting or leaving out a file before the load. The tests built only
 * when TREDLOK_DATA_DIR is defined load the generated files into a world that has no fake
 * attached.
 */
#include "core/level/DataFile.h"

#include "FakeSpriteMaker.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/base/ByteIO.h"
#include "core/level/World.h"
#include "core/level/WorldSprites.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

// The layout is the number of blocks, then for each block its size and its bytes, with both
// numbers 32 bits wide. Blocks of 3, 0 and 1 bytes thus give 4 + 7 + 4 + 5 = 20 bytes. A given
// count is stored in place of the real number and leaves the blocks as they are.
std::vector<std::uint8_t> Container(const std::vector<std::vector<std::uint8_t>>& blocks,
                                    std::optional<std::uint32_t> count = {})
{
    CByteWriter out;
    out.U32(count.value_or(static_cast<std::uint32_t>(blocks.size())));
    for (const auto& block : blocks) {
        out.U32(static_cast<std::uint32_t>(block.size()));
        out.Bytes(block);
    }
    return out.Take();
}

std::vector<std::vector<std::uint8_t>> Pictures(int count, int width, int height)
{
    return std::vector<std::vector<std::uint8_t>>(static_cast<std::size_t>(count),
                                                  test::FakePicture(width, height));
}

TEST(DataFile, ContainerBlocksAreBoundsChecked)
{
    std::vector<std::uint8_t> good = Container({{1, 2, 3}, {}, {4}});
    std::vector<std::span<const std::uint8_t>> blocks;
    ASSERT_TRUE(ParseDataFile(good, 3, blocks));
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].size(), 3u);
    EXPECT_EQ(blocks[1].size(), 0u);
    EXPECT_EQ(blocks[2][0], 4);

    EXPECT_FALSE(ParseDataFile(good, 2, blocks)); // each loader wants one exact count
    // blocks still held the three spans of the successful parse, so this shows that a refusal also
    // clears the output.
    EXPECT_TRUE(blocks.empty());
    EXPECT_FALSE(ParseDataFile(good, 4, blocks));
    // Every proper prefix must fail, from the empty file to 19 of the 20 bytes. The cuts fall
    // inside the count, inside a size, between blocks and inside a block's bytes.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(ParseDataFile(std::span(good.data(), n), 3, blocks)) << "cut at " << n;

    std::vector<std::uint8_t> longer = good;
    longer.insert(longer.end(), {9, 9, 9, 9, 9});
    EXPECT_TRUE(ParseDataFile(longer, 3, blocks)); // bytes after the last block are not read

    std::vector<std::uint8_t> huge = Container({{1}});
    // The size starts at byte 4, right behind the count. Added in 32 bits to the block's offset of
    // 8 it would wrap round to 7, which looks as if it were inside the file.
    huge[4] = huge[5] = huge[6] = huge[7] = 0xFF; // a block of 4 GiB in a file of 9 bytes
    EXPECT_FALSE(ParseDataFile(huge, 1, blocks));
    EXPECT_TRUE(ParseDataFile(Container({}), 0, blocks));
}

class DataLoaders : public testing::Test
{
  protected:
    test::CTempGameDir dir;
    test::CFakeSpriteMaker sprites;
    // world is declared last and so destroyed first, while the sprite maker it was given and the
    // directory still exist.
    CWorld world;
    void SetUp() override { world.SetSpriteMaker(&sprites); }

    void WriteTanks(int count)
    {
        // Files are numbered from 0, so a count of 5 leaves Tank5.dat as the first missing one.
        // Each holds 64 pictures, 32 directions in two track frames.
        for (int slot = 0; slot < count; ++slot)
            dir.Write("Data/Tank" + std::to_string(slot) + ".dat", Container(Pictures(64, 52, 52)));
    }
};

TEST_F(DataLoaders, EachFileGoesToItsSprites)
{
    WriteTanks(8);
    auto tank = Pictures(64, 52, 52);
    tank[33] = test::FakePicture(52, 52);
    dir.Write("Data/Missiles.dat", Container(Pictures(8, 4, 4)));
    auto masks = Pictures(65, 48, 46);
    masks[64] = test::FakePicture(4, 4);
    dir.Write("Data/Masks.dat", Container(masks));
    dir.Write("Data/Animations.dat", Container(Pictures(11, 30, 20)));

    EXPECT_EQ(world.LoadTankPictures(), S_OK);
    EXPECT_EQ(world.LoadMissiles(), S_OK);
    EXPECT_EQ(world.LoadMasks(), S_OK);
    EXPECT_EQ(world.LoadAnimations(), S_OK);
    EXPECT_EQ(sprites.Count(SpriteSet::Tank), 512);
    EXPECT_EQ(sprites.Count(SpriteSet::Missile), 8);
    EXPECT_EQ(sprites.Count(SpriteSet::Mask), 65);
    EXPECT_EQ(sprites.Count(SpriteSet::Animation), 11);
    // Masks and animations get surfaces of their pictures' own size.
    EXPECT_EQ(sprites.surfaces[std::make_pair(SpriteSet::Mask, 0)].width, 48);
    EXPECT_EQ(sprites.surfaces[std::make_pair(SpriteSet::Mask, 64)].width, 4);
    EXPECT_EQ(sprites.surfaces[std::make_pair(SpriteSet::Animation, 10)].height, 20);

    // Running a loader again replaces every surface, releasing the old ones first.
    int released = sprites.released;
    EXPECT_EQ(world.LoadMissiles(), S_OK);
    EXPECT_EQ(sprites.released - released, 8);
    EXPECT_EQ(sprites.Count(SpriteSet::Missile), 8);
}

TEST_F(DataLoaders, TankBlocksRunThroughFrameZeroThenFrameOne)
{
    // Block i below 32 is direction i of track frame 0; from 32, direction i - 32 of frame 1.
    auto blocks = Pictures(64, 52, 52);
    blocks[5] = {1, 2, 3}; // frame 0, direction 5: does not decode
    dir.Write("Data/Tank0.dat", Container(blocks));
    EXPECT_EQ(world.LoadTankPictures(), E_FAIL);
    EXPECT_TRUE(sprites.HasSurface(SpriteSet::Tank, TankSpriteIndex(0, 4, 0)));
    EXPECT_FALSE(sprites.HasSurface(SpriteSet::Tank, TankSpriteIndex(0, 5, 0)));

    blocks = Pictures(64, 52, 52);
    blocks[37] = test::FakePicture(52, 53); // frame 1, direction 5: one pixel too tall
    dir.Write("Data/Tank0.dat", Container(blocks));
    EXPECT_EQ(world.LoadTankPictures(), E_FAIL);
    // Block 31 lies beyond the point where the first load ended, so its surface can only come from
    // this one. Block 36, the last good one, is frame 1, direction 4.
    EXPECT_TRUE(sprites.HasSurface(SpriteSet::Tank, TankSpriteIndex(0, 31, 0)));
    EXPECT_TRUE(sprites.HasSurface(SpriteSet::Tank, TankSpriteIndex(0, 4, 1)));
    EXPECT_FALSE(sprites.HasSurface(SpriteSet::Tank, TankSpriteIndex(0, 5, 1)));
}

TEST_F(DataLoaders, AMissingTankFileStopsAtItsSlot)
{
    WriteTanks(5);
    EXPECT_EQ(world.LoadTankPictures(), E_FAIL);
    // Direction 31 of frame 1 is the last picture of Tank4.dat, so the files before the gap were
    // loaded to their end.
    EXPECT_TRUE(sprites.HasSurface(SpriteSet::Tank, TankSpriteIndex(4, 31, 1)));
    EXPECT_FALSE(sprites.HasSurface(SpriteSet::Tank, TankSpriteIndex(5, 0, 0)));
    EXPECT_EQ(sprites.Count(SpriteSet::Tank), 5 * 64);
}

TEST_F(DataLoaders, DamagedFilesAreRefusedBeforeAnyPictureChanges)
{
    struct Case
    {
        const char* file;
        std::vector<std::uint8_t> bytes;
        HRESULT (CWorld::*load)();
        HRESULT expected;
        bool untouched; // refused before any picture was replaced
    };
    std::vector<std::uint8_t> cutMasks = Container(Pictures(65, 10, 10));
    // The count and the first 64 masks stay whole; only the last block is three bytes short of its
    // stored size.
    cutMasks.resize(cutMasks.size() - 3);
    std::vector<std::uint8_t> cutInSize = Container(Pictures(11, 10, 10));
    // A block takes 12 bytes here, 4 for its size and 8 for the picture, so ten blocks end at 4 +
    // 120 = 124. Keeping 126 bytes cuts the eleventh block in the middle of its size.
    cutInSize.resize(4 + 10 * 12 + 2);
    auto badMissile = Pictures(8, 4, 4);
    // The file's blocks are whole, so the wrong width shows only when the eighth picture is
    // reached, after others have been created.
    badMissile[7] = test::FakePicture(5, 4);
    auto emptyFrame = Pictures(11, 10, 10);
    emptyFrame[3].clear();
    const Case cases[] = {
        {"Missiles.dat", Container(Pictures(9, 4, 4)), &CWorld::LoadMissiles, E_FAIL, true},
        {"Missiles.dat", Container(badMissile), &CWorld::LoadMissiles, E_FAIL, false},
        {"Masks.dat", cutMasks, &CWorld::LoadMasks, E_FAIL, true},
        {"Masks.dat", Container(Pictures(64, 10, 10)), &CWorld::LoadMasks, E_FAIL, true},
        {"Animations.dat", cutInSize, &CWorld::LoadAnimations, E_FAIL, true},
        {"Animations.dat", {1, 0}, &CWorld::LoadAnimations, E_FAIL, true},
        // A picture that is empty or does not decode cannot have a surface.
        {"Animations.dat", Container(emptyFrame), &CWorld::LoadAnimations, DDERR_INVALIDPARAMS, false},
    };
    for (const Case& c : cases) {
        dir.Write("Data/" + std::string(c.file), c.bytes);
        // The sprite maker is shared by all the cases and its counter keeps rising, so each case
        // compares with the value just before its load.
        int before = sprites.created;
        EXPECT_EQ((world.*c.load)(), c.expected) << c.file;
        EXPECT_EQ(sprites.created == before, c.untouched) << c.file;
    }
    std::filesystem::remove(dir.Root() + "/Data/Masks.dat");
    EXPECT_EQ(world.LoadMasks(), E_FAIL);
}

TEST_F(DataLoaders, FileNamesAreFoundWithoutRegardToCase)
{
    dir.Write("Data/MISSILES.DAT", Container(Pictures(8, 4, 4)));
    EXPECT_EQ(world.LoadMissiles(), S_OK);
}

TEST_F(DataLoaders, APathMustFitTwoHundredSixtyBytes)
{
    // A base directory of `length` bytes makes "<base>Data/Missiles.dat" length + 17 bytes long.
    for (std::size_t length : {242u, 243u}) {
        // The 2 accounts for the two slashes. The run of x fills up the rest, so the temporary
        // root must be shorter than the wanted length by more than that.
        std::string base = dir.Root() + "/" + std::string(length - dir.Root().size() - 2, 'x') + "/";
        ASSERT_EQ(base.size(), length);
        std::filesystem::create_directories(base + "Data");
        std::vector<std::uint8_t> bytes = Container(Pictures(8, 4, 4));
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the loader opens it.
        std::ofstream(base + "Data/Missiles.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        SetBaseDirectory(base);
        // 242 + 17 = 259 bytes leaves one of the 260 for the terminating zero; 243 + 17 = 260
        // leaves none.
        EXPECT_EQ(world.LoadMissiles(), length == 242u ? S_OK : E_FAIL) << length;
    }
}

TEST(MaskBoxes, TableValues)
{
    const MaskBox& barrelUp = GetMaskBox(0);
    EXPECT_EQ(barrelUp.left, 10);
    EXPECT_EQ(barrelUp.bottom, 40);
    EXPECT_EQ(GetMaskBox(32 + 24).left, 13);
    EXPECT_EQ(GetMaskBox(32 + 28).top, 5);
    EXPECT_EQ(GetMaskBox(64).right, 4);
    EXPECT_EQ(GetMaskBox(99).right, 4);
}

#ifdef TREDLOK_DATA_DIR
// The files the build generates load into the world's own sprites, and the solid pixels of every
// mask fill exactly the box the collision tests use for it.
TEST(GeneratedData, LoadsAndMasksFillTheirBoxes)
{
    test::CTempGameDir dir;
    std::filesystem::copy(TREDLOK_DATA_DIR, dir.Root() + "/Data",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    CWorld world;
    ASSERT_EQ(world.LoadTankPictures(), S_OK);
    ASSERT_EQ(world.LoadMissiles(), S_OK);
    ASSERT_EQ(world.LoadMasks(), S_OK);
    ASSERT_EQ(world.LoadAnimations(), S_OK);
    CWorldSprites& sprites = world.GetSprites();
    const Sprite* tank = sprites.GetSprite({SpriteSet::Tank, TankSpriteIndex(7, 31, 1)});
    ASSERT_TRUE(tank && tank->surface);
    EXPECT_EQ(tank->surface->Width(), 52);
    for (int i = 0; i < kAnimationFrameCount; ++i)
        EXPECT_NE(world.GetAnimationSprite(i)->surface, nullptr) << i;

    for (int m = 0; m < kMaskCount; ++m) {
        const Sprite* mask = sprites.GetSprite({SpriteSet::Mask, m});
        ASSERT_TRUE(mask && mask->surface) << m;
        const QImage& image = mask->surface->Image();
        // The box starts inside out, with left and top at the image's size and right and bottom at
        // 0, so that the first set pixel replaces all four. Right and bottom are exclusive: in a
        // 48 by 46 mask a lone pixel at (10, 5) gives 10, 5, 11, 6.
        MaskBox found{image.width(), image.height(), 0, 0};
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (display::IsSetPixel(image.pixel(x, y))) {
                    found = {std::min(found.left, x), std::min(found.top, y), std::max(found.right, x + 1),
                             std::max(found.bottom, y + 1)};
                }
        const MaskBox& box = GetMaskBox(m);
        EXPECT_EQ(found.left, box.left) << "mask " << m;
        EXPECT_EQ(found.top, box.top) << "mask " << m;
        EXPECT_EQ(found.right, box.right) << "mask " << m;
        EXPECT_EQ(found.bottom, box.bottom) << "mask " << m;
    }
}

TEST(GeneratedData, DamagedCopiesAreRefused)
{
    test::CTempGameDir dir;
    std::filesystem::copy(TREDLOK_DATA_DIR, dir.Root() + "/Data",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    // Bytes after the last block would be ignored, so one byte less is refused only because the
    // file ends with its last block.
    std::filesystem::resize_file(dir.Root() + "/Data/Masks.dat",
                                 std::filesystem::file_size(dir.Root() + "/Data/Masks.dat") - 1);
    std::filesystem::remove(dir.Root() + "/Data/Tank5.dat");
    CWorld world;
    EXPECT_EQ(world.LoadMasks(), E_FAIL);
    EXPECT_EQ(world.LoadTankPictures(), E_FAIL);
    // Slots before the missing file keep their surfaces. For slot 5 the Sprite record exists but
    // its surface is null.
    EXPECT_NE(world.GetSprites().GetSprite({SpriteSet::Tank, TankSpriteIndex(4, 0, 0)})->surface, nullptr);
    EXPECT_EQ(world.GetSprites().GetSprite({SpriteSet::Tank, TankSpriteIndex(5, 0, 0)})->surface, nullptr);
}
#endif

} // namespace
