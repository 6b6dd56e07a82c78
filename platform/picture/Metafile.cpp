// Metafiles become SVG through libwmf (WMF) and libemf2svg (EMF). Neither library places the drawing
// on the metafile's own frame (libwmf fits the box its scan measured, pen widths included; libemf2svg
// the header's bounds, which writers set to the drawn area), so each converter tells the library
// which rectangle to fit and reports where the frame lies in the SVG.

#include "PictureData.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <cmath>
#include <cstdlib>
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/ipa.h>
#include <libwmf/svg.h>
#include <limits>
#include <vector>

namespace picture {

namespace {

// Type 1 fonts that libwmf can use; without any, its scan fails on every metafile.
char kFontDir[] = "/usr/share/fonts/type1/urw-base35";

// What the converters produce is drawn by Qt SVG, which would follow a link to a file. Nothing in a
// converted metafile needs one: images come inline as data URIs.
bool OnlyInlineReferences(const QByteArray& svg)
{
    static const QByteArray href = "href=";
    for (qsizetype at = svg.indexOf(href); at >= 0; at = svg.indexOf(href, at + 1)) {
        QByteArrayView value = QByteArrayView(svg).sliced(at + href.size());
        if (value.isEmpty() || (value[0] != '"' && value[0] != '\''))
            return false;
        value = value.sliced(1);
        if (!value.startsWith("data:") && !value.startsWith("#"))
            return false;
    }
    return true;
}

// Metafile text is Windows-1252 bytes, which libwmf's SVG device writes into the markup as they
// stand: a "&" or "<" would break the document, a non-ASCII byte is not UTF-8, and markup in the
// text would become part of the picture. Each character goes out as a character reference instead;
// characters that XML cannot hold at all become spaces.
QByteArray EscapedText(const char* text)
{
    static const QByteArray kEncoding = "windows-1252";
    QStringDecoder decoder(kEncoding.constData());
    QString decoded = decoder.isValid() ? decoder.decode(QByteArrayView(text)) : QString::fromLatin1(text);
    QByteArray escaped;
    for (char32_t c : decoded.toUcs4()) {
        bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                       (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            escaped += ' ';
        else if (c < 0x80 && c != '<' && c != '>' && c != '&' && c != '"' && c != '\'')
            escaped += static_cast<char>(c);
        else
            escaped += "&#" + QByteArray::number(static_cast<unsigned>(c)) + ';';
    }
    return escaped;
}

// libwmf sizes its buffers from the metafile's own fields (the largest record, the width and height
// of an embedded bitmap) before it reads the bytes they describe, so a few hundred bytes could ask
// for gigabytes. Everything it allocates for one picture comes from this budget; past it, an
// allocation fails and libwmf gives up on the picture.
class WmfBudget
{
  public:
    static constexpr std::size_t kLimit = 64u << 20;

    static void* Allocate(void* context, std::size_t size)
    {
        return static_cast<WmfBudget*>(context)->Resize(nullptr, size);
    }
    static void* Reallocate(void* context, void* memory, std::size_t size)
    {
        return static_cast<WmfBudget*>(context)->Resize(memory, size);
    }
    static void Free(void* context, void* memory)
    {
        if (!memory)
            return;
        auto* block = static_cast<std::size_t*>(memory) - 2;
        static_cast<WmfBudget*>(context)->m_used -= block[0];
        std::free(block);
    }

  private:
    // Each block carries its size in front (two words, so the caller's memory stays aligned).
    void* Resize(void* memory, std::size_t size)
    {
        std::size_t* block = memory ? static_cast<std::size_t*>(memory) - 2 : nullptr;
        std::size_t old = block ? block[0] : 0;
        if (size > kLimit || m_used - old + size > kLimit)
            return nullptr;
        auto* resized = static_cast<std::size_t*>(std::realloc(block, size + 2 * sizeof(std::size_t)));
        if (!resized)
            return nullptr;
        resized[0] = size;
        m_used = m_used - old + size;
        return resized + 2;
    }

    std::size_t m_used = 0;
};

class WmfSession
{
  public:
    WmfSession()
    {
        wmfAPI_Options options{};
        options.function = wmf_svg_function;
        options.fontdirs = m_fontDirs;
        options.context = &m_budget;
        options.malloc = &WmfBudget::Allocate;
        options.realloc = &WmfBudget::Reallocate;
        options.free = &WmfBudget::Free;
        unsigned long flags = WMF_OPT_ALLOC | WMF_OPT_FUNCTION | WMF_OPT_FONTDIRS | WMF_OPT_IGNORE_NONFATAL |
                              WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
        if (wmf_api_create(&m_api, flags, &options) != wmf_E_None || !m_api->function_reference) {
            if (m_api)
                wmf_api_destroy(m_api);
            m_api = nullptr;
            return;
        }
        auto* device = static_cast<wmfFunctionReference*>(m_api->function_reference);
        m_drawText = device->draw_text;
        device->draw_text = &WmfSession::DrawEscapedText;
        m_api->user_data = this;
    }
    ~WmfSession()
    {
        if (m_api)
            wmf_api_destroy(m_api); // frees the stream buffer and everything else it allocated
    }
    WmfSession(const WmfSession&) = delete;
    WmfSession& operator=(const WmfSession&) = delete;

    // SVG of width x height whose whole area is frame, in libwmf's device units.
    std::optional<QByteArray> Convert(std::vector<unsigned char>& bytes, wmfD_Rect frame, unsigned width,
                                      unsigned height)
    {
        if (!m_api)
            return std::nullopt;
        if (wmf_mem_open(m_api, bytes.data(), static_cast<long>(bytes.size())) != wmf_E_None)
            return std::nullopt;
        wmfD_Rect scanned;
        if (wmf_scan(m_api, 0, &scanned) != wmf_E_None)
            return std::nullopt;
        wmf_svg_t* device = WMF_SVG_GetData(m_api);
        device->out = wmf_stream_create(m_api, nullptr);
        if (!device->out)
            return std::nullopt;
        device->Description = m_description;
        device->bbox = frame;
        device->width = width;
        device->height = height;
        device->flags |= WMF_SVG_INLINE_IMAGES;
        wmf_error_t played = wmf_play(m_api, 0, &frame);
        char* text = nullptr;
        unsigned long length = 0;
        wmf_stream_destroy(m_api, device->out, &text, &length);
        device->out = nullptr;
        if (played != wmf_E_None || !text)
            return std::nullopt;
        return QByteArray(text, static_cast<qsizetype>(length));
    }

  private:
    static void DrawEscapedText(wmfAPI* api, wmfDrawText_t* draw)
    {
        auto* self = static_cast<WmfSession*>(api->user_data);
        if (!draw->str || !self->m_drawText)
            return;
        QByteArray escaped = EscapedText(draw->str);
        char* original = draw->str;
        draw->str = escaped.data();
        self->m_drawText(api, draw);
        draw->str = original;
    }

    WmfBudget m_budget; // outlives m_api, which frees into it
    wmfAPI* m_api = nullptr;
    void (*m_drawText)(wmfAPI*, wmfDrawText_t*) = nullptr;
    char* m_fontDirs[2] = {kFontDir, nullptr};
    char m_description[1] = {0};
};

// At least one pixel, so that the SVG has an area even for a picture under half a pixel.
unsigned SvgSide(int himetric)
{
    int pixels = MulDiv(himetric, 96, 2540);
    return pixels > 0 ? static_cast<unsigned>(pixels) : 1u;
}

bool FitsInt(std::int64_t v)
{
    return v > 0 && v <= std::numeric_limits<int>::max();
}

} // namespace

std::optional<Drawing> ConvertWmf(const std::uint8_t* bytes, std::size_t size)
{
    // The placeable header (22 bytes) and the metafile header (18 bytes).
    constexpr std::size_t kPlaceable = 22, kHeaders = kPlaceable + 18;
    if (size < kHeaders || ReadU32(bytes) != 0x9AC6CDD7u)
        return std::nullopt;
    int width = ReadI16(bytes + 10) - ReadI16(bytes + 6);
    int height = ReadI16(bytes + 12) - ReadI16(bytes + 8);
    int unitsPerInch = ReadU16(bytes + 14);
    if (width <= 0 || height <= 0 || unitsPerInch == 0)
        return std::nullopt;
    std::uint16_t type = ReadU16(bytes + 22), headerWords = ReadU16(bytes + 24),
                  version = ReadU16(bytes + 26);
    std::uint64_t metafileBytes = std::uint64_t{ReadU32(bytes + 28)} * 2;
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300) ||
        metafileBytes < 18 || metafileBytes > size - kPlaceable)
        return std::nullopt;
    // libwmf allocates a record buffer of the header's largest-record size before it reads a record:
    // no record can be larger than the metafile that holds it.
    std::uint64_t largestRecordBytes = std::uint64_t{ReadU32(bytes + 34)} * 2;
    if (largestRecordBytes > metafileBytes)
        return std::nullopt;

