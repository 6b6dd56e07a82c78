#include "sound/AlContext.h"

namespace {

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
    result.reset(new AlContext(device, context));
    return S_OK;
}

AlContext::~AlContext()
{
    std::lock_guard guard(AlMutex());
    if (alcGetCurrentContext() == m_context)
        alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
}

AlContext::Use::Use(const AlContext& context) : m_lock(AlMutex())
{
    if (alcGetCurrentContext() != context.m_context)
        alcMakeContextCurrent(context.m_context);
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
