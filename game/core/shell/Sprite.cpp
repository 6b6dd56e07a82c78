#include "core/shell/Sprite.h"

#include <QImage>
#include <QRect>

bool CMemPicture::LoadFromMemory(const std::uint8_t* bytes, std::size_t size)
{
    Release();
    if (!bytes || size == 0)
        return false;
    m_picture = picture::Picture::Decode(bytes, size);
    if (m_picture.IsEmpty())
        return false;
    m_width = m_picture.Width();
    m_height = m_picture.Height();
    return true;
}

HRESULT CMemPicture::Render(display::HDC dc, int left, int top, int right, int bottom) const
{
    if (!dc || m_picture.IsEmpty())
        return S_OK;
    m_picture.Render(dc->Painter(), QRect(left, top, right - left, bottom - top));
    return S_OK;
}

void CMemPicture::Release()
{
    m_picture = picture::Picture();
    m_height = 0;
    m_width = 0;
}

namespace {

constexpr int kTankSide = 52;
constexpr int kMissileSide = 4;

// The picture's pixels when it is an opaque raster picture of exactly width x height: drawn
// there unscaled, they are what a painter would leave.
const QImage* OpaquePixels(const CMemPicture& picture, int width, int height)
{
    const QImage& raster = picture.GetPicture().Raster();
    if (raster.format() != QImage::Format_RGB32 || raster.width() != width || raster.height() != height)
        return nullptr;
    return &raster;
}

HRESULT Paint(display::Surface& surface, const CMemPicture& picture, bool clear, int width, int height)
{
    if (clear)
        surface.Fill(nullptr, 0); // black stays transparent under the colour key
    // An opaque picture drawn at its own size goes in as its pixels, so a level of hundreds of
    // pictures makes no painter for them. Stretching, transparency and metafiles take the painter.
    if (const QImage* pixels = OpaquePixels(picture, width, height))
        return surface.PutImage(0, 0, *pixels);
    display::ScopedDC dc(surface);
    if (FAILED(dc.Result()))
        return dc.Result();
    picture.Render(dc.Get(), 0, 0, width, height);
    return S_OK;
}

} // namespace

HRESULT RestoreTile(display::Surface& s, const CMemPicture& p)
{
    return Paint(s, p, false, p.Width(), p.Height());
}
HRESULT RestorePicture(display::Surface& s, const CMemPicture& p)
{
    return Paint(s, p, true, p.Width(), p.Height());
}
HRESULT RestoreTank(display::Surface& s, const CMemPicture& p)
{
    return Paint(s, p, true, kTankSide, kTankSide);
}
HRESULT RestoreMissile(display::Surface& s, const CMemPicture& p)
{
    return Paint(s, p, true, kMissileSide, kMissileSide);
}

const QImage* RestoredPixels(RestoreFn restore, const CMemPicture& picture, int width, int height)
{
    int drawnWidth = picture.Width();
    int drawnHeight = picture.Height();
    if (restore == RestoreTank)
        drawnWidth = drawnHeight = kTankSide;
    else if (restore == RestoreMissile)
        drawnWidth = drawnHeight = kMissileSide;
    else if (restore != RestoreTile && restore != RestorePicture)
        return nullptr;
    if (drawnWidth != width || drawnHeight != height)
        return nullptr;
    return OpaquePixels(picture, width, height);
}
