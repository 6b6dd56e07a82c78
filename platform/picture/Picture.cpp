/*
 * Turns the bytes of a picture file into shared, read-only data and draws it. Decode picks the
 * format from the leading bytes, then takes one of two paths: raster formats go through
 * QImageReader into a QImage, metafiles through ConvertWmf or ConvertEmf into SVG that a
 * QSvgRenderer holds. Whether that renderer is set tells Render which kind it has. The extent is
 * kept in 0.01 mm, and MulDiv converts it from and to pixels.
 */
#include "PictureData.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRect>
#include <QSvgRenderer>
#include <cstring>
#include <limits>

namespace picture {

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    // Rounding works on magnitudes, so adding half the divisor moves halves away from zero for
    // either sign: MulDiv(-5, 1, 2) has p = 5 and q = 2, (5 + 1) / 2 = 3, and returns -3.
    std::uint64_t p =
        product < 0 ? 0 - static_cast<std::uint64_t>(product) : static_cast<std::uint64_t>(product);
    std::uint64_t q = denominator < 0 ? 0 - static_cast<std::uint64_t>(static_cast<std::int64_t>(denominator))
                                      : static_cast<std::uint64_t>(denominator);
    std::uint64_t rounded = (p + q / 2) / q;
    // A negative result may go one further, because int reaches -2147483648 but stops at
    // 2147483647.
    std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<int>::max()) + (negative ? 1 : 0);
    if (rounded > limit)
        return -1;
    return negative ? static_cast<int>(0 - static_cast<std::int64_t>(rounded)) : static_cast<int>(rounded);
}

// Defined here, where QSvgRenderer is a complete type: the header just declares it, and the
// unique_ptr needs its destructor.
Picture::Data::Data() = default;
Picture::Data::~Data() = default;

namespace {

enum class Format { None, Bmp, Gif, Jpeg, Ico, Wmf, Emf };

bool StartsWith(const std::uint8_t* bytes, std::size_t size, std::initializer_list<std::uint8_t> prefix)
{
    return size >= prefix.size() && std::memcmp(bytes, prefix.begin(), prefix.size()) == 0;
}

// By the bytes alone: a file's name says nothing here, and Qt must never pick a reader by guessing.
Format Sniff(const std::uint8_t* bytes, std::size_t size)
{
    if (StartsWith(bytes, size, {'B', 'M'}))
        return Format::Bmp; // a .dib file is a BMP file too
    if (StartsWith(bytes, size, {'G', 'I', 'F', '8', '7', 'a'}) ||
        StartsWith(bytes, size, {'G', 'I', 'F', '8', '9', 'a'}))
        return Format::Gif;
    if (StartsWith(bytes, size, {0xFF, 0xD8, 0xFF}))
        return Format::Jpeg;
    // The length test comes before the read of the image count at offset 4; an icon file with no
    // images is not recognised.
    if (StartsWith(bytes, size, {0, 0, 1, 0}) && size >= 6 && ReadU16(bytes + 4) > 0)
        return Format::Ico;
    if (StartsWith(bytes, size, {0xD7, 0xCD, 0xC6, 0x9A}))
        return Format::Wmf;
    // The leading 1 is merely the type of the first record, so the signature at offset 40 has to
    // confirm it.
    if (StartsWith(bytes, size, {1, 0, 0, 0}) && size >= 44 && ReadU32(bytes + 40) == 0x464D4520u)
        return Format::Emf;
    return Format::None;
}

// A null name sends Decode past the raster path: metafiles and unrecognised bytes both get one.
const char* QtFormatName(Format format)
{
    switch (format) {
    case Format::Bmp:
        return "bmp";
    case Format::Gif:
        return "gif";
    case Format::Jpeg:
        return "jpeg";
    case Format::Ico:
        return "ico";
    default:
        return nullptr;
    }
}

// The first image of the file, read by the reader of its own format only.
QImage ReadRaster(const std::uint8_t* bytes, std::size_t size, const char* format)
{
    if (size > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    // Wraps the caller's bytes without copying them.
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return {};
    image.detach(); // nothing may point into the caller's bytes after Decode returns
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

} // namespace

Picture Picture::Decode(const std::uint8_t* bytes, std::size_t size)
{
    if (!bytes || size == 0)
        return {};
    Format format = Sniff(bytes, size);
    auto data = std::make_shared<Data>();
    if (const char* name = QtFormatName(format)) {
        data->image = ReadRaster(bytes, size, name);
        if (data->image.isNull())
            return {};
        // The round trip keeps the pixel size: 36 pixels become 952.5, stored as 953, and Width
        // turns 953 into 36.02, which rounds to 36.
        data->himetricWidth = MulDiv(data->image.width(), 2540, 96);
        data->himetricHeight = MulDiv(data->image.height(), 2540, 96);
        return Picture(std::move(data));
    }
    std::optional<Drawing> drawing;
    if (format == Format::Wmf)
        drawing = ConvertWmf(bytes, size);
    else if (format == Format::Emf)
        drawing = ConvertEmf(bytes, size);
    if (!drawing)
        return {};
    data->drawing = std::make_unique<QSvgRenderer>(drawing->svg);
    if (!data->drawing->isValid())
        return {};
    // Follows the load because the view box belongs to the loaded document.
    data->drawing->setViewBox(drawing->frame);
    data->himetricWidth = drawing->himetricWidth;
    data->himetricHeight = drawing->himetricHeight;
    return Picture(std::move(data));
}

int Picture::WidthHimetric() const
{
    return m_data ? m_data->himetricWidth : 0;
}
int Picture::HeightHimetric() const
{
    return m_data ? m_data->himetricHeight : 0;
}
int Picture::Width() const
{
    return m_data ? MulDiv(m_data->himetricWidth, 96, 2540) : 0;
}
int Picture::Height() const
{
    return m_data ? MulDiv(m_data->himetricHeight, 96, 2540) : 0;
}

const QImage& Picture::Raster() const
{
    // A static null image, so the returned reference stays valid when there is no data to refer
    // to.
    static const QImage none;
    return m_data ? m_data->image : none;
}

void Picture::Render(QPainter& painter, const QRect& target) const
{
    if (!m_data || target.isEmpty())
        return;
    painter.save();
    // A clip already in force is narrowed, not replaced, so the caller's limits still hold;
    // restore brings it back.
    painter.setClipRect(target, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    if (m_data->drawing) {
        m_data->drawing->render(&painter, QRectF(target));
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, m_data->image);
    }
    painter.restore();
}

} // namespace picture
