#include "core/level/World.h"
#include "core/level/WorldSprites.h"
#include "core/shell/Screen.h"
#include "display/DeviceContext.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

// Where the view lies on the back buffer.
constexpr display::RECT kViewOnBackBuffer{8, 8, 8 + kViewSize, 8 + kViewSize};
constexpr display::RECT kWholeView{0, 0, kViewSize, kViewSize};

// Brings v into 0..size-1. Positions come from level files and peers, so they may lie any number of
// level sizes away; a single correction would leave the origin outside the level and the tile walk
// outside the map.
int WrapInto(std::int64_t v, int size)
{
    if (size <= 0)
        return static_cast<int>(v);
    std::int64_t r = v % size;
    return static_cast<int>(r < 0 ? r + size : r);
}

// The paused mark: two 5-pixel strokes at each corner of the tank's square (53 pixels across, its
// far edges included), toward its inside, one pixel wide.
constexpr int kMarkSpan = kTankSize + 1;
constexpr display::RECT kPausedStrokes[] = {
    {0, 0, 5, 1},   {0, 0, 1, 5},   {0, 52, 5, 53},   {0, 48, 1, 53},
    {48, 0, 53, 1}, {52, 0, 53, 5}, {48, 52, 53, 53}, {52, 48, 53, 53},
};

} // namespace

HRESULT CWorld::CreateViewSurfaces()
{
    if (!m_screen)
        return E_FAIL;
    m_levelDrawn = m_viewHoldsLevel = m_viewShowsNoLevel = false;
    HRESULT hr = m_screen->CreateSurface(m_viewSurface, kViewSize, kViewSize);
    if (SUCCEEDED(hr))
        hr = m_screen->CreateSurface(m_level, kViewSize, kViewSize);
    if (SUCCEEDED(hr))
        hr = m_screen->CreateSurface(m_levelSpare, kViewSize, kViewSize);
    if (FAILED(hr))
        return hr;
    return m_screen->CreateSurface(m_scratchSurface, kScratchSize, kScratchSize);
}

void CWorld::SetViewOrigin(int x, int y)
{
    m_viewOriginX = x;
    m_viewOriginY = y;
    m_viewFarX = static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + kViewSize, INT32_MAX));
    m_viewFarY = static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + kViewSize, INT32_MAX));
}

ViewPoint CWorld::SetViewOriginWrapped(int x, int y)
{
    ViewPoint p{WrapInto(x, m_levelWidth), WrapInto(y, m_levelHeight)};
    SetViewOrigin(p.x, p.y);
    return p;
}

ViewPoint CWorld::CenterViewOn(int tankX, int tankY)
{
    return SetViewOriginWrapped(WrapInto(std::int64_t{tankX} - kViewCentreOffset, m_levelWidth),
                                WrapInto(std::int64_t{tankY} - kViewCentreOffset, m_levelHeight));
}

ViewPoint CWorld::FollowTank(int tankX, int tankY)
{
    WrapForView(tankX, tankY);
    std::int64_t ox = m_viewOriginX, oy = m_viewOriginY;
    if (tankX < std::int64_t{m_viewOriginX} + kViewFollowMargin)
        ox = std::int64_t{tankX} - kViewFollowMargin;
    if (tankY < std::int64_t{m_viewOriginY} + kViewFollowMargin)
        oy = std::int64_t{tankY} - kViewFollowMargin;
    const std::int64_t farRight = std::int64_t{m_viewFarX} - kViewFollowMargin;
    const std::int64_t farBottom = std::int64_t{m_viewFarY} - kViewFollowMargin;
    if (std::int64_t{tankX} + kTankSize > farRight)
        ox += std::int64_t{tankX} + kTankSize - farRight;
    if (std::int64_t{tankY} + kTankSize > farBottom)
        oy += std::int64_t{tankY} + kTankSize - farBottom;
    return SetViewOriginWrapped(WrapInto(ox, m_levelWidth), WrapInto(oy, m_levelHeight));
}

void CWorld::WrapForView(int& x, int& y) const
{
    if (m_viewFarX >= m_levelWidth && x >= 0 && x <= m_viewFarX - m_levelWidth)
        x += m_levelWidth;
    if (m_viewFarY >= m_levelHeight && y >= 0 && y <= m_viewFarY - m_levelHeight)
        y += m_levelHeight;
}

