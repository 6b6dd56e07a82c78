#pragma once

#include "Image.h"

#include <cstdint>
#include <vector>

namespace datagen {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int kSampleRate = 22050;

// An uncompressed 24-bit bottom-up BMP at 96 pixels per inch; no field depends on time or machine.
Bytes EncodeBmp(const Image& image);

// A RIFF WAVE file: PCM, mono, 22050 Hz, 16 bits. Samples are clamped to [-1, 1].
Bytes EncodeWave(const std::vector<double>& samples);

// The Data folder's container: a u32 count, then per block a u32 size and the block's bytes.
Bytes EncodeContainer(const std::vector<Bytes>& blocks);

} // namespace datagen
