/*
 * Checks the player colour slots and how the screen draws onto surfaces that can be lost.
 * CPlayerColors is tested alone; the ScreenTest cases create a CScreen on a fake window and read
 * pixels back from the surface images. SimulateLoss plays a display taking a surface away, after
 * which a fill, blit or present has to restore it, repaint its content where a callback is given,
 * and try again. The repaint callbacks share the counter g_repaints, so a test sets it to 0 before
 * it counts.
 */
#include "core/shell/Screen.h"

#include "FakeGameWindow.h"
#include "core/shell/Sprite.h"
#include "display/DeviceContext.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using display::RGB;

TEST(PlayerColors, AllocateTakesTheLowestFreeSlotUntilAllAreUsed)
{
    // Slots run from 0 to 7, and -1 says that none is free. Releasing 3 and 6 out of a full table
    // then hands out 3 before 6.
    CPlayerColors colors;
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_EQ(colors.Allocate(), slot);
    EXPECT_EQ(colors.Allocate(), -1);
    for (int slot = 0; slot < 8; ++slot)
        EXPECT_TRUE(colors.IsUsed(slot)) << slot;

    colors.Release(3);
    colors.Release(6);
    EXPECT_EQ(colors.Allocate(), 3);
    EXPECT_EQ(colors.Allocate(), 6);
    EXPECT_EQ(colors.Allocate(), -1);
}

TEST(PlayerColors, SlotsOutsideTheTableAreIgnored)
{
    CPlayerColors colors;
    // The last value is INT_MIN, written as a subtraction because 2147483648 does not fit an int
    // literal. 8 is the first slot past the end.
    for (int slot : {-1, 8, 255, -2147483647 - 1}) {
        colors.MarkUsed(slot);
        colors.Release(slot);
        EXPECT_FALSE(colors.IsUsed(slot));
    }
    EXPECT_EQ(colors.Allocate(), 0);
    // Slot 0 was just allocated, so with 1 marked by hand the lowest free slot is 2.
    colors.MarkUsed(1);
    EXPECT_EQ(colors.Allocate(), 2);
    colors.Release(-1);
    EXPECT_TRUE(colors.IsUsed(0));
}