    Drawing drawing;
    drawing.himetricWidth = MulDiv(width, 2540, unitsPerInch);
    drawing.himetricHeight = MulDiv(height, 2540, unitsPerInch);
    unsigned svgWidth = SvgSide(drawing.himetricWidth), svgHeight = SvgSide(drawing.himetricHeight);

    // libwmf's device units are points, counted from the window origin.
    wmfD_Rect frame;
    frame.TL = {0.0f, 0.0f};
    frame.BR = {static_cast<float>(width * 72.0 / unitsPerInch),
                static_cast<float>(height * 72.0 / unitsPerInch)};
    std::vector<unsigned char> copy(bytes, bytes + kPlaceable + metafileBytes);
    WmfSession session;
    std::optional<QByteArray> svg = session.Convert(copy, frame, svgWidth, svgHeight);
    if (!svg)
        return std::nullopt;
    drawing.svg = std::move(*svg);
    drawing.frame = QRectF(0, 0, svgWidth, svgHeight);
    if (!OnlyInlineReferences(drawing.svg))
        return std::nullopt;
    return drawing;
}

// libemf2svg trusts the offsets and sizes inside the file: the header's description and pixel
// format, and every record's length. Check them against the bytes before it reads any.
static bool EmfStructureFits(const std::uint8_t* bytes, std::uint32_t headerSize, std::uint32_t fileSize)
{
    auto inside = [headerSize](std::uint64_t offset, std::uint64_t length) {
        return length == 0 || (offset >= 88 && offset <= headerSize && length <= headerSize - offset);
    };
    if (!inside(ReadU32(bytes + 68), std::uint64_t{ReadU32(bytes + 64)} * 2))
        return false;
    if (headerSize >= 100 && !inside(ReadU32(bytes + 92), ReadU32(bytes + 88)))
        return false;
    // Records follow one another to the end of the file; each is at least its 8-byte head, a
    // multiple of four bytes, and inside the file.
    std::uint64_t at = 0;
    while (at < fileSize) {
        if (fileSize - at < 8)
            return false;
        std::uint32_t type = ReadU32(bytes + at), length = ReadU32(bytes + at + 4);
        if (length < 8 || length % 4 != 0 || length > fileSize - at)
            return false;
        at += length;
        if (type == 14) // the end-of-file record
            break;
    }
    return true;
}

