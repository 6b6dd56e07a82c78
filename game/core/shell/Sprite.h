#pragma once

#include "display/DeviceContext.h"
#include "display/Surface.h"
#include "picture/Picture.h"
#include "win/HResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class QImage;

// A picture decoded from the bytes of a complete image file held in memory.
class CMemPicture
{
  public:
    CMemPicture() = default;
    virtual ~CMemPicture() = default;

    // Replaces what was held. False, and 0 x 0, when the bytes do not decode (an empty block too).
    bool LoadFromMemory(const std::uint8_t* bytes, std::size_t size);
    // Draws the whole picture stretched into the rectangle; nothing, and success, without a context
    // or a picture.
    HRESULT Render(display::HDC dc, int left, int top, int right, int bottom) const;
    void Release();
    bool IsLoaded() const { return !m_picture.IsEmpty(); }
    const picture::Picture& GetPicture() const { return m_picture; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }

  private:
    picture::Picture m_picture;
    int m_height = 0;
    int m_width = 0;
};

// Repaints a surface from its picture: right after the surface is made and after a lost surface
// came back.
using RestoreFn = HRESULT (*)(display::Surface& surface, const CMemPicture& picture);

HRESULT RestoreTile(display::Surface& surface, const CMemPicture& picture);    // at the picture's size
HRESULT RestorePicture(display::Surface& surface, const CMemPicture& picture); // black, then the picture
HRESULT RestoreTank(display::Surface& surface, const CMemPicture& picture);    // black, then 52 x 52
HRESULT RestoreMissile(display::Surface& surface, const CMemPicture& picture); // black, then 4 x 4

// The pixels `restore` leaves on a surface of width x height when they are the picture's own,
// unscaled and opaque, covering the whole surface: a surface made of them needs no repaint. Null
// otherwise.
const QImage* RestoredPixels(RestoreFn restore, const CMemPicture& picture, int width, int height);

// A picture with the surface that shows it. The surface is made by the loaders and released with
// the level or the next load; the picture may outlive it.
struct Sprite
{
    std::unique_ptr<display::Surface> surface;
    CMemPicture picture;
    RestoreFn restore = nullptr;

    // Repaints the surface through its restore callback; S_OK when there is none.
    HRESULT Repaint() const { return surface && restore ? restore(*surface, picture) : S_OK; }
};
