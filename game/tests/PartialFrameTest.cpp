// Frames drawn as the game draws them, in part (the spots that changed, the strips a scroll
// brings in), against the same frames drawn whole from the tiles up, after every step of a table
// of scripts: what reaches the back buffer must be the same, pixel for pixel.
#include "CollisionWorld.h"
#include "FakeGameWindow.h"
#include "TestLevelWriter.h"
#include "core/level/World.h"
#include "core/level/WorldSprites.h"
#include "core/shell/Screen.h"

#include <QImage>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using test::PatternBmp;

struct Tank
{
    int x, y, slot;
    bool paused = false;
};
struct Shot
{
    int slot, x, y;
};
struct Blast
{
    int x, y, frame;
};
// One frame: where the view lies and what is drawn over the level.
struct Frame
{
    ViewPoint origin;
    std::vector<Tank> tanks;
    std::vector<Shot> missiles;
    std::vector<Blast> blasts;
};

// The view is 512 pixels square, so it fits the level up to an origin of 768 here and of 128 on
// the narrow level. Beyond that it wraps, and several scripts choose their origins around those
// two numbers.
constexpr int kLevelSize = 1280;
constexpr int kNarrowLevelSize = 640;

// Every pixel tells its place and its picture, so that a picture drawn one pixel off shows.
std::uint32_t Coded(int picture, int x, int y)
{
    // The three parts keep to separate bits for the sizes used here: y * 5 + 1 stays below 0x400,
    // x starts at bit 10 and the picture at bit 20. Picture 0 at (2, 3) gives 0x100000 ^ 0x800 ^
    // 16 = 0x100810. The + 1 after y keeps the low bits from being 0, so no coded pixel can pass
    // for the black key.
    return (0x100000u * static_cast<std::uint32_t>(picture + 1)) ^ (0x0400u * static_cast<std::uint32_t>(x)) ^
           static_cast<std::uint32_t>(y * 5 + 1);
}

// A keyed sprite: black at its edge and in a cross, which the key leaves out.
std::vector<std::uint8_t> KeyedPicture(int picture, int width, int height)
{
    return PatternBmp(width, height, [=](int x, int y) {
        // For the 40 x 30 picture the cross is the column x = 20 and the row y = 10; whatever lies
        // beneath has to show through there.
        const bool hole =
            x == 0 || y == 0 || x == width - 1 || y == height - 1 || x == width / 2 || y == height / 3;
        return hole ? 0u : Coded(picture, x, y);
    });
}

// A level of 40 x 40 tiles of 32 pixels; `narrow`: 20 x 20, so that a wide object near its left
// edge shows in the view as it scrolls up to the right edge.
test::TestLevel Level(bool narrow)
{
    test::TestLevel level;
    level.version = 0x102; // objects by their top-left corner
    level.mapWidth = level.mapHeight = (narrow ? kNarrowLevelSize : kLevelSize) / 32;
    level.tileWidth = level.tileHeight = 32;
    level.tilePictures.clear();
    for (int t = 0; t < 5; ++t)
        level.tilePictures.push_back(PatternBmp(32, 32, [t](int x, int y) { return Coded(t, x, y); }));
    level.tileMap.resize(std::size_t(level.mapWidth) * level.mapHeight);
    // Along a row the tile moves on by 7 mod 5 = 2: 0, 2, 4, 1, 3. A row of 40 shifts i * 7 by a
    // multiple of 5, so without i / 40 all rows would be alike and a vertical misplacement by
    // whole tiles would go unseen.
    for (std::size_t i = 0; i < level.tileMap.size(); ++i)
        level.tileMap[i] = static_cast<std::uint8_t>((i * 7 + i / 40) % 5);
    // A keyed picture, an opaque one, and one wider than the view's step.
    level.objectPictures = {{3, 1, KeyedPicture(10, 40, 30)},
                            {3, 0, PatternBmp(20, 60, [](int x, int y) { return Coded(11, x, y); })},
                            {3, 1, KeyedPicture(12, 300, 24)}};
    level.objects = {{0, 180, 160},   {1, 230, 150}, {0, 700, 420}, {2, 120, 400}, {1, 1265, 300},
                     {0, 1250, 1260}, {2, 1100, 5},  {0, 20, 320},  {1, 640, 640}, {0, 210, 170}};
    if (narrow)
        level.objects = {{2, 2, 100}, {2, 630, 200}, {0, 3, 3}, {1, 600, 620}};
    return level;
}

// A world of its own on a screen of its own, whose frames reach a recording window.
struct DrawnView
{
    // The order of the members matters: the screen refers to the window and the world to the
    // screen, so each is built after, and destroyed before, what it uses.
    test::CFakeGameWindow window;
    CScreen screen{window};
    CWorld world;

