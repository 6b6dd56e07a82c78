/*
 * Loads the tank, missile, mask and animation pictures from the data files into sprite surfaces,
 * and holds the box of each collision mask. A load names its file, its block count and a function
 * that turns a block number into a sprite id; LoadPictureFile reads the file, and LoadDataBlock
 * decodes one block and makes its surface. The first failure ends a load and is returned, while
 * blocks done before it stay replaced.
 */
#include "core/DataFile.h"
#include "core/World.h"

#include <string>

namespace {

// Boxes of the masks with the barrel (0..31), of the bodies (32..63) and of the missile (64).
constexpr MaskBox kMaskBoxes[kMaskCount] = {
    {10, 0, 42, 40},  {8, 0, 44, 42},   {7, 1, 45, 44},   {6, 4, 46, 46},   {6, 6, 46, 46},  {6, 6, 48, 46},
    {8, 7, 51, 46},   {10, 8, 52, 44},  {12, 10, 52, 42}, {10, 8, 52, 44},  {8, 7, 51, 45},  {6, 6, 48, 46},
    {6, 6, 46, 46},   {6, 6, 46, 48},   {7, 8, 45, 51},   {8, 10, 44, 52},  {10, 12, 42, 52}, {8, 10, 44, 52},
    {7, 8, 46, 51},   {6, 6, 46, 48},   {4, 6, 46, 46},   {4, 6, 46, 46},   {1, 7, 44, 45},  {0, 8, 42, 44},
    {0, 10, 40, 42},  {0, 8, 42, 44},   {1, 7, 44, 46},   {4, 6, 46, 46},   {6, 6, 46, 46},  {6, 4, 46, 46},
    {7, 1, 46, 44},   {8, 0, 44, 42},
    {10, 13, 42, 40}, {8, 10, 44, 42},  {7, 8, 45, 44},   {6, 7, 46, 46},   {6, 6, 46, 46},  {6, 6, 45, 46},
    {8, 7, 44, 46},   {10, 8, 42, 44},  {12, 10, 39, 42}, {10, 8, 42, 44},  {8, 7, 44, 45},  {6, 6, 45, 46},
    {6, 6, 46, 46},   {6, 6, 46, 45},   {7, 8, 45, 44},   {8, 10, 44, 42},  {10, 12, 42, 39}, {8, 10, 44, 42},
    {7, 8, 46, 44},   {6, 6, 46, 45},   {6, 6, 46, 46},   {7, 6, 46, 46},   {8, 7, 44, 45},  {10, 8, 42, 44},
    {13, 10, 40, 42}, {10, 8, 42, 44},  {8, 7, 44, 46},   {7, 6, 46, 46},   {6, 5, 46, 46},  {6, 7, 46, 46},
    {7, 8, 46, 44},   {8, 10, 44, 42},
    {0, 0, 4, 4},
};

constexpr int kTankBlocks = kDirectionCount * 2;

} // namespace

// A mask number out of range, such as -1, gives the missile's box instead of a read outside the
// table.
const MaskBox& GetMaskBox(int mask)
{
    return kMaskBoxes[mask >= 0 && mask < kMaskCount ? mask : kMissileMask];
}

HRESULT CWorld::LoadDataBlock(SpriteId id, std::span<const std::uint8_t> bytes)
{
    // The old surface is released before decoding, so a block that fails leaves this sprite
    // without one.
    m_sprites->ReleaseSpriteSurface(id);
    PictureSize size = m_sprites->DecodePicture(id, bytes);
    // Tanks and missiles must have their fixed size exactly; 0 marks the masks and animations,
    // whose size is taken from the picture and need only be above zero.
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
HRESULT CWorld::LoadPictureFile(const std::string& fileName, int count, const std::function<SpriteId(int)>& target)
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::span<const std::uint8_t>> blocks;
    HRESULT hr = ReadDataFile(fileName, static_cast<std::uint32_t>(count), bytes, blocks);
    // After a failed read the loop is not entered, so blocks is indexed only when ReadDataFile
    // succeeded.
    for (int i = 0; SUCCEEDED(hr) && i < count; ++i)
        hr = LoadDataBlock(target(i), blocks[static_cast<std::size_t>(i)]);
    return hr;
}

HRESULT CWorld::LoadTankPictures()
{
    for (int slot = 0; slot < kColourSlots; ++slot) {
        HRESULT hr = LoadPictureFile("Tank" + std::to_string(slot) + ".dat", kTankBlocks, [slot](int block) {
            // The file holds two runs of kDirectionCount blocks: block 3 is direction 3 of run 0,
            // and block kDirectionCount + 3 is direction 3 of run 1.
            return SpriteId{SpriteSet::Tank, TankSpriteIndex(slot, block % kDirectionCount, block / kDirectionCount)};
        });
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT CWorld::LoadMissiles()
{
    return LoadPictureFile("Missiles.dat", kColourSlots, [](int i) { return SpriteId{SpriteSet::Missile, i}; });
}

HRESULT CWorld::LoadMasks()
{
    return LoadPictureFile("Masks.dat", kMaskCount, [](int i) { return SpriteId{SpriteSet::Mask, i}; });
}

HRESULT CWorld::LoadAnimations()
{
    return LoadPictureFile("Animations.dat", kAnimationFrameCount,
                           [](int i) { return SpriteId{SpriteSet::Animation, i}; });
}
