#pragma once

#include "win/HResult.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

// Off-screen pixel surfaces: the game composes every frame from them. Each surface is a block of
// 32-bit pixels 0x??RRGGBB (the top byte is unused and may hold anything). Surfaces belong to the
// main thread.
namespace display {

class DeviceContext;
using HDC = DeviceContext*;

// Half-open rectangle: right and bottom are exclusive.
struct RECT
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    friend bool operator==(const RECT&, const RECT&) = default;
};

// Blit flags. DDBLT_WAIT is accepted and means nothing here: blits never run asynchronously, so
// DDERR_WASSTILLDRAWING is never reported.
constexpr std::uint32_t DDBLT_KEYSRC = 0x00008000u;
constexpr std::uint32_t DDBLT_WAIT = 0x01000000u;

// Lock flags. Only read-only locks exist.
constexpr std::uint32_t DDLOCK_WAIT = 0x00000001u;
constexpr std::uint32_t DDLOCK_READONLY = 0x00000010u;

// Colour key kinds.
constexpr std::uint32_t DDCKEY_SRCBLT = 0x00000008u;

// A colour key range, compared with a pixel's RGB (the unused byte is ignored).
struct DDCOLORKEY
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
};

// Largest surface side and size the display library makes. Picture sizes come from data and level files,
// so a forged size must fail cleanly instead of asking for gigabytes.
constexpr int kMaxSurfaceSide = 16384;
constexpr std::int64_t kMaxSurfaceBytes = std::int64_t{256} << 20;

// A pixel counts as set when its colour is not black, whatever its unused byte holds.
constexpr bool IsSetPixel(std::uint32_t pixel)
{
    return (pixel & 0x00FFFFFFu) != 0;
}

// What a lock hands out: the locked rectangle's first row and the distance between rows.
struct LockedRect
{
    const std::uint8_t* bits = nullptr; // top-left pixel of the locked rectangle
    std::int32_t pitch = 0;             // bytes from one row to the next
    std::int32_t width = 0;             // of the locked rectangle, in pixels
    std::int32_t height = 0;
    std::int32_t bitsPerPixel = 32;

    // Pixel (x, y) relative to the locked rectangle; 0 (black) outside it.
    std::uint32_t Pixel(std::int32_t x, std::int32_t y) const;
    bool IsSet(std::int32_t x, std::int32_t y) const { return IsSetPixel(Pixel(x, y)); }
};

class Surface
{
  public:
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Fills the rectangle (null: the whole surface) with pixel 0x00RRGGBB.
    HRESULT Fill(const RECT* rect, std::uint32_t pixel);

    // Copies src's srcRect onto dstRect of this surface; null rectangles mean whole surfaces. Both
    // rectangles must be non-empty, of one size, and lie inside their surfaces: the caller clips
    // (DDERR_INVALIDRECT otherwise). With DDBLT_KEYSRC, source pixels inside src's colour key are
    // skipped (DDERR_NOCOLORKEY when src has none). src may be this surface.
    HRESULT Blt(const RECT* dstRect, Surface& src, const RECT* srcRect, std::uint32_t flags);

    // One blit of a run: src's rectangle `from` onto the rectangle of its size at (x, y).
    struct Piece
    {
        Surface* src = nullptr;
        RECT from;
        std::int32_t x = 0;
        std::int32_t y = 0;
    };
    // The pieces blitted in order without a key, as that many calls of Blt with flags 0 would draw
    // them, but this surface is checked and its change marked once: a row of tiles costs what its
    // pixels cost. Stops at the first piece Blt would refuse, with the code Blt would give for it;
    // `done` tells how many pieces were drawn before it.
    HRESULT BltRun(std::span<const Piece> pieces, std::size_t& done);

    // Puts an opaque image (Format_RGB32) pixel for pixel with its top-left corner at (x, y),
    // clipped to the surface: what a painter drawing it unscaled there leaves, without the cost
    // of making a painter. An image of any other format gives E_INVALIDARG: blending one with
    // alpha is a painter's work, through GetDC.
    HRESULT PutImage(int x, int y, const QImage& image);

    // DDCKEY_SRCBLT with a key sets the source colour key; a null key removes it.
    HRESULT SetColorKey(std::uint32_t flags, const DDCOLORKEY* key);
    bool HasColorKey() const { return m_hasKey; }

    // Read-only lock of a rectangle (null: the whole surface) inside the surface; flags must hold
    // DDLOCK_READONLY. One lock at a time; Unlock ends it (DDERR_NOTLOCKED when there is none).
    HRESULT Lock(const RECT* rect, LockedRect& out, std::uint32_t flags);
    HRESULT Unlock(const RECT* rect);
    bool IsLocked() const { return m_locked; }

