#include "core/app/Sound.h"

#include "core/app/GameApp.h"
#include "core/level/DataFile.h"
#include "sound/SoundDevice.h"
#include "sound/SoundEffect.h"

HRESULT CGameApp::InitSound()
{
    m_soundDevice = std::make_unique<CSoundDevice>();
    return m_soundDevice->InitSoundDevice(DSSCL_PRIORITY, 2, 22050, 16);
}

HRESULT CGameApp::LoadSounds()
{
    // The whole file is checked before any sound is made: a wrong count or an entry cut short
    // refuses it.
    std::vector<std::uint8_t> bytes;
    std::vector<std::span<const std::uint8_t>> blocks;
    HRESULT hr = ReadDataFile("Sounds.dat", kSoundCount, bytes, blocks);
    if (FAILED(hr))
        return hr;
    if (!m_soundDevice)
        return CO_E_NOTINITIALIZED;
    for (int i = 0; i < kSoundCount; ++i) {
        auto& sound = m_sounds[static_cast<std::size_t>(i)];
        sound.reset();
        // A sound that cannot be made leaves its index silent; the others still load.
        m_soundDevice->CreateSoundFromMemory(&sound, blocks[static_cast<std::size_t>(i)].data(),
                                             blocks[static_cast<std::size_t>(i)].size(), DSBCAPS_CTRLVOLUME,
                                             kSoundBuffers);
    }
    return S_OK;
}

void CGameApp::StopAllSounds()
{
    for (auto& sound : m_sounds) {
        if (sound)
            sound->StopSound();
    }
}

CSoundEffect* CGameApp::GetSound(int index) const
{
    return IsSoundIndex(index) ? m_sounds[static_cast<std::size_t>(index)].get() : nullptr;
}
