/*
 * Keeps picture sizes in maps in place of real surfaces and counts decodes, creations and
 * releases. Decoding and creating are separate calls, and a surface gets the size the caller
 * passes, not the decoded one.
 */
#pragma once

#include "core/level/SpriteMaker.h"

#include <cstring>
#include <map>
#include <utility>

namespace test {

// Decodes the test pictures of FakePicture and remembers every surface, so tests see what the
// loaders asked of the display.
class CFakeSpriteMaker : public CSpriteMaker
{
  public:
    using Key = std::pair<SpriteSet, int>;

    PictureSize DecodePicture(SpriteId id, std::span<const std::uint8_t> bytes) override
    {
        ++decodes;
        PictureSize size;
        if (bytes.size() >= 8 && std::memcmp(bytes.data(), "FAKE", 4) == 0) {
            // Both sizes are stored low byte first: 0x2C, 0x01 gives 44 + 256 = 300.
            size.width = bytes[4] | bytes[5] << 8;
            size.height = bytes[6] | bytes[7] << 8;
        }
        pictures[{id.set, id.index}] = size;
        return size;
    }
    HRESULT CreateSpriteSurface(SpriteId id, int width, int height) override
    {
        // A failure leaves created as it is, so later calls fail too until the limit is changed.
        // The default of -1 turns this off.
        if (failCreateAfter >= 0 && created >= failCreateAfter)
            return DDERR_SURFACELOST;
        ++created;
        surfaces[{id.set, id.index}] = PictureSize{width, height};
        return S_OK;
    }
    void ReleaseSpriteSurface(SpriteId id) override
    {
        // erase returns 0 for a sprite without a surface, so only real releases are counted.
        released += static_cast<int>(surfaces.erase({id.set, id.index}));
    }

    bool HasSurface(SpriteSet set, int index) const { return surfaces.count({set, index}) != 0; }
    int Count(SpriteSet set) const
    {
        int n = 0;
        for (const auto& [key, size] : surfaces)
            n += key.first == set;
        return n;
    }

    std::map<Key, PictureSize> pictures;
    std::map<Key, PictureSize> surfaces;
    int decodes = 0;
    int created = 0;
    int released = 0;
    int failCreateAfter = -1; // this many surfaces succeed, then creation fails
};

} // namespace test
