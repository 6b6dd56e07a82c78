// The shell's share of one connected frame, beside the world's share in WorldViewBench: the
// playfield frame, the score panel drawn again for eight players, the game-over overlay and the
// hand-over of the back buffer. The whole RenderFrame on the densest view has a median goal of
// 2 ms (6 % of the 33 ms frame interval); this share should be a small part of it.
#include "FakeGameWindow.h"
#include "GameBenchSupport.h"
#include "GameDataCopy.h"
#include "TempGameDir.h"
#include "core/app/GameApp.h"
#include "core/shell/Screen.h"

#include <cstdio>
#include <mutex>

namespace {

void BM_ShellShareOfAConnectedFrame(benchmark::State& state)
{
    test::CTempGameDir dir;
    test::CopyGameData(dir.Root() + "/Data");
    test::CFakeGameWindow window;
    CGameApp app;
    if (FAILED(app.CreateMainWindow(window))) {
        state.SkipWithError("start-up failed");
        return;
    }
    for (int slot = 0; slot < 8; ++slot) {
        char name[32];
        std::snprintf(name, sizeof name, "Player %d", slot + 1);
        CPlayer* p =
            CPlayer::Create(DPNID(slot + 1), name, slot == 0, slot == 0, CPlayerColors::GetColor(slot));
        p->active = 1;
        p->tank.colour = CPlayerColors::GetColor(slot);
        p->damage = static_cast<std::uint32_t>(slot % 3);
        p->kills.Set(kSlotTotal, static_cast<std::uint32_t>(slot * 3));
        std::lock_guard players(app.Roster().Lock());
        app.Roster().Insert(p);
    }
    app.CurrentSettings() = DefaultGameSettings();

    for (auto _ : state) {
        app.SetScorePanelRedraw();
        HRESULT hr = app.DrawPlayfieldFrame();
        hr |= app.DrawScorePanel();
        hr |= app.DrawGameOverOverlay();
        hr |= app.Screen()->Present();
        if (FAILED(hr))
            state.SkipWithError("drawing failed");
    }
    state.counters["goal_ms_whole_frame"] = 2.0;
}
BENCHMARK(BM_ShellShareOfAConnectedFrame)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    qputenv("ALSOFT_DRIVERS", "null"); // the application opens its sound device
    return bench::RunGameBenchmarks(argc, argv);
}