    void Load(bool narrow)
    {
        world.SetScreen(&screen);
        ASSERT_EQ(screen.Create(), S_OK);
        ASSERT_EQ(world.CreateViewSurfaces(), S_OK);
        const std::vector<std::uint8_t> bytes = Level(narrow).Write();
        ASSERT_EQ(world.LoadLevelFromBytes(bytes), S_OK);
        CWorldSprites& sprites = world.GetSprites();
        const auto make = [&](SpriteId id, int picture, int w, int h) {
            sprites.DecodePicture(id, KeyedPicture(picture, w, h));
            ASSERT_EQ(sprites.CreateSpriteSurface(id, w, h), S_OK);
        };
        for (int slot = 0; slot < 3; ++slot) {
            make({SpriteSet::Tank, TankSpriteIndex(slot, 0, 0)}, 20 + slot, kTankSize, kTankSize);
            make({SpriteSet::Missile, slot}, 30 + slot, kMissileSize, kMissileSize);
        }
        // Frames grow from 30 x 24 to 46 x 32, so when an explosion goes from frame 4 back to 0
        // the rim of the larger picture has to be cleared.
        for (int frame = 0; frame < 5; ++frame)
            make({SpriteSet::Animation, frame}, 40 + frame, 30 + 4 * frame, 24 + 2 * frame);
    }

    // One frame as the game draws it; `whole` has everything drawn afresh.
    HRESULT Draw(const Frame& frame, bool whole)
    {
        if (whole)
            world.InvalidateView();
        world.SetViewOriginWrapped(frame.origin.x, frame.origin.y);
        // S_OK is 0, so joining the results with | keeps a failure visible while the rest of the
        // frame is still drawn. The level goes first because tanks, missiles and explosions lie on
        // top of it, in that order.
        HRESULT hr = world.DrawLevel();
        for (const Tank& t : frame.tanks) {
            TankData tank;
            tank.slot = t.slot;
            tank.x = t.x;
            tank.y = t.y;
            tank.stateFlags = t.paused ? kTankPaused : 0;
            tank.colour = display::RGB(255, 128, static_cast<std::uint8_t>(40 * t.slot));
            hr |= world.DrawTank(tank);
        }
        for (const Shot& m : frame.missiles)
            hr |= world.DrawMissile(m.slot, m.x, m.y);
        for (const Blast& a : frame.blasts)
            hr |= world.DrawAnimation(a.x, a.y, a.frame);
        hr |= world.PresentView(whole);
        return hr | screen.Present();
    }
};

struct Script
{
    const char* what;
    std::vector<Frame> frames;
    bool narrow = false; // on the narrow level
};

// `count` frames from `first`, each made from the one before by `step`.
template <class Step> std::vector<Frame> Frames(Frame first, int count, Step step)
{
    // The count includes the first frame, so step sees i from 1 to count - 1: with 14 frames, 1 to
    // 13. It changes a copy, and what it adds or erases carries on into later frames.
    std::vector<Frame> frames{first};
    for (int i = 1; i < count; ++i) {
        Frame next = frames.back();
        step(next, i);
        frames.push_back(next);
    }
    return frames;
}

