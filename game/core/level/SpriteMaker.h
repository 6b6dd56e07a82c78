#pragma once

#include "win/HResult.h"

#include <cstdint>
#include <span>

// The seam between the world's file loaders and the display: the loaders parse and check the files,
// and hand each picture block to a CSpriteMaker, which owns the pictures and surfaces.
enum class SpriteSet {
    Tile,          // 255 tile pictures; surface of the tile size, no colour key
    ObjectPicture, // 255 object pictures; surface of the picture's size, black colour key
    Tank,          // 8 x 32 x 2 tank pictures, 52 x 52, black colour key (index TankSpriteIndex)
    Missile,       // 8 missile pictures, 4 x 4, black colour key
    Mask,          // 65 collision masks, picture size, black colour key
    Animation,     // 11 animation frames, picture size, black colour key
};

struct SpriteId
{
    SpriteSet set;
    int index;
};

constexpr int TankSpriteIndex(int slot, int direction, int frame)
{
    return (slot * 32 + direction) * 2 + frame;
}

struct PictureSize
{
    int width = 0;
    int height = 0;
};

class CSpriteMaker
{
  public:
    virtual ~CSpriteMaker() = default;

    // Decodes a complete image file into the sprite's picture, replacing what it held; empty bytes
    // leave the picture empty. The decoded size in pixels, 0 x 0 when the bytes do not decode.
    virtual PictureSize DecodePicture(SpriteId id, std::span<const std::uint8_t> bytes) = 0;

    // Creates the sprite's surface of the given size (releasing one it had), sets its colour key and
    // restore callback by its set, and paints it once from its picture (black where there is none).
    virtual HRESULT CreateSpriteSurface(SpriteId id, int width, int height) = 0;

    // Releases the sprite's surface, if it has one; the picture stays.
    virtual void ReleaseSpriteSurface(SpriteId id) = 0;
};
