#pragma once

#include <QImage>
#include <cstdint>

class QPainter;

// The pictures of the 32 directions: nine bitmaps, 153 (straight up) to 161 (right), each a further
// 1/32 of a turn clockwise, and the other directions as those nine mirrored.
class CDirectionPainter
{
  public:
    static constexpr int kDirections = 32;

    struct Row
    {
        std::uint32_t bitmap;
        std::uint8_t mirrorHorizontally;
        std::uint8_t mirrorVertically;
    };
    static const Row kTable[kDirections];

    virtual ~CDirectionPainter() = default;

    // Draws the picture of `direction` with its top-left corner at (x, y), in the bitmap's own
    // size, copying its pixels. A direction outside 0 to 31 draws nothing.
    void Draw(QPainter& dc, int x, int y, int direction) const;
};

// Bitmaps 153 to 161: 52 x 52 pixels of the 16-colour palette, a grey tank seen from above on
// black. Drawn once by our own code; a null image for any other id.
QImage LoadDirectionBitmap(std::uint32_t id);

constexpr std::uint32_t kFirstDirectionBitmap = 153;
constexpr std::uint32_t kLastDirectionBitmap = 161;
constexpr int kDirectionBitmapSize = 52;
