// The world's share of one frame on the densest view the level format allows: 8-pixel tiles, so
// 66 x 66 tile blits, 300 objects in view, 8 tanks, 100 missiles and 20 animation frames, then the
// view onto the back buffer. Goal: median at most 2 ms (6 % of the 33 ms frame interval).
#include "FakeGameWindow.h"
#include "GameBenchSupport.h"
#include "TempGameDir.h"
#include "core/level/World.h"
#include "core/level/WorldSprites.h"
#include "core/shell/Screen.h"

namespace {

test::TestLevel DensestLevel()
{
    test::TestLevel level = bench::SmallTileLevel(100, 0x010203u);
    for (int i = 0; i < 30; ++i)
        level.objectPictures.push_back(
            {3, static_cast<std::uint8_t>(i % 2), test::BmpPicture(24 + i, 16 + i, 0xFF0000)});
    for (int i = 0; i < 300; ++i) // all of them inside the view at origin (0, 0)
        level.objects.push_back({static_cast<std::uint16_t>(i % 30), (i * 37) % 480, (i * 91) % 480});
    level.version = 0x102;
    return level;
}

void BM_WorldFrameOnDensestView(benchmark::State& state)
{
    bench::DrawnWorld drawn;
    if (!drawn.Load(DensestLevel())) {
        state.SkipWithError("set-up failed");
        return;
    }
    CWorld& world = drawn.world;

    for (auto _ : state) {
        HRESULT hr = world.DrawLevel();
        for (int t = 0; t < 8; ++t) {
            TankData tank;
            tank.slot = t;
            tank.direction = static_cast<std::uint32_t>(t * 4);
            tank.x = 40 + t * 55;
            tank.y = 60 + t * 50;
            tank.stateFlags = t == 3 ? kTankPaused : 0;
            hr |= world.DrawTank(tank);
        }
        for (int m = 0; m < 100; ++m)
            hr |= world.DrawMissile(m % 8, (m * 53) % 508, (m * 29) % 508);
        for (int a = 0; a < 20; ++a)
            hr |= world.DrawAnimation((a * 97) % 470, (a * 41) % 470, a % kAnimationFrameCount);
        hr |= world.PresentView();
        if (FAILED(hr))
            state.SkipWithError("drawing failed");
    }
    state.counters["goal_ms"] = 2.0;
}
BENCHMARK(BM_WorldFrameOnDensestView)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunGameBenchmarks(argc, argv);
}
