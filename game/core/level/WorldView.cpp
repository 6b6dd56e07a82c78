#include "core/level/World.h"
#include "core/level/WorldSprites.h"
#include "core/shell/Screen.h"
#include "display/DeviceContext.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

// Where the view lies on the back buffer.
constexpr display::RECT kViewOnBackBuffer{8, 8, 8 + kViewSize, 8 + kViewSize};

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

// The paused mark: two 5-pixel strokes at each corner of the tank's square, toward its inside.
void DrawPausedMark(display::DeviceContext& dc, int l, int t)
{
    struct Stroke
    {
        int x0, y0, x1, y1;
    };
    const int r = l + kTankSize, b = t + kTankSize;
    const Stroke strokes[] = {
        {l, t, l + 5, t}, {l, t, l, t + 5}, {l, b, l + 5, b}, {l, b, l, b - 5},
        {r, t, r - 5, t}, {r, t, r, t + 5}, {r, b, r - 5, b}, {r, b, r, b - 5},
    };
    for (const Stroke& s : strokes) {
        dc.MoveToEx(s.x0, s.y0);
        dc.LineTo(s.x1, s.y1);
    }
}

} // namespace

HRESULT CWorld::CreateViewSurfaces()
{
    if (!m_screen)
        return E_FAIL;
    HRESULT hr = m_screen->CreateSurface(m_viewSurface, kViewSize, kViewSize);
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

HRESULT CWorld::BltClipped(display::Surface* target, int size, std::int64_t left, std::int64_t top, int width,
                           int height, const Sprite* sprite, std::uint32_t flags)
{
    if (!m_screen || !target)
        return E_FAIL;
    // A placed object or frame whose picture has no surface is not drawn.
    if (!sprite || !sprite->surface || width <= 0 || height <= 0)
        return S_OK;
    std::int64_t right = left + width, bottom = top + height;
    if (left >= size || top >= size || right <= 0 || bottom <= 0)
        return S_OK;
    display::RECT source{0, 0, width, height};
    if (left < 0) {
        source.left = static_cast<std::int32_t>(-left);
        left = 0;
    }
    if (top < 0) {
        source.top = static_cast<std::int32_t>(-top);
        top = 0;
    }
    if (right >= size) {
        source.right -= static_cast<std::int32_t>(right - size);
        right = size;
    }
    if (bottom >= size) {
        source.bottom -= static_cast<std::int32_t>(bottom - size);
        bottom = size;
    }
    const display::RECT dest{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                             static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
    return m_screen->BltSprite(*target, &dest, *sprite, &source, flags);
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
    return BltClipped(m_viewSurface.get(), kViewSize, left, top, SideOf(left, right), SideOf(top, bottom),
                      sprite, flags);
}

HRESULT CWorld::BltToScratch(int left, int top, int right, int bottom, const Sprite* sprite,
                             std::uint32_t flags)
{
    return BltClipped(m_scratchSurface.get(), kScratchSize, left, top, SideOf(left, right),
                      SideOf(top, bottom), sprite, flags);
}

HRESULT CWorld::DrawAt(int x, int y, int width, int height, const Sprite* sprite, std::uint32_t flags,
                       int* left, int* top)
{
    WrapForView(x, y);
    const std::int64_t l = std::int64_t{x} - m_viewOriginX, t = std::int64_t{y} - m_viewOriginY;
    if (left && top) {
        // Far outside the view the position is of no use to the caller's marks.
        const bool near = l > -kViewSize && l < 2 * kViewSize && t > -kViewSize && t < 2 * kViewSize;
        *left = near ? static_cast<int>(l) : -2 * kViewSize;
        *top = near ? static_cast<int>(t) : -2 * kViewSize;
    }
    return BltClipped(m_viewSurface.get(), kViewSize, l, t, width, height, sprite, flags);
}

HRESULT CWorld::DrawLevel()
{
    if (!m_screen || !m_viewSurface)
        return E_FAIL;
    if (!m_loaded) {
        m_screen->ColorFill(display::RGB(0, 0, 0), *m_viewSurface);
        display::ScopedDC dc(*m_viewSurface);
        if (FAILED(dc.Result()))
            return dc.Result();
        dc->SelectFont(display::Font{-13, display::FW_NORMAL, display::FIXED_PITCH, "Courier New"});
        dc->SetBkMode(display::TRANSPARENT);
        dc->SetTextColor(display::RGB(255, 255, 255));
        dc->TextOut(5, 2, "No Level Loaded!");
        return S_OK;
    }

    const int tw = m_tileWidth, th = m_tileHeight;
    const int rows = kViewSize / th + 1, columns = kViewSize / tw + 1;
    // A step of a tile, or one back by the level's width, keeps a coordinate's place in its tile:
    // the offsets hold for the whole walk, and the cell moves on by one but where x wraps or lies
    // before the level.
    const int left = WrapInto(m_viewOriginX, tw);
    int y = m_viewOriginY;
    for (int r = 0; r <= rows; ++r) {
        const int top = r * th - WrapInto(y, th);
        int x = m_viewOriginX;
        int cell = x / tw;
        for (int c = 0; c <= columns; ++c) {
            // GetTile reads 0 for a cell outside the map, so an origin set outside the level
            // still reads inside it.
            const Sprite* tile =
                m_ownSprites->GetSprite({SpriteSet::Tile, static_cast<int>(GetTile(cell, y / th))});
            HRESULT hr = BltClipped(m_viewSurface.get(), kViewSize, c * tw - left, top, tw, th, tile, 0);
            if (FAILED(hr))
                return hr;
            x += tw;
            ++cell;
            if (x >= m_levelWidth || x < tw) {
                if (x >= m_levelWidth)
                    x -= m_levelWidth;
                cell = x / tw;
            }
        }
        y += th;
        if (y >= m_levelHeight)
            y -= m_levelHeight;
    }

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
        HRESULT hr =
            DrawAt(object.x, object.y, picture.size.width, picture.size.height,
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
    display::ScopedDC dc(*m_viewSurface);
    if (FAILED(dc.Result()))
        return dc.Result();
    dc->SelectPen(display::Pen{display::PS_SOLID, 0, tank.colour});
    DrawPausedMark(*dc, l, t);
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

HRESULT CWorld::PresentView()
{
    if (!m_screen || !m_viewSurface)
        return E_FAIL;
    return m_screen->BltSurfaceToBack(&kViewOnBackBuffer, *m_viewSurface, nullptr, 0);
}
