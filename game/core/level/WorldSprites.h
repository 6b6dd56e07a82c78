#pragma once

#include "core/level/SpriteMaker.h"
#include "core/shell/Sprite.h"

#include <memory>
#include <span>
#include <vector>

// Every picture of the world with its surface: the level's tiles and object pictures, and the
// tanks, missiles, masks and animations of the data files. The world's loaders fill it.
class CWorldSprites : public CSpriteMaker
{
  public:
    CWorldSprites();
    ~CWorldSprites() override;

    PictureSize DecodePicture(SpriteId id, std::span<const std::uint8_t> bytes) override;
    HRESULT CreateSpriteSurface(SpriteId id, int width, int height) override;
    void ReleaseSpriteSurface(SpriteId id) override;

    // The sprite, or null for an index outside its set.
    Sprite* GetSprite(SpriteId id);
    const Sprite* GetSprite(SpriteId id) const;
    // The tiles' sprites by index, for the walk over the map.
    std::span<const Sprite> Tiles() const { return m_tiles; }

  private:
    std::vector<Sprite>& Set(SpriteSet set);
    const std::vector<Sprite>& Set(SpriteSet set) const;

    std::vector<Sprite> m_tiles;
    std::vector<Sprite> m_objectPictures;
    std::vector<Sprite> m_tanks;
    std::vector<Sprite> m_missiles;
    std::vector<Sprite> m_masks;
    std::vector<Sprite> m_animations;
};
