/*
 * Decides whether a tank or a missile touches a wall, an object or another tank, and picks drop
 * zones. The tank tests compare boxes first; where these meet, the obstacles are drawn into the
 * world's one scratch surface, placed relative to the tank, and compared pixel by pixel with a
 * mask sprite. Each such test clears the scratch surface before drawing, so two tests must not
 * overlap in time. Missiles meet walls by boxes alone, either by a scan of all objects or through
 * CWallIndex, whose Refresh must run before HitsWall and again after the level or its objects
 * change.
 */
#include "core/play/Collision.h"

#include "core/level/WorldSprites.h"
#include "core/shell/Screen.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Positions come from level files and peers: rectangles are kept in 64 bits so that no sum wraps.
struct Box
{
    // Right and bottom lie just outside the box. The default box is empty, which makes it the
    // starting value for Union.
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    bool Overlaps(const Box& b) const
    {
        // The comparisons are strict, so boxes that share just an edge do not overlap: 0 to 10 and
        // 10 to 20 are apart.
        return right > b.left && left < b.right && bottom > b.top && top < b.bottom;
    }
    Box Minus(std::int64_t x, std::int64_t y) const { return {left - x, top - y, right - x, bottom - y}; }
    Box Intersect(const Box& b) const
    {
        // Boxes that lie apart give reversed edges, such as left 30 and right 20, which Empty
        // reports as empty.
        return {std::max(left, b.left), std::max(top, b.top), std::min(right, b.right),
                std::min(bottom, b.bottom)};
    }
    Box Union(const Box& b) const
    {
        // An empty box has no place of its own; without this test the union would stretch to 0, 0.
        if (Empty())
            return b;
        return {std::min(left, b.left), std::min(top, b.top), std::max(right, b.right),
                std::max(bottom, b.bottom)};
    }
};

// Saturates at the limits of int, so a far-off position stays far off on its own side instead of
// wrapping round to a near one.
int Clamp32(std::int64_t v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

Box MaskBoxAt(int mask, std::int64_t x, std::int64_t y)
{
    // TankCollides uses mask d for the tank with its barrel and kDirectionCount + d for the body
    // alone.
    const MaskBox& m = GetMaskBox(mask);
    return {x + m.left, y + m.top, x + m.right, y + m.bottom};
}

struct ViewPos
{
    std::int64_t x, y;
};

ViewPos ForView(const CWorld& world, int x, int y)
{
    world.WrapForView(x, y);
    return {x, y};
}

// The placed objects of one kind whose pictures can be drawn, with their rectangles as the view
// places them.
template <class Visit> bool ForEachObjectOfKind(const CWorld& world, std::uint32_t kind, Visit visit)
{
    for (int i = 0; i < world.GetObjectCount(); ++i) {
        const WorldObject& o = world.GetObject(i);
        // The picture number is checked before it serves as an index; an object with a number out
        // of range is passed over.
        if (o.picture >= kLevelMaxPictures)
            continue;
        const WorldObjectPicture& picture = world.GetObjectPicture(static_cast<int>(o.picture));
        if (picture.kind != kind || !picture.hasSurface)
            continue;
        const ViewPos q = ForView(world, o.x, o.y);
        // A visitor that returns true ends the walk, and that becomes the result.
        if (visit(o, picture, Box{q.x, q.y, q.x + picture.size.width, q.y + picture.size.height}))
            return true;
    }
    return false;
}

display::RECT ToRect(const Box& b)
{
    return {Clamp32(b.left), Clamp32(b.top), Clamp32(b.right), Clamp32(b.bottom)};
}

// Both boxes are relative to the tank's view position, and the same coordinates address the mask
// sprite and the scratch surface. Intersecting them limits the pixel scan to the part of the
// mask's box where something was drawn.
bool ScratchOverlap(CWorld& world, int mask, const Box& box, const Box& drawn)
{
    const Sprite* maskSprite = world.GetSprites().GetSprite({SpriteSet::Mask, mask});
    display::Surface* scratch = world.GetScratchSurface();
    if (!maskSprite || !scratch)
        return true; // as a lock that fails
    return MaskOverlap(*maskSprite, *scratch, ToRect(box.Intersect(drawn)));
}

// Lock one surface read-only under r: a lost surface is restored (and repainted when it is a
// sprite) and locked again, a blit still in progress waits; the tries are bounded, since a surface
// that cannot be restored stays lost.
HRESULT LockForRead(display::Surface& surface, const Sprite* sprite, const display::RECT& r,
                    display::LockedRect& out)
{
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < 8; ++attempt) {
        hr = surface.Lock(&r, out, display::DDLOCK_WAIT | display::DDLOCK_READONLY);
        if (hr == DDERR_SURFACELOST && sprite) {
            if (FAILED(surface.Restore()))
                return hr;
            // Restoring a lost surface brings back its memory but not its picture, so the sprite
            // is painted again before the next try.
            sprite->Repaint();
            continue;
        }
        if (hr == DDERR_WASSTILLDRAWING)
            continue;
        return hr;
    }
    return hr;
}