namespace {

// Cuts a blit of width x height with its top-left at (left, top) to `clip`: the source rectangle
// and where it goes. False when nothing of it is left.
bool ClipTo(const display::RECT& clip, std::int64_t left, std::int64_t top, int width, int height,
            display::RECT& source, display::RECT& dest)
{
    std::int64_t right = left + width, bottom = top + height;
    if (left >= clip.right || top >= clip.bottom || right <= clip.left || bottom <= clip.top)
        return false;
    source = {0, 0, width, height};
    if (left < clip.left) {
        source.left = static_cast<std::int32_t>(clip.left - left);
        left = clip.left;
    }
    if (top < clip.top) {
        source.top = static_cast<std::int32_t>(clip.top - top);
        top = clip.top;
    }
    if (right >= clip.right) {
        source.right -= static_cast<std::int32_t>(right - clip.right);
        right = clip.right;
    }
    if (bottom >= clip.bottom) {
        source.bottom -= static_cast<std::int32_t>(bottom - clip.bottom);
        bottom = clip.bottom;
    }
    dest = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right),
            static_cast<std::int32_t>(bottom)};
    return true;
}

} // namespace

HRESULT CWorld::BltClipped(display::Surface* target, const display::RECT& clip, std::int64_t left,
                           std::int64_t top, int width, int height, const Sprite* sprite, std::uint32_t flags)
{
    if (!m_screen || !target)
        return E_FAIL;
    // A placed object or frame whose picture has no surface is not drawn.
    if (!sprite || !sprite->surface || width <= 0 || height <= 0)
        return S_OK;
    display::RECT source, dest;
    if (!ClipTo(clip, left, top, width, height, source, dest))
        return S_OK;
    if (target == m_viewSurface.get())
        NoteSpot(dest);
    return m_screen->BltSprite(*target, &dest, *sprite, &source, flags);
}

namespace {
bool Holds(const display::RECT& outer, const display::RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}
} // namespace

void CWorld::NoteSpot(const display::RECT& spot)
{
    // A paused tank's marks hold its square: one spot for both.
    if (!m_spots.empty() && Holds(spot, m_spots.back()))
        m_spots.back() = spot;
    else if (m_spots.empty() || !Holds(m_spots.back(), spot))
        m_spots.push_back(spot);
}

namespace {
// A rectangle's side as a blit size; nothing for an empty or inverted one.
int SideOf(int from, int to)
{
    std::int64_t side = std::int64_t{to} - from;
    return side > 0 && side <= INT32_MAX ? static_cast<int>(side) : 0;
}
} // namespace

HRESULT CWorld::BltToView(int left, int top, int right, int bottom, const Sprite* sprite, std::uint32_t flags)
{
    return BltClipped(m_viewSurface.get(), kWholeView, left, top, SideOf(left, right), SideOf(top, bottom),
                      sprite, flags);
}

HRESULT CWorld::BltToScratch(int left, int top, int right, int bottom, const Sprite* sprite,
                             std::uint32_t flags)
{
    return BltClipped(m_scratchSurface.get(), display::RECT{0, 0, kScratchSize, kScratchSize}, left, top,
                      SideOf(left, right), SideOf(top, bottom), sprite, flags);
}

void CWorld::PlaceInView(int x, int y, std::int64_t& left, std::int64_t& top) const
{
    WrapForView(x, y);
    left = std::int64_t{x} - m_viewOriginX;
    top = std::int64_t{y} - m_viewOriginY;
}

HRESULT CWorld::DrawAt(int x, int y, int width, int height, const Sprite* sprite, std::uint32_t flags,
                       int* left, int* top)
{
    std::int64_t l = 0, t = 0;
    PlaceInView(x, y, l, t);
    if (left && top) {
        // Far outside the view the position is of no use to the caller's marks.
        const bool near = l > -kViewSize && l < 2 * kViewSize && t > -kViewSize && t < 2 * kViewSize;
        *left = near ? static_cast<int>(l) : -2 * kViewSize;
        *top = near ? static_cast<int>(t) : -2 * kViewSize;
    }
    return BltClipped(m_viewSurface.get(), kWholeView, l, t, width, height, sprite, flags);
}