std::optional<Drawing> ConvertEmf(const std::uint8_t* bytes, std::size_t size)
{
    // The header record as every version has it: 88 bytes.
    constexpr std::size_t kHeader = 88;
    if (size < kHeader || ReadU32(bytes) != 1 || ReadU32(bytes + 40) != 0x464D4520u)
        return std::nullopt;
    std::uint32_t headerSize = ReadU32(bytes + 4), fileSize = ReadU32(bytes + 48);
    if (headerSize < kHeader || fileSize < headerSize || fileSize > size)
        return std::nullopt;
    if (!EmfStructureFits(bytes, headerSize, fileSize))
        return std::nullopt;
    std::int64_t frameLeft = ReadI32(bytes + 24), frameTop = ReadI32(bytes + 28);
    std::int64_t frameWidth = ReadI32(bytes + 32) - frameLeft, frameHeight = ReadI32(bytes + 36) - frameTop;
    std::int32_t devicePixelsX = ReadI32(bytes + 72), devicePixelsY = ReadI32(bytes + 76);
    std::int32_t deviceMmX = ReadI32(bytes + 80), deviceMmY = ReadI32(bytes + 84);
    if (!FitsInt(frameWidth) || !FitsInt(frameHeight) || devicePixelsX <= 0 || devicePixelsY <= 0 ||
        deviceMmX <= 0 || deviceMmY <= 0)
        return std::nullopt;

    // The frame (0.01 mm) on the reference device, whose pixels are the drawing's device units.
    double scaleX = devicePixelsX / (deviceMmX * 100.0), scaleY = devicePixelsY / (deviceMmY * 100.0);
    QRectF frame(frameLeft * scaleX, frameTop * scaleY, frameWidth * scaleX, frameHeight * scaleY);
    double boundsLeft = std::floor(frame.left()), boundsTop = std::floor(frame.top());
    double boundsRight = std::ceil(frame.right()), boundsBottom = std::ceil(frame.bottom());
    constexpr double kIntMax = std::numeric_limits<std::int32_t>::max();
    constexpr double kIntMin = std::numeric_limits<std::int32_t>::min();
    if (boundsLeft < kIntMin || boundsTop < kIntMin || boundsRight > kIntMax || boundsBottom > kIntMax)
        return std::nullopt;

    // libemf2svg places the SVG's origin on the header's bounds; make them the frame's.
    std::vector<char> copy(bytes, bytes + fileSize);
    auto patch = [&copy](std::size_t at, double value) {
        auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(value));
        tredlok::WriteU32(reinterpret_cast<std::uint8_t*>(copy.data() + at), v);
    };
    patch(8, boundsLeft);
    patch(12, boundsTop);
    patch(16, boundsRight);
    patch(20, boundsBottom);

    generatorOptions options{};
    char noNamespace[1] = {0};
    options.nameSpace = noNamespace;
    options.svgDelimiter = true;
    char* text = nullptr;
    std::size_t length = 0;
    int converted = emf2svg(copy.data(), copy.size(), &text, &length, &options);
    QByteArray svg = text ? QByteArray(text, static_cast<qsizetype>(length)) : QByteArray();
    std::free(text);
    if (!converted || svg.isEmpty() || !OnlyInlineReferences(svg))
        return std::nullopt;

    Drawing drawing;
    drawing.himetricWidth = static_cast<int>(frameWidth);
    drawing.himetricHeight = static_cast<int>(frameHeight);
    drawing.svg = std::move(svg);
    drawing.frame = frame.translated(-boundsLeft, -boundsTop);
    return drawing;
}

} // namespace picture