bool PixelSet(const std::uint8_t* at, int bytesPerPixel)
{
    // Four-byte pixels are judged as a whole by IsSetPixel; in other sizes one byte that is not
    // zero makes the pixel set. The copy avoids reading through a pointer that may not be aligned.
    if (bytesPerPixel == 4) {
        std::uint32_t v;
        std::memcpy(&v, at, 4);
        return display::IsSetPixel(v);
    }
    for (int i = 0; i < bytesPerPixel; ++i)
        if (at[i] != 0)
            return true;
    return false;
}

} // namespace

bool MaskOverlap(const Sprite& mask, display::Surface& scratch, display::RECT r)
{
    if (!mask.surface)
        return true;
    display::Surface& maskSurface = *mask.surface;
    // Only what both surfaces hold is compared: a mask smaller than its tank has no pixels outside.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min({r.right, maskSurface.Width(), scratch.Width()});
    r.bottom = std::min({r.bottom, maskSurface.Height(), scratch.Height()});
    // No common area means no overlap, and this is settled before the locks, whose failure would
    // count as an overlap.
    if (r.right <= r.left || r.bottom <= r.top)
        return false;

    bool answer = false;
    display::LockedRect m, s;
    const bool maskLocked = SUCCEEDED(LockForRead(maskSurface, &mask, r, m));
    const bool scratchLocked =
        SUCCEEDED(scratch.Lock(&r, s, display::DDLOCK_WAIT | display::DDLOCK_READONLY));
    // When either surface cannot be locked the answer is an overlap, and no pixel is read.
    answer = !maskLocked || !scratchLocked;
    if (!answer) {
        const int mb = m.bitsPerPixel / 8, sb = s.bitsPerPixel / 8;
        // The locked bits begin at the corner of r, so x and y count from 0 here and not from
        // r.left and r.top. Rows are a pitch apart, which may differ from the width in bytes.
        for (int y = 0; y < r.Height() && !answer; ++y) {
            const std::uint8_t* mRow = m.bits + std::ptrdiff_t{y} * m.pitch;
            const std::uint8_t* sRow = s.bits + std::ptrdiff_t{y} * s.pitch;
            for (int x = 0; x < r.Width(); ++x) {
                if (PixelSet(mRow + std::ptrdiff_t{x} * mb, mb) &&
                    PixelSet(sRow + std::ptrdiff_t{x} * sb, sb)) {
                    answer = true;
                    break;
                }
            }
        }
    }
    // Each surface is unlocked just when its own lock succeeded, with the rectangle it was locked
    // under.
    if (maskLocked)
        maskSurface.Unlock(&r);
    if (scratchLocked)
        scratch.Unlock(&r);
    return answer;
}

