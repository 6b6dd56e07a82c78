/*
 * Loads the tank, missile, mask and animation pictures from data files. Each public loader gives
 * its file name, block count and a mapping from block number to sprite; LoadPictureFile then hands
 * the blocks in order to LoadDataBlock, which decodes each and makes its surface through
 * m_sprites. The first failure ends the load and is returned.
 */
#include "core/level/DataFile.h"
#include "core/level/World.h"

#include <string>

namespace {

constexpr int kTankBlocks = kDirectionCount * 2;

} // namespace

const MaskBox& GetMaskBox(int mask)
{
    return kMaskBoxes[mask >= 0 && mask < kMaskCount ? mask : kMissileMask];
}

HRESULT CWorld::LoadDataBlock(SpriteId id, std::span<const std::uint8_t> bytes)
{
    // Released before decoding, so a block that fails the size check leaves its sprite without a
    // surface.
    m_sprites->ReleaseSpriteSurface(id);
    PictureSize size = m_sprites->DecodePicture(id, bytes);
    // Tanks must be exactly 52 x 52 and missiles 4 x 4; 0 lets masks and animation frames have any
    // positive size.
    int fixed = id.set == SpriteSet::Tank ? kTankSize : (id.set == SpriteSet::Missile ? kMissileSize : 0);
    if (fixed != 0) {
        // Also catches a picture that did not decode.
        if (size.width != fixed || size.height != fixed)
            return E_FAIL;
    } else if (size.width <= 0 || size.height <= 0) {
        return DDERR_INVALIDPARAMS; // a surface of 0 x 0 cannot be made
    }
    return m_sprites->CreateSpriteSurface(id, size.width, size.height);
}

// The whole file is read and its container checked before any picture is replaced, so a damaged
// file leaves the pictures of the last good load in place.
HRESULT CWorld::LoadPictureFile(const std::string& fileName, int count,
                                const std::function<SpriteId(int)>& target)
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::span<const std::uint8_t>> blocks;
    HRESULT hr = ReadDataFile(fileName, static_cast<std::uint32_t>(count), bytes, blocks);
    // Blocks ahead of a failing one keep their new pictures; those after it are not touched.
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i)
        hr = LoadDataBlock(target(i), blocks[static_cast<std::size_t>(i)]);
    return hr;
}

HRESULT CWorld::LoadTankPictures()
{
    m_failedTankFile.clear();
    for (int slot = 0; slot < kColourSlots; ++slot) {
        const std::string file = "Tank" + std::to_string(slot) + ".dat";
        HRESULT hr = LoadPictureFile(file, kTankBlocks, [slot](int block) {
            // The first kDirectionCount blocks are track frame 0 in direction order, the rest
            // frame 1: block kDirectionCount + 1 is direction 1 of frame 1.
            return SpriteId{SpriteSet::Tank,
                            TankSpriteIndex(slot, block % kDirectionCount, block / kDirectionCount)};
        });
        if (FAILED(hr)) {
            m_failedTankFile = file;
            return hr;
        }
    }
    return S_OK;
}

HRESULT CWorld::LoadMissiles()
{
    return LoadPictureFile("Missiles.dat", kColourSlots, [](int i) {
        return SpriteId{SpriteSet::Missile, i};
    });
}

HRESULT CWorld::LoadMasks()
{
    return LoadPictureFile("Masks.dat", kMaskCount, [](int i) { return SpriteId{SpriteSet::Mask, i}; });
}

HRESULT CWorld::LoadAnimations()
{
    return LoadPictureFile("Animations.dat", kAnimationFrameCount, [](int i) {
        return SpriteId{SpriteSet::Animation, i};
    });
}
