#include "core/shell/Sprite.h"

#include <QRect>

bool CMemPicture::LoadFromMemory(const std::uint8_t* bytes, std::size_t size)
{
    Release();
    m_dataSize = size;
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
    m_dataSize = 0;
    m_width = 0;
}

namespace {

HRESULT Paint(display::Surface& surface, const CMemPicture& picture, bool clear, int width, int height)
{
    if (clear)
        surface.Fill(nullptr, 0); // black stays transparent under the colour key
    display::ScopedDC dc(surface);
    if (FAILED(dc.Result()))
        return dc.Result();
    picture.Render(dc.Get(), 0, 0, width, height);
    return S_OK;
}

} // namespace

HRESULT RestoreTile(display::Surface& s, const CMemPicture& p) { return Paint(s, p, false, p.Width(), p.Height()); }
HRESULT RestorePicture(display::Surface& s, const CMemPicture& p) { return Paint(s, p, true, p.Width(), p.Height()); }
HRESULT RestoreTank(display::Surface& s, const CMemPicture& p) { return Paint(s, p, true, 52, 52); }
HRESULT RestoreMissile(display::Surface& s, const CMemPicture& p) { return Paint(s, p, true, 4, 4); }