// Tests a place and direction for the local tank, whose own record is skipped in the roster. Pass
// 1 returns at once on a hit; otherwise pass 2 decides.
bool TankCollides(CWorld& world, CScreen& screen, const CPlayerRoster& roster, int x, int y,
                  std::uint32_t direction, std::uint32_t)
{
    display::Surface* scratch = world.GetScratchSurface();
    if (!scratch)
        return false;
    const int d = static_cast<int>(direction % kDirectionCount);
    // This point becomes the origin of the scratch surface in both passes.
    const ViewPos p = ForView(world, x, y);

    // Pass 1: the tank with its barrel against the other tanks and the walls.
    Box box = MaskBoxAt(d, p.x, p.y);
    screen.ColorFill(0, *scratch);
    Box drawn;
    int n = 0;
    for (CPlayer* other = roster.First(); other; other = roster.Next(other)) {
        // A dead tank is no obstacle unless it is also waiting.
        if (other->local || ((other->tank.stateFlags & kTankDead) && !other->waiting))
            continue;
        const int od = static_cast<int>(other->tank.direction % kDirectionCount);
        const ViewPos q = ForView(world, other->tank.x, other->tank.y);
        const Box qbox = MaskBoxAt(od, q.x, q.y);
        if (!box.Overlaps(qbox))
            continue;
        // With this tank at 100, 50 and the other at 130, 60, the other's mask is drawn at 30, 10.
        const int left = Clamp32(q.x - p.x), top = Clamp32(q.y - p.y);
        world.BltToScratch(left, top, left + kTankSize, top + kTankSize,
                           world.GetSprites().GetSprite({SpriteSet::Mask, od}), kBlitKeySrc);
        drawn = drawn.Union(qbox.Minus(p.x, p.y));
        ++n;
    }
    bool dcFailed = false;
    ForEachObjectOfKind(
        world, kObjectStopsAll, [&](const WorldObject&, const WorldObjectPicture&, const Box& qbox) {
            if (!box.Overlaps(qbox))
                return false;
            const Box local = qbox.Minus(p.x, p.y);
            const display::RECT fill = ToRect(local.Intersect({0, 0, kScratchSize, kScratchSize}));
            // A wall is filled as a solid rectangle whatever its picture looks like. White has its
            // bits set, so PixelSet counts it.
            if (FAILED(scratch->Fill(&fill, 0xFFFFFF))) {
                dcFailed = true;
                return true;
            }
            drawn = drawn.Union(local);
            ++n;
            return false;
        });
    if (dcFailed)
        return false;
    // With nothing drawn, the pixel comparison is skipped and pass 2 follows.
    if (n >= 1 && ScratchOverlap(world, d, box.Minus(p.x, p.y), drawn))
        return true;

    // Pass 2: the body alone against the pixels of the objects that stop tanks.
    box = MaskBoxAt(kDirectionCount + d, p.x, p.y);
    // The shapes of pass 1 must go, or the body would be compared with them as well.
    screen.ColorFill(0, *scratch);
    drawn = Box{};
    n = 0;
    bool bltFailed = false;
    ForEachObjectOfKind(
        world, kObjectStopsTanks,
        [&](const WorldObject& o, const WorldObjectPicture& picture, const Box& qbox) {
            if (!box.Overlaps(qbox))
                return false;
            const Box local = qbox.Minus(p.x, p.y);
            const Sprite* sprite =
                world.GetSprites().GetSprite({SpriteSet::ObjectPicture, static_cast<int>(o.picture)});
            // Here the object's own picture is drawn with its own blit flags, so its shape counts
            // and not its whole rectangle.
            if (FAILED(world.BltToScratch(Clamp32(local.left), Clamp32(local.top), Clamp32(local.right),
                                          Clamp32(local.bottom), sprite, picture.blitFlags))) {
                bltFailed = true;
                return true;
            }
            drawn = drawn.Union(local);
            ++n;
            return false;
        });
    if (bltFailed || n == 0)
        return false;
    return ScratchOverlap(world, kDirectionCount + d, box.Minus(p.x, p.y), drawn);
}

