/*
 * Turns the bytes of a Data file into blocks, pictures and sounds that the tests can compare. A
 * file is loaded whole, cut into blocks by the container reader, and each block then goes to the
 * BMP or the WAVE reader. These parsers report malformed input as an empty optional instead of
 * throwing, so a test can name the bad file and go on.
 */
#include "DataReader.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace datatest {

namespace {

// Little-endian: bytes 01 02 00 00 give 513. Nothing is range-checked here, so the caller must
// know that four bytes exist at that offset. The casts keep a top byte of 0x80 or more from being
// shifted into the sign of an int.
std::uint32_t U32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

std::uint16_t U16(const Bytes& b, std::size_t at)
{
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

bool Tag(const Bytes& b, std::size_t at, const char* tag)
{
    return at + 4 <= b.size() && std::equal(tag, tag + 4, b.begin() + std::ptrdiff_t(at));
}

} // namespace

// A file that cannot be opened yields no bytes, just as an empty one does; SplitContainer then
// refuses it.
Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<std::vector<Bytes>> SplitContainer(const Bytes& file)
{
    if (file.size() < 4)
        return std::nullopt;
    const std::uint32_t count = U32(file, 0);
    std::vector<Bytes> blocks;
    std::size_t at = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Compares with what remains instead of adding to the offset; the offset never passes the
        // end, so the subtraction cannot wrap.
        if (file.size() - at < 4)
            return std::nullopt;
        const std::uint32_t size = U32(file, at);
        at += 4;
        if (file.size() - at < size)
            return std::nullopt;
        blocks.emplace_back(file.begin() + std::ptrdiff_t(at), file.begin() + std::ptrdiff_t(at + size));
        at += size;
    }
    // Bytes after the last block are not refused here, and a count of 0 gives an empty list.
    return blocks;
}

std::optional<Bitmap> ReadBmp(const Bytes& b)
{
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || U32(b, 2) != b.size() || U32(b, 14) != 40)
        return std::nullopt;
    const std::uint32_t offset = U32(b, 10);
    const std::int32_t width = std::int32_t(U32(b, 18)), height = std::int32_t(U32(b, 22));
    if (U16(b, 26) != 1 || U16(b, 28) != 24 || U32(b, 30) != 0 || width <= 0 || height <= 0 ||
        width > 65536 || height > 65536 || offset < 54 || offset > b.size())
        return std::nullopt;
    // Rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, stored as 16.
    const std::size_t stride = (std::size_t(width) * 3 + 3) / 4 * 4;
    if ((b.size() - offset) / stride < std::size_t(height))
        return std::nullopt;
    Bitmap bmp{width, height, std::vector<std::uint32_t>(std::size_t(width) * height)};
    for (int y = 0; y < height; ++y) {
        const std::size_t row = offset + std::size_t(height - 1 - y) * stride; // bottom-up
        for (int x = 0; x < width; ++x) {
            const std::size_t p = row + std::size_t(x) * 3;
            bmp.pixels[std::size_t(y) * width + x] = std::uint32_t(b[p + 2]) << 16 | b[p + 1] << 8 | b[p];
        }
    }
    return bmp;
}

std::optional<Wave> ReadWave(const Bytes& b)
{
    if (!Tag(b, 0, "RIFF") || !Tag(b, 8, "WAVE") || U32(b, 4) != b.size() - 8)
        return std::nullopt;
    Wave w;
    bool haveFormat = false;
    std::size_t at = 12;
    while (b.size() - at >= 8) {
        const std::uint32_t size = U32(b, at + 4);
        const std::size_t body = at + 8;
        if (b.size() - body < size)
            return std::nullopt;
        if (Tag(b, at, "fmt ")) {
            if (size < 16 || U16(b, body) != 1)
                return std::nullopt;
            w.channels = U16(b, body + 2);
            w.rate = int(U32(b, body + 4));
            w.bits = U16(b, body + 14);
            // The byte rate and frame size must agree with the other fields: mono 16-bit at 22050
            // Hz needs 44100 and 2.
            haveFormat = U32(b, body + 8) == std::uint32_t(w.rate * w.channels * w.bits / 8) &&
                         U16(b, body + 12) == w.channels * w.bits / 8;
        } else if (Tag(b, at, "data")) {
            if (!haveFormat || w.bits != 16 || size % 2 != 0)
                return std::nullopt;
            for (std::size_t i = 0; i < size; i += 2)
                w.samples.push_back(std::int16_t(U16(b, body + i)));
            return w;
        }
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

Box SolidBox(const Bitmap& bmp)
{
    // Starts inside out, so the first solid pixel sets all four edges; the right edge stays 0 only
    // if none is found.
    Box box{bmp.width, bmp.height, 0, 0};
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x)
            if (bmp.Solid(x, y))
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                       std::max(box.bottom, y + 1)};
    return box.right == 0 ? Box{0, 0, 0, 0} : box;
}

std::string ToString(const Box& b)
{
    return "{" + std::to_string(b.left) + ", " + std::to_string(b.top) + ", " + std::to_string(b.right) +
           ", " + std::to_string(b.bottom) + "}";
}

} // namespace datatest
