// LoadLevel of the largest level the format allows: 255 x 255 tiles, 255 tile and 255 object
// pictures, 65535 placed objects. Goal: at most 2 s per load, and at most 1.3x the time to only
// read the file and decode the same pictures, which is the floor a load cannot go below. The two
// take turns, and the figure line gives their medians and ratio.
#include "BenchFigures.h"
#include "GameBenchSupport.h"
#include "TempGameDir.h"
#include "core/level/World.h"
#include "core/shell/GamePaths.h"
#include "core/shell/Sprite.h"

namespace {

test::TestLevel LargestLevel()
{
    test::TestLevel level = bench::SmallTileLevel(255, 0x010101u);
    for (int i = 0; i < 255; ++i)
        level.objectPictures.push_back({3, 1, test::BmpPicture(16 + i % 40, 16 + i % 30, 0xFF0000)});
    for (int i = 0; i < 65535; ++i)
        level.objects.push_back({static_cast<std::uint16_t>(i % 255), (i * 37) % 2000, (i * 91) % 2000});
    return level;
}

struct Fixture
{
    test::CTempGameDir dir;
    test::TestLevel level = LargestLevel();
    Fixture() { dir.Write("Levels/largest.tredloklevel", level.Write()); }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_LoadLargestLevel(benchmark::State& state)
{
    Shared();
    CWorld world;
    for (auto _ : state) {
        if (world.LoadLevel("largest.tredloklevel") != S_OK)
            state.SkipWithError("load failed");
    }
    state.counters["goal_s"] = 2.0;
}
BENCHMARK(BM_LoadLargestLevel)->Unit(benchmark::kMillisecond)->MinTime(0.05)->Repetitions(80);

void BM_ReadAndDecodeOnly(benchmark::State& state)
{
    Fixture& f = Shared();
    std::string path = f.dir.Root() + "/Levels/largest.tredloklevel";
    CMemPicture pictures[2];
    for (auto _ : state) {
        std::vector<std::uint8_t> bytes;
        ReadWholeFile(path, bytes);
        benchmark::DoNotOptimize(bytes.data());
        for (const auto& picture : f.level.tilePictures)
            pictures[0].LoadFromMemory(picture.data(), picture.size());
        for (const auto& picture : f.level.objectPictures)
            pictures[1].LoadFromMemory(picture.bytes.data(), picture.bytes.size());
    }
}
BENCHMARK(BM_ReadAndDecodeOnly)->Unit(benchmark::kMillisecond)->MinTime(0.05)->Repetitions(80);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::MedianReporter reporter;
    bench::RunInterleaved(argc, argv, reporter);
    bench::PrintFigure("LoadLevel, largest legal level", reporter.Of("BM_LoadLargestLevel"),
                       "reading and decoding its pictures", reporter.Of("BM_ReadAndDecodeOnly"), 1.3);
    return 0;
}