// Looks at every placed object on each call and compares boxes alone. CWallIndex::HitsWall asks
// the same question through a grid.
bool MissileHitsWall(const CWorld& world, int x, int y)
{
    const ViewPos m = ForView(world, x, y);
    const Box mbox{m.x, m.y, m.x + kMissileSize, m.y + kMissileSize};
    return ForEachObjectOfKind(
        world, kObjectStopsAll,
        [&](const WorldObject&, const WorldObjectPicture&, const Box& q) { return mbox.Overlaps(q); });
}

bool MissileHitsTank(CWorld& world, CScreen& screen, int x, int y, const CPlayer& player)
{
    display::Surface* scratch = world.GetScratchSurface();
    if (!scratch)
        return false;
    screen.ColorFill(0, *scratch);
    const int d = static_cast<int>(player.tank.direction % kDirectionCount);
    const ViewPos p = ForView(world, player.tank.x, player.tank.y);
    const Box tbox = MaskBoxAt(d, p.x, p.y);
    const ViewPos m = ForView(world, x, y);
    const Box mbox{m.x, m.y, m.x + kMissileSize, m.y + kMissileSize};
    if (!tbox.Overlaps(mbox))
        return false;
    // The roles are the reverse of TankCollides: the tank's mask is the one compared, and the
    // missile is drawn. A tank at 200, 100 and a missile at 210, 130 put the missile's mask at 10,
    // 30.
    const int left = Clamp32(m.x - p.x), top = Clamp32(m.y - p.y);
    world.BltToScratch(left, top, left + kMissileSize, top + kMissileSize,
                       world.GetSprites().GetSprite({SpriteSet::Mask, kMissileMask}), kBlitKeySrc);
    return ScratchOverlap(world, d, tbox.Minus(p.x, p.y), mbox.Minus(p.x, p.y));
}

int RandomDropZone(const CWorld& world, const std::function<int()>& random)
{
    const int count = world.GetMaxPlayers();
    if (count <= 0 || !random)
        return 0;
    const int r = random() % count;
    // The remainder takes the sign of the random number: with 4 players, -7 leaves -3, which
    // becomes 1.
    return r < 0 ? r + count : r;
}

int NextDropZone(const CWorld& world, int index)
{
    // Goes round: with 4 players, 2 leads to 3 and 3 leads back to 0. A negative index also leads
    // to 0.
    return index + 1 < world.GetMaxPlayers() && index + 1 >= 0 ? index + 1 : 0;
}

WorldDropZone GetDropZone(const CWorld& world, int index)
{
    // An index outside the players' range yields a default zone instead of reaching the world's
    // table.
    if (index < 0 || index >= world.GetMaxPlayers() || index >= kLevelMaxPlayers)
        return {};
    return world.GetDropZone(index);
}

namespace {

// What the index depends on: the level's size and every placed object with its picture.
std::uint64_t WallFingerprint(const CWorld& world)
{
    std::uint64_t h = 1469598103934665603ull;
    // Each value is folded in before the multiplication, so the order of the objects matters as
    // well as their values.
    const auto mix = [&h](std::int64_t v) {
        h ^= static_cast<std::uint64_t>(v);
        h *= 1099511628211ull;
    };
    mix(world.IsLevelLoaded());
    mix(world.GetLevelWidth());
    mix(world.GetLevelHeight());
    mix(world.GetObjectCount());
    for (int i = 0; i < world.GetObjectCount(); ++i) {
        const WorldObject& o = world.GetObject(i);
        mix(o.x);
        mix(o.y);
        mix(o.picture);
        if (o.picture < kLevelMaxPictures) {
            const WorldObjectPicture& p = world.GetObjectPicture(static_cast<int>(o.picture));
            mix(p.kind);
            mix(p.hasSurface);
            mix(p.size.width);
            mix(p.size.height);
        }
    }
    return h;
}

} // namespace

