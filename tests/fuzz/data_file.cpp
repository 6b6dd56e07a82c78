// The world's data-file loaders, fed through the Data folder as the game reads it. The first byte
// picks the loader; the rest is the file.
#include "FuzzSupport.h"
#include "core/level/World.h"
#include "core/shell/GamePaths.h"

#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tredlok::fuzz::InitGui();
    std::filesystem::create_directories(tredlok::fuzz::ScratchDirectory() + "Data");
    SetBaseDirectory(tredlok::fuzz::ScratchDirectory());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    struct Loader
    {
        const char* file;
        HRESULT (CWorld::*load)();
    };
    static const Loader loaders[] = {
        {"Tank0.dat", &CWorld::LoadTankPictures},
        {"Missiles.dat", &CWorld::LoadMissiles},
        {"Masks.dat", &CWorld::LoadMasks},
        {"Animations.dat", &CWorld::LoadAnimations},
    };
    const Loader& loader = loaders[data[0] % std::size(loaders)];
    tredlok::fuzz::WriteFile(BaseDirectory() + "Data/" + loader.file, data + 1, size - 1);
    CWorld world;
    (world.*loader.load)();
    return 0;
}
