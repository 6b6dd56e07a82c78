#include "Art.h"
#include "DetMath.h"

#include <cmath>

namespace datagen {

namespace {

// Smooth noise in [0, 1): random values on a lattice of the given cell size, blended bilinearly.
double ValueNoise(std::uint32_t seed, double x, double y, double cell)
{
    const auto lattice = [seed](int ix, int iy) {
        Lcg g(seed ^ (std::uint32_t(ix) * 73856093u) ^ (std::uint32_t(iy) * 19349663u));
        g.NextBits();
        return g.NextUnit();
    };
    const double fx = x / cell, fy = y / cell;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    const double tx = fx - ix, ty = fy - iy;
    const double top = lattice(ix, iy) * (1 - tx) + lattice(ix + 1, iy) * tx;
    const double bottom = lattice(ix, iy + 1) * (1 - tx) + lattice(ix + 1, iy + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

// Fire from white-hot to smoke; heat in [0, 1].
Rgb FireColor(double heat)
{
    if (heat > 0.82)
        return {255, 250, 220};
    if (heat > 0.62)
        return {255, 215, 90};
    if (heat > 0.44)
        return {250, 150, 40};
    if (heat > 0.28)
        return {220, 80, 25};
    if (heat > 0.14)
        return {140, 42, 22};
    return {82, 72, 66};
}

// One frame of a fireball centred in a square picture: age 0 is the flash, 1 a burnt-out cloud.
Image Fireball(int size, double radius, double age, std::uint32_t seed)
{
    Image img(size, size);
    const double c = size / 2.0;
    Lcg speckle(seed);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double dx = x + 0.5 - c, dy = y + 0.5 - c;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double rough = ValueNoise(seed, x, y, size / 7.0);
            const double edge = radius * (0.78 + 0.22 * rough);
            const double grain = speckle.NextUnit();
            if (r > edge)
                continue;
            // Smoke breaks up as it ages: holes are black, so the ground shows through.
            if (age > 0.5 && rough * 0.7 + grain * 0.3 < (age - 0.5) * 1.3)
                continue;
            const double heat = (1 - r / edge) * (1.05 - age) + (rough - 0.5) * 0.35 + (grain - 0.5) * 0.1;
            img.At(x, y) = FireColor(heat);
        }
    return img;
}

// Sparks thrown out of the big explosion while it is young.
void AddDebris(Image& img, double reach, std::uint32_t seed)
{
    Lcg g(seed);
    const double c = img.Width() / 2.0;
    for (int i = 0; i < 14; ++i) {
        const double angle = g.NextUnit() * 2 * kPi;
        const double r = reach * (0.75 + 0.25 * g.NextUnit());
        img.Set(int(c + r * Cos(angle)), int(c + r * Sin(angle)),
                i % 3 ? Rgb{255, 190, 70} : Rgb{150, 120, 90});
    }
}

// The little side-on tank of the splash screen, facing right, 32 x 28; frame 0 to 3 rock the hull
// on its springs and puff exhaust, and the frames play back and forth while it drives.
Image SplashTank(int frame)
{
    Image img(32, 28);
    const Rgb hull{190, 45, 35}, hullLight{235, 105, 80}, hullDark{110, 25, 20};
    const Rgb track{60, 55, 50}, wheel{125, 115, 105}, hub{200, 190, 170};
    const int bob = (frame == 1 || frame == 2) ? 1 : 0;
    // tracks with rounded ends
    for (int y = 19; y < 28; ++y)
        for (int x = 2; x < 30; ++x) {
            const int inset = y == 19 || y == 27 ? 2 : (y == 20 || y == 26 ? 1 : 0);
            if (x >= 2 + inset && x < 30 - inset)
                img.At(x, y) = track;
        }
    for (int w = 0; w < 4; ++w) {
        const int wx = 7 + w * 6, wy = 23;
        for (int y = wy - 3; y <= wy + 3; ++y)
            for (int x = wx - 3; x <= wx + 3; ++x)
                if ((x - wx) * (x - wx) + (y - wy) * (y - wy) <= 8)
                    img.At(x, y) = (x == wx && y == wy) ? hub : wheel;
    }
    // hull
    for (int y = 13 + bob; y < 19 + bob; ++y)
        for (int x = 3; x < 30; ++x) {
            const bool slope = (y - bob == 13 && (x < 5 || x > 26));
            if (!slope)
                img.At(x, y) = y == 13 + bob ? hullLight : (y == 18 + bob ? hullDark : hull);
        }
    // turret and barrel
    for (int y = 7 + bob; y < 13 + bob; ++y)
        for (int x = 9; x < 21; ++x) {
            const bool corner = y == 7 + bob && (x == 9 || x == 20);
            if (!corner)
                img.At(x, y) = y == 7 + bob ? hullLight : hull;
        }
    img.FillRect(21, 9 + bob, 32, 11 + bob, hullDark);
    img.FillRect(21, 9 + bob, 31, 10 + bob, hull);
    // exhaust puff behind the hull
    const double puff = 0.8 + 0.7 * frame;
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 4; ++x) {
            const double dx = x + 0.5 - 1.5, dy = y + 0.5 - (12.5 - frame);
            if (dx * dx + dy * dy <= puff * puff)
                img.At(x, y) = Mix(Rgb{170, 170, 170}, Rgb{110, 110, 110}, frame / 3.0);
        }
    return img;
}

} // namespace

std::vector<Image> DrawMissiles()
{
    std::vector<Image> out;
    for (const Rgb c : kSlotColors) {
        Image img(kMissileSize, kMissileSize);
        for (int y = 0; y < kMissileSize; ++y)
            for (int x = 0; x < kMissileSize; ++x) {
                const bool corner = (x == 0 || x == 3) && (y == 0 || y == 3);
                const bool core = (x == 1 || x == 2) && (y == 1 || y == 2);
                if (!corner)
                    img.At(x, y) = core ? Shade(c, 1.55) : c;
            }
        out.push_back(img);
    }
    return out;
}

std::vector<Image> DrawAnimations()
{
    std::vector<Image> out;
    out.push_back(Fireball(16, 6.5, 0.0, 11));
    out.push_back(Fireball(16, 7.9, 0.75, 12));
    const double radius[5] = {10, 16, 21, 24, 25.5};
    for (int k = 0; k < 5; ++k) {
        Image frame = Fireball(52, radius[k], k / 4.0, 20 + k);
        if (k >= 1 && k <= 3)
            AddDebris(frame, radius[k] + 2, 30 + k);
        out.push_back(frame);
    }
    for (int k = 0; k < 4; ++k)
        out.push_back(SplashTank(k));
    return out;
}

} // namespace datagen
