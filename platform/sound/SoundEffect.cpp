/*
 * Plays, stops and queries the sources of one sound, all attached to a single sample buffer.
 * Public methods check their arguments, take a Use for the whole operation and call the Locked
 * helpers, which assume a valid index. OpenAL failures are collected afterwards through
 * Use::Error(), so a helper's S_OK does not mean that OpenAL accepted its calls.
 */
#include "sound/SoundEffect.h"

#include "sound/AlContext.h"

#include <cmath>

namespace {

bool IsVolume(std::int32_t volume)
{
    return volume >= DSBVOLUME_MIN && volume <= DSBVOLUME_MAX;
}

// Hundredths of a decibel to an amplitude factor.
float GainOf(std::int32_t volume)
{
    // An amplitude factor of ten is 20 dB, or 2000 hundredths: 0 gives 1.0, -2000 gives 0.1 and
    // -10000 gives 0.00001.
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

} // namespace

CSoundEffect::CSoundEffect(std::shared_ptr<AlContext> context, std::unique_ptr<CWaveReader> reader)
    : m_context(std::move(context)), m_reader(std::move(reader))
{
}

CSoundEffect::~CSoundEffect()
{
    // The Use ends with this body, before the m_context member is released. If that was the last
    // owner, the context's destructor needs the same lock.
    AlContext::Use use(*m_context);
    if (!m_sources.empty()) {
        // Sources go before the buffer, because OpenAL will not delete a buffer still attached to
        // one. An effect abandoned during creation may have no sources or a zero m_buffer, hence
        // the tests.
        alSourceStopv(static_cast<ALsizei>(m_sources.size()), m_sources.data());
        alDeleteSources(static_cast<ALsizei>(m_sources.size()), m_sources.data());
        m_context->ForgetLocked(m_sources);
    }
    if (m_buffer)
        alDeleteBuffers(1, &m_buffer);
}

bool CSoundEffect::IsPlayingLocked(int index) const
{
    // A failed query leaves the initial value in place, so the buffer counts as not playing.
    ALint state = AL_STOPPED;
    alGetSourcei(m_sources[static_cast<std::size_t>(index)], AL_SOURCE_STATE, &state);
    return state == AL_PLAYING;
}

bool CSoundEffect::IsPlaying(int index) const
{
    // Tested without the lock, as m_sources no longer changes once the sound has been created.
    if (index < 0 || index >= GetNumBuffers())
        return false;
    AlContext::Use use(*m_context);
    return IsPlayingLocked(index);
}

HRESULT CSoundEffect::GetPlayPosition(int index, std::uint32_t* bytes) const
{
    if (!bytes)
        return E_INVALIDARG;
    if (index < 0 || index >= GetNumBuffers())
        return E_FAIL;
    AlContext::Use use(*m_context);
    ALint frames = 0;
    // OpenAL counts frames, which are scaled by the wave format's blockAlign rather than the
    // decoded sample size: frame 100 of an 8-bit mono sound is byte 100, although OpenAL holds it
    // as 16-bit.
    alGetSourcei(m_sources[static_cast<std::size_t>(index)], AL_SAMPLE_OFFSET, &frames);
    if (HRESULT hr = use.Error(); FAILED(hr))
        return hr;
    *bytes = static_cast<std::uint32_t>(frames) * m_reader->GetFormat().blockAlign;
    return S_OK;
}

// Needs at least one buffer, which creation ensures by refusing zero. When all are playing, the
// random pick is not restarted by PlayLocked: it takes the new volume and looping flag, and no
// further instance is heard.
int CSoundEffect::FreeBufferLocked()
{
    for (int i = 0; i < GetNumBuffers(); ++i) {
        if (!IsPlayingLocked(i))
            return i;
    }
    std::uniform_int_distribution<int> pick(0, GetNumBuffers() - 1);
    return pick(m_random);
}

HRESULT CSoundEffect::PlayLocked(int index, std::int32_t volume, std::uint32_t flags, std::uint32_t priority)
{
    // Bad arguments are refused before any OpenAL call, so the source keeps its volume and looping
    // flag.
    if (!IsVolume(volume) || priority != 0)
        return DSERR_INVALIDPARAM;
    ALuint source = m_sources[static_cast<std::size_t>(index)];
    alSourcef(source, AL_GAIN, GainOf(volume));
    alSourcei(source, AL_LOOPING, (flags & DSBPLAY_LOOPING) ? AL_TRUE : AL_FALSE);
    // OpenAL restarts a playing source; the game expects a playing buffer to go on undisturbed.
    if (!IsPlayingLocked(index)) {
        m_context->WakeLocked();
        alSourcePlay(source);
    }
    return S_OK;
}

HRESULT CSoundEffect::PlayWithVolume(std::int32_t volume, std::uint32_t flags, std::uint32_t priority)
{
    AlContext::Use use(*m_context);
    HRESULT hr = PlayLocked(FreeBufferLocked(), volume, flags, priority);
    return FAILED(hr) ? hr : use.Error();
}

HRESULT CSoundEffect::PlayOnBuffer(int index, std::int32_t volume, std::uint32_t flags,
                                   std::uint32_t priority)
{
    if (index < 0 || index >= GetNumBuffers())
        return E_FAIL;
    AlContext::Use use(*m_context);
    HRESULT hr = PlayLocked(index, volume, flags, priority);
    return FAILED(hr) ? hr : use.Error();
}

HRESULT CSoundEffect::StopLocked(int index)
{
    // Pausing keeps the position, so a looping sound started again continues where it stopped.
    alSourcePause(m_sources[static_cast<std::size_t>(index)]);
    return S_OK;
}

HRESULT CSoundEffect::StopBuffer(int index)
{
    if (index < 0 || index >= GetNumBuffers())
        return E_FAIL;
    AlContext::Use use(*m_context);
    StopLocked(index);
    return use.Error();
}

HRESULT CSoundEffect::StopSound()
{
    AlContext::Use use(*m_context);
    HRESULT result = S_OK;
    for (int i = 0; i < GetNumBuffers(); ++i) {
        StopLocked(i);
        // Reading the error also clears it, so each result belongs to buffer i alone, and a
        // failure does not keep the later buffers from being stopped.
        if (HRESULT hr = use.Error(); FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}
