#include "display/Surface.h"

#include "display/DeviceContext.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace display {

namespace {

constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;
// Format_RGB32 wants the unused byte at 0xFF; what a lock reader sees there is irrelevant.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// The rectangle a caller named, or the whole surface; false when it is empty or leaves the surface.
bool ResolveRect(const RECT* rect, int width, int height, RECT& out)
{
    if (!rect) {
        out = {0, 0, width, height};
        return true;
    }
    out = *rect;
    return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom &&
           out.right <= width && out.bottom <= height;
}

// Tiles are 8 pixels wide and sprites a few dozen: short rows are copied without a call.
inline void CopyRow(std::uint32_t* out, const std::uint32_t* in, int width)
{
    if (width > 16) {
        std::memcpy(out, in, std::size_t(width) * 4u);
        return;
    }
    for (int x = 0; x < width; ++x)
        out[x] = in[x];
}

// Pixels inside the key keep what lies below; the choice is a select, not a branch, and the
// bulk of the row goes in blocks of eight the compiler can do side by side.
inline std::uint32_t Keyed(std::uint32_t below, std::uint32_t pixel, std::uint32_t low, std::uint32_t span)
{
    return (pixel & kRgbMask) - low <= span ? below : pixel;
}

inline void KeyedRow(std::uint32_t* out, const std::uint32_t* in, int width, std::uint32_t low,
                     std::uint32_t span)
{
    constexpr int kBlock = 8;
    int x = 0;
    for (; x + kBlock <= width; x += kBlock)
        for (int i = 0; i < kBlock; ++i)
            out[x + i] = Keyed(out[x + i], in[x + i], low, span);
    for (; x < width; ++x)
        out[x] = Keyed(out[x], in[x], low, span);
}

const std::uint32_t* Row(const QImage& image, int y)
{
    return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
}

} // namespace

std::uint32_t LockedRect::Pixel(std::int32_t x, std::int32_t y) const
{
    if (!bits || x < 0 || y < 0 || x >= width || y >= height)
        return 0;
    std::uint32_t pixel;
    std::memcpy(&pixel, bits + std::ptrdiff_t{y} * pitch + std::ptrdiff_t{x} * 4, sizeof pixel);
    return pixel;
}

Surface::Surface(QImage image, bool shared)
    : m_image(std::move(image)), m_width(m_image.width()), m_height(m_image.height())
{
    m_pitch = m_image.bytesPerLine() / 4;
    // Shared pixels are parted from their other owner only when they are first written.
    m_exposed = shared;
    if (!shared)
        m_bits = reinterpret_cast<std::uint32_t*>(m_image.bits());
    MarkAllChanged();
}

std::uint32_t* Surface::Pixels()
{
    // A copy of Image() that someone keeps shares the pixels and keeps the old ones once these
    // are written; a painter on the image while shared moves them. Taking the pointer again
    // parts them (bits() detaches) and is needed only after the image was handed out.
    if (m_exposed) {
        m_bits = reinterpret_cast<std::uint32_t*>(m_image.bits());
        m_exposed = false;
    }
    return m_bits;
}

const std::uint32_t* Surface::ConstPixels() const
{
    return m_exposed ? reinterpret_cast<const std::uint32_t*>(m_image.constBits()) : m_bits;
}

Surface::~Surface() = default;