    // A device context for GDI-style drawing; one at a time, owned by the surface until ReleaseDC.
    // While it is out, the surface refuses blits, fills and locks (DDERR_SURFACEBUSY).
    HRESULT GetDC(HDC& out);
    HRESULT ReleaseDC(HDC dc);

    // A lost surface answers DDERR_SURFACELOST to fills, blits (as source or destination), locks
    // and GetDC until Restore brings it back: its pixels are then black and its owner repaints it.
    // Restore leaves a surface that is not lost alone, pixels included, and keeps the colour key.
    // It fails with DDERR_SURFACEBUSY while a context or lock is out: a retry loop stops then.
    HRESULT IsLost() const;
    HRESULT Restore();

    // For tests: the surface loses its memory now, as when another program takes the display.
    void SimulateLoss();

    // The bounds of what fills, blits, device contexts and restores wrote since the last call,
    // which starts the count afresh; an empty rectangle when nothing was written. A new surface
    // counts as written whole, and a device context as writing the whole surface.
    RECT TakeChanged();
    // The same writes as a few rectangles that together cover them (their bounds is what
    // TakeChanged returns), so that a frame touching a few spots far apart is copied as those spots;
    // past kMaxChangedParts spots, their bounds alone.
    std::span<const RECT> ChangedParts() const { return {m_parts.data(), std::size_t(m_partCount)}; }
    static constexpr int kMaxChangedParts = 16;

    // The pixels, for presenting and for tests.
    const QImage& Image() const
    {
        m_exposed = true; // a copy may share the pixels from now on
        return m_image;
    }

  private:
    friend HRESULT CreateSurface(int width, int height, std::unique_ptr<Surface>& out);

    // A new surface of the image's size holding its pixels (Format_RGB32, else E_INVALIDARG; sizes
    // as above). The two share the pixels until either is written, so a surface made to show a
    // picture costs neither a second block of pixels nor their copy.
    HRESULT CreateSurface(const QImage& pixels, std::unique_ptr<Surface>& out);
    friend HRESULT CreateSurface(const QImage& pixels, std::unique_ptr<Surface>& out);
    Surface(QImage image, bool shared);

    // S_OK when the surface may be read or written now, else the code that says why not.
    HRESULT Usable() const;
    void MarkChanged(const RECT& r);
    // The first pixel, for writing, and for reading; rows are m_pitch pixels apart.
    std::uint32_t* Pixels();
    const std::uint32_t* ConstPixels() const;
    void MarkAllChanged() { MarkChanged({0, 0, Width(), Height()}); }

    QImage m_image;
    int m_width = 0; // the image's, kept at hand for the checks of every blit
    int m_height = 0;
    std::unique_ptr<DeviceContext> m_dc;
    DDCOLORKEY m_key;
    bool m_hasKey = false;
    bool m_locked = false;
    bool m_lost = false;
    RECT m_changed;
    std::array<RECT, kMaxChangedParts> m_parts; // cover m_changed's writes; full: merged into one
    int m_partCount = 0;
    std::uint32_t* m_bits = nullptr;
    mutable bool m_exposed = false; // the image was handed out or painted on since m_bits was taken
    std::ptrdiff_t m_pitch = 0;
};

// True when the rectangle holds no pixel.
constexpr bool IsEmpty(const RECT& r)
{
    return r.left >= r.right || r.top >= r.bottom;
}

// A new surface of that size, black. A width or height below 1 gives E_INVALIDARG; beyond
// kMaxSurfaceSide or kMaxSurfaceBytes, E_OUTOFMEMORY.
HRESULT CreateSurface(int width, int height, std::unique_ptr<Surface>& out);

// A new surface of the image's size holding its pixels (Format_RGB32, else E_INVALIDARG; sizes
// as above). The two share the pixels until either is written, so a surface made to show a
// picture costs neither a second block of pixels nor their copy.
HRESULT CreateSurface(const QImage& pixels, std::unique_ptr<Surface>& out);

// Holds a read-only lock for a scope.
class ScopedLock
{
  public:
    ScopedLock(Surface& surface, const RECT* rect, std::uint32_t flags = DDLOCK_READONLY | DDLOCK_WAIT);
    ~ScopedLock();
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

    HRESULT Result() const { return m_result; }
    const LockedRect& Rect() const { return m_rect; }

  private:
    Surface& m_surface;
    LockedRect m_rect;
    HRESULT m_result;
};

} // namespace display
