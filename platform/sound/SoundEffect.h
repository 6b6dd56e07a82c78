#pragma once

#include "sound/SoundTypes.h"
#include "sound/WaveReader.h"
#include "win/HResult.h"

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

class AlContext;

// One sound with its buffers: every buffer shares the one copy of the samples and has its own play
// position, volume and looping flag, so several instances of the sound can play at once. Made by
// CSoundDevice::CreateSoundFromMemory. Every operation may be called from any thread.
//
// A buffer keeps its position when stopped: playing it again continues where it stopped, and a buffer
// that played to its end starts again from the beginning. Play on a buffer that is playing does not
// restart it; it only takes the new volume and looping flag.
class CSoundEffect
{
  public:
    ~CSoundEffect();
    CSoundEffect(const CSoundEffect&) = delete;
    CSoundEffect& operator=(const CSoundEffect&) = delete;

    int GetNumBuffers() const { return static_cast<int>(m_sources.size()); }
    // False for an index outside the buffers.
    bool IsPlaying(int index) const;
    // The play position of a buffer in bytes of the sound's format; E_FAIL for an index outside them.
    HRESULT GetPlayPosition(int index, std::uint32_t* bytes) const;

    // Plays on the first buffer that is not playing, or on a random one when all are. The volume is in
    // hundredths of a decibel (DSBVOLUME_MIN..DSBVOLUME_MAX, else DSERR_INVALIDPARAM and nothing plays);
    // DSBPLAY_LOOPING in the flags loops; the priority must be 0 (else DSERR_INVALIDPARAM).
    HRESULT PlayWithVolume(std::int32_t volume, std::uint32_t flags, std::uint32_t priority);
    // The same on the buffer with the given index; E_FAIL for an index outside the buffers.
    HRESULT PlayOnBuffer(int index, std::int32_t volume, std::uint32_t flags, std::uint32_t priority);
    // Stops one buffer without rewinding it; E_FAIL for an index outside the buffers.
    HRESULT StopBuffer(int index);
    // Stops every buffer; the first failure, if any, is returned.
    HRESULT StopSound();

  private:
    friend class CSoundDevice;
    CSoundEffect(std::shared_ptr<AlContext> context, std::unique_ptr<CWaveReader> reader);

    // Callers hold the context's lock.
    bool IsPlayingLocked(int index) const;
    int FreeBufferLocked();
    HRESULT PlayLocked(int index, std::int32_t volume, std::uint32_t flags, std::uint32_t priority);
    HRESULT StopLocked(int index);

    std::shared_ptr<AlContext> m_context;
    std::unique_ptr<CWaveReader> m_reader;
    unsigned int m_buffer = 0;           // the one buffer of samples
    std::vector<unsigned int> m_sources; // one per play buffer
    std::minstd_rand m_random;
};
