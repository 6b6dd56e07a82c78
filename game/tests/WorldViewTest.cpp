#include "CollisionWorld.h"
#include "FakeGameWindow.h"
#include "FakeSpriteMaker.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/level/World.h"
#include "core/level/WorldSprites.h"
#include "core/shell/Screen.h"

#include <QImage>
#include <functional>
#include <gtest/gtest.h>

namespace {

using test::TestLevel;

std::vector<std::uint8_t> Solid(int width, int height, std::uint32_t rgb)
{
    return test::PatternBmp(width, height, [rgb](int, int) { return rgb; });
}

// Each pixel tells where it lies in its picture.
std::uint32_t Coded(int x, int y)
{
    return 0x010000u * static_cast<std::uint32_t>(x + 1) | 0x0100u * static_cast<std::uint32_t>(y + 1) |
           0x55u;
}

bool AllBlack(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (display::IsSetPixel(image.pixel(x, y)))
                return false;
    return true;
}

constexpr std::uint32_t kGreen = 0x00C000, kRed = 0xC00000, kBlue = 0x0000C0, kBlack = 0;

class WorldView : public testing::Test
{
  protected:
    test::CTempGameDir dir;
    test::CFakeGameWindow window;
    CScreen screen{window};
    CWorld world;

    void SetUp() override
    {
        ASSERT_EQ(screen.Create(), S_OK);
        world.SetScreen(&screen);
        ASSERT_EQ(world.CreateViewSurfaces(), S_OK);
    }

    std::uint32_t View(int x, int y) const { return world.GetViewSurface()->Image().pixel(x, y) & 0xFFFFFF; }

    HRESULT Load(const TestLevel& level)
    {
        dir.Write("Levels/level.tredloklevel", level.Write());
        return world.LoadLevel("level.tredloklevel");
    }

