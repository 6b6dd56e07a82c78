/*
 * Paints small tiles and sprites pixel by pixel and writes them out as bitmaps. The tile painters
 * colour the whole picture, while the sprite painters start from a black canvas and leave
 * everything outside their shape untouched. Texture comes from a hash of position and seed, turned
 * into a shift in brightness. Nothing is kept between calls, so the order in which pictures are
 * drawn does not matter.
 */
#include "Pictures.h"

#include <QColor>
#include <algorithm>
#include <cstdint>

namespace levelgen {

namespace {

std::uint32_t Hash(int x, int y, unsigned seed)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 0x9E3779B1u ^
                      static_cast<std::uint32_t>(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

int Clamp255(int v)
{
    return std::clamp(v, 0, 255);
}

QRgb Jitter(int r, int g, int b, std::uint32_t h, int amount)
{
    // One shift for all three channels changes the brightness and nearly keeps the tint. With
    // amount 10 the remainder runs from 0 to 20, so d runs from -10 to 10.
    const int d = static_cast<int>(h % static_cast<std::uint32_t>(2 * amount + 1)) - amount;
    return qRgb(Clamp255(r + d), Clamp255(g + d), Clamp255(b + d));
}

QImage Blank(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and the sprites rely on black wherever they paint
    // nothing.
    image.fill(Qt::black);
    return image;
}

// An irregular disc: inside when the distance to the centre, scaled to the ellipse, is below a
// radius that wobbles with the angle's octant.
bool InBlob(int x, int y, int width, int height, unsigned seed)
{
    const int cx = width / 2;
    const int cy = height / 2;
    // Multiplying each offset by the other side turns the ellipse into a circle of radius width *
    // height / 2 without fractions. For 48 x 40 that is 960, which the wobble of 78 to 97 percent
    // brings down to between 748 and 931.
    const long dx = static_cast<long>(x - cx) * height;
    const long dy = static_cast<long>(y - cy) * width;
    const int octant = (x >= cx ? 0 : 4) + (y >= cy ? 0 : 2) + (std::labs(dx) > std::labs(dy) ? 1 : 0);
    const long wobble = 78 + static_cast<long>(Hash(octant, 0, seed) % 20);
    const long radius = static_cast<long>(width) * height / 2 * wobble / 100;
    return dx * dx + dy * dy < radius * radius;
}

} // namespace

QImage GrassTile(int size)
{
    QImage image = Blank(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint32_t h = Hash(x, y, 1);
            image.setPixel(x, y, h % 11 == 0 ? qRgb(40, 120, 30) : Jitter(56, 140, 44, h >> 4, 10));
        }
    }
    return image;
}

QImage SandTile(int size)
{
    QImage image = Blank(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, Jitter(196, 170, 112, Hash(x, y, 2), 12));
    }
    return image;
}

QImage StoneTile(int size, int shade)
{
    QImage image = Blank(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Only the left and top edges carry the seam, because the neighbouring tiles close the
            // right and bottom; four edges would double the line.
            const bool seam = x == 0 || y == 0;
            image.setPixel(x, y,
                           seam ? qRgb(shade / 2, shade / 2, shade / 2)
                                : Jitter(shade, shade, shade + 6, Hash(x, y, 3), 8));
        }
    }
    return image;
}

QImage MetalTile(int size)
{
    QImage image = Blank(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool rivet = (x % 16 == 3 || x % 16 == 12) && (y % 16 == 3 || y % 16 == 12);
            const bool ridge = (x + y) % 8 == 0;
            int v = 120 + (ridge ? 18 : 0) + (rivet ? 60 : 0);
            image.setPixel(x, y, Jitter(v, v + 4, v + 10, Hash(x, y, 4), 4));
        }
    }
    return image;
}

QImage BrickWall(int width, int height)
{
    QImage image = Blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int row = y / 8;
            // Odd rows are shifted by half a brick: row 0 has its first upright joint at x = 15,
            // row 1 at x = 7. Sides that are multiples of 16 keep the pattern unbroken where
            // copies touch.
            const bool mortar = y % 8 == 7 || (x + (row % 2) * 8) % 16 == 15;
            image.setPixel(x, y,
                           mortar ? qRgb(170, 160, 150) : Jitter(150, 60, 40, Hash(x / 2, y / 2, 5), 14));
        }
    }
    return image;
}

QImage MetalBar(int width, int height)
{
    QImage image = Blank(width, height);
    const int thickness = std::min(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int across = width >= height ? y : x;
            const bool edge = across == 0 || across == thickness - 1;
            // For thickness 16, across 1 gives 153 and across 8 the peak of 180. The short ends
            // get no dark edge, so bars laid end to end look like one.
            const int v =
                edge ? 70 : 150 + 60 * (thickness / 2 - std::abs(across - thickness / 2)) / thickness;
            image.setPixel(x, y, qRgb(v - 20, v, v + 25));
        }
    }
    return image;
}

QImage Rock(int width, int height, unsigned seed)
{
    QImage image = Blank(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!InBlob(x, y, width, height, seed))
                continue;
            // Light falls from 20 at the top left to 0 at the bottom right. The lowest channel
            // value is 88 - 12 = 76, so no pixel of the rock turns black and drops out as
            // transparent.
            const int light = 20 * (width - x + height - y) / (width + height);
            image.setPixel(x, y, Jitter(100 + light, 96 + light, 88 + light, Hash(x, y, seed), 12));
        }
    }
    return image;
}

QImage Flowers(int size, unsigned seed)
{
    QImage image = Blank(size, size);
    for (int i = 0; i < 5; ++i) {
        // Centres keep two pixels from the edge so that the petals fit; size 16 gives 2 to 13. The
        // size must be above 4, or the divisor is not positive.
        const int cx = 2 + static_cast<int>(Hash(i, 0, seed) % static_cast<std::uint32_t>(size - 4));
        const int cy = 2 + static_cast<int>(Hash(i, 1, seed) % static_cast<std::uint32_t>(size - 4));
        const QRgb petal = i % 2 ? qRgb(230, 210, 40) : qRgb(220, 60, 120);
        for (int d = -1; d <= 1; ++d) {
            image.setPixel(cx + d, cy, petal);
            image.setPixel(cx, cy + d, petal);
        }
        image.setPixel(cx, cy, qRgb(250, 240, 200));
    }
    return image;
}

QImage Crater(int size)
{
    QImage image = Blank(size, size);
    const int c = size / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const int d2 = (x - c) * (x - c) + (y - c) * (y - c);
            const int r = c - 1;
            if (d2 >= r * r)
                continue;
            // Comparing squares avoids a root. For size 40, r is 19 and the rim covers distances
            // from 15 up to 19.
            const bool rim = d2 >= (r - 4) * (r - 4);
            image.setPixel(
                x, y, rim ? Jitter(90, 76, 60, Hash(x, y, 9), 8) : Jitter(44, 38, 30, Hash(x, y, 10), 6));
        }
    }
    return image;
}

bool SaveBmp(const QImage& image, const QString& path)
{
    return image.convertToFormat(QImage::Format_RGB888).save(path, "BMP");
}

} // namespace levelgen
