/*
 * Validates the requested output format, opens the shared context and turns a WAVE image into a
 * playable effect. Creation runs in one direction: the reader parses and decodes the image, the
 * samples go into one OpenAL buffer, and each source is attached to that buffer. InitSoundDevice
 * has to succeed first, since creation needs the context it stores.
 */
#include "sound/SoundDevice.h"

#include "sound/AlContext.h"

#include <limits>
#include <new>

CSoundDevice::CSoundDevice(std::string deviceName) : m_deviceName(std::move(deviceName)) {}

CSoundDevice::~CSoundDevice() = default;

HRESULT CSoundDevice::InitSoundDevice(std::uint32_t cooperativeLevel, std::uint32_t channels,
                                      std::uint32_t frequency, std::uint32_t bitsPerSample)
{
    if (cooperativeLevel < DSSCL_NORMAL || cooperativeLevel > DSSCL_WRITEPRIMARY)
        return DSERR_INVALIDPARAM;
    if ((channels != 1 && channels != 2) || (bitsPerSample != 8 && bitsPerSample != 16))
        return DSERR_INVALIDPARAM;
    if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)
        return DSERR_INVALIDPARAM;
    // OpenAL mixes in a format of its own; the rate is the part of the primary format it takes.
    m_context.reset();
    // Open writes its result only on success, so a failed call leaves m_context empty and
    // IsInitialized() false.
    return AlContext::Open(m_deviceName, frequency, m_context);
}

HRESULT CSoundDevice::CreateSoundFromMemory(std::unique_ptr<CSoundEffect>* result, const std::uint8_t* image,
                                            std::size_t size, std::uint32_t /*creationFlags*/,
                                            std::uint32_t numBuffers)
{
    if (!m_context)
        return CO_E_NOTINITIALIZED;
    if (!result || !image || numBuffers == 0)
        return E_INVALIDARG;

    auto reader = std::unique_ptr<CWaveReader>(new (std::nothrow) CWaveReader);
    if (!reader)
        return E_OUTOFMEMORY;
    if (HRESULT hr = reader->OpenFromMemory(image, size, WAVEFILE_READ); FAILED(hr))
        return hr;
    std::vector<std::int16_t> samples;
    if (HRESULT hr = reader->DecodePcm16(samples); FAILED(hr))
        return hr;
    // The byte count passed to OpenAL must fit a signed ALsizei; with 32 bits that allows
    // 1073741823 samples of two bytes.
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<ALsizei>::max()) / sizeof(std::int16_t))
        return E_OUTOFMEMORY;
    // This reference stays valid after the reader is moved into the effect, because only the
    // pointer changes hands.
    const WaveFormat& format = reader->GetFormat();

    // The effect owns every OpenAL object from the moment it is made, so a failure part way through
    // releases the buffer and the sources made before it.
    std::unique_ptr<CSoundEffect> effect(new (std::nothrow) CSoundEffect(m_context, std::move(reader)));
    if (!effect)
        return E_OUTOFMEMORY;
    // Declared after the effect so that an early return unlocks first; the effect's destructor
    // then takes the lock itself and would deadlock otherwise.
    AlContext::Use use(*m_context);
    alGenBuffers(1, &effect->m_buffer);
    if (HRESULT hr = use.Error(); FAILED(hr)) {
        effect->m_buffer = 0;
        return hr;
    }
    // The data is 16-bit here even for an 8-bit image, since DecodePcm16 widens it. OpenAL copies
    // the samples, so the vector may go when this returns.
    alBufferData(effect->m_buffer, format.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16,
                 samples.data(), static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)),
                 static_cast<ALsizei>(format.samplesPerSec));
    if (HRESULT hr = use.Error(); FAILED(hr))
        return hr;
    for (std::uint32_t i = 0; i < numBuffers; ++i) {
        ALuint source = 0;
        alGenSources(1, &source);
        if (HRESULT hr = use.Error(); FAILED(hr))
            return hr;
        // Recorded before the buffer is attached, so that a failed attachment still leaves the
        // source to the effect's destructor to delete and untrack.
        effect->m_sources.push_back(source);
        m_context->TrackLocked(source);
        alSourcei(source, AL_BUFFER, static_cast<ALint>(effect->m_buffer));
        if (HRESULT hr = use.Error(); FAILED(hr))
            return hr;
    }
    *result = std::move(effect);
    return S_OK;
}