namespace {
// Limits the number of cells along the longer side of the grid.
constexpr int kMaxGridSide = 256;
constexpr std::int64_t kMinCellSize = 64;
// A wall that covers more cells than this goes to a separate list that every query checks, which
// bounds the entries one wall can add.
constexpr std::int64_t kMaxCellsPerWall = 64;
} // namespace

// Rebuilds the grid when the fingerprint has changed. An unchanged level still costs one pass over
// the objects to compute it.
void CWallIndex::Refresh(const CWorld& world)
{
    const std::uint64_t fingerprint = WallFingerprint(world);
    if (m_built && fingerprint == m_fingerprint)
        return;
    m_walls.clear();
    m_cellStart.clear();
    m_cellWalls.clear();
    m_bigWalls.clear();
    // Without walls these bounds give a grid of one empty cell, so the arithmetic below needs no
    // special case.
    std::int64_t minX = 0, minY = 0, maxX = 1, maxY = 1;
    for (int i = 0; i < world.GetObjectCount(); ++i) {
        const WorldObject& o = world.GetObject(i);
        if (o.picture >= kLevelMaxPictures)
            continue;
        const WorldObjectPicture& p = world.GetObjectPicture(static_cast<int>(o.picture));
        if (p.kind != kObjectStopsAll || !p.hasSurface || p.size.width <= 0 || p.size.height <= 0)
            continue;
        // Walls are stored where the level places them; the view's wrapping is applied at query
        // time.
        const Wall w{o.x, o.y, p.size.width, p.size.height};
        if (m_walls.empty()) {
            // The first wall replaces the default bounds, so the grid is not stretched to 0, 0
            // when the walls lie far from it.
            minX = w.left, minY = w.top, maxX = w.left + w.width, maxY = w.top + w.height;
        } else {
            minX = std::min(minX, w.left), minY = std::min(minY, w.top);
            maxX = std::max(maxX, w.left + w.width), maxY = std::max(maxY, w.top + w.height);
        }
        m_walls.push_back(w);
    }
    m_originX = minX;
    m_originY = minY;
    const std::int64_t side = std::max(maxX - minX, maxY - minY);
    // Rounding up keeps the grid within its limit: a side of 20000 gives cells of 79 and 254 of
    // them, while a side of 5000 falls back to the minimum of 64 and needs 79.
    m_cellSize = std::max(kMinCellSize, (side + kMaxGridSide - 1) / kMaxGridSide);
    m_columns = static_cast<int>((maxX - minX + m_cellSize - 1) / m_cellSize);
    m_rows = static_cast<int>((maxY - minY + m_cellSize - 1) / m_cellSize);

    // Counting first, then filling, keeps the cells in one block.
    const std::size_t cells = static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_rows);
    std::vector<std::uint32_t> count(cells + 1, 0);
    const auto cover = [&](const Wall& w, auto&& each) {
        // Subtracting 1 finds the last position inside the wall. With cells of 64, a wall from 0
        // to 64 stays in cell 0 and does not spill into cell 1.
        const std::int64_t cx0 = (w.left - m_originX) / m_cellSize,
                           cx1 = (w.left + w.width - 1 - m_originX) / m_cellSize;
        const std::int64_t cy0 = (w.top - m_originY) / m_cellSize,
                           cy1 = (w.top + w.height - 1 - m_originY) / m_cellSize;
        // An oversized wall is refused before any cell is visited, so the counting and the filling
        // pass agree on what is in the grid.
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kMaxCellsPerWall)
            return false;
        for (std::int64_t cy = cy0; cy <= cy1; ++cy)
            for (std::int64_t cx = cx0; cx <= cx1; ++cx)
                each(static_cast<std::size_t>(cy * m_columns + cx));
        return true;
    };
    // Each count is kept one place further on, so the running sum below turns it into start
    // positions: counts of 2, 0 and 3 are held as 0, 2, 0, 3 and become 0, 2, 2, 5.
    for (const Wall& w : m_walls)
        cover(w, [&](std::size_t c) { ++count[c + 1]; });
    for (std::size_t c = 0; c < cells; ++c)
        count[c + 1] += count[c];
    // The copy keeps the starts, while `count` goes on as the write position of each cell in the
    // filling pass.
    m_cellStart = count;
    m_cellWalls.resize(m_cellStart[cells]);
    for (std::uint32_t i = 0; i < m_walls.size(); ++i)
        if (!cover(m_walls[i], [&](std::size_t c) { m_cellWalls[count[c]++] = i; }))
            m_bigWalls.push_back(i);
    m_fingerprint = fingerprint;
    m_built = true;
}

