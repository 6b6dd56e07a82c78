#include "display/Surface.h"

#include <benchmark/benchmark.h>

// A frame of the game redraws the 512 x 512 view from tiles and sprites every 33 ms. Goal: the
// worst tile case, (512 / 8 + 2)^2 = 4356 blits of 8 x 8 tiles, well under 2 ms; a keyed 52 x 52 tank
// blit under 10 us.
namespace display {
namespace {

std::unique_ptr<Surface> Make(int w, int h, std::uint32_t fill)
{
    std::unique_ptr<Surface> s;
    CreateSurface(w, h, s);
    s->Fill(nullptr, fill);
    return s;
}

void BM_ViewOfEightPixelTiles(benchmark::State& state)
{
    auto view = Make(512, 512, 0);
    auto tile = Make(8, 8, 0x336699);
    for (auto _ : state) {
        for (int y = 0; y < 512; y += 8)
            for (int x = 0; x < 512; x += 8) {
                RECT d{x, y, x + 8, y + 8};
                benchmark::DoNotOptimize(view->Blt(&d, *tile, nullptr, DDBLT_WAIT));
            }
    }
    state.SetItemsProcessed(state.iterations() * 64 * 64);
}
BENCHMARK(BM_ViewOfEightPixelTiles)->Unit(benchmark::kMicrosecond);

void BM_KeyedTankBlit(benchmark::State& state)
{
    auto view = Make(512, 512, 0x204020);
    auto tank = Make(52, 52, 0);
    RECT body{10, 10, 42, 42};
    tank->Fill(&body, 0xFF0000);
    DDCOLORKEY black{0, 0};
    tank->SetColorKey(DDCKEY_SRCBLT, &black);
    RECT d{100, 100, 152, 152};
    for (auto _ : state)
        benchmark::DoNotOptimize(view->Blt(&d, *tank, nullptr, DDBLT_KEYSRC | DDBLT_WAIT));
}
BENCHMARK(BM_KeyedTankBlit);

} // namespace
} // namespace display

BENCHMARK_MAIN();
