#pragma once

// Where a missile leaves the muzzle, relative to the tank's top-left corner, by tank direction. The
// game starts its missiles there; the data generator keeps the tank's own mask clear of the missile
// at that spot, so that no tank hits itself as it fires. One table serves both.

inline constexpr int kMuzzleCount = 32;

struct MuzzleOffset
{
    int x = 0;
    int y = 0;
    bool operator==(const MuzzleOffset&) const = default;
};

inline constexpr MuzzleOffset kMuzzleOffsets[kMuzzleCount] = {
    {24, -4}, {30, -4}, {35, -2}, {40, 0},  {44, 4},  {48, 8},  {50, 13}, {52, 18},
    {52, 24}, {52, 30}, {50, 35}, {48, 40}, {44, 44}, {40, 48}, {35, 50}, {30, 52},
    {24, 52}, {19, 52}, {13, 50}, {8, 48},  {4, 44},  {0, 40},  {-2, 35}, {-4, 30},
    {-4, 24}, {-4, 18}, {-2, 13}, {0, 8},   {4, 4},   {8, 0},   {13, -2}, {19, -4},
};
