#pragma once

#include <cstdint>

// Values the game passes to and reads from our sound library. Volumes and play flags travel in the
// game's messages between peers, so their numbers and meanings are fixed.

// Cooperative levels. The device is shared on this platform, so every level behaves alike.
constexpr std::uint32_t DSSCL_NORMAL = 1;
constexpr std::uint32_t DSSCL_PRIORITY = 2;
constexpr std::uint32_t DSSCL_EXCLUSIVE = 3;
constexpr std::uint32_t DSSCL_WRITEPRIMARY = 4;

// Buffer creation flags: volume control is the only capability the game asks for.
constexpr std::uint32_t DSBCAPS_CTRLVOLUME = 0x80;

// Play flags: looping is the only one with a meaning here; other bits are ignored.
constexpr std::uint32_t DSBPLAY_LOOPING = 0x1;

// Buffer volume in hundredths of a decibel: 0 is full volume, -10000 is silence.
constexpr std::int32_t DSBVOLUME_MAX = 0;
constexpr std::int32_t DSBVOLUME_MIN = -10000;

// Sample rates a buffer or the device accepts.
constexpr std::uint32_t DSBFREQUENCY_MIN = 100;
constexpr std::uint32_t DSBFREQUENCY_MAX = 200000;

// Open flags of the wave reader: reading is the only mode.
constexpr std::uint32_t WAVEFILE_READ = 1;

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// The format chunk of a RIFF WAVE image.
struct WaveFormat
{
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};
