#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class QImage;
class QPainter;
class QRect;

namespace picture {

// number * numerator / denominator through a 64-bit product, rounded to the nearest integer with
// halves away from zero. A zero denominator, or a result outside int, gives -1.
int MulDiv(int number, int numerator, int denominator);

// A decoded picture: the bytes of a complete BMP (or .dib), GIF (first frame), JPEG, ICO (first
// image), placeable WMF or EMF file. Every other format, PNG included, does not decode. The game and
// the editor both decode through this class, so they compute the same pixel size for the same bytes.
//
// A Picture is a cheap handle: copies share the decoded data, which never changes. Decode may run
// on any thread; Render calls on copies of one metafile picture must not overlap.
class Picture
{
  public:
    Picture() = default;

    // An empty picture (0 x 0) when the bytes do not decode; never reads outside [bytes, bytes+size).
    static Picture Decode(const std::uint8_t* bytes, std::size_t size);

    bool IsEmpty() const { return !m_data; }

    // The extent in 0.01 mm: raster pictures at 96 pixels per inch, metafiles from their headers.
    int WidthHimetric() const;
    int HeightHimetric() const;

    // Pixels at 96 per inch: MulDiv(extent, 96, 2540).
    int Width() const;
    int Height() const;

    // Draws the whole picture stretched into target, upright, clipped to target. Raster pictures are
    // stretched without smoothing, so a 1:1 render reproduces the pixels exactly (the game's colour
    // key is pure black, and blended edges would leave fringes). An empty picture draws nothing.
    void Render(QPainter& painter, const QRect& target) const;

    // The pixels of a raster picture as decoded: Format_RGB32, or Format_ARGB32_Premultiplied where
    // the file has transparency. A null image for a metafile or an empty picture. For callers that
    // put a picture drawn at its own size somewhere without a painter.
    const QImage& Raster() const;

    struct Data;

  private:
    explicit Picture(std::shared_ptr<const Data> data) : m_data(std::move(data)) {}

    std::shared_ptr<const Data> m_data;
};

} // namespace picture
