#pragma once

#include "win/HResult.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Internal to the sound library: one OpenAL device with its context, shared by the device object and
// every sound made on it, so that a sound outlives neither its samples nor the context its sources
// belong to, whatever order the owners release them in.
//
// OpenAL mixes in a thread of its own whether or not anything plays, so a game sitting at its splash
// would keep a core awake for silence. The device therefore sleeps once none of its sources has played
// for a second, and a play wakes it first; a sleeping device keeps every source's state and position.
class AlContext
{
  public:
    // Opens the named output (empty: the default one) mixing at the given rate. No device gives
    // DSERR_NODRIVER; a context that cannot be made gives E_FAIL.
    static HRESULT Open(const std::string& deviceName, std::uint32_t frequency,
                        std::shared_ptr<AlContext>& result);
    ~AlContext();
    AlContext(const AlContext&) = delete;
    AlContext& operator=(const AlContext&) = delete;

    // Every OpenAL call of the library is made inside a Use: it holds the one lock that keeps OpenAL
    // calls from racing each other (the game plays sounds from the network thread too), makes this
    // context current and clears any error left over, so that Error() reports this use's calls only.
    class Use
    {
      public:
        explicit Use(const AlContext& context);
        HRESULT Error() const;

      private:
        std::lock_guard<std::mutex> m_lock;
    };

    // Callers hold a Use. Sources made and deleted on the context are told to it, so that it knows
    // when none plays; a sleeping device is woken before any source is started.
    void TrackLocked(ALuint source);
    void ForgetLocked(const std::vector<ALuint>& sources);
    void WakeLocked();

  private:
    AlContext(ALCdevice* device, ALCcontext* context) : m_device(device), m_context(context) {}
    void MakeCurrent() const;
    bool AnyPlaying() const;
    void Watch();

    ALCdevice* m_device;
    ALCcontext* m_context;
    std::vector<ALuint> m_sources;

    // The device's sleep, all under the library's lock. Without the pause extension there is no
    // watcher and the device never sleeps.
    void(ALC_APIENTRY* m_pause)(ALCdevice*) = nullptr;
    void(ALC_APIENTRY* m_resume)(ALCdevice*) = nullptr;
    bool m_awake = true;
    bool m_closing = false;
    std::chrono::steady_clock::time_point m_lastPlay;
    std::condition_variable m_wakeUp;
    std::thread m_watcher;
};
