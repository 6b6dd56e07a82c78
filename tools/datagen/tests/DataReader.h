#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Readers for the Data files that trust nothing: every count, size and offset is checked against
// the bytes actually there, as the game's own loaders must.
namespace datatest {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::filesystem::path& path);

// The blocks of a container, or nothing when the count or any size runs past the end.
std::optional<std::vector<Bytes>> SplitContainer(const Bytes& file);

// An uncompressed 24-bit BMP; pixels as 0xRRGGBB, top row first.
struct Bitmap
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
    bool Solid(int x, int y) const { return At(x, y) != 0; }
};
std::optional<Bitmap> ReadBmp(const Bytes& bytes);

// A PCM RIFF WAVE file.
struct Wave
{
    int channels = 0, rate = 0, bits = 0;
    std::vector<std::int16_t> samples;
};
std::optional<Wave> ReadWave(const Bytes& bytes);

struct Box
{
    int left, top, right, bottom;
    bool operator==(const Box&) const = default;
};
// The bounding box of the non-black pixels; {0, 0, 0, 0} for an all-black picture.
Box SolidBox(const Bitmap& bmp);

std::string ToString(const Box& b);

} // namespace datatest
