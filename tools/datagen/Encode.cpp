#include "Encode.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace datagen {

namespace {

void PutU16(Bytes& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void PutU32(Bytes& out, std::uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void PutTag(Bytes& out, const char (&tag)[5])
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(tag[i]));
}

std::uint32_t Size32(std::size_t n)
{
    if (n > 0xFFFFFFF0u)
        throw std::length_error("data block too large for a 32-bit size");
    return std::uint32_t(n);
}

} // namespace

Bytes EncodeBmp(const Image& image)
{
    const std::size_t stride = (std::size_t(image.Width()) * 3 + 3) / 4 * 4;
    const std::size_t pixelBytes = stride * image.Height();
    constexpr std::uint32_t headers = 14 + 40;
    constexpr std::uint32_t pixelsPerMetre = 3780; // 96 per inch
    Bytes out;
    out.reserve(headers + pixelBytes);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, Size32(headers + pixelBytes));
    PutU32(out, 0);
    PutU32(out, headers);
    PutU32(out, 40);
    PutU32(out, std::uint32_t(image.Width()));
    PutU32(out, std::uint32_t(image.Height()));
    PutU16(out, 1);
    PutU16(out, 24);
    PutU32(out, 0); // BI_RGB
    PutU32(out, Size32(pixelBytes));
    PutU32(out, pixelsPerMetre);
    PutU32(out, pixelsPerMetre);
    PutU32(out, 0);
    PutU32(out, 0);
    for (int y = image.Height() - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < image.Width(); ++x) {
            const Rgb c = image.At(x, y);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
        }
        out.resize(rowStart + stride, 0);
    }
    return out;
}

Bytes EncodeWave(const std::vector<double>& samples)
{
    const std::uint32_t dataBytes = Size32(samples.size() * 2);
    Bytes out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    PutU32(out, Size32(36 + std::size_t(dataBytes)));
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1); // PCM
    PutU16(out, 1); // mono
    PutU32(out, kSampleRate);
    PutU32(out, kSampleRate * 2);
    PutU16(out, 2);
    PutU16(out, 16);
    PutTag(out, "data");
    PutU32(out, dataBytes);
    for (double s : samples) {
        const double v = std::floor(std::clamp(s, -1.0, 1.0) * 32767.0 + 0.5);
        PutU16(out, std::uint16_t(std::int16_t(v)));
    }
    return out;
}

Bytes EncodeContainer(const std::vector<Bytes>& blocks)
{
    Bytes out;
    PutU32(out, Size32(blocks.size()));
    for (const Bytes& block : blocks) {
        PutU32(out, Size32(block.size()));
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

} // namespace datagen
