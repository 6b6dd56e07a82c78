/*
 * Owns the back buffer, draws surfaces and sprites onto it and hands it to the window, restoring
 * surfaces that report DDERR_SURFACELOST and retrying a bounded number of times. Single blits go
 * through BltRestoring; a run of sprites takes a direct path and falls back to a single blit for
 * the piece that met a lost surface. Create has to succeed first: without a back buffer the
 * methods that use it fail or do nothing. m_backBufferRestored records that the buffer was
 * restored along the way. The player colour slots at the end are independent of the drawing.
 */
#include "core/shell/Screen.h"

#include "core/shell/GameWindow.h"
#include "core/shell/Sprite.h"
#include "display/DeviceContext.h"

namespace {

// A surface the system keeps taking away is given up on after this many restores in one call,
// instead of spinning on it forever.
constexpr int kRestoreAttempts = 4;

// Guards the array accesses below, including against the -1 that Allocate returns when no slot is
// free.
bool InSlotRange(int slot)
{
    return slot >= 0 && slot < CPlayerColors::kSlotCount;
}

} // namespace

CScreen::CScreen(IGameWindow& window) : m_window(window) {}

CScreen::~CScreen() = default;

HRESULT CScreen::Create()
{
    return display::CreateSurface(kClientWidth, kClientHeight, m_backBuffer);
}

HRESULT CScreen::CreateSurface(std::unique_ptr<display::Surface>& out, int width, int height)
{
    return display::CreateSurface(width, height, out);
}

HRESULT CScreen::GetBackDC(display::HDC& out)
{
    if (!m_backBuffer)
        return E_FAIL;
    return m_backBuffer->GetDC(out);
}

void CScreen::ReleaseBackDC(display::HDC dc)
{
    if (m_backBuffer)
        m_backBuffer->ReleaseDC(dc);
}

void CScreen::ClearBackBuffer(COLORREF colour)
{
    if (m_backBuffer)
        ColorFill(colour, *m_backBuffer);
}

void CScreen::ColorFill(COLORREF colour, display::Surface& surface)
{
    const std::uint32_t pixel = display::ToPixel(colour);
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        // Another turn is taken only after a lost surface was successfully restored. Success, a
        // different error or a failed restore all end the call, and the caller is not told which.
        if (surface.Fill(nullptr, pixel) != DDERR_SURFACELOST || FAILED(surface.Restore()))
            return;
    }
}

namespace {

// A blit that brings lost surfaces back and tries again; `repaint(src)` paints a restored source.
// A template, so that the blits of a frame build no callable.
template <class Repaint>
HRESULT BltRestoring(display::Surface& dst, const display::RECT* dstRect, display::Surface& src,
                     const display::RECT* srcRect, std::uint32_t flags, const Repaint& repaint)
{
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        hr = dst.Blt(dstRect, src, srcRect, flags | display::DDBLT_WAIT);
        if (hr != DDERR_SURFACELOST)
            return hr;
        // Restoring gives the surface back but not its picture, so the source is repainted before
        // the next attempt copies from it. A failed repaint ends the blit with that error.
        if (src.IsLost() == DDERR_SURFACELOST) {
            HRESULT restored = src.Restore();
            if (FAILED(restored))
                return restored;
            if (FAILED(restored = repaint(src)))
                return restored;
        }
        // Restored on each retry, even when only the source was lost. The destination is not
        // repainted here, which is why the blits to the back buffer note a restore in
        // m_backBufferRestored.
        HRESULT restored = dst.Restore();
        if (FAILED(restored))
            return restored;
    }
    // Reached when each attempt met a lost surface, so the caller gets DDERR_SURFACELOST.
    return hr;
}

} // namespace

HRESULT CScreen::BltSurface(display::Surface& dst, const display::RECT* dstRect, display::Surface& src,
                            const display::RECT* srcRect, std::uint32_t flags, const RepaintFn& repaintSource)
{
    return BltRestoring(dst, dstRect, src, srcRect, flags, [&repaintSource](display::Surface& s) {
        // An empty repaint function counts as success: the restored source is then copied as it
        // is.
        return repaintSource ? repaintSource(s) : S_OK;
    });
}

HRESULT CScreen::BltSprite(display::Surface& dst, const display::RECT* dstRect, const Sprite& src,
                           const display::RECT* srcRect, std::uint32_t flags)
{
    if (!src.surface)
        return E_INVALIDARG;
    return BltRestoring(dst, dstRect, *src.surface, srcRect, flags,
                        [&src](display::Surface&) { return src.Repaint(); });
}

