#pragma once

// What the game's benchmarks share: their start under an offscreen GUI application, and the
// tile-heavy levels their fixtures are built from.

#include "FakeGameWindow.h"
#include "TempGameDir.h"
#include "TestLevelWriter.h"
#include "core/level/World.h"
#include "core/level/WorldSprites.h"
#include "core/shell/Screen.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdint>

namespace bench {

// The body of a game benchmark's main: decoding pictures and painting into surfaces need a GUI
// application (its fonts), and no display.
inline int RunGameBenchmarks(int& argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A square map of `mapSize` tiles of 8 x 8 pixels, using all 255 tile pictures in turn; picture i
// is one colour, `colourStep` * i. Its object pictures and objects are left empty.
inline test::TestLevel SmallTileLevel(int mapSize, std::uint32_t colourStep)
{
    test::TestLevel level;
    level.mapWidth = level.mapHeight = static_cast<std::uint16_t>(mapSize);
    level.tileWidth = level.tileHeight = 8;
    level.tilePictures.clear();
    for (int i = 0; i < 255; ++i)
        level.tilePictures.push_back(test::BmpPicture(8, 8, colourStep * static_cast<std::uint32_t>(i)));
    level.tileMap.resize(static_cast<std::size_t>(mapSize) * static_cast<std::size_t>(mapSize));
    for (std::size_t i = 0; i < level.tileMap.size(); ++i)
        level.tileMap[i] = static_cast<std::uint8_t>(i % 255);
    level.objectPictures.clear();
    level.objects.clear();
    return level;
}

// A world of its own on a screen of its own, with a level, and pictures for the tanks of every
// slot (slot s faces direction 4 s), the missiles and the animation frames.
struct DrawnWorld
{
    test::CTempGameDir dir;
    test::CFakeGameWindow window;
    CScreen screen{window};
    CWorld world;

    bool Load(const test::TestLevel& level)
    {
        world.SetScreen(&screen);
        const std::vector<std::uint8_t> bytes = level.Write();
        if (screen.Create() != S_OK || world.CreateViewSurfaces() != S_OK ||
            world.LoadLevelFromBytes(bytes) != S_OK)
            return false;
        CWorldSprites& sprites = world.GetSprites();
        auto make = [&](SpriteId id, int w, int h) {
            sprites.DecodePicture(id, test::BmpPicture(w, h, 0x00FF00));
            sprites.CreateSpriteSurface(id, w, h);
        };
        for (int slot = 0; slot < kColourSlots; ++slot) {
            make({SpriteSet::Tank, TankSpriteIndex(slot, slot * 4, 0)}, 52, 52);
            make({SpriteSet::Missile, slot}, 4, 4);
        }
        for (int i = 0; i < kAnimationFrameCount; ++i)
            make({SpriteSet::Animation, i}, 40, 40);
        return true;
    }
};

} // namespace bench
