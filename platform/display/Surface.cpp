#include "display/Surface.h"

#include "display/DeviceContext.h"

#include <cstring>
#include <utility>
#include <vector>

namespace display {

namespace {

constexpr std::uint32_t kRgbMask = 0x00FFFFFFu;
// Format_RGB32 wants the unused byte at 0xFF; what a lock reader sees there is irrelevant.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// The rectangle a caller named, or the whole surface; false when it is empty or leaves the surface.
bool ResolveRect(const RECT* rect, const QImage& image, RECT& out)
{
    if (!rect) {
        out = {0, 0, image.width(), image.height()};
        return true;
    }
    out = *rect;
    return out.left >= 0 && out.top >= 0 && out.left < out.right && out.top < out.bottom &&
           out.right <= image.width() && out.bottom <= image.height();
}

std::uint32_t* Row(QImage& image, int y) { return reinterpret_cast<std::uint32_t*>(image.scanLine(y)); }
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

Surface::Surface(QImage image) : m_image(std::move(image)) {}

Surface::~Surface() = default;

HRESULT CreateSurface(int width, int height, std::unique_ptr<Surface>& out)
{
    out.reset();
    if (width < 1 || height < 1)
        return E_INVALIDARG;
    if (width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
        std::int64_t{width} * height * 4 > kMaxSurfaceBytes)
        return E_OUTOFMEMORY;
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return E_OUTOFMEMORY;
    image.fill(kOpaque);
    out.reset(new Surface(std::move(image)));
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
    if (!ResolveRect(rect, m_image, r))
        return DDERR_INVALIDRECT;
    const std::uint32_t value = kOpaque | (pixel & kRgbMask);
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = Row(m_image, y);
        std::fill(row + r.left, row + r.right, value);
    }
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
    if (!ResolveRect(dstRect, m_image, d) || !ResolveRect(srcRect, src.m_image, s))
        return DDERR_INVALIDRECT;
    if (d.Width() != s.Width() || d.Height() != s.Height())
        return DDERR_INVALIDRECT; // no stretching: every blit of the game is one to one
    const bool keyed = (flags & DDBLT_KEYSRC) != 0;
    if (keyed && !src.m_hasKey)
        return DDERR_NOCOLORKEY;

    // A blit within one surface may overlap itself; copy the source out first.
    const int width = s.Width();
    std::vector<std::uint32_t> copy;
    const std::uint32_t* in = nullptr;
    std::ptrdiff_t inPitch = 0; // in pixels
    if (&src == this) {
        copy.resize(std::size_t(width) * s.Height());
        for (int y = 0; y < s.Height(); ++y)
            std::memcpy(&copy[std::size_t(y) * width], Row(m_image, s.top + y) + s.left, width * 4u);
        in = copy.data();
        inPitch = width;
    } else {
        in = Row(std::as_const(src.m_image), s.top) + s.left;
        inPitch = src.m_image.bytesPerLine() / 4;
    }
    std::uint32_t* out = Row(m_image, d.top) + d.left;
    const std::ptrdiff_t outPitch = m_image.bytesPerLine() / 4;
    // Unsigned distance from the key's low end: one compare tells inside from outside.
    const std::uint32_t low = src.m_key.low & kRgbMask;
    const std::uint32_t span = (src.m_key.high & kRgbMask) - low;
    for (int y = 0; y < s.Height(); ++y, in += inPitch, out += outPitch) {
        if (!keyed) {
            std::memcpy(out, in, width * 4u);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const std::uint32_t pixel = in[x];
            if ((pixel & kRgbMask) - low > span)
                out[x] = pixel;
        }
    }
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
    if (!ResolveRect(rect, m_image, r))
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
    m_dc = std::make_unique<DeviceContext>(m_image);
    out = m_dc.get();
    return S_OK;
}

HRESULT Surface::ReleaseDC(HDC dc)
{
    if (!dc || dc != m_dc.get())
        return E_INVALIDARG;
    m_dc.reset();
    return S_OK;
}

HRESULT Surface::IsLost() const { return m_lost ? DDERR_SURFACELOST : S_OK; }

HRESULT Surface::Restore()
{
    if (!m_lost)
        return S_OK;
    if (m_dc || m_locked)
        return DDERR_SURFACEBUSY;
    m_image.fill(kOpaque);
    m_lost = false;
    return S_OK;
}

void Surface::SimulateLoss() { m_lost = true; }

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
