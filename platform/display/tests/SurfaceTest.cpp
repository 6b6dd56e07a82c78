/*
 * Checks an in-memory surface with DirectDraw-style calls: its result codes, its pixels and its
 * record of what was written. Tests draw on small surfaces of known colours and read the pixels
 * back. A lock, a device context that is out and a loss each block other calls until Unlock,
 * ReleaseDC or Restore ends them. Rectangles exclude their right and bottom edges; Fill and Blt
 * refuse one that leaves the surface, while PutImage clips. A new surface counts as changed all
 * over, so tests of later changes first call TakeChanged, which returns the bounds and empties the
 * record.
 */
#include "display/Surface.h"

#include "TestSurfaces.h"
#include "display/DeviceContext.h"

#include <QPainter>
#include <climits>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace display {
namespace {

using test::At;
using test::Make;
using test::Pixels;

// In surface order, 0xRRGGBB. GDI colours run the other way, so these constants must not be passed
// to a Brush: 0x0000FF is blue here and red there.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;
constexpr std::uint32_t kBlue = 0x0000FF;

// Writes one pixel as a fill of 1 x 1. ASSERT_EQ needs a function returning void and leaves only
// this one, so after a failure here the calling test still goes on.
void Put(Surface& s, int x, int y, std::uint32_t pixel)
{
    RECT r{x, y, x + 1, y + 1};
    ASSERT_EQ(s.Fill(&r, pixel), S_OK);
}

TEST(SurfaceCreate, RefusesEmptyNegativeAndHugeSizes)
{
    // Sides of zero or less are invalid arguments, while sizes that are merely too big count as
    // lack of memory. The row with 1 << 30 would need 4 x 2^30 = 2^32 bytes, which is 0 when
    // computed in 32 bits.
    struct Case
    {
        int w, h;
        HRESULT expected;
    } cases[] = {
        {0, 0, E_INVALIDARG},
        {0, 5, E_INVALIDARG},
        {5, 0, E_INVALIDARG},
        {-1, 5, E_INVALIDARG},
        {5, -52, E_INVALIDARG},
        {kMaxSurfaceSide + 1, 1, E_OUTOFMEMORY},
        {1, 1 << 30, E_OUTOFMEMORY},
        {kMaxSurfaceSide, kMaxSurfaceSide, E_OUTOFMEMORY}, // each side fits, the bytes do not
        {1, 1, S_OK},
        {52, 52, S_OK},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Surface> s;
        EXPECT_EQ(CreateSurface(c.w, c.h, s), c.expected) << c.w << " x " << c.h;
        // The pointer is set exactly when the call succeeds.
        EXPECT_EQ(s != nullptr, c.expected == S_OK) << c.w << " x " << c.h;
        if (s) {
            EXPECT_EQ(s->Width(), c.w);
            EXPECT_EQ(s->Height(), c.h);
        }
    }
}

TEST(SurfaceCreate, StartsBlack)
{
    auto s = Make(3, 2);
    // Pixels gives colours without the unused byte; read through a lock, the same black is
    // 0xFF000000.
    EXPECT_EQ(Pixels(*s), (std::vector<std::vector<std::uint32_t>>{{0, 0, 0}, {0, 0, 0}}));
}

TEST(SurfaceFill, FillsTheRectangleWithRightAndBottomExcluded)
{
    auto s = Make(4, 3, kBlue);
    // Covers columns 1 and 2 of row 1, two pixels in all.
    RECT r{1, 1, 3, 2};
    ASSERT_EQ(s->Fill(&r, kRed), S_OK);
    EXPECT_EQ(Pixels(*s), (std::vector<std::vector<std::uint32_t>>{
                              {kBlue, kBlue, kBlue, kBlue},
                              {kBlue, kRed, kRed, kBlue},
                              {kBlue, kBlue, kBlue, kBlue},
                          }));
    // The right side, 5, is beyond the width of 4. The fill is refused as a whole, so even (2, 2),
    // which lies on the surface, keeps its colour.
    RECT outside{2, 2, 5, 3};
    EXPECT_EQ(s->Fill(&outside, kGreen), DDERR_INVALIDRECT);
    EXPECT_EQ(At(*s, 2, 2), kBlue);
}

// Source 3 x 2:  R 0 G / 0 B 0   onto a blue 4 x 3 destination at (1, 1).
class BltFixture : public testing::Test
{
  protected:
    // Runs before each test of the fixture, so no test sees another's pixels or colour key. The
    // source starts without a key, which the test for the missing key relies on.
    void SetUp() override
    {
        src = Make(3, 2);
        Put(*src, 0, 0, kRed);
        Put(*src, 2, 0, kGreen);
        Put(*src, 1, 1, kBlue);
        // This grey occurs nowhere in the source, so a pixel that was skipped can be told from one
        // that was copied.
        dst = Make(4, 3, 0x777777);
    }
    std::unique_ptr<Surface> src;
    std::unique_ptr<Surface> dst;
};

TEST_F(BltFixture, CopiesEveryPixelWithoutTheKeyAndSkipsBlackWithIt)
{
    constexpr std::uint32_t G = 0x777777;
    // Three by two pixels, the size of the source. A null source rectangle stands for the whole
    // source.
    RECT d{1, 1, 4, 3};
    ASSERT_EQ(dst->Blt(&d, *src, nullptr, DDBLT_WAIT), S_OK);
    EXPECT_EQ(Pixels(*dst), (std::vector<std::vector<std::uint32_t>>{
                                {G, G, G, G},
                                {G, kRed, 0, kGreen},
                                {G, 0, kBlue, 0},
                            }));

    auto keyed = Make(4, 3, G);
    DDCOLORKEY black{0, 0};
    // The key belongs to the source and takes effect only in a blit with DDBLT_KEYSRC. The three
    // black pixels then leave the grey below them as it is.
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &black), S_OK);
    ASSERT_EQ(keyed->Blt(&d, *src, nullptr, DDBLT_KEYSRC | DDBLT_WAIT), S_OK);
    EXPECT_EQ(Pixels(*keyed), (std::vector<std::vector<std::uint32_t>>{
                                  {G, G, G, G},
                                  {G, kRed, G, kGreen},
                                  {G, G, kBlue, G},
                              }));
}

