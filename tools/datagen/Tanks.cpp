#include "Art.h"
#include "DetMath.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace datagen {

const std::array<Rgb, kSlots> kSlotColors = {{
    {150, 150, 150},
    {255, 0, 0},
    {0, 255, 0},
    {0, 0, 255},
    {255, 255, 0},
    {255, 0, 255},
    {0, 255, 255},
    {215, 215, 215},
}};

namespace {

// The tank is drawn in its own frame, facing up with its centre at the origin: tracks at |x| 10 to
// 16, hull between them, turret just behind the centre. Its box is 32 x 27.
constexpr double kHalfWidth = 16, kHalfLength = 13.5;
constexpr double kTurretY = 1.0;
constexpr double kBarrelHalfWidth = 2.0;
// Shapes are fitted this far past their box, so that the pixel centres of its outer rows are
// covered even at a sharp corner; whatever lands outside the box is cut off afterwards.
constexpr double kOvershoot = 0.45;

struct Point
{
    double x, y;
};

// Rotation to the direction, then a scale per axis and a shift that lay the rotated body exactly
// over its mask box: the table's boxes are a little irregular, a plain rotation would miss them.
struct Placement
{
    double cosT, sinT;
    double scaleX, scaleY, originX, originY;

    Point ToScreen(Point local) const
    {
        return {scaleX * (local.x * cosT - local.y * sinT) + originX,
                scaleY * (local.x * sinT + local.y * cosT) + originY};
    }
    Point ToLocal(Point screen) const
    {
        const double qx = (screen.x - originX) / scaleX, qy = (screen.y - originY) / scaleY;
        return {qx * cosT + qy * sinT, -qx * sinT + qy * cosT};
    }
};

Placement PlaceBody(int direction)
{
    const double angle = direction * 2 * kPi / kDirections;
    Placement p{Cos(angle), Sin(angle), 1, 1, 0, 0};
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (double cx : {-kHalfWidth, kHalfWidth})
        for (double cy : {-kHalfLength, kHalfLength}) {
            const Point r = p.ToScreen({cx, cy});
            minX = std::min(minX, r.x), maxX = std::max(maxX, r.x);
            minY = std::min(minY, r.y), maxY = std::max(maxY, r.y);
        }
    const Box& box = kMaskBoxes[kDirections + direction];
    p.scaleX = (box.right - box.left + 2 * kOvershoot) / (maxX - minX);
    p.scaleY = (box.bottom - box.top + 2 * kOvershoot) / (maxY - minY);
    p.originX = box.left - kOvershoot - p.scaleX * minX;
    p.originY = box.top - kOvershoot - p.scaleY * minY;
    return p;
}

struct Barrel
{
    Point origin, along, across;
    double length;
};

// The barrel runs from the turret's centre; where the table's box with the barrel reaches past the
// body's box, it is made just long enough to reach that edge.
Barrel PlaceBarrel(int direction, const Placement& p)
{
    Barrel b{p.ToScreen({0, kTurretY}), {p.sinT, -p.cosT}, {p.cosT, p.sinT}, 0};
    const Box& full = kMaskBoxes[direction];
    const Box& body = kMaskBoxes[kDirections + direction];
    const double spanX = kBarrelHalfWidth * std::fabs(b.across.x);
    const double spanY = kBarrelHalfWidth * std::fabs(b.across.y);
    constexpr double tiny = 1e-9;
    if (full.top < body.top && b.along.y < -tiny)
        b.length = std::max(b.length, (full.top - kOvershoot - b.origin.y + spanY) / b.along.y);
    if (full.bottom > body.bottom && b.along.y > tiny)
        b.length = std::max(b.length, (full.bottom + kOvershoot - b.origin.y - spanY) / b.along.y);
    if (full.left < body.left && b.along.x < -tiny)
        b.length = std::max(b.length, (full.left - kOvershoot - b.origin.x + spanX) / b.along.x);
    if (full.right > body.right && b.along.x > tiny)
        b.length = std::max(b.length, (full.right + kOvershoot - b.origin.x - spanX) / b.along.x);
    if (b.length == 0)
        b.length = 22; // the barrel ends inside the body's box
    return b;
}

const Rgb kTrackRim{48, 48, 48}, kTreadDark{40, 40, 40}, kTreadLight{92, 92, 92};

Rgb BodyColor(Point l, Rgb c, int trackFrame)
{
    const double ax = std::fabs(l.x), ay = std::fabs(l.y);
    const double tx = l.x, ty = l.y - kTurretY;
    if (tx * tx + ty * ty <= 7.3 * 7.3) {
        if (tx * tx + ty * ty > 6.1 * 6.1)
            return Shade(c, 0.45);
        if ((l.x + 2.6) * (l.x + 2.6) + (l.y - 3.6) * (l.y - 3.6) <= 2.6)
            return Shade(c, 0.7);
        return Shade(c, 1.3);
    }
    if (ax >= 10 && ax <= kHalfWidth && ay <= kHalfLength) {
        if (ax > 15.1 || ax < 10.9 || ay > 12.6)
            return kTrackRim;
        // The tread bars move half a bar between the two frames.
        return std::fmod(l.y + kHalfLength + 2.0 * trackFrame + 100, 4.0) < 1.6 ? kTreadDark : kTreadLight;
    }
    if (ax < 10 && ay <= 12.5) {
        if (ax > 8.8 || ay > 11.4)
            return Shade(c, 0.55);
        if (l.y < -7.5)
            return Shade(c, 0.82);
        if (l.y > 8.5)
            return std::fmod(l.x + 10, 3.0) < 1.2 ? Shade(c, 0.5) : Shade(c, 0.75);
        return c;
    }
    return {};
}

// Where along the barrel (t, from the turret) and how far across it (s) a point lies.
struct BarrelSpot
{
    double t, s;
    bool inside;
};

BarrelSpot OnBarrel(Point screen, const Barrel& b)
{
    const Point d{screen.x - b.origin.x, screen.y - b.origin.y};
    const double t = d.x * b.along.x + d.y * b.along.y;
    const double s = d.x * b.across.x + d.y * b.across.y;
    return {t, s, t >= 0 && t <= b.length && std::fabs(s) <= kBarrelHalfWidth};
}

Rgb BarrelColor(Point screen, const Barrel& b, Rgb c)
{
    const auto [t, s, inside] = OnBarrel(screen, b);
    if (!inside)
        return {};
    if (t > b.length - 2.2)
        return Shade(c, 0.4);
    return std::fabs(s) < 0.9 ? Shade(c, 0.95) : Shade(c, 0.55);
}

bool InBox(int x, int y, const Box& box)
{
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
}

void ClipToBox(Image& img, const Box& box)
{
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (!InBox(x, y, box))
                img.At(x, y) = {};
}

// The 4 x 4 spot where the game starts this direction's missiles. The game tests every missile
// against every tank, its shooter's too, so a tank solid there would hit itself as it fires.
Box MuzzleBox(int direction)
{
    const MuzzleOffset& m = kMuzzleOffsets[direction];
    return {m.x, m.y, m.x + kMissileSize, m.y + kMissileSize};
}

void ClearBox(Image& img, const Box& box)
{
    for (int y = std::max(0, box.top); y < std::min(img.Height(), box.bottom); ++y)
        for (int x = std::max(0, box.left); x < std::min(img.Width(), box.right); ++x)
            img.At(x, y) = {};
}

// A barrel made long enough to reach its box's edge may reach into the muzzle spot, where a table
// box lies oddly far out (direction 20's reaches two pixels further west than its mirror image's):
// it is shortened until it ends before the spot, and ReachEdges draws the rest of the way.
void EndBeforeMuzzle(Barrel& b, const Box& muzzle)
{
    constexpr double kStep = 0.25;
    auto touches = [&] {
        for (int y = std::max(0, muzzle.top); y < std::min(kTankSize, muzzle.bottom); ++y)
            for (int x = std::max(0, muzzle.left); x < std::min(kTankSize, muzzle.right); ++x)
                if (OnBarrel({x + 0.5, y + 0.5}, b).inside)
                    return true;
        return false;
    };
    while (b.length > 0 && touches())
        b.length -= kStep;
}

// Makes sure a solid pixel lies on each of the box's four edges by drawing the solid pixel nearest
// to a bare edge out to it, never through keepClear. Decisions depend on the shape alone, so every
// colouring of one shape gets the same pixels.
void ReachEdges(Image& img, const Box& box, const Box& keepClear)
{
    struct Edge
    {
        int dx, dy; // the step from the inside towards this edge
    };
    for (const Edge e : {Edge{0, -1}, Edge{0, 1}, Edge{-1, 0}, Edge{1, 0}}) {
        const int edgeLine = e.dy < 0   ? box.top
                             : e.dy > 0 ? box.bottom - 1
                             : e.dx < 0 ? box.left
                                        : box.right - 1;
        int bestX = -1, bestY = -1, bestDistance = 1 << 30;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                if (img.At(x, y).IsBlack())
                    continue;
                const int distance = std::abs(e.dx != 0 ? x - edgeLine : y - edgeLine);
                if (distance >= bestDistance)
                    continue;
                bool clear = true;
                for (int k = 1; k <= distance && clear; ++k)
                    clear = !InBox(x + k * e.dx, y + k * e.dy, keepClear);
                if (clear)
                    bestX = x, bestY = y, bestDistance = distance;
            }
        if (bestX < 0)
            throw std::logic_error("a mask shape cannot reach an edge of its box");
        const Rgb c = img.At(bestX, bestY);
        for (int k = 1; k <= bestDistance; ++k)
            img.At(bestX + k * e.dx, bestY + k * e.dy) = c;
    }
}

