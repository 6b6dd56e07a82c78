#pragma once

// What the game's benchmarks share: their start under an offscreen GUI application, and the
// tile-heavy levels their fixtures are built from.

#include "TestLevelWriter.h"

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

} // namespace bench