// A slot outside 0 to 7 gets the dark red RGB(64, 0, 0) instead of reading past the table.
TEST(PlayerColors, ColourTable)
{
    const struct
    {
        int slot;
        COLORREF colour;
    } cases[] = {
        {0, RGB(150, 150, 150)}, {1, RGB(255, 0, 0)},   {2, RGB(0, 255, 0)},   {3, RGB(0, 0, 255)},
        {4, RGB(255, 255, 0)},   {5, RGB(255, 0, 255)}, {6, RGB(0, 255, 255)}, {7, RGB(215, 215, 215)},
        {-1, RGB(64, 0, 0)},     {8, RGB(64, 0, 0)},    {1000, RGB(64, 0, 0)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CPlayerColors::GetColor(c.slot), c.colour) << "slot " << c.slot;
}

class ScreenTest : public testing::Test
{
  protected:
    // The back buffer exists after Create; a failed ASSERT here keeps the test body from running
    // without it.
    void SetUp() override { ASSERT_EQ(screen.Create(), S_OK); }

    // Must stay declared before the screen: members are built in this order, and the screen is
    // built from the window.
    test::CFakeGameWindow window;
    CScreen screen{window};
};

TEST_F(ScreenTest, TheBackBufferIsTheClientArea)
{
    ASSERT_NE(screen.BackBuffer(), nullptr);
    EXPECT_EQ(screen.BackBuffer()->Width(), 800);
    EXPECT_EQ(screen.BackBuffer()->Height(), 600);
}

TEST_F(ScreenTest, ColorFillStoresTheColourAsAnRgbPixel)
{
    // Three different channel values show a swap of red and blue, which a grey would hide. The
    // mask drops the top byte of the pixel, and (799, 599) is the last pixel of the buffer.
    screen.ClearBackBuffer(RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(screen.BackBuffer()->Image().pixel(799, 599) & 0xFFFFFFu, 0x123456u);
}

TEST_F(ScreenTest, AFillOfALostSurfaceRestoresItFirst)
{
    std::unique_ptr<display::Surface> panel;
    ASSERT_EQ(screen.CreateSurface(panel, 264, 448), S_OK);
    panel->SimulateLoss();
    screen.ColorFill(RGB(255, 0, 0), *panel);
    EXPECT_EQ(panel->IsLost(), S_OK);
    EXPECT_EQ(panel->Image().pixel(10, 10) & 0xFFFFFFu, 0xFF0000u);
}

// A sprite whose restore callback paints it green and counts the repaints.
int g_repaints = 0;
HRESULT PaintGreen(display::Surface& surface, const CMemPicture&)
{
    ++g_repaints;
    return surface.Fill(nullptr, 0x00FF00u);
}

TEST_F(ScreenTest, ABlitFromALostSpriteRepaintsItAndBlitsAgain)
{
    Sprite sprite;
    ASSERT_EQ(screen.CreateSurface(sprite.surface, 4, 4), S_OK);
    sprite.restore = PaintGreen;
    g_repaints = 0;
    sprite.surface->SimulateLoss();
    // Source and target are both lost, so the blit has to bring back two surfaces, yet the sprite
    // may be repainted just once.
    screen.BackBuffer()->SimulateLoss();

    display::RECT target{10, 10, 14, 14};
    ASSERT_EQ(screen.BltSpriteToBack(&target, sprite, nullptr, 0), S_OK);
    EXPECT_EQ(g_repaints, 1);
    EXPECT_EQ(screen.BackBuffer()->Image().pixel(12, 12) & 0xFFFFFFu, 0x00FF00u);
    // One pixel outside the target's corner at (10, 10): the blit must not spill over, and the
    // restored buffer is black there.
    EXPECT_EQ(screen.BackBuffer()->Image().pixel(9, 9) & 0xFFFFFFu, 0u);
}

HRESULT PaintBlue(display::Surface& surface, const CMemPicture&)
{
    return surface.Fill(nullptr, 0x0000FFu);
}

// Reports success although the surface is lost again, so the caller finds out from the next blit
// and not from this result.
HRESULT LoseAgain(display::Surface& surface, const CMemPicture&)
{
    surface.SimulateLoss();
    return S_OK;
}

// A run of sprite blits brings lost surfaces back and goes on as the same blits one by one do:
// each case played through BltSpriteRun onto one target and through BltSprite onto its twin.
TEST_F(ScreenTest, ARunOfSpritesBringsLostSurfacesBackAsSingleBlitsDo)
{
    struct Case
    {
        const char* what;
        std::vector<int> lost; // the sprites lost before the run
        bool lostTarget;
        bool oneWillNotComeBack; // sprite 1's repaint loses it again
    } cases[] = {
        {"nothing lost", {}, false, false},
        {"a lost sprite in the middle of the run", {1}, false, false},
        {"the first and the last sprite lost", {0, 2}, false, false},
        {"a lost target", {}, true, false},
        {"a lost target and a lost sprite", {2}, true, false},
        {"a sprite that will not come back ends the run", {1}, false, true},
    };
    for (const Case& c : cases) {
        Sprite sprites[3];
        std::unique_ptr<display::Surface> targets[2];
        // Run once for each way, so both start from new sprites in the same state. An ASSERT in
        // here leaves just the lambda, not the test.
        const auto setUp = [&](display::Surface*& target) {
            for (int i = 0; i < 3; ++i) {
                ASSERT_EQ(screen.CreateSurface(sprites[i].surface, 4, 4), S_OK);
                sprites[i].restore = i == 1 && c.oneWillNotComeBack ? LoseAgain
                                     : i == 1                       ? PaintGreen
                                                                    : PaintBlue;
                // Red is the content from before the loss. Repaints are green for sprite 1 and
                // blue for the others, so the final image tells which sprites were repainted.
                ASSERT_EQ(sprites[i].surface->Fill(nullptr, 0xFF0000u), S_OK);
            }
            for (int i : c.lost)
                sprites[i].surface->SimulateLoss();
            if (c.lostTarget)
                target->SimulateLoss();
        };
        const display::RECT from{1, 0, 4, 4};
        // The pieces are 3 wide, as from skips column 0: they cover columns 0 to 2, 3 to 5 and 10
        // to 12. The first two touch and the third leaves a gap.
        const int xs[3] = {0, 3, 10};
        HRESULT results[2];
        int repaints[2];
        for (int way = 0; way < 2; ++way) {
            ASSERT_EQ(screen.CreateSurface(targets[way], 16, 4), S_OK);
            display::Surface* target = targets[way].get();
            setUp(target);
            g_repaints = 0;
            if (way == 0) {
                std::vector<display::Surface::Piece> pieces;
                std::vector<const Sprite*> of;
                for (int i = 0; i < 3; ++i) {
                    // The two lists go together by index: of[i] is the sprite whose restore
                    // callback repaints the surface of pieces[i].
                    pieces.push_back({sprites[i].surface.get(), from, xs[i], 0});
                    of.push_back(&sprites[i]);
                }
                results[way] = screen.BltSpriteRun(*target, pieces, of);
            } else {
                results[way] = S_OK;
                // Stops at the first failure, so a sprite after the one that will not come back is
                // not drawn; the run has to end at the same place for the images to match.
                for (int i = 0; i < 3 && SUCCEEDED(results[way]); ++i) {
                    const display::RECT to{xs[i], 0, xs[i] + from.Width(), 4};
                    results[way] = screen.BltSprite(*target, &to, sprites[i], &from, 0);
                }
            }
            repaints[way] = g_repaints;
        }
        EXPECT_EQ(results[0], results[1]) << c.what;
        EXPECT_EQ(SUCCEEDED(results[0]), !c.oneWillNotComeBack) << c.what;
        EXPECT_EQ(repaints[0], repaints[1]) << c.what;
        EXPECT_EQ(targets[0]->Image(), targets[1]->Image()) << c.what;
    }
}

TEST_F(ScreenTest, ABlitThatKeepsFailingIsReportedNotRetriedForever)
{
    std::unique_ptr<display::Surface> source;
    ASSERT_EQ(screen.CreateSurface(source, 4, 4), S_OK);
    int losses = 0;
    // Every repaint loses the surface again, as a display that is taken away over and over.
    CScreen::RepaintFn loseAgain = [&losses](display::Surface& s) {
        ++losses;
        s.SimulateLoss();
        return S_OK;
    };
    source->SimulateLoss();
    EXPECT_EQ(screen.BltSurfaceToBack(nullptr, *source, nullptr, 0, loseAgain), DDERR_SURFACELOST);
    EXPECT_GE(losses, 1);
    // A loose bound: the number of retries may change, but it has to stay small and finite.
    EXPECT_LE(losses, 10);
}

TEST_F(ScreenTest, PresentHandsTheBackBufferToTheWindowAndRestoresALostOne)
{
    screen.ClearBackBuffer(RGB(0, 0, 255));
    screen.BackBuffer()->SimulateLoss();
    // The fake window refuses one present. Refused presents are not counted, so the retry makes
    // the count 1.
    window.loseNextPresents = 1;
    ASSERT_EQ(screen.Present(), S_OK);
    EXPECT_EQ(window.presents, 1);
    EXPECT_EQ(screen.BackBuffer()->IsLost(), S_OK);

    // More refusals than the screen has retries, so Present gives up with the error and the count
    // stays at 1.
    window.loseNextPresents = 100;
    EXPECT_EQ(screen.Present(), DDERR_SURFACELOST);
    EXPECT_EQ(window.presents, 1);
}

} // namespace
