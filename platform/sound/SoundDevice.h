#pragma once

#include "sound/SoundEffect.h"
#include "sound/SoundTypes.h"
#include "win/HResult.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class AlContext;

// The game's sound output. Sounds made on it keep the output open until the last of them is gone, so
// the device and its sounds may be released in any order.
class CSoundDevice
{
  public:
    // An empty name opens the system's default output.
    explicit CSoundDevice(std::string deviceName = {});
    ~CSoundDevice();
    CSoundDevice(const CSoundDevice&) = delete;
    CSoundDevice& operator=(const CSoundDevice&) = delete;

    // Opens the output mixing at the given rate; the game asks for DSSCL_PRIORITY, 2 channels,
    // 22050 Hz, 16 bits. A level, channel count (1, 2), rate or sample size (8, 16) outside what the
    // game can ask for gives DSERR_INVALIDPARAM; no output device gives DSERR_NODRIVER. Initialising
    // again replaces the output; sounds already made keep the one they were made on.
    HRESULT InitSoundDevice(std::uint32_t cooperativeLevel, std::uint32_t channels, std::uint32_t frequency,
                            std::uint32_t bitsPerSample);
    bool IsInitialized() const { return m_context != nullptr; }

    // Makes a sound of numBuffers buffers from a whole RIFF WAVE image (see CWaveReader for what is
    // accepted and the codes of what is not). Without InitSoundDevice: CO_E_NOTINITIALIZED; no image,
    // no result or no buffers: E_INVALIDARG. On any failure nothing made so far is kept and *result is
    // left as it was. Volume control is always available, whatever the creation flags.
    HRESULT CreateSoundFromMemory(std::unique_ptr<CSoundEffect>* result, const std::uint8_t* image,
                                  std::size_t size, std::uint32_t creationFlags, std::uint32_t numBuffers);

  private:
    std::string m_deviceName;
    std::shared_ptr<AlContext> m_context;
};
