/*
 * Clipped drawing and colour arithmetic for pictures whose black pixels count as empty.
 */
#include "Image.h"

#include <algorithm>

namespace datagen {

void Image::FillRect(int left, int top, int right, int bottom, Rgb c)
{
    // Right and bottom are exclusive. Clipping the ranges first keeps the unchecked At in bounds,
    // and an inverted rectangle draws nothing.
    for (int y = std::max(top, 0); y < std::min(bottom, m_height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, m_width); ++x)
            At(x, y) = c;
}

void Image::Blit(const Image& src, int x, int y, bool keyed)
{
    for (int sy = 0; sy < src.Height(); ++sy)
        for (int sx = 0; sx < src.Width(); ++sx) {
            const Rgb c = src.At(sx, sy);
            if (!keyed || !c.IsBlack())
                Set(x + sx, y + sy, c);
        }
}

namespace {
std::uint8_t Channel(double v)
{
    // The cast truncates, so adding 0.5 rounds to nearest: 99.6 becomes 100.1, then 100.
    return std::uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
}
} // namespace

Rgb Shade(Rgb c, double k)
{
    Rgb out;
    if (k <= 1.0)
        out = {Channel(c.r * k), Channel(c.g * k), Channel(c.b * k)};
    else
        out = {Channel(c.r + (255 - c.r) * (k - 1)), Channel(c.g + (255 - c.g) * (k - 1)),
               Channel(c.b + (255 - c.b) * (k - 1))};
    // A dark colour can round down to black, as {1, 1, 1} does at k = 0.4, and would then be a
    // hole in a keyed sprite.
    if (out.IsBlack() && !c.IsBlack())
        out = {1, 1, 1};
    return out;
}

Rgb Mix(Rgb a, Rgb b, double t)
{
    return {Channel(a.r + (b.r - a.r) * t), Channel(a.g + (b.g - a.g) * t), Channel(a.b + (b.b - a.b) * t)};
}

} // namespace datagen