struct TankLayers
{
    Image body; // within the body's box
    Image full; // body and barrel, within the box with the barrel
};

TankLayers DrawTank(int direction, Rgb c, int trackFrame)
{
    const Placement p = PlaceBody(direction);
    const Box muzzle = MuzzleBox(direction);
    Barrel barrel = PlaceBarrel(direction, p);
    EndBeforeMuzzle(barrel, muzzle);
    TankLayers t{Image(kTankSize, kTankSize), Image()};
    Image barrelLayer(kTankSize, kTankSize);
    for (int y = 0; y < kTankSize; ++y)
        for (int x = 0; x < kTankSize; ++x) {
            const Point centre{x + 0.5, y + 0.5};
            t.body.At(x, y) = BodyColor(p.ToLocal(centre), c, trackFrame);
            barrelLayer.At(x, y) = BarrelColor(centre, barrel, c);
        }
    ClipToBox(t.body, kMaskBoxes[kDirections + direction]);
    ReachEdges(t.body, kMaskBoxes[kDirections + direction], muzzle);
    t.full = t.body;
    t.full.Blit(barrelLayer, 0, 0, true); // the barrel lies over the hull
    ClipToBox(t.full, kMaskBoxes[direction]);
    ClearBox(t.full, muzzle);
    ReachEdges(t.full, kMaskBoxes[direction], muzzle);
    return t;
}

Image Silhouette(const Image& img)
{
    Image out(img.Width(), img.Height());
    for (int y = 0; y < img.Height(); ++y)
        for (int x = 0; x < img.Width(); ++x)
            if (!img.At(x, y).IsBlack())
                out.At(x, y) = {255, 255, 255};
    return out;
}

} // namespace

std::vector<Image> DrawTanks(int slot)
{
    std::vector<Image> out;
    for (int frame = 0; frame < 2; ++frame)
        for (int d = 0; d < kDirections; ++d)
            out.push_back(DrawTank(d, kSlotColors.at(slot), frame).full);
    return out;
}

std::vector<Image> DrawMasks()
{
    std::vector<Image> full, body;
    for (int d = 0; d < kDirections; ++d) {
        const TankLayers t = DrawTank(d, kSlotColors[0], 0);
        full.push_back(Silhouette(t.full));
        body.push_back(Silhouette(t.body));
    }
    full.insert(full.end(), body.begin(), body.end());
    full.push_back(Silhouette(DrawMissiles().front()));
    return full;
}

} // namespace datagen
