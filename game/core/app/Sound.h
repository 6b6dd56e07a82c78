#pragma once

#include "core/session/GameMessages.h"

#include <cstdint>

// The game's seven sounds, in the order of Data/Sounds.dat; the same index travels in GM_PLAY_SOUND
// and GM_STOP_SOUND. Sounds.dat holds exactly kSoundCount RIFF WAVE images.
inline constexpr int kSoundBigExplosion = 0;
inline constexpr int kSoundChatBeep = 1;
inline constexpr int kSoundSmallExplosion = 2;
inline constexpr int kSoundFire = 3;
inline constexpr int kSoundEngine = 4;
inline constexpr int kSoundBounce = 5;
inline constexpr int kSoundGameStartOver = 6;

// Buffers per sound: one per colour slot, so every player's engine loops on its own.
inline constexpr std::uint32_t kSoundBuffers = 8;

// Volumes in hundredths of a decibel: sounds this peer causes play at full volume, those others
// cause 12 dB quieter.
inline constexpr std::int32_t kVolumeOwn = 0;
inline constexpr std::int32_t kVolumeOthers = -1200;

inline constexpr bool IsSoundIndex(std::int64_t index)
{
    return index >= 0 && index < kSoundCount;
}
