#pragma once

// The decoded form behind a Picture; private to this library.

#include "picture/Picture.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>

#include <memory>
#include <optional>

class QSvgRenderer;

namespace picture {

struct Picture::Data {
    Data();
    ~Data();

    int himetricWidth = 0;
    int himetricHeight = 0;
    QImage image;                            // raster pictures
    std::unique_ptr<QSvgRenderer> drawing;   // metafiles, their view box set to the picture's frame
};

// A metafile converted to SVG, with the part of the SVG's coordinate space that the metafile's own
// frame covers: Render maps exactly that rectangle onto its target.
struct Drawing {
    int himetricWidth = 0;
    int himetricHeight = 0;
    QByteArray svg;
    QRectF frame;
};

// Each refuses what is not its format, or is truncated, with an empty result.
std::optional<Drawing> ConvertWmf(const std::uint8_t* bytes, std::size_t size);
std::optional<Drawing> ConvertEmf(const std::uint8_t* bytes, std::size_t size);

// Little-endian reads; callers check the length first.
inline std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t ReadU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int16_t ReadI16(const std::uint8_t* p) { return static_cast<std::int16_t>(ReadU16(p)); }
inline std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }

} // namespace picture