namespace {

RECT Bounds(const RECT& a, const RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

bool Holds(const RECT& outer, const RECT& inner)
{
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

} // namespace

void Surface::MarkChanged(const RECT& r)
{
    if (IsEmpty(r))
        return;
    m_changed = IsEmpty(m_changed) ? r : Bounds(m_changed, r);
    for (int i = m_partCount - 1; i >= 0; --i)
        if (Holds(m_parts[i], r))
            return;
    // Past a few spots their bounds is one part: a surface drawn all over (a picture of tiles)
    // keeps no list.
    if (m_partCount < kMaxChangedParts) {
        m_parts[m_partCount++] = r;
    } else {
        m_parts[0] = m_changed;
        m_partCount = 1;
    }
}

RECT Surface::TakeChanged()
{
    m_partCount = 0;
    return std::exchange(m_changed, RECT{});
}

namespace {

HRESULT CheckSurfaceSize(int width, int height)
{
    if (width < 1 || height < 1)
        return E_INVALIDARG;
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
        std::int64_t{width} * height * 4 > kMaxSurfaceBytes)
        return E_OUTOFMEMORY;
    return S_OK;
}

} // namespace

HRESULT CreateSurface(int width, int height, std::unique_ptr<Surface>& out)
{
    out.reset();
    if (HRESULT hr = CheckSurfaceSize(width, height); FAILED(hr))
        return hr;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return E_OUTOFMEMORY;
    image.fill(kOpaque);
    out.reset(new Surface(std::move(image), false));
    return S_OK;
}

HRESULT CreateSurface(const QImage& pixels, std::unique_ptr<Surface>& out)
{
    out.reset();
    if (pixels.format() != QImage::Format_RGB32)
        return E_INVALIDARG;
    if (HRESULT hr = CheckSurfaceSize(pixels.width(), pixels.height()); FAILED(hr))
        return hr;
    out.reset(new Surface(pixels, true));
    return S_OK;
}

HRESULT Surface::Usable() const
{
    if (m_lost)
        return DDERR_SURFACELOST;
    if (m_dc || m_locked)
        return DDERR_SURFACEBUSY;
    return S_OK;
}

HRESULT Surface::Fill(const RECT* rect, std::uint32_t pixel)
{
    if (HRESULT hr = Usable(); FAILED(hr))
        return hr;
    RECT r;
    if (!ResolveRect(rect, Width(), Height(), r))
        return DDERR_INVALIDRECT;
    const std::uint32_t value = kOpaque | (pixel & kRgbMask);
    MarkChanged(r);
    std::uint32_t* row = Pixels() + r.top * m_pitch;
    for (int y = r.top; y < r.bottom; ++y, row += m_pitch)
        std::fill(row + r.left, row + r.right, value);
    return S_OK;
}

HRESULT Surface::Blt(const RECT* dstRect, Surface& src, const RECT* srcRect, std::uint32_t flags)
{
    if (HRESULT hr = Usable(); FAILED(hr))
        return hr;
    if (HRESULT hr = src.Usable(); FAILED(hr))
        return hr;
    RECT d;
    RECT s;
    if (!ResolveRect(dstRect, Width(), Height(), d) || !ResolveRect(srcRect, src.Width(), src.Height(), s))
        return DDERR_INVALIDRECT;
    if (d.Width() != s.Width() || d.Height() != s.Height())
        return DDERR_INVALIDRECT; // no stretching: every blit of the game is one to one
    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    if (keyed && !src.m_hasKey)
        return DDERR_NOCOLORKEY;
    MarkChanged(d);

    const int width = s.Width();
    const int height = s.Height();
    // A blit within one surface may overlap itself; copy the source out first. No frame of the
    // game blits a surface onto itself.
    std::vector<std::uint32_t> copy;
    const std::uint32_t* in = nullptr;
    std::ptrdiff_t inPitch = 0; // in pixels
    if (&src == this) {
        copy.resize(std::size_t(width) * height);
        for (int y = 0; y < height; ++y)
            std::memcpy(&copy[std::size_t(y) * width], Row(std::as_const(m_image), s.top + y) + s.left,
                        width * 4u);
        in = copy.data();
        inPitch = width;
    } else {
        in = src.ConstPixels() + s.top * src.m_pitch + s.left;
        inPitch = src.m_pitch;
    }
    std::uint32_t* out = Pixels() + d.top * m_pitch + d.left;
    if (!keyed) {
        for (int y = 0; y < height; ++y, in += inPitch, out += m_pitch)
            CopyRow(out, in, width);
        return S_OK;
    }
    // Unsigned distance from the key's low end: one compare tells inside from outside.
    const std::uint32_t low = src.m_key.low & kRgbMask;
    const std::uint32_t span = (src.m_key.high & kRgbMask) - low;
    for (int y = 0; y < height; ++y, in += inPitch, out += m_pitch)
        KeyedRow(out, in, width, low, span);
    return S_OK;
}

HRESULT Surface::BltRun(std::span<const Piece> pieces, std::size_t& done)
{
    done = 0;
    if (pieces.empty())
        return S_OK;
    if (HRESULT hr = Usable(); FAILED(hr))
        return hr;
    RECT drawn{};
    std::uint32_t* bits = nullptr; // taken at the first write: a refused run parts no shared pixels
    HRESULT hr = S_OK;
    for (const Piece& piece : pieces) {
        Surface& src = *piece.src;
        if (FAILED(hr = src.Usable()))
            break;
        RECT s;
        hr = DDERR_INVALIDRECT;
        if (!ResolveRect(&piece.from, src.Width(), src.Height(), s))
            break;
        const int width = s.Width();
        const int height = s.Height();
        // Blt's test of the target rectangle, on 64 bits: a place near the end of the range does not wrap.
        if (piece.x < 0 || piece.y < 0 || std::int64_t{piece.x} + width > Width() ||
            std::int64_t{piece.y} + height > Height())
            break;
        const RECT d{piece.x, piece.y, piece.x + width, piece.y + height};
        if (&src == this) {
            // Out of itself, a piece goes the general way, which copies the source out first.
            if (FAILED(hr = Blt(&d, src, &s, 0)))
                break;
            ++done;
            continue;
        }
        hr = S_OK;
        if (!bits)
            bits = Pixels();
        drawn = IsEmpty(drawn) ? d : Bounds(drawn, d);
        const std::uint32_t* in = src.ConstPixels() + s.top * src.m_pitch + s.left;
        std::uint32_t* out = bits + d.top * m_pitch + d.left;
        if (width == 8) // the common tile: rows of a fixed width, copied without a loop over x
            for (int y = 0; y < height; ++y, in += src.m_pitch, out += m_pitch)
                std::memcpy(out, in, 8 * 4);
        else
            for (int y = 0; y < height; ++y, in += src.m_pitch, out += m_pitch)
                CopyRow(out, in, width);
        ++done;
    }
    MarkChanged(drawn);
    return hr;
}

HRESULT Surface::PutImage(int x, int y, const QImage& image)
{
    if (HRESULT hr = Usable(); FAILED(hr))
        return hr;
    if (image.format() != QImage::Format_RGB32)
        return E_INVALIDARG;
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(std::int64_t{x} + image.width(), Width());
    const std::int64_t bottom = std::min<std::int64_t>(std::int64_t{y} + image.height(), Height());
    if (left >= right || top >= bottom)
        return S_OK;
    const RECT r{static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                 static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
    MarkChanged(r);
    const int width = r.Width();
    std::uint32_t* out = Pixels() + r.top * m_pitch + r.left;
    for (int row = r.top; row < r.bottom; ++row, out += m_pitch)
        CopyRow(out, Row(image, row - y) + (r.left - x), width);
    return S_OK;
}

HRESULT Surface::SetColorKey(std::uint32_t flags, const DDCOLORKEY* key)
{
    if (flags != DDCKEY_SRCBLT)
        return E_INVALIDARG;
    if (key && (key->high & kRgbMask) < (key->low & kRgbMask))
        return E_INVALIDARG;
    m_hasKey = key != nullptr;
    m_key = key ? *key : DDCOLORKEY{};
    return S_OK;
}

HRESULT Surface::Lock(const RECT* rect, LockedRect& out, std::uint32_t flags)
{
    out = {};
    if (!(flags & DDLOCK_READONLY))
        return E_INVALIDARG;
    if (HRESULT hr = Usable(); FAILED(hr))
        return hr;
    RECT r;
    if (!ResolveRect(rect, Width(), Height(), r))
        return DDERR_INVALIDRECT;
    out.bits = m_image.constScanLine(r.top) + std::ptrdiff_t{r.left} * 4;
    out.pitch = static_cast<std::int32_t>(m_image.bytesPerLine());
    out.width = r.Width();
    out.height = r.Height();
    out.bitsPerPixel = 32;
    m_locked = true;
    return S_OK;
}

HRESULT Surface::Unlock(const RECT*)
{
    if (!m_locked)
        return DDERR_NOTLOCKED;
    m_locked = false;
    return S_OK;
}

HRESULT Surface::GetDC(HDC& out)
{
    out = nullptr;
    if (HRESULT hr = Usable(); FAILED(hr))
        return hr;
    m_exposed = true;
    m_dc = std::make_unique<DeviceContext>(m_image);
    out = m_dc.get();
    return S_OK;
}

HRESULT Surface::ReleaseDC(HDC dc)
{
    if (!dc || dc != m_dc.get())
        return E_INVALIDARG;
    m_dc.reset();
    MarkAllChanged();
    return S_OK;
}

HRESULT Surface::IsLost() const
{
    return m_lost ? DDERR_SURFACELOST : S_OK;
}

HRESULT Surface::Restore()
{
    if (!m_lost)
        return S_OK;
    if (m_dc || m_locked)
        return DDERR_SURFACEBUSY;
    m_image.fill(kOpaque);
    m_exposed = true; // filling a shared image parts it
    MarkAllChanged();
    m_lost = false;
    return S_OK;
}

void Surface::SimulateLoss()
{
    m_lost = true;
}

ScopedLock::ScopedLock(Surface& surface, const RECT* rect, std::uint32_t flags)
    : m_surface(surface), m_result(surface.Lock(rect, m_rect, flags))
{
}

ScopedLock::~ScopedLock()
{
    if (SUCCEEDED(m_result))
        m_surface.Unlock(nullptr);
}

} // namespace display