TEST_F(BltFixture, KeyedBlitNeedsAKeyAndUsesTheSourcesKey)
{
    RECT d{0, 0, 3, 2};
    // Asking for a keyed blit without a key is an error and draws nothing; it does not fall back
    // to a plain copy.
    EXPECT_EQ(dst->Blt(&d, *src, nullptr, DDBLT_KEYSRC), DDERR_NOCOLORKEY);
    EXPECT_EQ(At(*dst, 0, 0), 0x777777u);

    // A key of red hides the red pixel and copies black.
    DDCOLORKEY red{kRed, kRed};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &red), S_OK);
    ASSERT_EQ(dst->Blt(&d, *src, nullptr, DDBLT_KEYSRC), S_OK);
    EXPECT_EQ(At(*dst, 0, 0), 0x777777u);
    EXPECT_EQ(At(*dst, 1, 0), 0u);

    // A null key removes the one that was set.
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, nullptr), S_OK);
    EXPECT_EQ(dst->Blt(&d, *src, nullptr, DDBLT_KEYSRC), DDERR_NOCOLORKEY);

    // The low end, 0x00FF00, is above the high end, 0x0000FF. Such a range is refused and leaves
    // the surface without a key.
    DDCOLORKEY backwards{kGreen, kBlue};
    EXPECT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &backwards), E_INVALIDARG);
    EXPECT_FALSE(src->HasColorKey());
}

TEST_F(BltFixture, RectanglesOutsideEitherSurfaceOrOfDifferentSizesAreRefused)
{
    // The rows that push the destination over one edge keep it at 3 x 2, the size of the source,
    // so that only the bounds can be the reason for the refusal. A missing rectangle is passed as
    // null and means the whole surface.
    struct Case
    {
        const char* what;
        std::optional<RECT> dst, src;
    } cases[] = {
        {"whole surfaces of different sizes", std::nullopt, std::nullopt},
        {"destination past the right edge", RECT{2, 0, 5, 2}, std::nullopt},
        {"destination past the bottom edge", RECT{0, 2, 3, 4}, std::nullopt},
        {"destination left of the surface", RECT{-1, 0, 2, 2}, std::nullopt},
        {"destination above the surface", RECT{0, -1, 3, 1}, std::nullopt},
        {"inverted destination", RECT{3, 2, 0, 0}, RECT{0, 0, 3, 2}},
        {"empty destination and source", RECT{1, 1, 1, 1}, RECT{1, 1, 1, 1}},
        {"source past its surface", RECT{0, 0, 2, 2}, RECT{2, 0, 4, 2}},
        {"stretching", RECT{0, 0, 4, 3}, RECT{0, 0, 3, 2}},
        {"far off coordinates", RECT{INT32_MIN, 0, INT32_MIN + 3, 2}, std::nullopt},
    };
    // All rows share one destination, which works because a refused blit may not write even the
    // part that would fit.
    const auto before = Pixels(*dst);
    for (const Case& c : cases) {
        const RECT* d = c.dst ? &*c.dst : nullptr;
        const RECT* s = c.src ? &*c.src : nullptr;
        EXPECT_EQ(dst->Blt(d, *src, s, 0), DDERR_INVALIDRECT) << c.what;
        EXPECT_EQ(Pixels(*dst), before) << c.what;
    }
}

