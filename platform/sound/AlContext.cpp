/*
 * Shares one OpenAL device and context between owners and pauses the device during silence. A Use
 * locks the mutex from AlMutex() and makes its context current; the methods ending in Locked rely
 * on that lock and take none themselves. When the device can be paused, Open starts a thread
 * running Watch, which polls the tracked sources under the same mutex and pauses the device, while
 * WakeLocked resumes it and signals the thread. The mutex is not recursive, so a thread holding a
 * Use must not start another or destroy a context.
 */
#include "sound/AlContext.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

// Silence this long puts the device to sleep; while it is awake, whether anything plays is looked at
// this often. Sounds come in bursts in play, so a short gap between them does not stop the mixer.
constexpr auto kQuietBeforeSleep = 1s;
constexpr auto kCheckEvery = 250ms;

// One mutex serves all contexts, not one each, because OpenAL's current context is shared by the
// whole process.
std::mutex& AlMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

HRESULT AlContext::Open(const std::string& deviceName, std::uint32_t frequency,
                        std::shared_ptr<AlContext>& result)
{
    std::lock_guard guard(AlMutex());
    ALCdevice* device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (!device)
        return DSERR_NODRIVER;
    const ALCint attributes[] = {ALC_FREQUENCY, static_cast<ALCint>(frequency), 0};
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        alcCloseDevice(device);
        return E_FAIL;
    }
    std::shared_ptr<AlContext> made(new AlContext(device, context));
    if (alcIsExtensionPresent(device, "ALC_SOFT_pause_device")) {
        made->m_pause = reinterpret_cast<void(ALC_APIENTRY*)(ALCdevice*)>(
            alcGetProcAddress(device, "alcDevicePauseSOFT"));
        made->m_resume = reinterpret_cast<void(ALC_APIENTRY*)(ALCdevice*)>(
            alcGetProcAddress(device, "alcDeviceResumeSOFT"));
    }
    // The thread gets a raw pointer because a shared one would keep the context alive and its
    // destructor would never run to stop the thread.
    if (made->m_pause && made->m_resume) {
        made->m_lastPlay = std::chrono::steady_clock::now();
        made->m_watcher = std::thread([raw = made.get()] { raw->Watch(); });
    }
    result = std::move(made);
    return S_OK;
}

AlContext::~AlContext()
{
    {
        // Set under the lock so that Watch cannot miss it between testing and waiting. The lock is
        // dropped before the join, because Watch needs it to leave its wait.
        std::lock_guard guard(AlMutex());
        m_closing = true;
    }
    m_wakeUp.notify_all();
    if (m_watcher.joinable())
        m_watcher.join();
    std::lock_guard guard(AlMutex());
    // OpenAL refuses to destroy a current context, and the device can close only after its context
    // is gone.
    if (alcGetCurrentContext() == m_context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
}

void AlContext::MakeCurrent() const
{
    if (alcGetCurrentContext() != m_context)
        alcMakeContextCurrent(m_context);
}

bool AlContext::AnyPlaying() const
{
    return std::any_of(m_sources.begin(), m_sources.end(), [](ALuint source) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_PLAYING;
    });
}

void AlContext::Watch()
{
    std::unique_lock lock(AlMutex());
    while (!m_closing) {
        if (!m_awake) {
            m_wakeUp.wait(lock, [this] { return m_awake || m_closing; });
            continue;
        }
        m_wakeUp.wait_for(lock, kCheckEvery);
        if (m_closing || !m_awake)
            continue;
        // The wait gave up the lock, so another context may have become current meanwhile.
        MakeCurrent();
        const auto now = std::chrono::steady_clock::now();
        if (AnyPlaying()) {
            m_lastPlay = now;
        } else if (now - m_lastPlay >= kQuietBeforeSleep) {
            m_pause(m_device);
            m_awake = false;
        }
    }
}

AlContext::Use::Use(const AlContext& context) : m_lock(AlMutex())
{
    context.MakeCurrent();
    alGetError();
}

HRESULT AlContext::Use::Error() const
{
    switch (alGetError()) {
    case AL_NO_ERROR:
        return S_OK;
    case AL_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    case AL_INVALID_VALUE:
        return DSERR_INVALIDPARAM;
    default:
        return E_FAIL;
    }
}

void AlContext::TrackLocked(ALuint source)
{
    m_sources.push_back(source);
}

void AlContext::ForgetLocked(const std::vector<ALuint>& sources)
{
    std::erase_if(m_sources, [&](ALuint source) {
        return std::find(sources.begin(), sources.end(), source) != sources.end();
    });
}

void AlContext::WakeLocked()
{
    // Renewed even when awake: a sound shorter than the 250 ms between checks may never be seen
    // playing, and an old time would let the next check pause the device at once.
    m_lastPlay = std::chrono::steady_clock::now();
    if (m_awake)
        return;
    m_resume(m_device);
    m_awake = true;
    m_wakeUp.notify_all();
}