std::vector<Script> Scripts()
{
    std::vector<Script> scripts;
    scripts.push_back({"a tank drives over objects and past a missile that stays, then stops",
                       Frames({{100, 100}, {{150, 80, 0}}, {{1, 210, 180}}, {}}, 14, [](Frame& f, int i) {
                           if (i < 10) {
                               f.tanks[0].x += 4;
                               f.tanks[0].y += 3;
                           }
                       })});
    // The shifts probe how much of the old view can be kept. From x 90 to 600 is 510 pixels and
    // leaves 2 of 512 columns; from y 100 to 640 is 540 and leaves nothing; from x 620 to 109 is
    // 511 and leaves one column.
    scripts.push_back({"the view follows its tank by small steps, then jumps",
                       {{{100, 100}, {{300, 300, 0}}, {}, {}},
                        {{103, 100}, {{303, 300, 0}}, {}, {}},
                        {{103, 96}, {{303, 296, 0}}, {}, {}},
                        {{90, 110}, {{290, 310, 0}}, {}, {}},
                        {{90, 110}, {{290, 310, 0}}, {}, {}},
                        {{600, 100}, {{800, 300, 0}}, {}, {}},
                        {{620, 640}, {{820, 840, 0}, {700, 700, 1}}, {}, {}},
                        {{109, 621}, {{300, 800, 0}}, {}, {}},
                        {{120, 630}, {{310, 810, 0}}, {}, {}}}});
    // An origin of 767 still fits, while 770 shows 2 columns from the level's other side. Tanks at
    // x 10 and 20 then lie past the seam and must appear to the right of the edge. The last step
    // keeps the corner origin but drops the tank, so only its old spot needs repair.
    scripts.push_back({"the view scrolls up to the level's far edges and across them",
                       {{{kLevelSize - 530, 300}, {{kLevelSize - 300, 400, 1}}, {}, {}},
                        {{kLevelSize - 513, 300}, {{kLevelSize - 290, 400, 1}}, {}, {}},
                        {{kLevelSize - 510, 300}, {{kLevelSize - 280, 400, 1}}, {}, {}},
                        {{kLevelSize - 10, 300}, {{10, 400, 1}}, {}, {}},
                        {{kLevelSize - 4, kLevelSize - 520}, {{20, kLevelSize - 300, 1}}, {}, {}},
                        {{3, kLevelSize - 505}, {{30, kLevelSize - 290, 1}}, {}, {}},
                        {{0, 0}, {{30, 30, 1}}, {}, {}},
                        {{kLevelSize - 1, kLevelSize - 1}, {{30, 30, 1}}, {}, {}},
                        {{kLevelSize - 1, kLevelSize - 1}, {}, {}, {}}}});
    scripts.push_back({"missiles fly, hit and explode",
                       Frames({{0, 0}, {{200, 200, 2}}, {{0, 60, 100}, {1, 400, 420}, {2, 10, 10}}, {}}, 16,
                              [](Frame& f, int i) {
                                  for (Shot& m : f.missiles)
                                      m.x += 6;
                                  // The first missile has moved 6 * 6 = 36 pixels to x 96, so the
                                  // explosion starts at (81, 88). It is added before the loop
                                  // below, which advances it at once, and is first drawn as frame
                                  // 1; the one added at step 9 comes after the loop and is first
                                  // drawn as frame 2.
                                  if (i == 6) { // the first hits: its explosion begins there
                                      f.blasts.push_back({f.missiles[0].x - 15, f.missiles[0].y - 12, 0});
                                      f.missiles.erase(f.missiles.begin());
                                  }
                                  for (Blast& a : f.blasts)
                                      a.frame = (a.frame + 1) % 5;
                                  if (i == 9)
                                      f.blasts.push_back({190, 190, 2}); // over the tank
                                  if (i == 13)
                                      f.blasts.clear();
                              })});
    scripts.push_back({"a tank blinks, pauses and comes back",
                       Frames({{64, 32}, {{250, 250, 1}}, {}, {}}, 12, [](Frame& f, int i) {
                           f.tanks.clear();
                           if (i % 2 == 0 || i > 8)
                               f.tanks.push_back({250, 250, 1, i > 4 && i < 11});
                       })});
    scripts.push_back(
        {"more spots at once than a surface keeps apart",
         Frames({{0, 0}, {{40, 40, 0}, {400, 60, 1}, {90, 420, 2}}, {}, {}}, 8, [](Frame& f, int i) {
             f.missiles.clear();
             for (int m = 0; m < 30; ++m)
                 f.missiles.push_back({m % 3, (m * 61 + i * 7) % 520 - 4, (m * 37 + i * 5) % 516});
             f.tanks[i % 3].x += 2;
         })});
    scripts.push_back(
        {"sprites cut by the view's edges", Frames({{200, 200},
                                                    {{180, 300, 0, true}, {690, 699, 1}, {400, 170, 2}},
                                                    {{0, 198, 400}, {1, 710, 300}},
                                                    {{185, 500, 1}}},
                                                   10, [](Frame& f, int) {
                                                       // The view covers 200 to 712 both ways. Tank 0 ends
                                                       // at x 153 with 5 pixels still in view, while tank 2
                                                       // leaves through the top: at y 146 its 52 pixels end
                                                       // at 198.
                                                       f.tanks[0].x -= 3;
                                                       f.tanks[1].x += 2;
                                                       f.tanks[1].y += 1;
                                                       f.tanks[2].y -= 4;
                                                       f.missiles[0].x -= 1;
                                                       f.missiles[1].x += 1;
                                                       f.blasts[0].frame = (f.blasts[0].frame + 1) % 5;
                                                       f.blasts[0].y += 3;
                                                   })});
    // At an origin of 135 the view runs to 647 and shows level columns 0 to 6 on its right. The
    // object that starts at x 2 and is 300 wide then lies in the view twice, its tail on the left
    // and its first five columns on the right.
    scripts.push_back(
        {"on a narrow level the view scrolls over its far edges, a wide object at the near ones",
         {{{120, 0}, {{200, 40, 0}}, {}, {}},
          {{127, 0}, {{200, 40, 0}}, {}, {}},
          {{131, 0}, {{200, 40, 0}}, {}, {}},
          {{135, 4}, {{200, 40, 0}}, {}, {}},
          {{131, 127}, {{200, 40, 0}}, {}, {}},
          {{129, 131}, {{200, 40, 0}}, {}, {}},
          {{100, 0}, {{200, 40, 0}}, {}, {}}},
         true});
    return scripts;
}