HRESULT CWorld::DrawLevel()
{
    if (!m_screen || !m_viewSurface || !m_level || !m_levelSpare)
        return E_FAIL;
    // Whatever was written to the view since the last present, other than by the frame, leaves
    // it unknown.
    const bool touched = !display::IsEmpty(m_viewSurface->TakeChanged());
    m_spots.clear();
    m_viewWhole = true;
    m_frameOfLevel = false;
    if (!m_loaded) {
        m_shownSpots.clear();
        m_viewHoldsLevel = false;
        // Its line stands as it was drawn until something else is.
        m_viewUnchanged = m_viewShowsNoLevel && !touched;
        if (m_viewUnchanged)
            return S_OK;
        m_viewShowsNoLevel = false;
        m_screen->ColorFill(display::RGB(0, 0, 0), *m_viewSurface);
        display::ScopedDC dc(*m_viewSurface);
        if (FAILED(dc.Result()))
            return dc.Result();
        dc->SelectFont(display::Font{-13, display::FW_NORMAL, display::FIXED_PITCH, "Courier New"});
        dc->SetBkMode(display::TRANSPARENT);
        dc->SetTextColor(display::RGB(255, 255, 255));
        dc->TextOut(5, 2, "No Level Loaded!");
        m_viewShowsNoLevel = true;
        return S_OK;
    }

    m_viewShowsNoLevel = false;
    // A view written from outside the frame is drawn afresh from the tiles up, as a view that has
    // never been drawn.
    if (touched)
        m_levelDrawn = false;
    bool moved = false;
    HRESULT hr = UpdateLevelPicture(moved);
    if (FAILED(hr)) {
        m_viewHoldsLevel = false;
        return hr;
    }
    if (moved || touched || !m_viewHoldsLevel) {
        m_shownSpots.clear();
        m_viewHoldsLevel = false;
        if (FAILED(hr = CopyFromLevel(kWholeView)))
            return hr;
    } else {
        // The view is the level but where the last frame drew: give those spots back.
        for (const display::RECT& spot : m_shownSpots)
            if (FAILED(hr = CopyFromLevel(spot)))
                return hr;
        m_viewWhole = false;
    }
    m_frameOfLevel = true;
    return S_OK;
}

HRESULT CWorld::CopyFromLevel(const display::RECT& spot)
{
    return m_screen->BltSurface(*m_viewSurface, &spot, *m_level, &spot, 0, m_repaintLevel);
}

HRESULT CWorld::UpdateLevelPicture(bool& moved)
{
    if (!m_repaintLevel)
        m_repaintLevel = [this](display::Surface& level) { return DrawLevelArea(level, kWholeView); };
    moved = true;
    for (display::Surface* surface : {m_level.get(), m_levelSpare.get()}) {
        if (surface->IsLost() != DDERR_SURFACELOST)
            continue;
        if (HRESULT hr = surface->Restore(); FAILED(hr))
            return hr;
        m_levelDrawn = m_levelDrawn && surface != m_level.get();
    }
    const ViewPoint at{m_viewOriginX, m_viewOriginY};
    if (m_levelDrawn && at == m_levelAt) {
        moved = false;
        return S_OK;
    }
    // A scroll moves the picture when the view shows each level position where it showed it
    // before, moved by the scroll: on each axis that moved, both origins inside the level and the
    // view short of its far edge (at the edge, objects near it are shown once more at the other
    // side, and the tiles start again).
    const auto slides = [](int from, int to, int levelSize) {
        const auto inside = [levelSize](int o) { return o >= 0 && std::int64_t{o} + kViewSize < levelSize; };
        return from == to || (inside(from) && inside(to) && std::abs(std::int64_t{to} - from) < kViewSize);
    };
    const bool slide =
        m_levelDrawn && slides(m_levelAt.x, at.x, m_levelWidth) && slides(m_levelAt.y, at.y, m_levelHeight);
    m_levelDrawn = false;
    if (!slide) {
        HRESULT hr = DrawLevelArea(*m_level, kWholeView);
        if (FAILED(hr))
            return hr;
    } else {
        // View pixel v now shows what pixel v + d showed; what comes into view is drawn afresh.
        const int dx = at.x - m_levelAt.x, dy = at.y - m_levelAt.y;
        const display::RECT kept{std::max(0, -dx), std::max(0, -dy), std::min(kViewSize, kViewSize - dx),
                                 std::min(kViewSize, kViewSize - dy)};
        const display::RECT from{kept.left + dx, kept.top + dy, kept.right + dx, kept.bottom + dy};
        HRESULT hr = m_screen->BltSurface(*m_levelSpare, &kept, *m_level, &from, 0, m_repaintLevel);
        const display::RECT columns = dx > 0 ? display::RECT{kept.right, 0, kViewSize, kViewSize}
                                             : display::RECT{0, 0, kept.left, kViewSize};
        const display::RECT rows = dy > 0 ? display::RECT{kept.left, kept.bottom, kept.right, kViewSize}
                                          : display::RECT{kept.left, 0, kept.right, kept.top};
        for (const display::RECT& strip : {columns, rows})
            if (SUCCEEDED(hr) && !display::IsEmpty(strip))
                hr = DrawLevelArea(*m_levelSpare, strip);
        if (FAILED(hr))
            return hr;
        std::swap(m_level, m_levelSpare);
    }
    m_levelAt = at;
    m_levelDrawn = true;
    return S_OK;
}

