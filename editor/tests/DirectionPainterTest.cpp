/*
 * Compares the drawn direction pictures with the bitmaps they come from, pixel by pixel. Nine
 * bitmaps cover a quarter turn and the painter mirrors them for the rest of the 32 directions, so
 * ExpectedFor states separately which bitmap and which flips belong to a direction. The preview
 * control is tested last, using the painter as its reference.
 */
#include "ui/dialogs/DirectionPainter.h"

#include "ui/dialogs/DirectionStatic.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <set>

namespace {

constexpr int kSide = kDirectionBitmapSize;
// Fills the canvas before drawing, so pixels the painter should have left alone can be told apart.
const QRgb kMarker = qRgb(255, 0, 255);

struct Expected
{
    std::uint32_t bitmap;
    bool horizontal;
    bool vertical;
};

// Directions 0 to 8 are the nine pictures as drawn; the other quarters mirror them back onto the
// nearest of those.
Expected ExpectedFor(int direction)
{
    if (direction <= 8)
        return {kFirstDirectionBitmap + static_cast<std::uint32_t>(direction), false, false};
    // Direction 12 uses picture 16 - 12 = 4 flipped top to bottom; 16 is picture 0 turned upside
    // down.
    if (direction <= 16)
        return {kFirstDirectionBitmap + static_cast<std::uint32_t>(16 - direction), false, true};
    // Direction 20 uses picture 4 with both flips. The range stops at 23, because 24 is picture 8
    // with a horizontal flip only and belongs to the last case.
    if (direction <= 23)
        return {kFirstDirectionBitmap + static_cast<std::uint32_t>(direction - 16), true, true};
    return {kFirstDirectionBitmap + static_cast<std::uint32_t>(32 - direction), true, false};
}

QImage Canvas()
{
    QImage canvas(80, 70, QImage::Format_RGB32);
    canvas.fill(kMarker);
    return canvas;
}

TEST(DirectionPainter, EveryDirectionIsItsBitmapMirroredPixelForPixel)
{
    // Two different offsets, so that swapping x and y in the painter would show.
    const int x0 = 11, y0 = 7;
    for (int direction = 0; direction < CDirectionPainter::kDirections; ++direction) {
        const Expected expected = ExpectedFor(direction);
        const QImage source = LoadDirectionBitmap(expected.bitmap);
        ASSERT_EQ(source.size(), QSize(kSide, kSide));
        QImage canvas = Canvas();
        {
            // The inner block ends the painter before the canvas is read.
            QPainter painter(&canvas);
            CDirectionPainter().Draw(painter, x0, y0, direction);
        }
        // Counts over the whole canvas, including the margin around the square, and reports once
        // per direction instead of once per pixel.
        int wrong = 0;
        for (int y = 0; y < canvas.height(); ++y) {
            for (int x = 0; x < canvas.width(); ++x) {
                const int i = x - x0, j = y - y0;
                QRgb want = kMarker;
                if (i >= 0 && i < kSide && j >= 0 && j < kSide)
                    want = source.pixel(expected.horizontal ? kSide - 1 - i : i,
                                        expected.vertical ? kSide - 1 - j : j);
                wrong += canvas.pixel(x, y) != want;
            }
        }
        EXPECT_EQ(wrong, 0) << "direction " << direction;
    }
}

TEST(DirectionPainter, TheNinePicturesPointTheirWayInSixteenColours)
{
    const std::set<QRgb> palette = {
        qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
        qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
        qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
        qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
    const QRgb black = qRgb(0, 0, 0);
    for (std::uint32_t id = kFirstDirectionBitmap; id <= kLastDirectionBitmap; ++id) {
        const QImage bitmap = LoadDirectionBitmap(id);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x)
                ASSERT_TRUE(palette.count(bitmap.pixel(x, y) | 0xFF000000u)) << id << " at " << x << "," << y;
        }
        // Along the picture's heading: the barrel near its tip, the black ground beyond it and
        // behind the tank.
        const double angle = (id - kFirstDirectionBitmap) * 2 * std::numbers::pi / 32;
        // Samples a point at a distance from the centre, with 0 pointing up and angles growing
        // clockwise. For the first picture, 21 reads pixel (26, 5), 25.2 reads (26, 0) and -24
        // reads (26, 50), behind the tank.
        auto at = [&](double radius) {
            return bitmap.pixel(static_cast<int>(std::floor(26 + radius * std::sin(angle))),
                                static_cast<int>(std::floor(26 - radius * std::cos(angle))));
        };
        // Setting the top byte makes the alpha equal on both sides, so only the colour is
        // compared.
        EXPECT_NE(at(21) | 0xFF000000u, black) << id;
        EXPECT_EQ(at(25.2) | 0xFF000000u, black) << id;
        EXPECT_EQ(at(-24) | 0xFF000000u, black) << id;
        EXPECT_EQ(bitmap.pixel(0, 0) | 0xFF000000u, black) << id;
    }
    EXPECT_TRUE(LoadDirectionBitmap(kFirstDirectionBitmap - 1).isNull());
    EXPECT_TRUE(LoadDirectionBitmap(kLastDirectionBitmap + 1).isNull());
}

TEST(DirectionPainter, ADirectionOutsideTheTableDrawsNothing)
{
    // The painter ignores values on both sides of 0 to 31, unlike the preview control, which
    // clamps them.
    for (int direction : {-1, 32, 1000}) {
        QImage canvas = Canvas();
        {
            QPainter painter(&canvas);
            CDirectionPainter().Draw(painter, 0, 0, direction);
        }
        EXPECT_EQ(canvas, Canvas()) << direction;
    }
}

TEST(DirectionStatic, ClampsItsDirectionAndPaintsItInItsClientArea)
{
    CDirectionStatic preview;
    preview.resize(70, 66);
    struct Case
    {
        int set;
        int stored;
    };
    // The last case is in range and stays set, so the picture grabbed below is direction 20.
    for (const Case& c : {Case{40, 31}, Case{-2, 0}, Case{20, 20}}) {
        preview.SetDirection(c.set);
        EXPECT_EQ(preview.GetDirection(), c.stored) << c.set;
    }
    // Images of different formats do not compare equal, so the grab is brought to the format of
    // the expected image.
    const QImage shown = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(kSide, kSide, QImage::Format_RGB32);
    {
        QPainter painter(&expected);
        CDirectionPainter().Draw(painter, 0, 0, 20);
    }
    // The picture starts inside the control's frame, so the comparison begins at the contents
    // rectangle, not at the widget's corner.
    const QPoint origin = preview.contentsRect().topLeft();
    EXPECT_EQ(shown.copy(QRect(origin, QSize(kSide, kSide))), expected);
}

} // namespace