std::string FirstDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return {};
}

TEST(PartialFrame, EveryStepOfEachScriptShowsWhatAWholeRedrawShows)
{
    for (const Script& script : Scripts()) {
        // Both views live through the whole script, since a partial frame builds on what the
        // previous one left; each new script starts on fresh ones so that nothing carries over.
        DrawnView partial, whole;
        partial.Load(script.narrow);
        whole.Load(script.narrow);
        for (std::size_t step = 0; step < script.frames.size(); ++step) {
            ASSERT_EQ(partial.Draw(script.frames[step], false), S_OK) << script.what << ", step " << step;
            ASSERT_EQ(whole.Draw(script.frames[step], true), S_OK) << script.what << ", step " << step;
            EXPECT_EQ(FirstDifference(partial.window.presented, whole.window.presented), "")
                << script.what << ", step " << step;
        }
    }
}

TEST(PartialFrame, AFrameWritesOnlyWhatChanged)
{
    DrawnView view;
    view.Load(false);
    display::Surface& back = *view.screen.BackBuffer();
    const Frame still{{100, 100}, {{150, 80, 0}}, {}, {}};
    ASSERT_EQ(view.Draw(still, false), S_OK);
    back.TakeChanged();

    struct Case
    {
        const char* what;
        Frame frame;
        display::RECT written; // on the back buffer
    };
    // Each row is drawn over the one before, so their order matters. The view sits at (8, 8) on
    // the back buffer, which puts the tank at 150 - 100 + 8 = 58; its top, 80 - 100 + 8 = -12, is
    // cut at 8, and 52 pixels take it to 110 and 40. A move by 3 covers the old and the new place,
    // 58 to 113; once the tank is gone only the last place, 61 to 113, is written.
    const Case cases[] = {
        {"the same frame: its tank again", still, {58, 8, 110, 40}},
        {"the tank moved by 3 pixels", {{100, 100}, {{153, 80, 0}}, {}, {}}, {58, 8, 113, 40}},
        {"the tank gone", {{100, 100}, {}, {}, {}}, {61, 8, 113, 40}},
        {"nothing, again", {{100, 100}, {}, {}, {}}, {}},
        {"a missile", {{100, 100}, {}, {{0, 300, 300}}, {}}, {208, 208, 212, 212}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(view.Draw(c.frame, false), S_OK) << c.what;
        EXPECT_EQ(back.TakeChanged(), c.written) << c.what;
    }
}

TEST(PartialFrame, WithoutALevelItsLineIsDrawnOnceUntilTheViewIsWritten)
{
    test::CFakeGameWindow window;
    CScreen screen{window};
    CWorld world;
    world.SetScreen(&screen);
    ASSERT_EQ(screen.Create(), S_OK);
    ASSERT_EQ(world.CreateViewSurfaces(), S_OK);
    display::Surface& back = *screen.BackBuffer();
    const display::RECT view{8, 8, 520, 520};
    struct Case
    {
        const char* what;
        // Runs between the reset of the changed area and the frame, and can spoil the view surface
        // so that DrawLevel has something to mend.
        std::function<void()> before;
        bool whole;
        display::RECT written; // on the back buffer
    };
    const Case cases[] = {
        {"the first frame", [] {}, false, view},
        {"the next one", [] {}, false, {}},
        {"one asked whole", [] {}, true, view},
        {"one after a write onto the view", [&] { world.GetViewSurface()->Fill(nullptr, 0x445566); }, false,
         view},
        {"and the next one", [] {}, false, {}},
    };
    for (const Case& c : cases) {
        back.TakeChanged();
        c.before();
        ASSERT_EQ(world.DrawLevel(), S_OK) << c.what;
        ASSERT_EQ(world.PresentView(c.whole), S_OK) << c.what;
        EXPECT_EQ(back.TakeChanged(), c.written) << c.what;
        // The corner must be black again, which after the fill with 0x445566 shows that the view
        // really was redrawn.
        EXPECT_EQ(world.GetViewSurface()->Image().pixel(0, 0) & 0xFFFFFF, 0u) << c.what;
    }
}

} // namespace
