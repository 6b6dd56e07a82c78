/*
 * Builds small picture files in memory as input for the decoders. SceneBoxes describes a scene as
 * coloured rectangles and SceneImage paints it into pixels; the bitmap writers take such an image,
 * while WriteWmf and WriteEmf turn boxes and texts into drawing records. The Put functions append
 * little-endian fields, so the order of the calls is the layout of the file. Sizes that a header
 * needs before its body exists come from a body built first in its own buffer, or are patched in
 * afterwards, as WriteEmf does.
 */
#include "FixtureWriter.h"

#include <QBuffer>
#include <QImageWriter>
#include <QRect>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace picture::fixtures {

namespace {

// Keeps the low eight bits, so callers can pass a wider value and rely on the cut.
void Put8(Bytes& out, unsigned v)
{
    out.push_back(static_cast<std::uint8_t>(v));
}
void Put16(Bytes& out, unsigned v)
{
    Put8(out, v & 0xFF);
    Put8(out, (v >> 8) & 0xFF);
}
void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
void PutI32(Bytes& out, int v)
{
    Put32(out, static_cast<std::uint32_t>(v));
}
// Overwrites four bytes that were appended earlier as a placeholder; it never grows the buffer, so
// at + 3 must already lie inside it.
void Patch32(Bytes& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// GDI's COLORREF: 0x00BBGGRR.
std::uint32_t ColorRef(QRgb c)
{
    // Red ends up in the low byte, the reverse of QRgb: qRgb(255, 128, 0) gives 0x000080FF.
    return static_cast<std::uint32_t>(qRed(c)) | (qGreen(c) << 8) | (qBlue(c) << 16);
}

// A BITMAPINFOHEADER followed by bottom-up rows of bitsPerPixel 24 or 32.
void PutDib(Bytes& out, const QImage& image, int bitsPerPixel, int heightField)
{
    // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits take 15 bytes and become
    // 16. At 32 bits there is nothing to pad.
    int rowBytes = (image.width() * bitsPerPixel / 8 + 3) & ~3;
    Put32(out, 40);
    PutI32(out, image.width());
    // Separate from the image's height because an icon declares twice the rows of its colour part.
    // A positive value means the bottom row comes first, as the loop below writes them.
    PutI32(out, heightField);
    Put16(out, 1);
    Put16(out, bitsPerPixel);
    Put32(out, 0);
    Put32(out, static_cast<std::uint32_t>(rowBytes * image.height()));
    PutI32(out, 3780); // 96 dpi
    PutI32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    for (int y = image.height() - 1; y >= 0; --y) {
        std::size_t start = out.size();
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = image.pixel(x, y);
            Put8(out, qBlue(c));
            Put8(out, qGreen(c));
            Put8(out, qRed(c));
            if (bitsPerPixel == 32)
                Put8(out, 0xFF);
        }
        while (out.size() - start < static_cast<std::size_t>(rowBytes))
            Put8(out, 0);
    }
}

// Variable-width codes, least significant bit first, as GIF packs them.
class BitPacker
{
  public:
    // Codes follow one another without gaps: 4 and then 1, both 3 bits wide, fill bits 0 to 5 of
    // one byte as 0x0C. A third code starts at bit 6 and puts its top bit into the next byte.
    void Put(unsigned code, int width)
    {
        for (int i = 0; i < width; ++i) {
            // A byte is added when its first bit arrives, so the stream never ends in an unused
            // byte; leftover high bits stay zero.
            if (m_bit == 0)
                m_bytes.push_back(0);
            if (code & (1u << i))
                m_bytes.back() |= static_cast<std::uint8_t>(1u << m_bit);
            m_bit = (m_bit + 1) % 8;
        }
    }
    const Bytes& bytes() const { return m_bytes; }