HRESULT CScreen::BltSpriteRun(display::Surface& dst, std::span<const display::Surface::Piece> pieces,
                              std::span<const Sprite* const> sprites)
{
    // The two spans are parallel: sprites[i] is the sprite behind pieces[i], needed when that
    // piece has to be drawn singly.
    if (pieces.size() != sprites.size())
        return E_INVALIDARG;
    while (!pieces.empty()) {
        std::size_t done = 0;
        const HRESULT hr = dst.BltRun(pieces, done);
        if (hr != DDERR_SURFACELOST)
            return hr;
        // The piece that met a lost surface goes the single way, which brings the surfaces back
        // and tries again; the run goes on after it.
        const display::Surface::Piece& piece = pieces[done];
        // The sum is made in 64 bits because overflowing a signed 32-bit addition is undefined.
        // For example, 2147483647 + 32 narrows to -2147483617, which puts the end before the
        // start.
        const auto end = [](std::int32_t at, std::int32_t side) {
            return static_cast<std::int32_t>(std::int64_t{at} + side); // a far one wraps and is refused
        };
        // The target has the size of the source rectangle, so the piece is drawn unscaled, as a
        // run piece has only a position.
        const display::RECT at{piece.x, piece.y, end(piece.x, piece.from.Width()),
                               end(piece.y, piece.from.Height())};
        if (HRESULT single = BltSprite(dst, &at, *sprites[done], &piece.from, 0); FAILED(single))
            return single;
        // Drops the pieces before the lost one and that piece itself. With ten pieces and done at
        // 3, the next turn starts at the fifth with six left; at least one goes each time, so the
        // loop ends.
        pieces = pieces.subspan(done + 1);
        sprites = sprites.subspan(done + 1);
    }
    return S_OK;
}

HRESULT CScreen::BltSpriteToBack(const display::RECT* dstRect, const Sprite& src,
                                 const display::RECT* srcRect, std::uint32_t flags)
{
    if (!m_backBuffer)
        return E_FAIL;
    // Sampled before the blit, because a successful retry leaves no trace of the loss in its
    // result.
    const bool lost = m_backBuffer->IsLost() == DDERR_SURFACELOST;
    const HRESULT hr = BltSprite(*m_backBuffer, dstRect, src, srcRect, flags);
    // Set only if the buffer was lost before and is whole now; the |= keeps an earlier restore
    // noted when this blit met none.
    m_backBufferRestored |= lost && m_backBuffer->IsLost() == S_OK;
    return hr;
}

HRESULT CScreen::BltSurfaceToBack(const display::RECT* dstRect, display::Surface& src,
                                  const display::RECT* srcRect, std::uint32_t flags,
                                  const RepaintFn& repaintSource)
{
    if (!m_backBuffer)
        return E_FAIL;
    const bool lost = m_backBuffer->IsLost() == DDERR_SURFACELOST;
    const HRESULT hr = BltSurface(*m_backBuffer, dstRect, src, srcRect, flags, repaintSource);
    m_backBufferRestored |= lost && m_backBuffer->IsLost() == S_OK;
    return hr;
}

HRESULT CScreen::Present()
{
    if (!m_backBuffer)
        return E_FAIL;
    HRESULT hr = E_FAIL;
    for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        hr = m_window.Present(*m_backBuffer);
        if (hr != DDERR_SURFACELOST)
            return hr;
        // Only the back buffer is restored here; the window brings its own surface back on the
        // next Present call.
        HRESULT restored = m_backBuffer->Restore();
        if (FAILED(restored))
            return restored;
        // Set after any successful restore in this loop, even if it was the window's surface that
        // was lost.
        m_backBufferRestored = true;
    }
    return hr;
}

int CPlayerColors::Allocate()
{
    // Takes the lowest free slot, so a released low number is handed out again before higher ones.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!m_used[slot]) {
            m_used[slot] = true;
            return slot;
        }
    }
    return -1;
}

void CPlayerColors::Release(int slot)
{
    if (InSlotRange(slot))
        m_used[slot] = false;
}

// Takes a slot whose number is already decided, where Allocate would choose one. Uses are not
// counted: marking a slot twice still needs just one Release to free it.
void CPlayerColors::MarkUsed(int slot)
{
    if (InSlotRange(slot))
        m_used[slot] = true;
}

bool CPlayerColors::IsUsed(int slot) const
{
    return InSlotRange(slot) && m_used[slot];
}

COLORREF CPlayerColors::GetColor(int slot)
{
    // Indexed by slot number, so reordering the entries changes the colour that goes with each
    // slot.
    static constexpr COLORREF kColours[kSlotCount] = {
        display::RGB(150, 150, 150), display::RGB(255, 0, 0),     display::RGB(0, 255, 0),
        display::RGB(0, 0, 255),     display::RGB(255, 255, 0),   display::RGB(255, 0, 255),
        display::RGB(0, 255, 255),   display::RGB(215, 215, 215),
    };
    return InSlotRange(slot) ? kColours[slot] : kNoSlotColour;
}
