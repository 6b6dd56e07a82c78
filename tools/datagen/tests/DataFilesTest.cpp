// The Data folder the build lays beside the game, read the way the game's loaders read it.
#include "DataReader.h"
#include "picture/Picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>

using namespace datatest;

namespace {

const std::filesystem::path kDataDir = TREDLOK_DATA_DIR;

std::vector<Bytes> Blocks(const std::string& name)
{
    const std::optional<std::vector<Bytes>> blocks = SplitContainer(ReadFile(kDataDir / name));
    EXPECT_TRUE(blocks) << name << " is not a well-formed container";
    return blocks.value_or(std::vector<Bytes>{});
}

std::vector<Bitmap> Pictures(const std::string& name)
{
    std::vector<Bitmap> out;
    for (const Bytes& block : Blocks(name)) {
        std::optional<Bitmap> bmp = ReadBmp(block);
        EXPECT_TRUE(bmp) << "a block of " << name << " is not a 24-bit BMP";
        out.push_back(bmp.value_or(Bitmap{}));
    }
    return out;
}

struct PictureFile
{
    const char* name;
    std::size_t count;
    int width, height; // the size every picture must have; 0 where the block index decides (below)
};

const PictureFile kPictureFiles[] = {
    {"Tank0.dat", 64, 52, 52}, {"Tank1.dat", 64, 52, 52},    {"Tank2.dat", 64, 52, 52},
    {"Tank3.dat", 64, 52, 52}, {"Tank4.dat", 64, 52, 52},    {"Tank5.dat", 64, 52, 52},
    {"Tank6.dat", 64, 52, 52}, {"Tank7.dat", 64, 52, 52},    {"Missiles.dat", 8, 4, 4},
    {"Masks.dat", 65, 0, 0},   {"Animations.dat", 11, 0, 0}, {"Logos.dat", 2, 0, 0},
};

// Masks follow the pictures they stand for; the small explosion is centred on the 4 x 4 missile it
// is drawn 6 pixels up and left of, the big one covers the tank; the logos fill their screen areas.
std::pair<int, int> ExpectedSize(const std::string& file, std::size_t i)
{
    if (file == "Masks.dat")
        return i < 64 ? std::pair{52, 52} : std::pair{4, 4};
    if (file == "Animations.dat")
        return i < 2 ? std::pair{16, 16} : i < 7 ? std::pair{52, 52} : std::pair{32, 28};
    return i == 0 ? std::pair{520, 400} : std::pair{264, 128};
}

TEST(DataFolder, EveryPictureFileHasItsCountAndEveryPictureItsSize)
{
    for (const PictureFile& f : kPictureFiles) {
        SCOPED_TRACE(f.name);
        const std::vector<Bitmap> pictures = Pictures(f.name);
        ASSERT_EQ(pictures.size(), f.count);
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const auto [w, h] = f.width ? std::pair{f.width, f.height} : ExpectedSize(f.name, i);
            EXPECT_EQ(pictures[i].width, w) << "block " << i;
            EXPECT_EQ(pictures[i].height, h) << "block " << i;
        }
    }
}

TEST(DataFolder, NothingFollowsTheLastBlock)
{
    for (const char* name :
         {"Tank0.dat", "Missiles.dat", "Masks.dat", "Animations.dat", "Sounds.dat", "Logos.dat"}) {
        const Bytes file = ReadFile(kDataDir / name);
        std::size_t total = 4;
        for (const Bytes& block : Blocks(name))
            total += 4 + block.size();
        EXPECT_EQ(total, file.size()) << name;
    }
}

TEST(DataFolder, ThePictureDecoderSeesEveryPictureAtItsPixelSize)
{
    for (const PictureFile& f : kPictureFiles) {
        const std::vector<Bytes> blocks = Blocks(f.name);
        const std::vector<Bitmap> own = Pictures(f.name);
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const picture::Picture p = picture::Picture::Decode(blocks[i].data(), blocks[i].size());
            ASSERT_FALSE(p.IsEmpty()) << f.name << " block " << i;
            EXPECT_EQ(p.Width(), own[i].width) << f.name << " block " << i;
            EXPECT_EQ(p.Height(), own[i].height) << f.name << " block " << i;
        }
    }
}