  private:
    Bytes m_bytes;
    int m_bit = 0;
};

// LZW without compression: a clear code after every two pixels keeps the code width at 3 bits,
// because the decoder's table then never grows past its first free entry.
Bytes GifPixelCodes(const QImage& frame, const std::vector<QRgb>& palette)
{
    // Four colours occupy codes 0 to 3, which puts the clear code at 4 and the end code at 5. Both
    // follow from the minimum code size of 2 that WriteGif writes and must change with it.
    constexpr unsigned kClear = 4, kEnd = 5;
    BitPacker bits;
    // Starts at the limit so that a clear code precedes the first pixel.
    int sinceClear = 2;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (sinceClear == 2) {
                bits.Put(kClear, 3);
                sinceClear = 0;
            }
            // Palette entries are opaque, so the alpha is forced to match before comparing.
            QRgb c = frame.pixel(x, y) | 0xFF000000u;
            unsigned index = 0;
            while (index < palette.size() && palette[index] != c)
                ++index;
            // The palette comes from the first frame, so a later frame with a new colour ends
            // here. Black passes as well when the palette was padded with it.
            if (index == palette.size())
                throw std::invalid_argument("GIF frame uses a colour outside its palette");
            bits.Put(index, 3);
            ++sinceClear;
        }
    }
    bits.Put(kEnd, 3);
    return bits.bytes();
}

} // namespace

std::vector<Box> SceneBoxes()
{
    // Right and bottom are exclusive: the red box covers columns 4 to 19 and rows 3 to 14. With
    // the black background these make four colours, the most WriteGif accepts. The layout has no
    // mirror symmetry, so a flipped decode differs from SceneImage.
    return {
        {4, 3, 20, 15, qRgb(255, 0, 0)},     // red, upper left
        {24, 15, 34, 22, qRgb(0, 0, 255)},   // blue, lower right
        {0, 20, 3, 23, qRgb(255, 255, 255)}, // white, the bottom-left corner
    };
}

QImage SceneImage()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (const Box& b : SceneBoxes())
        for (int y = b.top; y < b.bottom; ++y)
            for (int x = b.left; x < b.right; ++x)
                image.setPixel(x, y, b.colour);
    return image;
}

Bytes WriteBmp(const QImage& image)
{
    // Built first because the file header states the total size.
    Bytes dib;
    PutDib(dib, image, 24, image.height());
    Bytes out;
    out.push_back('B');
    out.push_back('M');
    Put32(out, static_cast<std::uint32_t>(14 + dib.size()));
    Put32(out, 0);
    // Pixels start right after the two headers, as a 24-bit bitmap has no palette here.
    Put32(out, 14 + 40);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

Bytes WriteIco(const QImage& image)
{
    Bytes dib;
    PutDib(dib, image, 32, image.height() * 2); // colour and mask halves
    // The mask has one bit per pixel, with rows padded to four bytes: 33 pixels need two 32-bit
    // units, so 8 bytes.
    int maskRow = ((image.width() + 31) / 32) * 4;
    dib.insert(dib.end(), static_cast<std::size_t>(maskRow * image.height()), 0); // all opaque
    Bytes out;
    Put16(out, 0);
    Put16(out, 1); // icon
    Put16(out, 1); // one image
    // The directory has one byte per side. A side of 256 is cut to 0, which is how the format
    // writes 256; anything larger cannot be expressed.
    Put8(out, image.width());
    Put8(out, image.height());
    Put8(out, 0);
    Put8(out, 0);
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<std::uint32_t>(dib.size()));
    // The image data follows the 6-byte header and the single 16-byte directory entry.
    Put32(out, 6 + 16);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

Bytes WriteGif(const std::vector<QImage>& frames)
{
    // The list must hold at least one frame, which sets the canvas size and the palette for all of
    // them.
    const QImage& first = frames.front();
    std::vector<QRgb> palette;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x) {
            QRgb c = first.pixel(x, y) | 0xFF000000u;
            if (std::find(palette.begin(), palette.end(), c) == palette.end())
                palette.push_back(c);
        }
    if (palette.size() > 4)
        throw std::invalid_argument("GIF writer takes at most 4 colours");
    // The header declares four entries, so missing ones are filled with black to keep the table at
    // its stated length.
    palette.resize(4, qRgb(0, 0, 0));

    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, first.width());
    Put16(out, first.height());
    Put8(out, 0x80 | 0x10 | 0x01); // global table of 4 entries
    Put8(out, 0);
    Put8(out, 0);
    for (QRgb c : palette) {
        Put8(out, qRed(c));
        Put8(out, qGreen(c));
        Put8(out, qBlue(c));
    }
    for (const QImage& frame : frames) {
        // Graphic control: 10 ms delay, no disposal, no transparency.
        Put8(out, 0x21);
        Put8(out, 0xF9);
        Put8(out, 4);
        Put8(out, 0);
        Put16(out, 1);
        Put8(out, 0);
        Put8(out, 0);
        Put8(out, 0x2C);
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, frame.width());
        Put16(out, frame.height());
        Put8(out, 0);
        // Makes the decoder start with 3-bit codes, the width GifPixelCodes uses throughout.
        Put8(out, 2); // minimum code size
        Bytes codes = GifPixelCodes(frame, palette);
        // A sub-block's length is a single byte, so the codes are cut into pieces of at most 255:
        // 600 bytes go out as 255, 255 and 90. The zero byte after the loop ends the chain.
        for (std::size_t at = 0; at < codes.size(); at += 255) {
            std::size_t n = std::min<std::size_t>(255, codes.size() - at);
            Put8(out, static_cast<unsigned>(n));
            out.insert(out.end(), codes.begin() + at, codes.begin() + at + n);
        }
        Put8(out, 0);
    }
    Put8(out, 0x3B);
    return out;
}

