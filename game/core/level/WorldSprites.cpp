/*
 * Stores the sprites in one vector per set, sized in the constructor and not resized afterwards,
 * so pointers from GetSprite stay good for the object's life. A picture is decoded first, and its
 * surface is then made from it together with the function that repaints it.
 */
#include "core/level/WorldSprites.h"

#include "core/level/World.h"

// World.h spells the flag out as a number; the build stops if it differs from the display's
// constant.
static_assert(kBlitKeySrc == display::DDBLT_KEYSRC);

CWorldSprites::CWorldSprites()
    : m_tiles(kLevelMaxPictures), m_objectPictures(kLevelMaxPictures), m_tanks(kTankPictureCount),
      m_missiles(kColourSlots), m_masks(kMaskCount), m_animations(kAnimationFrameCount)
{
}

CWorldSprites::~CWorldSprites() = default;

std::vector<Sprite>& CWorldSprites::Set(SpriteSet set)
{
    return const_cast<std::vector<Sprite>&>(static_cast<const CWorldSprites*>(this)->Set(set));
}

const std::vector<Sprite>& CWorldSprites::Set(SpriteSet set) const
{
    switch (set) {
    case SpriteSet::Tile:
        return m_tiles;
    case SpriteSet::ObjectPicture:
        return m_objectPictures;
    case SpriteSet::Tank:
        return m_tanks;
    case SpriteSet::Missile:
        return m_missiles;
    case SpriteSet::Mask:
        return m_masks;
    case SpriteSet::Animation:
        // Leaves the switch for the return below, which also gives a value outside the enumeration
        // a valid set.
        break;
    }
    return m_animations;
}

Sprite* CWorldSprites::GetSprite(SpriteId id)
{
    return const_cast<Sprite*>(static_cast<const CWorldSprites*>(this)->GetSprite(id));
}

const Sprite* CWorldSprites::GetSprite(SpriteId id) const
{
    const std::vector<Sprite>& set = Set(id.set);
    return id.index >= 0 && static_cast<std::size_t>(id.index) < set.size()
               ? &set[static_cast<std::size_t>(id.index)]
               : nullptr;
}

PictureSize CWorldSprites::DecodePicture(SpriteId id, std::span<const std::uint8_t> bytes)
{
    Sprite* sprite = GetSprite(id);
    if (!sprite)
        return {};
    sprite->picture.LoadFromMemory(bytes.data(), bytes.size());
    return {sprite->picture.Width(), sprite->picture.Height()};
}

HRESULT CWorldSprites::CreateSpriteSurface(SpriteId id, int width, int height)
{
    Sprite* sprite = GetSprite(id);
    if (!sprite)
        return E_INVALIDARG;
    // Dropped first, so a failure further down leaves the sprite without a surface, and the world
    // then skips drawing it.
    sprite->surface.reset();
    sprite->restore = nullptr;
    // Stays in force for object pictures, masks and animations.
    RestoreFn restore = RestorePicture;
    switch (id.set) {
    case SpriteSet::Tile:
        restore = RestoreTile;
        break;
    case SpriteSet::Tank:
        restore = RestoreTank;
        break;
    case SpriteSet::Missile:
        restore = RestoreMissile;
        break;
    default:
        break;
    }
    // A surface that would be painted with the picture's own pixels, all of it, is made of them.
    const QImage* pixels = RestoredPixels(restore, sprite->picture, width, height);
    std::unique_ptr<display::Surface> surface;
    HRESULT hr =
        pixels ? display::CreateSurface(*pixels, surface) : display::CreateSurface(width, height, surface);
    if (FAILED(hr))
        return hr;
    // Tiles get no colour key. For the others the key's low and high ends are both 0, so only
    // black is left out of a keyed blit.
    if (id.set != SpriteSet::Tile) {
        const display::DDCOLORKEY black{0, 0};
        hr = surface->SetColorKey(display::DDCKEY_SRCBLT, &black);
        if (FAILED(hr))
            return hr;
    }
    sprite->restore = restore;
    sprite->surface = std::move(surface);
    // Without ready pixels the surface was made by size alone and still needs painting, once the
    // sprite holds both it and its restore function.
    if (!pixels)
        sprite->Repaint();
    return S_OK;
}

// Only the surface goes; the decoded picture stays. An index outside the set is ignored.
void CWorldSprites::ReleaseSpriteSurface(SpriteId id)
{
    if (Sprite* sprite = GetSprite(id))
        sprite->surface.reset();
}