// Offers the walls near a rectangle to `visit` until one returns true. A wall that spans several
// cells can be offered more than once, so `visit` must not depend on seeing it once. The oversized
// walls are offered first, wherever the rectangle lies.
template <class Visit>
bool CWallIndex::AnyNear(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                         Visit visit) const
{
    for (std::uint32_t i : m_bigWalls)
        if (visit(m_walls[i]))
            return true;
    if (m_columns <= 0 || m_rows <= 0)
        return false;
    // Clamping keeps the cells inside the grid. A rectangle beyond the right or bottom side gets a
    // first cell greater than the last, and the loops do not run.
    const std::int64_t cx0 = std::max<std::int64_t>(0, (left - m_originX) / m_cellSize);
    const std::int64_t cy0 = std::max<std::int64_t>(0, (top - m_originY) / m_cellSize);
    const std::int64_t cx1 = std::min<std::int64_t>(m_columns - 1, (right - 1 - m_originX) / m_cellSize);
    const std::int64_t cy1 = std::min<std::int64_t>(m_rows - 1, (bottom - 1 - m_originY) / m_cellSize);
    // Division rounds towards zero, so a rectangle ending 10 before the origin would be taken for
    // cell 0; it is turned away here.
    if (right - 1 < m_originX || bottom - 1 < m_originY)
        return false;
    for (std::int64_t cy = cy0; cy <= cy1; ++cy)
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            const std::size_t c = static_cast<std::size_t>(cy * m_columns + cx);
            // The entries of cell c end where those of cell c + 1 begin, which is why the table
            // has one entry more than there are cells.
            for (std::uint32_t k = m_cellStart[c]; k < m_cellStart[c + 1]; ++k)
                if (visit(m_walls[m_cellWalls[k]]))
                    return true;
        }
    return false;
}

// Uses the grid as the last Refresh left it.
bool CWallIndex::HitsWall(const CWorld& world, int x, int y) const
{
    const ViewPos m = ForView(world, x, y);
    const Box mbox{m.x, m.y, m.x + kMissileSize, m.y + kMissileSize};
    // The grid just narrows the choice; this test places the wall as the view does and decides.
    const auto meets = [&](const Wall& w) {
        const ViewPos q = ForView(world, static_cast<int>(w.left), static_cast<int>(w.top));
        return mbox.Overlaps(Box{q.x, q.y, q.x + w.width, q.y + w.height});
    };
    // The view places a wall where it lies or one level size further right or down: the walls
    // that may meet the missile lie near it, or near it less those sizes.
    const std::int64_t w = world.GetLevelWidth(), h = world.GetLevelHeight();
    // In a level 1000 wide, a wall at 10 may be placed at 1010. A missile at 1012 finds it by
    // looking at 1012 - 1000 = 12. The four combinations cover a shift right, down, both or
    // neither.
    for (std::int64_t sx : {std::int64_t{0}, w})
        for (std::int64_t sy : {std::int64_t{0}, h})
            if (AnyNear(mbox.left - sx, mbox.top - sy, mbox.right - sx, mbox.bottom - sy, meets))
                return true;
    return false;
}
