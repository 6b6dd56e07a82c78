#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace soundtest {

struct ExtraChunk
{
    std::string tag; // four characters
    std::vector<std::uint8_t> body;
};

struct WavSpec
{
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 1;
    std::uint32_t rate = 22050;
    std::uint16_t bits = 16;
    std::uint32_t frames = 2205;
    std::uint32_t fmtSize = 16;       // bytes of the format chunk (more than 16: zero padded)
    std::vector<ExtraChunk> before;   // chunks placed ahead of the format chunk
    std::uint32_t extraDataBytes = 0; // bytes after the last whole frame of the data chunk
};

// A RIFF WAVE image of a loud, never silent saw tone.
std::vector<std::uint8_t> MakeWav(const WavSpec& spec);

// The sample the tone holds for frame i (for 8-bit data, the unsigned byte).
std::int32_t ToneSample(const WavSpec& spec, std::uint32_t frame);

// Offset of the first chunk header with this tag, searched from byte 12; npos when absent.
std::size_t FindChunk(const std::vector<std::uint8_t>& image, const char* tag);

void PutU32(std::vector<std::uint8_t>& image, std::size_t offset, std::uint32_t value);
void PutU16(std::vector<std::uint8_t>& image, std::size_t offset, std::uint16_t value);

} // namespace soundtest