    // 640 x 640 of 32-pixel tiles, green at even cells and red at odd ones (cell (0, 0) is green).
    static TestLevel SmallLevel()
    {
        TestLevel level;
        level.version = 0x102; // objects stored by their top-left corner
        level.mapWidth = level.mapHeight = 20;
        level.tileWidth = level.tileHeight = 32;
        level.tilePictures = {Solid(32, 32, kRed), Solid(32, 32, kGreen)};
        level.objectPictures.clear();
        level.objects.clear();
        return level;
    }
};

TEST_F(WorldView, SurfacesNeedAScreen)
{
    CWorld alone;
    EXPECT_EQ(alone.CreateViewSurfaces(), E_FAIL);
    EXPECT_EQ(alone.DrawLevel(), E_FAIL);
    EXPECT_EQ(alone.PresentView(), E_FAIL);
    EXPECT_EQ(world.GetViewSurface()->Width(), 512);
    EXPECT_EQ(world.GetScratchSurface()->Height(), 52);
    EXPECT_FALSE(world.GetViewSurface()->HasColorKey());
}

// Geometry on a 1000 x 800 level; pictures do not matter here.
class ViewGeometry : public WorldView
{
  protected:
    test::CFakeSpriteMaker sprites;
    void TearDown() override { world.SetSpriteMaker(nullptr); } // the fake goes before the world
    void SetUp() override
    {
        WorldView::SetUp();
        world.SetSpriteMaker(&sprites);
        TestLevel level;
        level.mapWidth = 20;
        level.mapHeight = 16;
        level.tileWidth = level.tileHeight = 50;
        level.tilePictures = {test::FakePicture(50, 50), test::FakePicture(50, 50)};
        ASSERT_EQ(Load(level), S_OK);
        ASSERT_EQ(world.GetLevelWidth(), 1000);
        ASSERT_EQ(world.GetLevelHeight(), 800);
    }
};

TEST_F(ViewGeometry, WrappedOriginStaysInsideTheLevel)
{
    struct Case
    {
        int x, y;
        ViewPoint expected;
    };
    const Case cases[] = {
        {0, 0, {0, 0}},
        {999, 799, {999, 799}},
        {-5, 805, {995, 5}},
        {1000, -800, {0, 0}},
        {-1, -1, {999, 799}},
        {-2995, 2405, {5, 5}}, // many level sizes away, from a level file or a peer
        {INT32_MIN, INT32_MAX, {352, 447}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(world.SetViewOriginWrapped(c.x, c.y), c.expected) << c.x << ", " << c.y;
        EXPECT_EQ(world.GetViewFarX(), c.expected.x + 512);
        EXPECT_EQ(world.GetViewFarY(), c.expected.y + 512);
    }
}

TEST_F(ViewGeometry, CenterViewOn)
{
    EXPECT_EQ(world.CenterViewOn(10, 10), (ViewPoint{780, 580}));
    EXPECT_EQ(world.CenterViewOn(500, 400), (ViewPoint{270, 170})); // the tank's centre at 256, 256
    ViewPoint far = world.CenterViewOn(INT32_MIN, INT32_MAX);       // a drop zone no level should have
    EXPECT_TRUE(far.x >= 0 && far.x < 1000 && far.y >= 0 && far.y < 800);
}

TEST_F(ViewGeometry, WrapForViewMovesTheSecondStrip)
{
    struct Case
    {
        ViewPoint origin, in, out;
    };
    const Case cases[] = {
        {{900, 0}, {50, 10}, {1050, 10}},  // past the right edge the view shows level x 0..411 again
        {{900, 0}, {412, 10}, {1412, 10}}, // the last column it shows twice
        {{900, 0}, {413, 10}, {413, 10}},  {{900, 0}, {-1, 10}, {-1, 10}},
        {{488, 0}, {0, 0}, {1000, 0}}, // far corner exactly at the edge: x 0 is the view's last column + 1
        {{487, 0}, {0, 0}, {0, 0}},        {{0, 700}, {0, 412}, {0, 1212}},
        {{0, 700}, {0, 413}, {0, 413}},    {{0, 0}, {999, 799}, {999, 799}},
    };
    for (const Case& c : cases) {
        world.SetViewOrigin(c.origin.x, c.origin.y);
        ViewPoint p = c.in;
        world.WrapForView(p.x, p.y);
        EXPECT_EQ(p, c.out) << "origin " << c.origin.x << "," << c.origin.y << " point " << c.in.x << ","
                            << c.in.y;
    }
}

TEST_F(ViewGeometry, FollowTankKeepsAMarginOf170)
{
    struct Case
    {
        ViewPoint origin, tank, expected;
    };
    const Case cases[] = {
        {{200, 200}, {300, 400}, {130, 200}}, // view x 100: 70 pixels left
        {{200, 200}, {500, 400}, {210, 200}}, // view x 300: its right side 352 passes 342 by 10
        {{200, 200}, {370, 370}, {200, 200}}, // 170..290 leaves it alone
        {{200, 200}, {490, 490}, {200, 200}},
        {{200, 200}, {400, 250}, {200, 80}},
        {{200, 200}, {400, 550}, {200, 260}},
        {{10, 10}, {100, 100}, {930, 730}}, // moving left of 0 wraps to the level's far side
        {{900, 0}, {50, 300}, {880, 10}},   // a tank in the second strip is followed where it is shown
        {{700, 0}, {100, 300}, {810, 10}},  // shown at 1100: its right side passes 1042 by 110
    };
    for (const Case& c : cases) {
        world.SetViewOrigin(c.origin.x, c.origin.y);
        EXPECT_EQ(world.FollowTank(c.tank.x, c.tank.y), c.expected)
            << "origin " << c.origin.x << "," << c.origin.y << " tank " << c.tank.x << "," << c.tank.y;
        EXPECT_EQ(world.GetViewOriginX(), c.expected.x);
    }
}

// A 52 x 52 sprite whose pixels tell their place, on the world's own picture code.
struct CodedSprite
{
    Sprite sprite;
    CodedSprite(int width = 52, int height = 52)
    {
        auto bytes = test::PatternBmp(width, height, Coded);
        sprite.picture.LoadFromMemory(bytes.data(), bytes.size());
        EXPECT_EQ(display::CreateSurface(width, height, sprite.surface), S_OK);
        sprite.restore = RestoreTile;
        sprite.Repaint();
    }
};

TEST_F(WorldView, BltToViewClipsAtTheViewEdges)
{
    CodedSprite coded;
    struct Case
    {
        int left, top;
        ViewPoint probe, shows; // the view pixel `probe` shows picture pixel `shows`; -1: untouched
    };
    const Case cases[] = {
        {-10, 0, {0, 0}, {10, 0}},      {-10, 0, {41, 51}, {51, 51}},     {-10, 0, {42, 0}, {-1, -1}},
        {500, 490, {500, 490}, {0, 0}}, {500, 490, {511, 511}, {11, 21}}, {-51, -51, {0, 0}, {51, 51}},
        {-51, -51, {1, 0}, {-1, -1}},   {100, 200, {151, 251}, {51, 51}},
    };
    for (const Case& c : cases) {
        world.GetViewSurface()->Fill(nullptr, 0);
        ASSERT_EQ(world.BltToView(c.left, c.top, c.left + 52, c.top + 52, &coded.sprite, 0), S_OK);
        const std::uint32_t expected = c.shows.x < 0 ? kBlack : Coded(c.shows.x, c.shows.y);
        EXPECT_EQ(View(c.probe.x, c.probe.y), expected) << c.left << "," << c.top;
    }
    // Outside the view nothing is drawn, and nothing fails.
    world.GetViewSurface()->Fill(nullptr, 0);
    for (auto [l, t] : {std::pair{512, 0}, {0, 512}, {-52, 0}, {0, -52}, {INT32_MIN, 0}, {INT32_MAX - 52, 0}})
        EXPECT_EQ(world.BltToView(l, t, l + 52, t + 52, &coded.sprite, 0), S_OK);
    EXPECT_EQ(world.BltToView(0, 0, 0, 52, &coded.sprite, 0), S_OK);
    EXPECT_EQ(world.BltToView(10, 10, 62, 62, nullptr, 0), S_OK);
    EXPECT_TRUE(AllBlack(world.GetViewSurface()->Image())) << "nothing drawn";
}

TEST_F(WorldView, BltToScratchClipsAt52)
{
    CodedSprite coded;
    ASSERT_EQ(world.BltToScratch(10, -5, 62, 47, &coded.sprite, 0), S_OK);
    const QImage& scratch = world.GetScratchSurface()->Image();
    EXPECT_EQ(scratch.pixel(10, 0) & 0xFFFFFF, Coded(0, 5));
    EXPECT_EQ(scratch.pixel(51, 46) & 0xFFFFFF, Coded(41, 51));
    EXPECT_EQ(scratch.pixel(9, 0) & 0xFFFFFF, kBlack);
}

TEST_F(WorldView, ALostSpriteIsRepaintedBeforeTheBlit)
{
    CodedSprite coded;
    coded.sprite.surface->SimulateLoss();
    ASSERT_EQ(world.BltToView(0, 0, 52, 52, &coded.sprite, 0), S_OK);
    EXPECT_EQ(View(30, 40), Coded(30, 40));
    EXPECT_EQ(coded.sprite.surface->IsLost(), S_OK);

    world.GetViewSurface()->SimulateLoss(); // the target comes back too
    ASSERT_EQ(world.BltToView(0, 0, 52, 52, &coded.sprite, 0), S_OK);
    EXPECT_EQ(View(3, 4), Coded(3, 4));
}

TEST_F(WorldView, NoLevelLoadedShowsItsLine)
{
    world.GetViewSurface()->Fill(nullptr, 0x123456);
    ASSERT_EQ(world.DrawLevel(), S_OK);
    // White (grey at the glyphs' smoothed edges) text on black, all of it in the line at (5, 2).
    int lit = 0, white = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            const std::uint32_t p = View(x, y);
            if (p == kBlack)
                continue;
            ++lit;
            white += p == 0xFFFFFF;
            const bool grey = (p >> 16) == ((p >> 8) & 0xFF) && (p & 0xFF) == ((p >> 8) & 0xFF);
            EXPECT_TRUE(grey && x >= 5 && y >= 2 && y < 2 + 17 && x < 5 + 16 * 9)
                << x << "," << y << " " << std::hex << p;
        }
    EXPECT_GT(lit, 100);
    EXPECT_GT(white, 0);
}

TEST_F(WorldView, TilesAndObjectsAtTheirPixels)
{
    TestLevel level = SmallLevel();
    // Left half black: transparent where the picture says so, drawn black where it does not.
    auto halfBlack = [](int x, int) { return x < 20 ? kBlack : kBlue; };
    level.objectPictures = {
        {3, 1, test::PatternBmp(40, 30, halfBlack)}, {3, 0, test::PatternBmp(40, 30, halfBlack)}, {3, 1, {}}};
    level.objects = {{0, 100, 200}, {1, 300, 200}, {2, 200, 300}, {0, 50, 400}};
    ASSERT_EQ(Load(level), S_OK);
    ASSERT_FALSE(world.GetObjectPicture(2).hasSurface);

    ASSERT_EQ(world.DrawLevel(), S_OK);
    EXPECT_EQ(View(0, 0), kGreen);
    EXPECT_EQ(View(31, 31), kGreen);
    EXPECT_EQ(View(32, 0), kRed);
    EXPECT_EQ(View(0, 32), kRed);
    EXPECT_EQ(View(511, 511), kGreen); // cell (15, 15)
    EXPECT_EQ(View(110, 210), kRed);   // transparent half: the tile of cell (3, 6)
    EXPECT_EQ(View(125, 210), kBlue);
    EXPECT_EQ(View(310, 210), kBlack); // opaque picture: its black is drawn
    EXPECT_EQ(View(325, 210), kBlue);
    EXPECT_EQ(View(225, 310), kGreen); // the object whose picture has no surface is not drawn

    // The view scrolled past the level's right edge: view x 100 shows level x 0 again, and the
    // object at level x 50 is drawn at view x 150.
    world.SetViewOriginWrapped(640 - 100, 5);
    ASSERT_EQ(world.DrawLevel(), S_OK);
    EXPECT_EQ(View(0, 0), kGreen);   // level (540, 5): cell (16, 0)
    EXPECT_EQ(View(27, 0), kRed);    // level (567, 5): cell (17, 0)
    EXPECT_EQ(View(100, 0), kGreen); // level (0, 5)
    EXPECT_EQ(View(99, 0), kRed);    // level (639, 5)
    EXPECT_EQ(View(175, 405), kBlue);
    EXPECT_EQ(View(165, 405), kGreen); // its transparent half over level (65, 410): cell (2, 12)

    // A lost tile surface comes back painted.
    world.GetSprites().GetSprite({SpriteSet::Tile, 1})->surface->SimulateLoss();
    ASSERT_EQ(world.DrawLevel(), S_OK);
    EXPECT_EQ(View(100, 0), kGreen);

    ASSERT_EQ(world.PresentView(), S_OK);
    EXPECT_EQ(screen.BackBuffer()->Image().pixel(8 + 100, 8) & 0xFFFFFF, kGreen);
    EXPECT_EQ(screen.BackBuffer()->Image().pixel(7, 8) & 0xFFFFFF, kBlack);
}

TEST_F(WorldView, EveryObjectIsDrawnWhereverTheViewShowsItAndNoneElse)
{
    TestLevel level = SmallLevel();
    level.mapWidth = level.mapHeight = 40; // 1280 x 1280: room for cells the view does not meet
    level.objectPictures = {{3, 0, Solid(12, 12, kBlue)}, {3, 0, Solid(60, 8, kBlue)}};
    struct Placed
    {
        int picture, x, y;
    };
    // Apart from each other, at the level's corners and edges, and two beyond its right and
    // bottom edges, as a level file may place them.
    const Placed placed[] = {{0, 0, 0},      {0, 1260, 5},   {0, 5, 1260},  {0, 1260, 1260}, {1, 300, 300},
                             {0, 1240, 100}, {0, 100, 1240}, {0, 1300, 50}, {0, 80, 1300},   {1, 1230, 400},
                             {1, 200, 20},   {0, 450, 450},  {0, 320, 160}, {1, 10, 330},    {0, 250, 250},
                             {1, 100, 510},  {0, 700, 700}};
    for (const Placed& p : placed)
        level.objects.push_back({static_cast<std::uint16_t>(p.picture), p.x, p.y});
    ASSERT_EQ(Load(level), S_OK);

    const struct
    {
        int x, y;
    } origins[] = {{0, 0},     {300, 300},   {1180, 5},  {5, 1180},  {1240, 1240},
                   {200, 150}, {1270, 1270}, {128, 500}, {258, 258}, {600, 600}};
    const int levelSize = 1280;
    for (const auto& origin : origins) {
        world.SetViewOrigin(origin.x, origin.y);
        ASSERT_EQ(world.DrawLevel(), S_OK);
        // Where the view shows each object: once, a level size further when it lies in the strip
        // the view shows past the level's edge.
        const auto seen = [levelSize](int v, int o, int size) {
            const int far = o + kViewSize;
            const int at = (far >= levelSize && v >= 0 && v <= far - levelSize ? v + levelSize : v) - o;
            return std::max(0, std::min(kViewSize, at + size) - std::max(0, at));
        };
        int expected = 0;
        for (const Placed& p : placed) {
            const int w = p.picture == 0 ? 12 : 60, h = p.picture == 0 ? 12 : 8;
            expected += seen(p.x, origin.x, w) * seen(p.y, origin.y, h);
        }
        int blue = 0;
        for (int y = 0; y < kViewSize; ++y)
            for (int x = 0; x < kViewSize; ++x)
                blue += View(x, y) == kBlue;
        EXPECT_EQ(blue, expected) << "origin " << origin.x << ", " << origin.y;
    }
}

class WorldDrawing : public WorldView
{
  protected:
    void SetUp() override
    {
        WorldView::SetUp();
        ASSERT_EQ(Load(SmallLevel()), S_OK);
        ASSERT_EQ(world.DrawLevel(), S_OK);
        CWorldSprites& sprites = world.GetSprites();
        // Tank (slot 2, direction 8, frame 1): black with a blue 20 x 20 square at (16, 16).
        const SpriteId tank{SpriteSet::Tank, TankSpriteIndex(2, 8, 1)};
        sprites.DecodePicture(tank, test::PatternBmp(52, 52, [](int x, int y) {
                                  return x >= 16 && x < 36 && y >= 16 && y < 36 ? kBlue : kBlack;
                              }));
        ASSERT_EQ(sprites.CreateSpriteSurface(tank, 52, 52), S_OK);
        sprites.DecodePicture({SpriteSet::Missile, 3}, Solid(4, 4, 0xFFFF00));
        ASSERT_EQ(sprites.CreateSpriteSurface({SpriteSet::Missile, 3}, 4, 4), S_OK);
        sprites.DecodePicture({SpriteSet::Animation, 4}, Solid(30, 20, 0xFF00FF));
        ASSERT_EQ(sprites.CreateSpriteSurface({SpriteSet::Animation, 4}, 30, 20), S_OK);
    }
    static TankData Tank(int x, int y, std::uint32_t flags = 0)
    {
        TankData t;
        t.slot = 2;
        t.direction = 8;
        t.trackFrame = 1;
        t.x = x;
        t.y = y;
        t.stateFlags = flags;
        t.colour = display::RGB(255, 128, 0);
        return t;
    }
};

TEST_F(WorldDrawing, TankIsKeyedAndPausedTankCarriesItsCornerMarks)
{
    ASSERT_EQ(world.DrawTank(Tank(100, 100)), S_OK);
    EXPECT_EQ(View(120, 120), kBlue);
    EXPECT_EQ(View(100, 100), kGreen); // black is transparent: the tile of cell (3, 3)

    const std::uint32_t orange = 0xFF8000;
    ASSERT_EQ(world.DrawTank(Tank(200, 300, kTankPaused)), S_OK);
    struct Probe
    {
        int dx, dy;
        bool marked;
    };
    const Probe probes[] = {
        {0, 0, true},   {4, 0, true},   {5, 0, false},   {0, 4, true},    {0, 5, false},
        {52, 0, true},  {48, 0, true},  {47, 0, false},  {52, 4, true},   {52, 5, false},
        {0, 52, true},  {4, 52, true},  {0, 48, true},   {0, 47, false},  {52, 52, true},
        {48, 52, true}, {52, 48, true}, {47, 52, false}, {10, 10, false}, {26, 0, false},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(View(200 + p.dx, 300 + p.dy) == orange, p.marked) << p.dx << "," << p.dy;
    EXPECT_NE(View(100 + 4, 100), orange); // the unpaused tank has none
}

TEST_F(WorldDrawing, EverythingIsDrawnAtOnePlaceOnly)
{
    // Its square crosses the right edge (level x 620..671, so 0..31 too), but with the origin at 0
    // the view does not show the level's right edge: the tank is not drawn at all.
    ASSERT_EQ(world.DrawTank(Tank(640 - 20, 100)), S_OK);
    for (int x = 0; x < 40; ++x)
        EXPECT_NE(View(x, 120), kBlue) << x;

    // Scrolled so that both edges show, it is drawn once, where the view shows level x 620.
    world.SetViewOriginWrapped(400, 0);
    ASSERT_EQ(world.DrawLevel(), S_OK);
    ASSERT_EQ(world.DrawTank(Tank(640 - 20, 100)), S_OK);
    EXPECT_EQ(View(220 + 20, 120), kBlue);
    // The same tank stored at level x 20 (inside the second strip) is drawn where the view shows it.
    world.SetViewOriginWrapped(600, 0);
    ASSERT_EQ(world.DrawLevel(), S_OK);
    ASSERT_EQ(world.DrawTank(Tank(20, 100)), S_OK);
    EXPECT_EQ(View(60 + 20, 120), kBlue);
}

TEST_F(WorldDrawing, MissilesAndAnimationFrames)
{
    world.SetViewOriginWrapped(600, 0);
    ASSERT_EQ(world.DrawLevel(), S_OK);
    ASSERT_EQ(world.DrawMissile(3, 10, 10), S_OK); // level x 10 is view x 50
    EXPECT_EQ(View(50, 10), 0xFFFF00u);
    EXPECT_EQ(View(53, 13), 0xFFFF00u);
    EXPECT_NE(View(54, 13), 0xFFFF00u);
    ASSERT_EQ(world.DrawAnimation(610, 100, 4), S_OK); // picture size 30 x 20
    EXPECT_EQ(View(10, 100), 0xFF00FFu);
    EXPECT_EQ(View(39, 119), 0xFF00FFu);
    EXPECT_NE(View(40, 119), 0xFF00FFu);

    // Indices from outside (a peer's slot or direction) that name no picture draw nothing.
    const QImage before = world.GetViewSurface()->Image().copy();
    TankData bad = Tank(620, 100);
    for (auto change : {+[](TankData& t) { t.slot = 8; }, +[](TankData& t) { t.slot = -1; },
                        +[](TankData& t) { t.direction = 32; }, +[](TankData& t) { t.trackFrame = 2; }}) {
        TankData t = bad;
        change(t);
        EXPECT_EQ(world.DrawTank(t), S_OK);
    }
    EXPECT_EQ(world.DrawMissile(8, 610, 10), S_OK);
    EXPECT_EQ(world.DrawMissile(-1, 610, 10), S_OK);
    EXPECT_EQ(world.DrawAnimation(610, 10, 11), S_OK);
    EXPECT_EQ(world.DrawAnimation(610, 10, -1), S_OK);
    EXPECT_EQ(world.DrawAnimation(610, 10, 0), S_OK); // loaded without surface
    EXPECT_EQ(world.DrawTank(Tank(INT32_MAX, INT32_MIN, kTankPaused)), S_OK);
    EXPECT_EQ(world.GetViewSurface()->Image(), before);
}

} // namespace