HRESULT CWorld::DrawLevelArea(display::Surface& target, const display::RECT& area)
{
    if (!m_screen)
        return E_FAIL;
    const int tw = m_tileWidth, th = m_tileHeight;
    const int rows = kViewSize / th + 1, columns = kViewSize / tw + 1;
    // The tiles go in runs of blits, each run checked and marked once, each cell read from its row
    // of the map and its sprite from the table of tiles.
    const std::span<const Sprite> tiles = m_ownSprites->Tiles();
    constexpr std::size_t kRun = 128;
    std::array<display::Surface::Piece, kRun> run;
    std::array<const Sprite*, kRun> runSprites;
    std::size_t pending = 0;
    const auto flush = [&] {
        const std::size_t count = std::exchange(pending, 0);
        return count ? m_screen->BltSpriteRun(target, {run.data(), count}, {runSprites.data(), count}) : S_OK;
    };
    // A step of a tile, or one back by the level's width, keeps a coordinate's place in its tile:
    // the offsets hold for the whole walk, and the cell moves on by one but where x wraps or lies
    // before the level.
    const int left = WrapInto(m_viewOriginX, tw);
    int y = m_viewOriginY;
    for (int r = 0; r <= rows; ++r) {
        const int top = r * th - WrapInto(y, th);
        if (top < area.bottom && top + th > area.top) {
            // A cell outside the map reads 0, so an origin set outside the level still reads
            // inside it.
            const int mapRow = y / th;
            const std::uint8_t* cells = mapRow >= 0 && mapRow < m_mapHeight
                                            ? m_tileMap.data() + std::size_t(mapRow) * std::size_t(m_mapWidth)
                                            : nullptr;
            int x = m_viewOriginX;
            int cell = x / tw;
            for (int c = 0; c <= columns; ++c) {
                const int at = c * tw - left;
                if (at >= area.right)
                    break;
                const std::size_t index = cells && cell >= 0 && cell < m_mapWidth ? cells[cell] : 0;
                const Sprite* tile = index < tiles.size() ? &tiles[index] : nullptr;
                display::RECT source, dest;
                if (at + tw > area.left && tile && tile->surface &&
                    ClipTo(area, at, top, tw, th, source, dest)) {
                    run[pending] = {tile->surface.get(), source, dest.left, dest.top};
                    runSprites[pending] = tile;
                    if (++pending == kRun)
                        if (HRESULT hr = flush(); FAILED(hr))
                            return hr;
                }
                x += tw;
                ++cell;
                if (x >= m_levelWidth || x < tw) {
                    if (x >= m_levelWidth)
                        x -= m_levelWidth;
                    cell = x / tw;
                }
            }
        }
        y += th;
        if (y >= m_levelHeight)
            y -= m_levelHeight;
    }
    if (HRESULT hr = flush(); FAILED(hr))
        return hr;

    // The objects that may meet the view: a corner at most a picture's size before the view's,
    // or in the strip that WrapForView shows once more past the level's far edges.
    const auto near = [](int origin, int far, int levelSize, int reach) {
        std::array<CObjectGrid::Span, 2> spans{CObjectGrid::Span{std::int64_t{origin} - reach + 1, far}};
        if (levelSize > 0 && far >= levelSize)
            spans[1] = {0, std::int64_t{far} - levelSize + 1};
        return spans;
    };
    const auto xs = near(m_viewOriginX, m_viewFarX, m_levelWidth, m_objectReach.width);
    const auto ys = near(m_viewOriginY, m_viewFarY, m_levelHeight, m_objectReach.height);
    m_objectGrid.Collect(xs, ys, m_objectsNearView);
    for (const std::uint32_t index : m_objectsNearView) {
        const WorldObject& object = m_objects[index];
        if (object.picture >= kLevelMaxPictures)
            continue;
        const WorldObjectPicture& picture = m_objectPictures[object.picture];
        if (!picture.hasSurface)
            continue;
        std::int64_t l = 0, t = 0;
        PlaceInView(object.x, object.y, l, t);
        HRESULT hr =
            BltClipped(&target, area, l, t, picture.size.width, picture.size.height,
                       m_ownSprites->GetSprite({SpriteSet::ObjectPicture, static_cast<int>(object.picture)}),
                       picture.blitFlags);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CWorld::DrawTank(TankData tank)
{
    // The record comes from a peer: a slot, direction or frame out of range has no picture.
    if (tank.slot < 0 || tank.slot >= kColourSlots || tank.direction >= kDirectionCount ||
        tank.trackFrame > 1)
        return S_OK;
    const Sprite* picture =
        m_ownSprites->GetSprite({SpriteSet::Tank, TankSpriteIndex(tank.slot, static_cast<int>(tank.direction),
                                                                  static_cast<int>(tank.trackFrame))});
    int l = 0, t = 0;
    HRESULT hr = DrawAt(tank.x, tank.y, kTankSize, kTankSize, picture, kBlitKeySrc, &l, &t);
    if (FAILED(hr) || !(tank.stateFlags & kTankPaused))
        return hr;
    return DrawPausedMark(l, t, display::ToPixel(tank.colour));
}

HRESULT CWorld::DrawPausedMark(int left, int top, std::uint32_t pixel)
{
    const display::RECT square{left, top, left + kMarkSpan, top + kMarkSpan};
    const display::RECT seen{std::max(0, square.left), std::max(0, square.top),
                             std::min(kViewSize, square.right), std::min(kViewSize, square.bottom)};
    if (display::IsEmpty(seen))
        return S_OK;
    NoteSpot(seen);
    for (const display::RECT& stroke : kPausedStrokes) {
        const display::RECT r{std::max(seen.left, left + stroke.left), std::max(seen.top, top + stroke.top),
                              std::min(seen.right, left + stroke.right),
                              std::min(seen.bottom, top + stroke.bottom)};
        if (display::IsEmpty(r))
            continue;
        if (HRESULT hr = m_viewSurface->Fill(&r, pixel); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CWorld::DrawMissile(int slot, int x, int y)
{
    if (slot < 0 || slot >= kColourSlots)
        return S_OK;
    return DrawAt(x, y, kMissileSize, kMissileSize, m_ownSprites->GetSprite({SpriteSet::Missile, slot}),
                  kBlitKeySrc);
}

HRESULT CWorld::DrawAnimation(int x, int y, int frame)
{
    const Sprite* picture = m_ownSprites->GetSprite({SpriteSet::Animation, frame});
    if (!picture)
        return S_OK;
    return DrawAt(x, y, picture->picture.Width(), picture->picture.Height(), picture, kBlitKeySrc);
}

HRESULT CWorld::PresentView(bool whole)
{
    if (!m_screen || !m_viewSurface)
        return E_FAIL;
    // Only the frame's spots and those it gave back can have changed; a view that was written
    // anywhere else (a surface restored under a blit) is copied whole.
    display::RECT bounds{};
    const auto take = [&bounds](const display::RECT& r) {
        bounds = display::IsEmpty(bounds)
                     ? r
                     : display::RECT{std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                                     std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
    };
    for (const auto* spots : {&m_shownSpots, &m_spots})
        for (const display::RECT& spot : *spots)
            take(spot);
    const display::RECT written = m_viewSurface->TakeChanged();
    if (std::exchange(m_viewUnchanged, false) && !whole && display::IsEmpty(written)) {
        m_viewWhole = true;
        return S_OK;
    }
    const bool strays =
        !m_viewWhole && !display::IsEmpty(written) && (display::IsEmpty(bounds) || !Holds(bounds, written));
    whole = whole || m_viewWhole || !m_frameOfLevel || strays;
    HRESULT hr = S_OK;
    if (whole) {
        hr = m_screen->BltSurfaceToBack(&kViewOnBackBuffer, *m_viewSurface, nullptr, 0);
    } else {
        const auto copy = [this](const display::RECT& spot) {
            const display::RECT onBack{spot.left + kViewOnBackBuffer.left, spot.top + kViewOnBackBuffer.top,
                                       spot.right + kViewOnBackBuffer.left,
                                       spot.bottom + kViewOnBackBuffer.top};
            return m_screen->BltSurfaceToBack(&onBack, *m_viewSurface, &spot, 0);
        };
        for (const display::RECT& spot : m_spots)
            if (SUCCEEDED(hr))
                hr = copy(spot);
        // A spot drawn again where it was needs one copy.
        for (const display::RECT& spot : m_shownSpots)
            if (SUCCEEDED(hr) && std::find(m_spots.begin(), m_spots.end(), spot) == m_spots.end())
                hr = copy(spot);
    }
    m_viewHoldsLevel = SUCCEEDED(hr) && m_frameOfLevel && !strays;
    std::swap(m_shownSpots, m_spots);
    m_spots.clear();
    m_viewWhole = true;
    m_frameOfLevel = false;
    return hr;
}