Bytes WriteWithQt(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(100);
    // Fails loudly, for instance when no plugin for the format is installed, so that a test does
    // not go on with an empty fixture.
    if (!writer.write(image))
        throw std::runtime_error("Qt could not write the fixture");
    return Bytes(data.begin(), data.end());
}

Bytes WriteWmf(int width, int height, int unitsPerInch, const std::vector<Box>& boxes,
               const std::vector<Text>& texts, QPoint origin)
{
    // Collected apart from the header, which needs their total length and the size of the largest.
    Bytes records;
    std::uint32_t maxRecord = 0;
    auto record = [&](unsigned function, const std::vector<unsigned>& words) {
        // Sizes count 16-bit words and include the record's own head, two words of size and one of
        // function: a record with one parameter has size 4.
        std::uint32_t size = 3 + static_cast<std::uint32_t>(words.size());
        maxRecord = std::max(maxRecord, size);
        Put32(records, size);
        Put16(records, function);
        // Negative coordinates are cut to 16-bit two's complement, so -12 becomes 0xFFF4.
        for (unsigned w : words)
            Put16(records, w & 0xFFFF);
    };
    record(0x020B,
           {static_cast<unsigned>(origin.y()), static_cast<unsigned>(origin.x())}); // SetWindowOrg(y, x)
    record(0x020C, {static_cast<unsigned>(height), static_cast<unsigned>(width)});  // SetWindowExt(y, x)
    record(0x02FA, {5, 0, 0, 0, 0}); // CreatePenIndirect: null pen
    record(0x012D, {0});             // SelectObject(pen)
    // A new object takes the lowest free slot. The pen stays in slot 0, so each brush lands in
    // slot 1 and is deleted before the next one, as are the fonts further down; two slots are
    // enough for any number of boxes and texts.
    for (const Box& b : boxes) {
        std::uint32_t c = ColorRef(b.colour);
        record(0x02FC, {0, c & 0xFFFF, c >> 16, 0}); // CreateBrushIndirect: solid
        record(0x012D, {1});                         // SelectObject(brush)
        // Rectangle(bottom, right, top, left).
        record(0x041B, {static_cast<unsigned>(b.bottom), static_cast<unsigned>(b.right),
                        static_cast<unsigned>(b.top), static_cast<unsigned>(b.left)});
        record(0x01F0, {1}); // DeleteObject(brush)
    }
    // Packs two characters into a word, the first in the low byte, so that Put16 restores their
    // order: "abc" becomes 0x6261 and 0x0063, with a zero filling the odd place.
    auto textWords = [](const std::string& text, std::initializer_list<unsigned> before) {
        std::vector<unsigned> words(before);
        for (std::size_t i = 0; i < text.size(); i += 2) {
            unsigned lo = static_cast<unsigned char>(text[i]);
            unsigned hi = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            words.push_back(lo | (hi << 8));
        }
        return words;
    };
    for (const Text& t : texts) {
        // CreateFontIndirect: height (negative: character height), width, escapement, orientation,
        // weight, then italic/underline, strike-out/charset, precisions, quality/pitch, face name.
        std::string face("Times New Roman");
        // The face name fills its full 32 bytes, so the font record has the same length whatever
        // the name.
        face.resize(32, '\0');
        record(0x02FB, textWords(face, {static_cast<unsigned>(-t.height), 0, 0, 0, 400, 0, 0, 0, 0}));
        record(0x012D, {1}); // SelectObject(font)
        std::uint32_t c = ColorRef(t.colour);
        record(0x0209, {c & 0xFFFF, c >> 16}); // SetTextColor
        record(0x0102, {1});                   // SetBkMode(TRANSPARENT)
        // The count is the real number of characters, so the padding byte of an odd text is not
        // drawn. The position follows the string, y before x.
        std::vector<unsigned> words = textWords(t.text, {static_cast<unsigned>(t.text.size())});
        words.push_back(static_cast<unsigned>(t.y));
        words.push_back(static_cast<unsigned>(t.x));
        record(0x0521, words); // TextOut
        record(0x01F0, {1});   // DeleteObject(font)
    }
    record(0x0000, {});

    Bytes out;
    Put32(out, 0x9AC6CDD7u);
    Put16(out, 0);
    // The edges are stored as signed 16-bit values, and ConvertWmf uses their differences: an
    // origin of -10 and a width of 36 give -10 and 26, which is 36 again. Both edges must stay
    // within that range.
    Put16(out, static_cast<unsigned>(origin.x()));
    Put16(out, static_cast<unsigned>(origin.y()));
    Put16(out, static_cast<unsigned>(origin.x() + width));
    Put16(out, static_cast<unsigned>(origin.y() + height));
    Put16(out, static_cast<unsigned>(unitsPerInch));
    Put32(out, 0);
    // XOR of the ten words written so far, so it has to follow the last of them.
    unsigned checksum = 0;
    for (std::size_t i = 0; i < 20; i += 2)
        checksum ^= out[i] | (out[i + 1] << 8);
    Put16(out, checksum);
    Put16(out, 1); // in memory
    Put16(out, 9); // header words
    Put16(out, 0x0300);
    // Counted in words from this 9-word header on, without the 22 placeable bytes. ConvertWmf
    // doubles it and refuses a file that is shorter.
    Put32(out, static_cast<std::uint32_t>(9 + records.size() / 2));
    Put16(out, 2); // objects
    Put32(out, maxRecord);
    Put16(out, 0);
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

Bytes WriteEmf(int width, int height, EmfDevice device, const std::vector<Box>& boxes,
               const std::vector<Text>& texts)
{
    Bytes out;
    std::uint32_t recordCount = 0;
    // Writes the record's type and a zero length and returns where it starts; end fills in the
    // length once the body is there. Records do not nest, so each is ended before the next begins.
    auto begin = [&](std::uint32_t type) {
        ++recordCount;
        std::size_t at = out.size();
        Put32(out, type);
        Put32(out, 0);
        return at;
    };
    // The length includes the 8-byte head and must be a multiple of four, or EmfStructureFits
    // refuses the file.
    auto end = [&](std::size_t at) { Patch32(out, at + 4, static_cast<std::uint32_t>(out.size() - at)); };

    std::size_t header = begin(1);
    // The bounds of what is drawn, in device pixels and inclusive, as GDI records them.
    QRect drawn;
    for (const Box& b : boxes)
        drawn |= QRect(QPoint(b.left, b.top), QPoint(b.right - 1, b.bottom - 1));
    // Texts do not count towards these bounds. Without boxes the empty QRect gives 0, 0, -1, -1.
    // ConvertEmf replaces the four values with the frame's before it converts.
    PutI32(out, drawn.left());
    PutI32(out, drawn.top());
    PutI32(out, drawn.right());
    PutI32(out, drawn.bottom());
    // The frame in 0.01 mm: pixels * millimetres * 100 / pixels of the device.
    PutI32(out, 0);
    PutI32(out, 0);
    // 36 pixels on a device 1920 pixels and 508 mm wide give 952.5, which is stored as 953.
    PutI32(out, static_cast<int>(std::lround(width * device.millimetresX * 100.0 / device.pixelsX)));
    PutI32(out, static_cast<int>(std::lround(height * device.millimetresY * 100.0 / device.pixelsY)));
    Put32(out, 0x464D4520u); // " EMF"
    Put32(out, 0x00010000u);
    // The file size and the record count are known after the last record, so their places are
    // remembered and patched at the end.
    std::size_t totalAt = out.size();
    Put32(out, 0);
    std::size_t countAt = out.size();
    Put32(out, 0);
    Put16(out, 2); // handles: slot 0 and one brush
    Put16(out, 0);
    // A zero length is accepted by EmfStructureFits whatever the offset says.
    Put32(out, 0); // no description
    Put32(out, 0);
    Put32(out, 0); // no palette
    PutI32(out, device.pixelsX);
    PutI32(out, device.pixelsY);
    PutI32(out, device.millimetresX);
    PutI32(out, device.millimetresY);
    // The header comes to 88 bytes, the smallest that ConvertEmf takes.
    end(header);

    std::size_t r = begin(37); // SelectObject(NULL_PEN)
    // The high bit marks a stock object, so the pen uses none of the file's handles.
    Put32(out, 0x80000008u);
    end(r);
    for (const Box& b : boxes) {
        r = begin(39); // CreateBrushIndirect
        // Unlike in a WMF, the record names its slot itself; slot 1 is freed at the end of each
        // round and used again by the next box or text.
        Put32(out, 1);
        Put32(out, 0); // BS_SOLID
        Put32(out, ColorRef(b.colour));
        Put32(out, 0);
        end(r);
        r = begin(37);
        Put32(out, 1);
        end(r);
        r = begin(43); // Rectangle
        PutI32(out, b.left);
        PutI32(out, b.top);
        PutI32(out, b.right);
        PutI32(out, b.bottom);
        end(r);
        r = begin(40); // DeleteObject
        Put32(out, 1);
        end(r);
    }
    for (const Text& t : texts) {
        r = begin(82); // ExtCreateFontIndirectW: LOGFONTW
        Put32(out, 1);
        PutI32(out, -t.height);
        for (int i = 0; i < 3; ++i)
            Put32(out, 0); // width, escapement, orientation
        Put32(out, 400);
        Put32(out, 0); // italic, underline, strike-out, charset
        Put32(out, 0); // precisions, quality, pitch
        std::string face("Times New Roman");
        // 32 UTF-16 units, filled up with zeros after the name.
        for (int i = 0; i < 32; ++i)
            Put16(out, i < static_cast<int>(face.size()) ? static_cast<unsigned char>(face[i]) : 0);
        end(r);
        r = begin(37);
        Put32(out, 1);
        end(r);
        r = begin(24); // SetTextColor
        Put32(out, ColorRef(t.colour));
        end(r);
        r = begin(18); // SetBkMode(TRANSPARENT)
        Put32(out, 1);
        end(r);
        r = begin(84); // ExtTextOutW
        // The string and spacing offsets below are counted from the start of this record, not of
        // the file.
        std::size_t record = r;
        for (int i = 0; i < 4; ++i)
            Put32(out, 0); // bounds
        Put32(out, 1);     // GM_COMPATIBLE
        Put32(out, 0);     // scales (float 0)
        Put32(out, 0);
        PutI32(out, t.x);
        PutI32(out, t.y);
        Put32(out, static_cast<std::uint32_t>(t.text.size()));
        std::size_t offString = out.size();
        Put32(out, 0);
        Put32(out, 0); // options
        for (int i = 0; i < 4; ++i)
            Put32(out, 0); // clipping rectangle
        std::size_t offDx = out.size();
        Put32(out, 0);
        // The fixed part of the record is 76 bytes, so the string starts there.
        Patch32(out, offString, static_cast<std::uint32_t>(out.size() - record));
        // Each byte becomes one UTF-16 unit, which is right for Latin-1 text; a multi-byte
        // encoding would come out as several characters.
        for (char c : t.text)
            Put16(out, static_cast<unsigned char>(c));
        // An odd number of characters ends two bytes short of a multiple of four: "abc" runs from
        // 76 to 82, and the spacing array starts at 84. Testing the whole buffer's size works
        // because the records before this one keep to multiples of four.
        while (out.size() % 4)
            Put8(out, 0);
        Patch32(out, offDx, static_cast<std::uint32_t>(out.size() - record));
        // One advance per character, half the text height: 6 units at height 12. The glyph
        // positions therefore do not depend on the font's own widths.
        for (std::size_t i = 0; i < t.text.size(); ++i)
            Put32(out, static_cast<std::uint32_t>(t.height / 2));
        end(r);
        r = begin(40);
        Put32(out, 1);
        end(r);
    }
    // No palette entries, the offset where they would start, and the record's length of 20
    // repeated as its last field.
    r = begin(14); // EOF
    Put32(out, 0);
    Put32(out, 16);
    Put32(out, 20);
    end(r);
    // Has to follow the last end, when the buffer has its final size; the count includes the
    // header and this closing record.
    Patch32(out, totalAt, static_cast<std::uint32_t>(out.size()));
    Patch32(out, countAt, recordCount);
    return out;
}

} // namespace picture::fixtures