// {left, top, right, bottom}, right and bottom exclusive: with the barrel, then the body alone.
const std::array<std::array<Box, 2>, 32> kBoxes = {{
    {{{10, 0, 42, 40}, {10, 13, 42, 40}}},  {{{8, 0, 44, 42}, {8, 10, 44, 42}}},
    {{{7, 1, 45, 44}, {7, 8, 45, 44}}},     {{{6, 4, 46, 46}, {6, 7, 46, 46}}},
    {{{6, 6, 46, 46}, {6, 6, 46, 46}}},     {{{6, 6, 48, 46}, {6, 6, 45, 46}}},
    {{{8, 7, 51, 46}, {8, 7, 44, 46}}},     {{{10, 8, 52, 44}, {10, 8, 42, 44}}},
    {{{12, 10, 52, 42}, {12, 10, 39, 42}}}, {{{10, 8, 52, 44}, {10, 8, 42, 44}}},
    {{{8, 7, 51, 45}, {8, 7, 44, 45}}},     {{{6, 6, 48, 46}, {6, 6, 45, 46}}},
    {{{6, 6, 46, 46}, {6, 6, 46, 46}}},     {{{6, 6, 46, 48}, {6, 6, 46, 45}}},
    {{{7, 8, 45, 51}, {7, 8, 45, 44}}},     {{{8, 10, 44, 52}, {8, 10, 44, 42}}},
    {{{10, 12, 42, 52}, {10, 12, 42, 39}}}, {{{8, 10, 44, 52}, {8, 10, 44, 42}}},
    {{{7, 8, 46, 51}, {7, 8, 46, 44}}},     {{{6, 6, 46, 48}, {6, 6, 46, 45}}},
    {{{4, 6, 46, 46}, {6, 6, 46, 46}}},     {{{4, 6, 46, 46}, {7, 6, 46, 46}}},
    {{{1, 7, 44, 45}, {8, 7, 44, 45}}},     {{{0, 8, 42, 44}, {10, 8, 42, 44}}},
    {{{0, 10, 40, 42}, {13, 10, 40, 42}}},  {{{0, 8, 42, 44}, {10, 8, 42, 44}}},
    {{{1, 7, 44, 46}, {8, 7, 44, 46}}},     {{{4, 6, 46, 46}, {7, 6, 46, 46}}},
    {{{6, 6, 46, 46}, {6, 5, 46, 46}}},     {{{6, 4, 46, 46}, {6, 7, 46, 46}}},
    {{{7, 1, 46, 44}, {7, 8, 46, 44}}},     {{{8, 0, 44, 42}, {8, 10, 44, 42}}},
}};

TEST(Masks, TheSolidPixelsOfEveryMaskFillItsBoxExactly)
{
    const std::vector<Bitmap> masks = Pictures("Masks.dat");
    ASSERT_EQ(masks.size(), 65u);
    for (int i = 0; i < 65; ++i) {
        const Box expected = i < 32 ? kBoxes[i][0] : i < 64 ? kBoxes[i - 32][1] : Box{0, 0, 4, 4};
        EXPECT_EQ(SolidBox(masks[i]), expected) << "mask " << i << " covers " << ToString(SolidBox(masks[i]))
                                                << ", the table says " << ToString(expected);
    }
}

TEST(Masks, AreTheShapesOfTheTankAndMissilePictures)
{
    const std::vector<Bitmap> masks = Pictures("Masks.dat");
    ASSERT_EQ(masks.size(), 65u);
    for (int slot = 0; slot < 8; ++slot) {
        const std::vector<Bitmap> tanks = Pictures("Tank" + std::to_string(slot) + ".dat");
        ASSERT_EQ(tanks.size(), 64u);
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(masks[i % 32].pixels.size(), tanks[i].pixels.size());
        for (int i = 0; i < 64; ++i)
            for (int p = 0; p < 52 * 52; ++p)
                ASSERT_EQ(masks[i % 32].pixels[p] != 0, tanks[i].pixels[p] != 0)
                    << "slot " << slot << " picture " << i << " pixel " << p % 52 << ", " << p / 52;
    }
    const std::vector<Bitmap> missiles = Pictures("Missiles.dat");
    for (const Bitmap& m : missiles)
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ(m.pixels[p] != 0, masks[64].pixels[p] != 0) << "pixel " << p;
}

// The body alone is the tank without its barrel: wherever the box with the barrel reaches, every
// body pixel is a tank pixel, and the barrel sticks out of the body.
TEST(Masks, TheBodyIsTheTankWithoutItsBarrel)
{
    const std::vector<Bitmap> masks = Pictures("Masks.dat");
    ASSERT_EQ(masks.size(), 65u);
    for (int d = 0; d < 32; ++d) {
        const Box full = kBoxes[d][0];
        int barrelOnly = 0;
        for (int y = 0; y < 52; ++y)
            for (int x = 0; x < 52; ++x) {
                const bool inFullBox = x >= full.left && x < full.right && y >= full.top && y < full.bottom;
                if (masks[32 + d].Solid(x, y) && inFullBox) {
                    EXPECT_TRUE(masks[d].Solid(x, y)) << "direction " << d << " at " << x << ", " << y;
                }
                barrelOnly += masks[d].Solid(x, y) && !masks[32 + d].Solid(x, y);
            }
        EXPECT_GE(barrelOnly, 6) << "direction " << d;
    }
}