TEST(SurfaceBlt, OverlappingBlitWithinOneSurfaceCopiesTheOriginalPixels)
{
    auto s = Make(4, 1);
    Put(*s, 0, 0, 1);
    Put(*s, 1, 0, 2);
    Put(*s, 2, 0, 3);
    // The row 1 2 3 0 is copied onto itself one pixel to the right. Copying in place from left to
    // right would read pixels already overwritten and give 1 1 1 1 instead of 1 1 2 3.
    RECT from{0, 0, 3, 1};
    RECT to{1, 0, 4, 1};
    ASSERT_EQ(s->Blt(&to, *s, &from, 0), S_OK);
    EXPECT_EQ(Pixels(*s), (std::vector<std::vector<std::uint32_t>>{{1, 1, 2, 3}}));
}

TEST(SurfaceBlt, AKeptCopyOfThePixelsKeepsThemAndTheSurfaceGoesOnWithItsOwn)
{
    auto a = Make(4, 4, kRed);
    auto b = Make(4, 4, kGreen);
    // A copied QImage shares its pixels with the original until one of them is written, so the
    // surface has to part from it before the blit writes.
    const QImage kept = a->Image();
    ASSERT_EQ(a->Blt(nullptr, *b, nullptr, 0), S_OK);
    EXPECT_EQ(kept.pixel(1, 1) & 0xFFFFFFu, kRed);
    EXPECT_EQ(At(*a, 1, 1), kGreen);

    // A context taken while a copy is kept gives the surface pixels of its own; blits follow them.
    const QImage keptAgain = a->Image();
    HDC dc = nullptr;
    ASSERT_EQ(a->GetDC(dc), S_OK);
    dc->FillRect(RECT{0, 0, 1, 1}, Brush{BS_SOLID, 0x0000FF}); // red, as GDI colours go
    ASSERT_EQ(a->ReleaseDC(dc), S_OK);
    // Must land in the pixels the surface has now, not in those it shared with `keptAgain` before
    // the context was taken.
    ASSERT_EQ(a->Fill(nullptr, kBlue), S_OK);
    EXPECT_EQ(At(*a, 1, 1), kBlue);
    EXPECT_EQ(keptAgain.pixel(1, 1) & 0xFFFFFFu, kGreen);
}

// Putting an image leaves what a painter drawing it unscaled at the same place leaves, inside
// the surface and across each of its edges, and tells only the part it wrote as changed.
TEST(SurfacePutImage, LeavesWhatAPainterLeavesAndClipsToTheSurface)
{
    // Red grows with the column and green with the row, so each pixel is unique and a copy shifted
    // by one shows.
    QImage image(5, 4, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(10 + 40 * x, 20 + 50 * y, 7 * (x + y)));
    struct Case
    {
        const char* what;
        QPoint at;
        // The part of the image that falls on the 8 x 6 surface. At (-2, -3) the 5 x 4 image spans
        // columns -2 to 2 and rows -3 to 0, which leaves columns 0 to 2 of row 0. An image wholly
        // outside changes nothing, yet the call succeeds; with INT_MAX, adding the height would
        // overflow an int.
        RECT changed;
    } cases[] = {
        {"inside", {2, 1}, {2, 1, 7, 5}},
        {"across the left and top", {-2, -3}, {0, 0, 3, 1}},
        {"across the right and bottom", {6, 5}, {6, 5, 8, 6}},
        {"outside", {8, 0}, {}},
        {"far outside", {INT_MIN, INT_MAX}, {}},
    };
    for (const Case& c : cases) {
        auto s = Make(8, 6, kBlue);
        // A deep copy, taken before PutImage writes, so that painter and surface start from the
        // same pixels but work on separate ones.
        QImage expected = s->Image().copy();
        {
            QPainter painter(&expected);
            painter.drawImage(c.at, image);
        }
        // Drops the record of the new surface, which would otherwise report all of it.
        s->TakeChanged();
        ASSERT_EQ(s->PutImage(c.at.x(), c.at.y(), image), S_OK) << c.what;
        EXPECT_EQ(s->Image(), expected) << c.what;
        EXPECT_EQ(s->TakeChanged(), c.changed) << c.what;
    }
}

