#pragma once

// The boxes {left, top, right, bottom} of the masks' solid pixels, right and bottom exclusive:
// masks 0 to 31 the tank with its barrel in direction i, 32 to 63 the body alone, 64 the missile.
// The game places them to find collision candidates; the data generator draws masks that fill
// them exactly. One table serves both.

inline constexpr int kMaskCount = 65;
inline constexpr int kMissileMask = 64;

struct MaskBox
{
    int left, top, right, bottom;
    friend bool operator==(const MaskBox&, const MaskBox&) = default;
};

inline constexpr MaskBox kMaskBoxes[kMaskCount] = {
    {10, 0, 42, 40},  {8, 0, 44, 42},  {7, 1, 45, 44},   {6, 4, 46, 46},  {6, 6, 46, 46},   {6, 6, 48, 46},
    {8, 7, 51, 46},   {10, 8, 52, 44}, {12, 10, 52, 42}, {10, 8, 52, 44}, {8, 7, 51, 45},   {6, 6, 48, 46},
    {6, 6, 46, 46},   {6, 6, 46, 48},  {7, 8, 45, 51},   {8, 10, 44, 52}, {10, 12, 42, 52}, {8, 10, 44, 52},
    {7, 8, 46, 51},   {6, 6, 46, 48},  {4, 6, 46, 46},   {4, 6, 46, 46},  {1, 7, 44, 45},   {0, 8, 42, 44},
    {0, 10, 40, 42},  {0, 8, 42, 44},  {1, 7, 44, 46},   {4, 6, 46, 46},  {6, 6, 46, 46},   {6, 4, 46, 46},
    {7, 1, 46, 44},   {8, 0, 44, 42},  {10, 13, 42, 40}, {8, 10, 44, 42}, {7, 8, 45, 44},   {6, 7, 46, 46},
    {6, 6, 46, 46},   {6, 6, 45, 46},  {8, 7, 44, 46},   {10, 8, 42, 44}, {12, 10, 39, 42}, {10, 8, 42, 44},
    {8, 7, 44, 45},   {6, 6, 45, 46},  {6, 6, 46, 46},   {6, 6, 46, 45},  {7, 8, 45, 44},   {8, 10, 44, 42},
    {10, 12, 42, 39}, {8, 10, 44, 42}, {7, 8, 46, 44},   {6, 6, 46, 45},  {6, 6, 46, 46},   {7, 6, 46, 46},
    {8, 7, 44, 45},   {10, 8, 42, 44}, {13, 10, 40, 42}, {10, 8, 42, 44}, {8, 7, 44, 46},   {7, 6, 46, 46},
    {6, 5, 46, 46},   {6, 7, 46, 46},  {7, 8, 46, 44},   {8, 10, 44, 42}, {0, 0, 4, 4},
};