// Where the game starts a missile, relative to the tank's top-left corner, by direction.
struct Muzzle
{
    int x, y;
};
const std::array<Muzzle, 32> kMuzzles = {{
    {24, -4}, {30, -4}, {35, -2}, {40, 0},  {44, 4},  {48, 8},  {50, 13}, {52, 18},
    {52, 24}, {52, 30}, {50, 35}, {48, 40}, {44, 44}, {40, 48}, {35, 50}, {30, 52},
    {24, 52}, {19, 52}, {13, 50}, {8, 48},  {4, 44},  {0, 40},  {-2, 35}, {-4, 30},
    {-4, 24}, {-4, 18}, {-2, 13}, {0, 8},   {4, 4},   {8, 0},   {13, -2}, {19, -4},
}};

// A missile is tested against every tank, its shooter's too: the 4 x 4 missile where it leaves the
// muzzle must not touch the shooter's own mask, or a shot hits the tank that fires it.
TEST(Masks, LeaveTheMuzzleOfEveryDirectionClear)
{
    const std::vector<Bitmap> masks = Pictures("Masks.dat");
    ASSERT_EQ(masks.size(), 65u);
    for (int d = 0; d < 32; ++d) {
        const Muzzle m = kMuzzles[d];
        for (int y = std::max(0, m.y); y < std::min(52, m.y + 4); ++y)
            for (int x = std::max(0, m.x); x < std::min(52, m.x + 4); ++x)
                EXPECT_FALSE(masks[d].Solid(x, y)) << "direction " << d << " at " << x << ", " << y;
    }
}

// Direction 0 points up and the directions turn clockwise, 8 right: the part of the tank that is
// barrel alone lies in the tank's direction from its centre.
TEST(Tanks, TheBarrelPointsInTheTanksDirection)
{
    const std::vector<Bitmap> masks = Pictures("Masks.dat");
    ASSERT_EQ(masks.size(), 65u);
    for (int d = 0; d < 32; ++d) {
        double sx = 0, sy = 0;
        int n = 0;
        for (int y = 0; y < 52; ++y)
            for (int x = 0; x < 52; ++x)
                if (masks[d].Solid(x, y) && !masks[32 + d].Solid(x, y))
                    sx += x + 0.5 - 26, sy += y + 0.5 - 26, ++n;
        ASSERT_GT(n, 0) << "direction " << d;
        const double angle = std::atan2(sx, -sy) * 180 / std::numbers::pi; // clockwise from up
        double off = std::fmod(angle - d * 11.25 + 540.0, 360.0) - 180.0;
        EXPECT_LT(std::fabs(off), 15.0) << "direction " << d << " points at " << angle << " degrees";
    }
}

TEST(Tanks, AreDrawnInTheirSlotColourAndTheirTracksMove)
{
    const std::uint32_t colours[8] = {0x969696, 0xFF0000, 0x00FF00, 0x0000FF,
                                      0xFFFF00, 0xFF00FF, 0x00FFFF, 0xD7D7D7};
    for (int slot = 0; slot < 8; ++slot) {
        const std::vector<Bitmap> tanks = Pictures("Tank" + std::to_string(slot) + ".dat");
        ASSERT_EQ(tanks.size(), 64u);
        for (int i = 0; i < 64; ++i) {
            int inColour = 0, nearBlack = 0;
            for (std::uint32_t p : tanks[i].pixels) {
                inColour += p == colours[slot];
                const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
                nearBlack += p != 0 && std::max({r, g, b}) < 24;
            }
            EXPECT_GE(inColour, 60) << "slot " << slot << " picture " << i;
            // Almost-black pixels would look like holes against the black colour key.
            EXPECT_EQ(nearBlack, 0) << "slot " << slot << " picture " << i;
        }
        for (int d = 0; d < 32; ++d)
            EXPECT_NE(tanks[d].pixels, tanks[32 + d].pixels)
                << "slot " << slot << ": frames of direction " << d;
    }
}

double Luminance(std::uint32_t p)
{
    return 0.299 * (p >> 16) + 0.587 * ((p >> 8) & 0xFF) + 0.114 * (p & 0xFF);
}