TEST(SurfacePutImage, RefusesImagesWithAlphaAndSurfacesInUse)
{
    auto s = Make(4, 4, kRed);
    // The format alone decides, so the pixels need not be filled in.
    const QImage withAlpha(2, 2, QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(s->PutImage(0, 0, withAlpha), E_INVALIDARG);
    QImage opaque(2, 2, QImage::Format_RGB32);
    opaque.fill(kGreen);
    HDC dc = nullptr;
    ASSERT_EQ(s->GetDC(dc), S_OK);
    EXPECT_EQ(s->PutImage(0, 0, opaque), DDERR_SURFACEBUSY);
    ASSERT_EQ(s->ReleaseDC(dc), S_OK);
    s->SimulateLoss();
    EXPECT_EQ(s->PutImage(0, 0, opaque), DDERR_SURFACELOST);
    ASSERT_EQ(s->Restore(), S_OK);
    // Black comes from the restore: neither the red from before the loss nor the green of the
    // refused images is left.
    EXPECT_EQ(At(*s, 0, 0), 0u);
}

// A surface made of an image starts with its pixels, and the two part when either is written.
TEST(SurfaceCreate, FromAnImageHoldsItsPixelsAndPartsFromItOnAWrite)
{
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(kGreen);
    std::unique_ptr<Surface> s;
    ASSERT_EQ(CreateSurface(image, s), S_OK);
    EXPECT_EQ(s->Image(), image);
    // A surface made of an image counts as changed all over, like one made by size.
    EXPECT_EQ(s->TakeChanged(), (RECT{0, 0, 3, 2}));
    auto target = Make(3, 2);
    ASSERT_EQ(target->Blt(nullptr, *s, nullptr, 0), S_OK);
    EXPECT_EQ(At(*target, 2, 1), kGreen);

    // The first write has to part the surface from the image. The fill of the image further down
    // checks the same in the other direction.
    Put(*s, 1, 1, kRed);
    EXPECT_EQ(image.pixel(1, 1) & 0xFFFFFFu, kGreen) << "the image keeps its pixels";
    EXPECT_EQ(At(*s, 1, 1), kRed);
    image.fill(kBlue);
    EXPECT_EQ(At(*s, 0, 0), kGreen) << "the surface keeps its pixels";

    // `s` still holds the surface from above. A failed call must clear it, not leave the old one
    // in place.
    EXPECT_EQ(CreateSurface(QImage(3, 2, QImage::Format_ARGB32_Premultiplied), s), E_INVALIDARG);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(CreateSurface(QImage(), s), E_INVALIDARG);
    EXPECT_EQ(CreateSurface(QImage(kMaxSurfaceSide + 1, 1, QImage::Format_RGB32), s), E_OUTOFMEMORY);
}

TEST(SurfaceLock, GivesTheRectanglesRowsThroughThePitch)
{
    auto s = Make(5, 4);
    Put(*s, 2, 1, kRed);
    Put(*s, 3, 2, kGreen);
    // The locked pixels are counted from the corner of this rectangle: (2, 1) of the surface
    // becomes (0, 0) and (3, 2) becomes (1, 1).
    RECT r{2, 1, 4, 3};
    LockedRect locked;
    ASSERT_EQ(s->Lock(&r, locked, DDLOCK_READONLY | DDLOCK_WAIT), S_OK);
    // The pitch is the distance between rows of the whole surface, at least 5 x 4 = 20 bytes, not
    // the 8 bytes of the locked width. Stepping down by the locked width would land in the same
    // row.
    EXPECT_GE(locked.pitch, 5 * 4);
    EXPECT_EQ(locked.bitsPerPixel, 32);
    EXPECT_EQ(locked.width, 2);
    EXPECT_EQ(locked.height, 2);
    EXPECT_EQ(locked.Pixel(0, 0) & 0xFFFFFF, kRed);
    EXPECT_EQ(locked.Pixel(1, 1) & 0xFFFFFF, kGreen);
    // The same pixel read by hand, as the game's walk does it.
    std::uint32_t raw;
    // One pitch down and 4 bytes right is pixel (1, 1). memcpy reads the 32 bits without any
    // demand on alignment.
    std::memcpy(&raw, locked.bits + locked.pitch + 4, 4);
    EXPECT_EQ(raw & 0xFFFFFF, kGreen);
    EXPECT_TRUE(locked.IsSet(0, 0));
    EXPECT_FALSE(locked.IsSet(1, 0));
    // Outside the locked rectangle nothing is read.
    EXPECT_EQ(locked.Pixel(2, 0), 0u);
    // The surface does have a pixel to the left of the rectangle, but a coordinate outside the
    // locked part gives 0.
    EXPECT_EQ(locked.Pixel(-1, 0), 0u);
    EXPECT_EQ(s->Unlock(&r), S_OK);
}

TEST(SurfaceLock, BlackIsUnsetWhateverTheUnusedByteHolds)
{
    // A black surface pixel reads 0xFF000000: its unused byte is not part of the colour.
    auto s = Make(1, 1);
    {
        ScopedLock lock(*s, nullptr);
        ASSERT_EQ(lock.Result(), S_OK);
        // The raw value is not zero although the pixel is black, so code that looks for drawn
        // pixels must use IsSet and not compare Pixel with 0.
        EXPECT_NE(lock.Rect().Pixel(0, 0), 0u);
        EXPECT_FALSE(lock.Rect().IsSet(0, 0));
    }
    // Only the low 24 bits count: they are 0, 1, 0x010000 and 0, so the two in the middle are set,
    // whatever the top byte is.
    const std::uint32_t row[] = {0xAB000000u, 0x00000001u, 0x7F010000u, 0xFF000000u};
    // Built by hand without a surface: four pixels in one row, 16 bytes to the row, 32 bits each.
    LockedRect garbage{reinterpret_cast<const std::uint8_t*>(row), 16, 4, 1, 32};
    EXPECT_FALSE(garbage.IsSet(0, 0));
    EXPECT_TRUE(garbage.IsSet(1, 0));
    EXPECT_TRUE(garbage.IsSet(2, 0));
    EXPECT_FALSE(garbage.IsSet(3, 0));
}

TEST(SurfaceLock, RefusesWritesBadRectanglesAndSecondLocks)
{
    auto s = Make(4, 4);
    LockedRect locked;
    // Without DDLOCK_READONLY the lock is refused, so locked pixels can be read but not written.
    EXPECT_EQ(s->Lock(nullptr, locked, DDLOCK_WAIT), E_INVALIDARG);
    RECT outside{3, 3, 5, 4};
    EXPECT_EQ(s->Lock(&outside, locked, DDLOCK_READONLY), DDERR_INVALIDRECT);
    // After a refusal the caller finds a null pointer here, not an address left from elsewhere.
    EXPECT_EQ(locked.bits, nullptr);
    // Also shows that the two refused locks left none behind.
    EXPECT_EQ(s->Unlock(nullptr), DDERR_NOTLOCKED);
    {
        ScopedLock lock(*s, nullptr);
        ASSERT_EQ(lock.Result(), S_OK);
        EXPECT_TRUE(s->IsLocked());
        LockedRect second;
        EXPECT_EQ(s->Lock(nullptr, second, DDLOCK_READONLY), DDERR_SURFACEBUSY);
        EXPECT_EQ(s->Fill(nullptr, kRed), DDERR_SURFACEBUSY);
        // Left uninitialised on purpose: the null checked below must have been written by the
        // refused GetDC.
        HDC dc;
        EXPECT_EQ(s->GetDC(dc), DDERR_SURFACEBUSY);
        EXPECT_EQ(dc, nullptr);
    }
    // The end of the scope has released the lock.
    EXPECT_FALSE(s->IsLocked());
    EXPECT_EQ(s->Fill(nullptr, kRed), S_OK);
}

TEST(SurfaceDC, WhileTheContextIsOutTheSurfaceIsBusy)
{
    auto a = Make(4, 4);
    auto b = Make(4, 4);
    HDC dc = nullptr;
    ASSERT_EQ(a->GetDC(dc), S_OK);
    ASSERT_NE(dc, nullptr);
    HDC second;
    EXPECT_EQ(a->GetDC(second), DDERR_SURFACEBUSY);
    // A context that is out blocks its surface as the target and, in the next line, as the source
    // too.
    EXPECT_EQ(a->Blt(nullptr, *b, nullptr, 0), DDERR_SURFACEBUSY);
    EXPECT_EQ(b->Blt(nullptr, *a, nullptr, 0), DDERR_SURFACEBUSY);
    EXPECT_EQ(b->ReleaseDC(dc), E_INVALIDARG); // not b's context
    EXPECT_EQ(a->ReleaseDC(dc), S_OK);
    // The first release ended the context, so the same handle is no longer accepted.
    EXPECT_EQ(a->ReleaseDC(dc), E_INVALIDARG);
    EXPECT_EQ(a->Blt(nullptr, *b, nullptr, 0), S_OK);
}

TEST(SurfaceChanges, TellTheBoundsOfWhatWasWrittenSinceTheyWereLastTaken)
{
    auto a = Make(20, 10);
    auto src = Make(4, 4);
    // Both ends are 0. The source is black all over, so a keyed blit of it writes no pixel at all.
    const DDCOLORKEY black{};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &black), S_OK);
    struct Step
    {
        const char* what;
        std::function<void()> write; // onto `a`
        RECT changed;
    };
    // The bounds of `dot` and `far` together take the least left and top and the greatest right
    // and bottom, {3, 1, 17, 5}, though only three pixels were written.
    const RECT dot{3, 4, 4, 5}, far{15, 1, 17, 2}, at{6, 6, 10, 10};
    // The steps share one surface, and each starts clean because the check after the one before
    // took the changes. The keyed blit reports its whole target, although no pixel was written. A
    // refused blit and a blit out of the surface report nothing.
    const Step steps[] = {
        {"a new surface", [] {}, {0, 0, 20, 10}},
        {"nothing", [] {}, {}},
        {"a fill", [&] { a->Fill(&dot, kRed); }, dot},
        {"two fills, their bounds",
         [&] {
             a->Fill(&dot, kRed);
             a->Fill(&far, kRed);
         },
         {3, 1, 17, 5}},
        {"a keyed blit, its target", [&] { a->Blt(&at, *src, nullptr, DDBLT_KEYSRC); }, at},
        {"a refused blit", [&] { a->Blt(&at, *src, &dot, 0); }, {}},
        {"a device context",
         [&] {
             // Nothing is drawn, yet taking the context counts the whole surface as changed.
             HDC dc = nullptr;
             a->GetDC(dc);
             a->ReleaseDC(dc);
         },
         {0, 0, 20, 10}},
        {"a fill of a lost surface, then its restore",
         [&] {
             // The fill is refused and adds nothing. The restore turns every pixel black, hence
             // the whole surface.
             a->SimulateLoss();
             a->Fill(&dot, kRed);
             a->Restore();
         },
         {0, 0, 20, 10}},
        {"a blit out of it", [&] { src->Blt(nullptr, *a, &at, 0); }, {}},
    };
    for (const Step& step : steps) {
        step.write();
        EXPECT_EQ(a->TakeChanged(), step.changed) << step.what;
    }
}

