#pragma once

#include "display/Surface.h"
#include "win/HResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>

class IGameWindow;
struct Sprite;

using COLORREF = std::uint32_t;

// The 800 x 600 screen: the playfield view with its frame and the chat under it, the corner logo and
// the score panel on the right while connected; the splash logo alone while not.
namespace screen_layout {
constexpr display::RECT kView{8, 8, 520, 520};
constexpr display::RECT kChat{8, 527, 520, 592};
constexpr display::RECT kScorePanel{528, 144, 792, 592};
constexpr int kScorePanelWidth = 264;
constexpr int kScorePanelHeight = 448;
constexpr int kScoreRowHeight = 56;
// A double click inside this spot of the splash logo (exclusive bounds) starts its animation.
constexpr int kSplashSpotLeft = 193, kSplashSpotTop = 468, kSplashSpotRight = 225, kSplashSpotBottom = 497;
} // namespace screen_layout

// The game's display: one back buffer of the client size into which every frame is composed, the
// off-screen surfaces the game asks for, fills and blits that bring lost surfaces back, and the
// hand-over of a finished frame to the window. Main thread only.
class CScreen
{
  public:
    // Repaints a sprite's surface after a loss brought it back black; its owner knows the picture.
    using RepaintFn = std::function<HRESULT(display::Surface&)>;

    // The window must outlive the screen.
    explicit CScreen(IGameWindow& window);
    virtual ~CScreen();
    CScreen(const CScreen&) = delete;
    CScreen& operator=(const CScreen&) = delete;

    // Makes the back buffer. Its failure is returned.
    HRESULT Create();

    HRESULT CreateSurface(std::unique_ptr<display::Surface>& out, int width, int height);

    // The back buffer's device context, for text and lines; one at a time.
    HRESULT GetBackDC(display::HDC& out);
    void ReleaseBackDC(display::HDC dc);

    void ClearBackBuffer(COLORREF colour);
    // Fills the whole surface; a lost surface is restored first. Nothing is reported: a failed fill
    // leaves the surface as it was.
    void ColorFill(COLORREF colour, display::Surface& surface);

    // A blit (null rectangles: whole surfaces) with flags 0 or DDBLT_KEYSRC. When a surface was lost
    // both are restored, the source repainted through `repaintSource` when given, and the blit tried
    // again; a surface that will not come back ends it with the failure.
    HRESULT BltSurface(display::Surface& dst, const display::RECT* dstRect, display::Surface& src,
                       const display::RECT* srcRect, std::uint32_t flags,
                       const RepaintFn& repaintSource = {});
    // The same with a sprite as the source, repainted through its restore callback after a loss.
    HRESULT BltSprite(display::Surface& dst, const display::RECT* dstRect, const Sprite& src,
                      const display::RECT* srcRect, std::uint32_t flags);
    // Blits sprites without a key, sprites[i] as pieces[i] (whose source is its surface), as that many
    // calls of BltSprite with flags 0 would, lost surfaces brought back alike: a run of tiles costs
    // what its pixels cost. Stops at the first failure.
    HRESULT BltSpriteRun(display::Surface& dst, std::span<const display::Surface::Piece> pieces,
                         std::span<const Sprite* const> sprites);
    HRESULT BltSpriteToBack(const display::RECT* dstRect, const Sprite& src, const display::RECT* srcRect,
                            std::uint32_t flags);
    HRESULT BltSurfaceToBack(const display::RECT* dstRect, display::Surface& src,
                             const display::RECT* srcRect, std::uint32_t flags,
                             const RepaintFn& repaintSource = {});

    // Hands the back buffer to the window; a lost back buffer is restored and handed again.
    HRESULT Present();
    // Whether the back buffer came back black after a loss since the last call.
    bool TakeBackBufferRestored() { return std::exchange(m_backBufferRestored, false); }

    display::Surface* BackBuffer() const { return m_backBuffer.get(); }

  private:
    IGameWindow& m_window;
    std::unique_ptr<display::Surface> m_backBuffer;
    bool m_backBufferRestored = false;
};

// The eight colour slots of a session: a slot identifies a player's colour, tank and missile
// pictures, engine sound buffer and counters. Changes are made under the players lock.
class CPlayerColors
{
  public:
    static constexpr int kSlotCount = 8;
    static constexpr COLORREF kNoSlotColour = 0x00000040; // RGB(64, 0, 0)

    virtual ~CPlayerColors() = default;

    // The lowest free slot, now used; -1 when all are used.
    int Allocate();
    // Slots outside 0..7 are ignored.
    void Release(int slot);
    void MarkUsed(int slot);
    bool IsUsed(int slot) const;

    static COLORREF GetColor(int slot);

  private:
    bool m_used[kSlotCount] = {};
};