// The program draws dark red lines centred on the splash at y 150 to 315 and the version at the
// corner logo's bottom right; what lies under them must be plain and light for them to be read.
TEST(Logos, LeaveCalmLightSpaceWhereTheProgramWrites)
{
    const std::vector<Bitmap> logos = Pictures("Logos.dat");
    ASSERT_EQ(logos.size(), 2u);
    struct Area
    {
        int logo, left, top, right, bottom;
    };
    for (const Area a : {Area{0, 40, 148, 480, 318}, Area{1, 150, 116, 263, 127}}) {
        const std::uint32_t first = logos[a.logo].At(a.left, a.top);
        for (int y = a.top; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) {
                ASSERT_EQ(logos[a.logo].At(x, y), first) << "logo " << a.logo << " at " << x << ", " << y;
            }
        EXPECT_GT(Luminance(first) - Luminance(0x960000), 120) << "logo " << a.logo;
    }
}

// The splash shows the little tank at the spot where a double click sets it driving, at (53, 368)
// of the logo; the animation's frames are that tank.
TEST(Logos, TheSplashShowsTheTankWhereTheDoubleClickFalls)
{
    const std::vector<Bitmap> logos = Pictures("Logos.dat");
    const std::vector<Bitmap> frames = Pictures("Animations.dat");
    ASSERT_EQ(logos.size(), 2u);
    ASSERT_EQ(frames.size(), 11u);
    int same = 0, solid = 0;
    for (int y = 0; y < frames[7].height; ++y)
        for (int x = 0; x < frames[7].width; ++x)
            if (frames[7].Solid(x, y)) {
                ++solid;
                same += logos[0].At(53 + x, 368 + y) == frames[7].At(x, y);
            }
    EXPECT_GT(solid, 300);
    EXPECT_EQ(same, solid);
}

struct SoundCase
{
    int index;
    const char* role;
    double maxSeconds;
};

const SoundCase kSounds[] = {
    {0, "big explosion", 1.5}, {1, "chat beep", 0.25}, {2, "small explosion", 0.6},          {3, "fire", 0.4},
    {4, "engine", 1.0},        {5, "bounce", 0.4},     {6, "game start and game over", 0.8},
};

std::vector<Wave> Sounds()
{
    std::vector<Wave> out;
    for (const Bytes& block : Blocks("Sounds.dat")) {
        std::optional<Wave> w = ReadWave(block);
        EXPECT_TRUE(w) << "a block of Sounds.dat is not a PCM WAVE file";
        out.push_back(w.value_or(Wave{}));
    }
    return out;
}

TEST(Sounds, SevenShortPcmSoundsAt22050HzThatNeitherClipNorClick)
{
    const std::vector<Wave> sounds = Sounds();
    ASSERT_EQ(sounds.size(), 7u);
    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.role);
        const Wave& w = sounds[c.index];
        EXPECT_EQ(w.channels, 1);
        EXPECT_EQ(w.rate, 22050);
        EXPECT_EQ(w.bits, 16);
        ASSERT_GT(w.samples.size(), 1000u);
        EXPECT_LE(w.samples.size(), std::size_t(c.maxSeconds * 22050));
        int peak = 0, crossings = 0;
        for (std::size_t i = 0; i < w.samples.size(); ++i) {
            peak = std::max(peak, std::abs(int(w.samples[i])));
            crossings += i > 0 && (w.samples[i - 1] < 0) != (w.samples[i] < 0);
        }
        EXPECT_GT(peak, 32767 / 10) << "too quiet";
        EXPECT_LT(peak, 32767 * 9 / 10) << "too loud";
        // Not shrill: the sound crosses zero less often than a 2.5 kHz tone would.
        EXPECT_LT(crossings / (double(w.samples.size()) / 22050), 5000.0);
        EXPECT_LT(std::abs(int(w.samples.front())), 330);
        EXPECT_LT(std::abs(int(w.samples.back())), 330);
    }
}

// The engine loops for as long as the tank moves: its last sample runs on into its first as
// smoothly as any two neighbours inside it.
TEST(Sounds, TheEngineLoopsWithoutASeam)
{
    const std::vector<Wave> sounds = Sounds();
    ASSERT_EQ(sounds.size(), 7u);
    const std::vector<std::int16_t>& s = sounds[4].samples;
    ASSERT_GT(s.size(), 2u);
    int largestStep = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        largestStep = std::max(largestStep, std::abs(s[i] - s[i - 1]));
    EXPECT_LE(std::abs(s.front() - s.back()), largestStep / 4);
}

} // namespace
