/*
 * Turns pictures, sound samples and lists of blocks into complete byte buffers in memory. Each
 * encoder appends its fields in file order to a ByteWriter and takes the buffer out at the end.
 * Block and file sizes pass through Size32, so one too large for its 32-bit field throws instead
 * of wrapping.
 */
#include "Encode.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace datagen {

namespace {

std::uint32_t Size32(std::size_t n)
{
    if (n > 0xFFFFFFF0u)
        throw std::length_error("data block too large for a 32-bit size");
    return std::uint32_t(n);
}

} // namespace

Bytes EncodeBmp(const Image& image)
{
    // Rows are padded to a multiple of four bytes: a width of 5 gives 15 colour bytes and a stride
    // of 16.
    const std::size_t stride = (std::size_t(image.Width()) * 3 + 3) / 4 * 4;
    const std::size_t pixelBytes = stride * image.Height();
    constexpr std::uint32_t headers = 14 + 40;
    constexpr std::uint32_t pixelsPerMetre = 3780; // 96 per inch
    tredlok::ByteWriter out;
    out.Reserve(headers + pixelBytes);
    out.Text("BM");
    out.U32(Size32(headers + pixelBytes));
    out.U32(0);
    out.U32(headers);
    out.U32(40);
    out.U32(std::uint32_t(image.Width()));
    out.U32(std::uint32_t(image.Height()));
    out.U16(1);
    out.U16(24);
    out.U32(0); // BI_RGB
    out.U32(Size32(pixelBytes));
    out.U32(pixelsPerMetre);
    out.U32(pixelsPerMetre);
    out.U32(0);
    out.U32(0);
    Bytes& pixels = out.Data();
    // The positive height in the header means bottom-up rows, so the last image row goes first.
    for (int y = image.Height() - 1; y >= 0; --y) {
        const std::size_t rowStart = pixels.size();
        for (int x = 0; x < image.Width(); ++x) {
            const Rgb c = image.At(x, y);
            pixels.push_back(c.b);
            pixels.push_back(c.g);
            pixels.push_back(c.r);
        }
        pixels.resize(rowStart + stride, 0);
    }
    return out.Take();
}

Bytes EncodeWave(const std::vector<double>& samples)
{
    const std::uint32_t dataBytes = Size32(samples.size() * 2);
    tredlok::ByteWriter out;
    out.Reserve(44 + dataBytes);
    out.Text("RIFF");
    // The RIFF size leaves out its own eight-byte chunk header, hence 36 of the 44 header bytes.
    out.U32(Size32(36 + std::size_t(dataBytes)));
    out.Text("WAVE");
    out.Text("fmt ");
    out.U32(16);
    out.U16(1); // PCM
    out.U16(1); // mono
    out.U32(kSampleRate);
    out.U32(kSampleRate * 2);
    out.U16(2);
    out.U16(16);
    out.Text("data");
    out.U32(dataBytes);
    for (double s : samples) {
        // Adding 0.5 before floor rounds to nearest: a sample of 0.5 gives 16383.5, then 16384.
        // The clamp limits results to -32767 to 32767, which fits 16 bits.
        const double v = std::floor(std::clamp(s, -1.0, 1.0) * 32767.0 + 0.5);
        out.U16(std::uint16_t(std::int16_t(v)));
    }
    return out.Take();
}

Bytes EncodeContainer(const std::vector<Bytes>& blocks)
{
    tredlok::ByteWriter out;
    out.U32(Size32(blocks.size()));
    for (const Bytes& block : blocks) {
        out.U32(Size32(block.size()));
        out.Bytes(block);
    }
    return out.Take();
}

} // namespace datagen
