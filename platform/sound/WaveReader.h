#pragma once

#include "sound/SoundTypes.h"
#include "win/HResult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Reads a RIFF WAVE image held in memory. The chunk structure is checked here, byte by byte, before any
// decoder sees it: the images come from the game's data file, which is outside input. Only PCM of 8 or
// 16 bits, mono or stereo, is accepted, the formats the game's sounds are made in.
class CWaveReader
{
  public:
    // Parses the image; only WAVEFILE_READ is supported (other flags: E_NOTIMPL). A structure that does
    // not parse, a truncated chunk or a data chunk longer than the bytes gives E_FAIL; a format other than
    // PCM 8/16-bit mono/stereo gives DSERR_BADFORMAT. On success the reader keeps its own copy of the
    // samples, so the image need not outlive it. A failed open leaves the reader empty.
    HRESULT OpenFromMemory(const std::uint8_t* image, std::size_t size, std::uint32_t flags);

    bool IsOpen() const { return m_open; }
    // The format chunk; valid once opened.
    const WaveFormat& GetFormat() const { return m_format; }
    // Bytes of sample data: whole frames of the data chunk (a trailing partial frame is dropped).
    std::uint32_t GetSize() const { return static_cast<std::uint32_t>(m_data.size()); }
    std::uint32_t GetFrameCount() const;

    // Decodes every frame as interleaved signed 16-bit samples (8-bit data is widened).
    HRESULT DecodePcm16(std::vector<std::int16_t>& samples) const;

  private:
    WaveFormat m_format;
    std::vector<std::uint8_t> m_data;
    bool m_open = false;
};
