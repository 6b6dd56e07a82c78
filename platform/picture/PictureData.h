#pragma once

// The decoded form behind a Picture; private to this library.

#include "base/ByteOrder.h"
#include "picture/Picture.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <memory>
#include <optional>

class QSvgRenderer;

namespace picture {

struct Picture::Data
{
    Data();
    ~Data();

    int himetricWidth = 0;
    int himetricHeight = 0;
    QImage image;                          // raster pictures
    std::unique_ptr<QSvgRenderer> drawing; // metafiles, their view box set to the picture's frame
};

// A metafile converted to SVG, with the part of the SVG's coordinate space that the metafile's own
// frame covers: Render maps exactly that rectangle onto its target.
struct Drawing
{
    int himetricWidth = 0;
    int himetricHeight = 0;
    QByteArray svg;
    QRectF frame;
};

// Each refuses what is not its format, or is truncated, with an empty result.
std::optional<Drawing> ConvertWmf(const std::uint8_t* bytes, std::size_t size);
std::optional<Drawing> ConvertEmf(const std::uint8_t* bytes, std::size_t size);

// Little-endian reads; callers check the length first.
using tredlok::ReadI16;
using tredlok::ReadI32;
using tredlok::ReadU16;
using tredlok::ReadU32;

} // namespace picture
