/*
 * Builds RIFF WAVE images byte by byte from a WavSpec and offers helpers to find and overwrite
 * fields in them. MakeWav writes the chunks in order through the Append functions, takes its
 * samples from ToneSample and fills in the total size last with PutU32. FindChunk walks the same
 * layout to locate a chunk whose bytes PutU16 or PutU32 can then change.
 */
#include "WavFixture.h"

#include <cstring>

namespace soundtest {

namespace {

// Reads exactly four characters and writes no terminator, so the tag must have at least four.
void Append(std::vector<std::uint8_t>& out, const char* tag)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

// Writes the low 16 bits, low byte first; higher bits are dropped, which AppendU32 relies on for
// its first half.
void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first gives little-endian order: 22050 is 0x5622 and becomes 22 56 00 00.
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    AppendU16(out, v);
    AppendU16(out, v >> 16);
}

} // namespace

std::int32_t ToneSample(const WavSpec& spec, std::uint32_t frame)
{
    std::int32_t saw = static_cast<std::int32_t>(frame % 50) - 25; // -25..24, never a long run of zero
    if (saw == 0)
        saw = 1;
    // 8-bit samples are unsigned around 128, so the tone spans 28 to 224; wider ones are signed
    // and span -25000 to 24000. Both ranges still fit when the second channel is inverted.
    return spec.bits == 8 ? 128 + saw * 4 : saw * 1000;
}

std::vector<std::uint8_t> MakeWav(const WavSpec& spec)
{
    const std::uint32_t bytesPerSample = spec.bits / 8u;
    const std::uint32_t blockAlign = spec.channels * bytesPerSample;
    std::vector<std::uint8_t> out;
    Append(out, "RIFF");
    AppendU32(out, 0); // patched below
    Append(out, "WAVE");
    for (const ExtraChunk& chunk : spec.before) {
        Append(out, chunk.tag.c_str());
        AppendU32(out, static_cast<std::uint32_t>(chunk.body.size()));
        out.insert(out.end(), chunk.body.begin(), chunk.body.end());
        // Chunks start at even offsets. The pad byte is not counted in the chunk's size field.
        if (chunk.body.size() & 1)
            out.push_back(0);
    }
    Append(out, "fmt ");
    AppendU32(out, spec.fmtSize);
    std::size_t fmtStart = out.size();
    AppendU16(out, spec.formatTag);
    AppendU16(out, spec.channels);
    AppendU32(out, spec.rate);
    AppendU32(out, spec.rate * blockAlign);
    AppendU16(out, blockAlign);
    AppendU16(out, spec.bits);
    // Zero fills a format chunk larger than the 16 bytes written and cuts a smaller one: with 14,
    // the bit depth is lost.
    out.resize(fmtStart + spec.fmtSize);
    if (spec.fmtSize & 1)
        out.push_back(0);
    Append(out, "data");
    const std::uint32_t dataBytes = spec.frames * blockAlign + spec.extraDataBytes;
    AppendU32(out, dataBytes);
    // Wider samples go out low byte first from their two's complement form: -25000 is 0x9E58 and
    // becomes 58 9E.
    for (std::uint32_t i = 0; i < spec.frames; ++i) {
        for (std::uint32_t c = 0; c < spec.channels; ++c) {
            // The second channel is the first one inverted.
            std::int32_t s = ToneSample(spec, i);
            if (spec.bits == 8)
                out.push_back(static_cast<std::uint8_t>(c == 0 ? s : 256 - s));
            else
                for (std::uint32_t b = 0; b < bytesPerSample; ++b)
                    out.push_back(
                        static_cast<std::uint8_t>(static_cast<std::uint32_t>(c == 0 ? s : -s) >> (8 * b)));
        }
    }
    out.insert(out.end(), spec.extraDataBytes, 0x11);
    if (dataBytes & 1)
        out.push_back(0);
    // The RIFF size leaves out the first 8 bytes. The default spec has 44 header bytes and 4410 of
    // data, so it stores 4446.
    PutU32(out, 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

std::size_t FindChunk(const std::vector<std::uint8_t>& image, const char* tag)
{
    // Skips the RIFF tag, its size and the WAVE tag. With a default image the format chunk is
    // found at 12 and the data chunk at 12 + 8 + 16 = 36.
    std::size_t pos = 12;
    while (pos + 8 <= image.size()) {
        if (std::memcmp(image.data() + pos, tag, 4) == 0)
            return pos;
        std::uint32_t size = image[pos + 4] | image[pos + 5] << 8 | image[pos + 6] << 16 |
                             static_cast<std::uint32_t>(image[pos + 7]) << 24;
        pos += 8 + size + (size & 1);
    }
    return std::string::npos;
}

// Overwrites in place and never grows the image; an offset past the end throws std::out_of_range.
void PutU16(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t value)
{
    image.at(offset) = static_cast<std::uint8_t>(value);
    image.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t value)
{
    PutU16(image, offset, static_cast<std::uint16_t>(value));
    PutU16(image, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

} // namespace soundtest