TEST(SurfaceChanges, KeepSpotsFarApartAsPartsUntilThereAreTooMany)
{
    auto a = Make(100, 100);
    a->TakeChanged();
    // Copies the list, so that the result can be compared after the surface has gone on.
    const auto parts = [&] { return std::vector<RECT>(a->ChangedParts().begin(), a->ChangedParts().end()); };
    const RECT left{1, 1, 5, 5}, right{90, 80, 95, 90}, inside{2, 2, 4, 3};
    a->Fill(&left, kRed);
    a->Fill(&right, kRed);
    a->Fill(&inside, kRed);
    EXPECT_EQ(parts(), (std::vector<RECT>{left, right})) << "a spot inside a part adds none";
    // TakeChanged joins the parts into one rectangle and empties the list.
    EXPECT_EQ(a->TakeChanged(), (RECT{1, 1, 95, 90}));
    EXPECT_TRUE(parts().empty());

    // One spot more than the surface keeps apart: then their bounds is the only part.
    for (int i = 0; i <= Surface::kMaxChangedParts; ++i) {
        const RECT dot{i * 5, i * 3, i * 5 + 1, i * 3 + 1};
        a->Fill(&dot, kRed);
    }
    // From the first dot at (0, 0) to the last one, whose exclusive corner is the limit times 5
    // and times 3, plus 1.
    const RECT bounds{0, 0, Surface::kMaxChangedParts * 5 + 1, Surface::kMaxChangedParts * 3 + 1};
    EXPECT_EQ(parts(), std::vector<RECT>{bounds});
    EXPECT_EQ(a->TakeChanged(), bounds);
}

