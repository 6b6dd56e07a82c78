#pragma once

#include <vector>

namespace datagen {

inline constexpr int kSoundCount = 7;

// The game's sounds by index, as mono samples in [-1, 1] at 22050 Hz: 0 big explosion, 1 chat
// beep, 2 small explosion, 3 fire, 4 engine (a loop: its last sample runs on into its first),
// 5 bounce, 6 game start and game over.
std::vector<std::vector<double>> SynthesiseSounds();

} // namespace datagen
