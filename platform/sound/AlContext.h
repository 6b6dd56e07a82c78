#pragma once

#include "win/HResult.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

// Internal to the sound library: one OpenAL device with its context, shared by the device object and
// every sound made on it, so that a sound outlives neither its samples nor the context its sources
// belong to, whatever order the owners release them in.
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

  private:
    AlContext(ALCdevice* device, ALCcontext* context) : m_device(device), m_context(context) {}
    ALCdevice* m_device;
    ALCcontext* m_context;
};
