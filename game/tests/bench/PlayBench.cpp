// The two hot paths of a tick against a busy level of 500 objects: one step of 200 missiles in
// flight, and one TankCollides against 8 tanks. Goal for each: under 50 us, 5 % of the 1 ms idle
// interval.
#include "CollisionWorld.h"
#include "GameBenchSupport.h"
#include "core/play/Collision.h"
#include "core/play/Missile.h"

namespace {

// 500 objects over a 2048-pixel level, mostly walls, some that stop tanks only.
test::TestLevel BusyLevel()
{
    std::vector<test::TestLevel::ObjectPicture> pictures;
    for (int i = 0; i < 8; ++i)
        pictures.push_back(test::CCollisionWorld::Picture(
            i % 4 == 3 ? 1 : 3, test::BmpPicture(16 + 8 * i, 12 + 6 * i, 0x806040)));
    std::vector<LevelPlacedObjectRecord> objects;
    for (int i = 0; i < 500; ++i)
        objects.push_back({static_cast<std::uint16_t>(i % 8), (i * 397) % 2048, (i * 211) % 2048});
    return test::CCollisionWorld::Level(32, pictures, objects);
}

struct Fixture
{
    test::CCollisionWorld w;
    CPlayerRoster roster;
    Fixture()
    {
        w.Load(BusyLevel());
        w.world.SetViewOrigin(1700, 1700); // the view straddles both edges: every position is wrapped
        std::lock_guard lock(roster.Lock());
        for (int i = 0; i < 8; ++i) {
            CPlayer* p = CPlayer::Create(static_cast<DPNID>(i + 1), "P", i == 0, false, 0);
            p->tank.x = 1900 + 30 * (i % 4);
            p->tank.y = 1900 + 30 * (i / 4);
            p->tank.direction = static_cast<std::uint32_t>(i * 4);
            roster.Insert(p);
        }
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

struct WallEvents : IMissileEvents
{
    const CWorld& world;
    CWallIndex& index;
    WallEvents(const CWorld& w, CWallIndex& i) : world(w), index(i) {}
    bool HitsWall(int x, int y) override { return index.HitsWall(world, x, y); }
    void Bounced(const Missile&) override {}
    void Exploded(int, int) override {}
    bool HitsTanks(const Missile&) override { return false; }
};

void BM_MissileStep200(benchmark::State& state)
{
    Fixture& f = Shared();
    CMissileList list;
    CWallIndex index;
    WallEvents events(f.w.world, index);
    const LevelSize level{f.w.world.GetLevelWidth(), f.w.world.GetLevelHeight()};
    std::uint32_t next = 0;
    const auto fill = [&] {
        for (; list.Count() < 200; ++next)
            list.AddMissile(static_cast<int>(next * 97 % 2048), static_cast<int>(next * 53 % 2048), next % 32,
                            0, static_cast<int>(next % 8), false, next, 1.0e9f, 0.008f);
    };
    fill();
    for (auto _ : state) {
        // Missiles that die in the walls are replaced outside the timing, so every step moves 200.
        if (list.Count() < 200) {
            state.PauseTiming();
            fill();
            state.ResumeTiming();
        }
        // One tick of 0.008 s: one step of each missile, as the game does at the default delay.
        index.Refresh(f.w.world);
        list.UpdateMissiles(0.008f, {0.008f, true}, level, events);
    }
    state.counters["missiles"] = list.Count();
    state.counters["goal_us"] = 50;
}
BENCHMARK(BM_MissileStep200)->Unit(benchmark::kMicrosecond);

void BM_TankCollides8Tanks500Objects(benchmark::State& state)
{
    Fixture& f = Shared();
    std::lock_guard lock(f.roster.Lock());
    int hits = 0;
    for (auto _ : state) {
        hits += TankCollides(f.w.world, f.w.screen, f.roster, 1915, 1915, 5, 0);
    }
    benchmark::DoNotOptimize(hits);
    state.counters["goal_us"] = 50;
}
BENCHMARK(BM_TankCollides8Tanks500Objects)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunGameBenchmarks(argc, argv);
}