TEST(SurfaceLoss, ALostSurfaceRefusesEverythingUntilRestoredBlack)
{
    auto s = Make(2, 2, kRed);
    auto other = Make(2, 2, kGreen);
    s->SimulateLoss();
    EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    LockedRect locked;
    HDC dc;
    EXPECT_EQ(s->Fill(nullptr, kBlue), DDERR_SURFACELOST);
    // A lost surface fails a blit as the target and as the source alike, so the result does not
    // say which of the two has to be restored.
    EXPECT_EQ(s->Blt(nullptr, *other, nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(other->Blt(nullptr, *s, nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(s->Lock(nullptr, locked, DDLOCK_READONLY), DDERR_SURFACELOST);
    EXPECT_EQ(s->GetDC(dc), DDERR_SURFACELOST);
    EXPECT_EQ(At(*other, 0, 0), kGreen);

    EXPECT_EQ(s->Restore(), S_OK);
    EXPECT_EQ(s->IsLost(), S_OK);
    // The red is gone for good. Restore gives back a usable surface, not its picture.
    EXPECT_EQ(Pixels(*s), (std::vector<std::vector<std::uint32_t>>{{0, 0}, {0, 0}}));
    EXPECT_EQ(s->Blt(nullptr, *other, nullptr, 0), S_OK);

    // Restoring a surface that is not lost keeps its pixels: the game restores destinations that
    // were never lost.
    EXPECT_EQ(s->Restore(), S_OK);
    EXPECT_EQ(At(*s, 1, 1), kGreen);
}

// The game's sprite blit: on a lost surface, restore the source, let its owner repaint it,
// restore the destination, and blit again.
TEST(SurfaceLoss, RestoreAndRepaintBringsTheSpriteBackOnce)
{
    auto sprite = Make(2, 1);
    auto target = Make(2, 1, kBlue);
    DDCOLORKEY black{0, 0};
    ASSERT_EQ(sprite->SetColorKey(DDCKEY_SRCBLT, &black), S_OK);
    int repaints = 0;
    // Paints the left pixel only. The right one stays black, first from creation and later from
    // the restore, and is transparent under the key.
    std::function<HRESULT(Surface&)> repaint = [&](Surface& s) {
        ++repaints;
        RECT left{0, 0, 1, 1};
        return s.Fill(&left, kRed);
    };
    repaint(*sprite);
    // The first painting does not count; from here on the number tells how often the loop had to
    // repaint.
    repaints = 0;
    sprite->SimulateLoss();

    HRESULT hr;
    int attempts = 0;
    while ((hr = target->Blt(nullptr, *sprite, nullptr, DDBLT_KEYSRC | DDBLT_WAIT)) == DDERR_SURFACELOST) {
        // Fails in the third round, so a blit that never recovers ends the test instead of looping
        // for ever.
        ASSERT_LT(++attempts, 3);
        ASSERT_EQ(sprite->Restore(), S_OK);
        repaint(*sprite);
        // The target was never lost. If Restore blackened it all the same, the blue seen through
        // the transparent pixel at the end would be missing.
        ASSERT_EQ(target->Restore(), S_OK);
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(attempts, 1);
    EXPECT_EQ(repaints, 1);
    // The colour key survives the loss; the repainted black half stays transparent.
    EXPECT_EQ(Pixels(*target), (std::vector<std::vector<std::uint32_t>>{{kRed, kBlue}}));
}

TEST(SurfaceLoss, RestoreWaitsForTheContextAndTheLock)
{
    auto s = Make(2, 2);
    {
        ScopedDC dc(*s);
        ASSERT_EQ(dc.Result(), S_OK);
        // A surface can be lost while its context is out. Restore is then refused until the
        // context is released, which happens at the end of this scope.
        s->SimulateLoss();
        EXPECT_EQ(s->Restore(), DDERR_SURFACEBUSY);
    }
    EXPECT_EQ(s->Restore(), S_OK);
}

// A run of pieces draws, refuses and marks what the same blits one by one do: a table of runs,
// each played through BltRun onto one surface and through Blt onto its twin.
TEST(SurfaceRun, DrawsRefusesAndMarksAsThatManyBlits)
{
    // Sources whose every pixel differs, so that a piece taken from the wrong place shows.
    const auto patterned = [](int w, int h, std::uint32_t seed) {
        // Pixels are numbered row by row from the seed: the 8 x 8 tile holds 0x100 to 0x13F and
        // the 3 x 5 source 0x200 to 0x20E. The seeds lie far enough apart that no two sources
        // share a value, nor does any share one with the targets, which start at 0x700.
        auto s = Make(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                Put(*s, x, y, seed + std::uint32_t(y * w + x));
        return s;
    };
    auto tile = patterned(8, 8, 0x100);
    auto odd = patterned(3, 5, 0x200);
    auto wide = patterned(20, 2, 0x300);
    auto lost = patterned(8, 8, 0x400);
    auto busy = patterned(8, 8, 0x500);
    constexpr int kSide = 24;
    // Self is the target being drawn on, a different surface for each twin, so it can be resolved
    // only where the target is known.
    enum class Src { Tile, Odd, Wide, Lost, Busy, Self };
    struct Piece
    {
        Src src;
        // Also gives the size of the piece; x and y place its top left corner on the target.
        RECT from;
        int x, y;
    };
    struct Case
    {
        const char* what;
        std::vector<Piece> pieces;
        bool lostTarget = false;
    };
    const RECT all8{0, 0, 8, 8};
    // In the rows that fail, a good piece comes first or others follow, to show where the run
    // stops: a tile at x = 17 would end at 25 on a target of 24, so the one before it stays drawn
    // and the one after it is not tried. In the last row the target copies from itself and must
    // see the tile drawn just before.
    const Case cases[] = {
        {"nothing", {}},
        {"a row of tiles", {{Src::Tile, all8, 0, 0}, {Src::Tile, all8, 8, 0}, {Src::Tile, all8, 16, 0}}},
        {"tiles cut at each side",
         {{Src::Tile, {3, 0, 8, 8}, 0, 0},
          {Src::Tile, {0, 5, 8, 8}, 5, 0},
          {Src::Tile, {0, 0, 2, 8}, 22, 16},
          {Src::Tile, {1, 1, 7, 7}, 9, 9}}},
        {"pieces of other widths",
         {{Src::Odd, {0, 0, 3, 5}, 1, 2},
          {Src::Wide, {0, 0, 20, 2}, 2, 20},
          {Src::Wide, {4, 1, 18, 2}, 0, 10}}},
        {"a later piece over an earlier one", {{Src::Tile, all8, 4, 4}, {Src::Odd, {0, 0, 3, 5}, 6, 6}}},
        {"a piece past the right edge stops the run there",
         {{Src::Tile, all8, 0, 0}, {Src::Tile, all8, 17, 0}, {Src::Tile, all8, 8, 8}}},
        {"a piece past the bottom edge", {{Src::Tile, all8, 0, 0}, {Src::Tile, all8, 0, 17}}},
        {"a piece left of the surface", {{Src::Tile, all8, 0, 0}, {Src::Tile, all8, -1, 0}}},
        {"a place where the far edge wraps", {{Src::Tile, all8, 0, 0}, {Src::Tile, all8, INT32_MAX - 3, 0}}},
        {"a source rectangle past its surface", {{Src::Tile, all8, 0, 0}, {Src::Odd, {0, 0, 4, 5}, 8, 8}}},
        {"an empty source rectangle", {{Src::Tile, all8, 0, 0}, {Src::Tile, {2, 2, 2, 4}, 8, 8}}},
        {"a lost source", {{Src::Tile, all8, 0, 0}, {Src::Lost, all8, 8, 0}, {Src::Tile, all8, 16, 0}}},
        {"a locked source", {{Src::Tile, all8, 0, 0}, {Src::Busy, all8, 8, 0}}},
        {"a lost target", {{Src::Tile, all8, 0, 0}}, true},
        {"a piece out of the target itself, overlapping",
         {{Src::Tile, all8, 0, 0}, {Src::Self, {0, 0, 8, 8}, 4, 2}, {Src::Tile, all8, 16, 16}}},
    };
    // Held to the end of the test, so every blit out of `busy` is refused. The lock and the loss
    // below come after the sources are painted, since Fill would fail on either.
    ScopedLock lock(*busy, nullptr);
    ASSERT_EQ(lock.Result(), S_OK);
    lost->SimulateLoss();
    for (const Case& c : cases) {
        // Both targets start with the same unique pixels, so any difference at the end comes from
        // the way the pieces were drawn.
        auto runTarget = patterned(kSide, kSide, 0x700);
        auto blitTarget = patterned(kSide, kSide, 0x700);
        const auto source = [&](Src src, Surface& target) -> Surface& {
            switch (src) {
            case Src::Tile:
                return *tile;
            case Src::Odd:
                return *odd;
            case Src::Wide:
                return *wide;
            case Src::Lost:
                return *lost;
            case Src::Busy:
                return *busy;
            case Src::Self:
                break;
            }
            return target;
        };
        // A piece holds a pointer to its source, so the sources have to live until the run is
        // done.
        std::vector<Surface::Piece> run;
        for (const Piece& p : c.pieces)
            run.push_back({&source(p.src, *runTarget), p.from, p.x, p.y});
        for (Surface* s : {runTarget.get(), blitTarget.get()}) {
            // Comes before the loss, so that only what the run and the blits write is compared.
            s->TakeChanged();
            if (c.lostTarget)
                s->SimulateLoss();
        }

        // No row has that many pieces, so the value shows whether BltRun sets the count even when
        // it draws nothing.
        std::size_t done = 99;
        const HRESULT hr = runTarget->BltRun(run, done);
        HRESULT expected = S_OK;
        std::size_t drawn = 0;
        for (const Piece& p : c.pieces) {
            // The sum is taken in 64 bits because signed overflow is undefined. For x = INT32_MAX
            // - 3 and width 8 it is 2^31 + 4, which narrows to INT32_MIN + 4. The right side is
            // then left of the left one, and Blt refuses the rectangle.
            const RECT to{p.x, p.y, static_cast<std::int32_t>(std::int64_t{p.x} + p.from.Width()),
                          p.y + p.from.Height()};
            // Stops at the first failure as the run does, so `drawn` counts the pieces before it
            // and `expected` keeps its error code.
            if (FAILED(expected = blitTarget->Blt(&to, source(p.src, *blitTarget), &p.from, 0)))
                break;
            ++drawn;
        }
        EXPECT_EQ(hr, expected) << c.what;
        EXPECT_EQ(done, drawn) << c.what;
        // Has to be read before Restore, which would mark a lost target as changed all over.
        EXPECT_EQ(runTarget->TakeChanged(), blitTarget->TakeChanged()) << c.what;
        // Makes a lost target readable again, black on both sides. The other targets keep what was
        // drawn.
        for (Surface* s : {runTarget.get(), blitTarget.get()})
            ASSERT_EQ(s->Restore(), S_OK);
        EXPECT_EQ(Pixels(*runTarget), Pixels(*blitTarget)) << c.what;
    }
}

} // namespace
} // namespace display
