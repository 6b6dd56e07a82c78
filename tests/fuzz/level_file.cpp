// The game's level reader: the header alone (as the level dialogs read it) and the whole file into
// the world, pictures decoded into surfaces.
#include "FuzzSupport.h"
#include "core/level/LevelFile.h"
#include "core/level/World.h"

#include <span>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tredlok::fuzz::InitGui();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::span<const std::uint8_t> bytes(data, size);
    LevelFileHeader header;
    ParseLevelHeader(bytes, header);

    static CWorld world;
    if (SUCCEEDED(world.LoadLevelFromBytes(bytes))) {
        // Every accessor a loaded level answers must stay inside its arrays.
        for (int y = 0; y < world.GetMapHeight(); ++y)
            for (int x = 0; x < world.GetMapWidth(); ++x)
                (void)world.GetTile(x, y);
    }
    world.UnloadLevel();
    return 0;
}
