#pragma once

#include "Image.h"
#include "core/level/MaskBoxes.h"
#include "core/play/MuzzleOffsets.h"

#include <array>
#include <vector>

namespace datagen {

inline constexpr int kSlots = 8;
inline constexpr int kDirections = 32;
inline constexpr int kTankSize = 52;
inline constexpr int kMissileSize = 4;
using ::kMaskCount;
inline constexpr int kAnimationFrames = 11;

// The colour of each slot, as the game gives every player's tank, missile and score line.
extern const std::array<Rgb, kSlots> kSlotColors;

// The game's mask boxes, which the drawn masks must fill exactly.
using Box = ::MaskBox;
using ::kMaskBoxes;
// Where the game starts a missile of each direction; the tank's own mask stays clear of it there.
using ::kMuzzleOffsets;

// Tank pictures of one slot, in file order: track frame 0 for directions 0 to 31, then frame 1.
// Directions turn clockwise in 1/32 turns from 0 pointing up.
std::vector<Image> DrawTanks(int slot);

// The 65 collision masks: white where the matching picture is solid, black elsewhere.
std::vector<Image> DrawMasks();

// One 4 x 4 missile per slot.
std::vector<Image> DrawMissiles();

// Frames 0 and 1 the small explosion (16 x 16, centred on the missile that made it), 2 to 6 the big
// explosion (52 x 52, over the tank), 7 to 10 the little tank that drives along the splash screen.
std::vector<Image> DrawAnimations();

// 520 x 400 and 264 x 128; the program writes its own lines of text over both.
Image DrawSplashLogo();
Image DrawCornerLogo();

} // namespace datagen
