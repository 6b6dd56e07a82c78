/*
 * Tests missiles without a running game: the tables for muzzle offsets and bounces, then a missile
 * list moved by hand-chosen time steps. The list asks an events object about walls and tanks and
 * tells it of bounces and explosions; here that object answers from small functions and counts the
 * calls. A handler records the owner and id of missiles announced as gone. Most cases use one
 * missile and an update that is just long enough for the steps they examine.
 */
#include "core/play/Missile.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

constexpr LevelSize kLevel{1000, 800};

TEST(MissileTables, MuzzleOffsetsOverAllDirections)
{
    // Directions go clockwise in 32 parts: 0 is up, 8 right, 16 down and 24 left. The offsets
    // circle the point (24, 24) at a distance of about 28, so direction 0 gives (24, -4) and
    // direction 8 gives (52, 24).
    const MuzzleOffset want[kDirectionCount] = {
        {24, -4}, {30, -4}, {35, -2}, {40, 0},  {44, 4},  {48, 8},  {50, 13}, {52, 18},
        {52, 24}, {52, 30}, {50, 35}, {48, 40}, {44, 44}, {40, 48}, {35, 50}, {30, 52},
        {24, 52}, {19, 52}, {13, 50}, {8, 48},  {4, 44},  {0, 40},  {-2, 35}, {-4, 30},
        {-4, 24}, {-4, 18}, {-2, 13}, {0, 8},   {4, 4},   {8, 0},   {13, -2}, {19, -4},
    };
    for (std::uint32_t d = 0; d < kDirectionCount; ++d)
        EXPECT_EQ(GetMuzzleOffset(d), want[d]) << d;
}

TEST(MissileTables, BounceOverAllDirections)
{
    for (std::uint32_t d = 0; d < kDirectionCount; ++d) {
        const int x = BounceDirection(d, kContactX), y = BounceDirection(d, kContactY);
        const int both = BounceDirection(d, kContactX | kContactY);
        // A missile flying straight up or down has no sideways motion to reverse, so a contact on
        // x has no answer and gives -1; the same holds for level flight and y. With both contacts
        // all four straight directions give -1.
        const bool vertical = d == 0 || d == 16, horizontal = d == 8 || d == 24;
        // Mirroring left and right turns d into 32 - d, so 5 becomes 27. Mirroring up and down
        // gives 48 - d, so 5 becomes 43, which wraps to 11. Both together are a half turn, 5 + 16
        // = 21.
        EXPECT_EQ(x, vertical ? -1 : static_cast<int>((32 - d) % 32)) << d;
        EXPECT_EQ(y, horizontal ? -1 : static_cast<int>((48 - d) % 32)) << d;
        EXPECT_EQ(both, vertical || horizontal ? -1 : static_cast<int>((d + 16) % 32)) << d;
        // A bounce reverses the motion on the axis that was hit and keeps the other.
        const TankStep before = GetTankStep(d, 0);
        // A result of -1 is no direction and must not be looked up in the step table.
        if (x >= 0) {
            EXPECT_EQ(GetTankStep(static_cast<std::uint32_t>(x), 0).dx, -before.dx) << d;
        }
    }
    EXPECT_EQ(BounceDirection(5, kContactX), 27);
    EXPECT_EQ(BounceDirection(5, kContactY), 11);
    EXPECT_EQ(BounceDirection(5, kContactX | kContactY), 21);
}

// Walls given as a test of the probe, and a record of what the step asked for.
struct Events : IMissileEvents
{
    // By default nothing is in the way: no walls and no tanks. A test replaces what it needs.
    std::function<bool(int, int)> wall = [](int, int) { return false; };
    std::function<bool(const Missile&)> tanks = [](const Missile&) { return false; };
    int bounces = 0;
    std::vector<std::pair<int, int>> explosions;
    int tankTests = 0;

    bool HitsWall(int x, int y) override { return wall(x, y); }
    void Bounced(const Missile&) override { ++bounces; }
    void Exploded(int x, int y) override { explosions.emplace_back(x, y); }
    bool HitsTanks(const Missile& m) override
    {
        ++tankTests;
        return tanks(m);
    }
};

struct List
{
    CMissileList list;
    std::vector<std::pair<int, std::uint32_t>> gone;
    List()
    {
        // The handler keeps this object's address, so a List has to stay where it was built.
        list.SetGoneHandler([this](const Missile& m) { gone.emplace_back(m.ownerSlot, m.id); });
    }
    // Gives null for an empty list. The walk is not cut short; the callback merely keeps the first
    // missile it sees. The pointer is good only while that missile stays in the list.
    const Missile* First()
    {
        const Missile* first = nullptr;
        list.ForEach([&](const Missile& m) {
            if (!first)
                first = &m;
            return S_OK;
        });
        return first;
    }
};

TEST(Missiles, FlightFollowsTheStepTableOneStepPerDelay)
{
    List l;
    Events e;
    // After the position and direction come, among others, owner slot 3, false for not an own
    // missile, id 7, an air time of 10 and a step delay of 0.25.
    ASSERT_TRUE(l.list.AddMissile(100, 100, 2, 0, 3, false, 7, 10.0f, 0.25f));
    l.list.UpdateMissiles(0.125f, {0.25f, true}, kLevel, e);
    EXPECT_EQ(l.First()->x, 100) << "the first step comes one delay after the creation";
    // The first argument is the time since the last update, so 1.25 has passed in all. The step
    // due at exactly 1.25 is not made yet, which leaves those at 0.25, 0.5, 0.75 and 1.0.
    l.list.UpdateMissiles(1.125f, {0.25f, true}, kLevel, e); // steps 1 to 4
    const Missile* m = l.First();
    EXPECT_EQ(m->x, 102);
    EXPECT_EQ(m->y, 96);
    EXPECT_EQ(m->stepPhase, 0u);
    EXPECT_EQ(e.tankTests, 0) << "others' missiles are never tested against tanks";
}

TEST(Missiles, AMissileIsRemovedWhenItsAirTimeRunsOutAfterTheTicksSteps)
{
    List l;
    Events e;
    l.list.AddMissile(100, 100, 8, 0, 1, true, 9, 1.0f, 0.25f);
    l.list.UpdateMissiles(0.875f, {0.25f, true}, kLevel, e);
    EXPECT_EQ(l.list.Count(), 1);
    int steps = 0;
    // Set after the first update, so it counts the last tick alone. The ticks add up to 1.125
    // against an air time of 1.0, and the step due at 1.0 still happens. A step probes x and y
    // separately, hence two calls.
    e.wall = [&](int, int) {
        ++steps;
        return false;
    };
    l.list.UpdateMissiles(0.25f, {0.25f, true}, kLevel, e);
    EXPECT_EQ(steps, 2) << "the step due at the expiry is still made (two probes)";
    EXPECT_EQ(l.list.Count(), 0);
    EXPECT_EQ(l.gone, (std::vector<std::pair<int, std::uint32_t>>{{1, 9}}))
        << "an own missile is announced gone";
}

TEST(Missiles, WallContacts)
{
    struct Case
    {
        const char* what;
        std::uint32_t direction;
        std::function<bool(int, int)> wall;
        bool bounce;
        bool survives;
        std::uint32_t direction2;
        int bounces;
    };
    // The missile sits at (100, 100): a wall right of it, or above it.
    const auto xWall = [](int x, int) { return x >= 101; };
    const auto yWall = [](int, int y) { return y <= 99; };
    // A bounce leads to another try in the new direction: 5 becomes 27 and moves away from the
    // wall on the right. A contact that gives no direction destroys the missile without a bounce.
    // In the pocket 5 turns to 21 and back, and after four bounces the missile is destroyed, so
    // the tries come to an end.
    const Case cases[] = {
        {"direction 5 off a vertical wall", 5, xWall, true, true, 27, 1},
        {"direction 5 off a horizontal wall", 5, yWall, true, true, 11, 1},
        {"direction 8 touching a wall on the y probe only", 8,
         [](int x, int y) { return x == 100 && y == 100; }, true, false, 8, 0},
        {"straight up into a corner", 0, [](int, int) { return true; }, true, false, 0, 0},
        {"a pocket where every direction meets a wall", 5, [](int, int) { return true; }, true, false, 0, 4},
        {"without bounce a wall destroys", 5, xWall, false, false, 5, 0},
    };
    for (const Case& c : cases) {
        List l;
        Events e;
        e.wall = c.wall;
        l.list.AddMissile(100, 100, c.direction, 0, 0, false, 1, 10.0f, 0.25f);
        l.list.UpdateMissiles(0.375f, {0.25f, c.bounce}, kLevel, e); // one step due
        EXPECT_EQ(l.list.Count(), c.survives ? 1 : 0) << c.what;
        EXPECT_EQ(e.bounces, c.bounces) << c.what;
        // The list is empty when the missile was destroyed, and First would give null.
        if (c.survives) {
            EXPECT_EQ(l.First()->direction, c.direction2) << c.what;
        }
    }
}

TEST(Missiles, AWallWithoutBounceShowsTheExplosionAtTheYProbe)
{
    List l;
    Events e;
    e.wall = [](int, int) { return true; };
    l.list.AddMissile(3, 2, 0, 0, 0, false, 1, 10.0f, 0.25f);
    l.list.UpdateMissiles(0.375f, {0.25f, false}, kLevel, e);
    // The y probe is (3, 1); less 6 on each axis, wrapped.
    EXPECT_EQ(e.explosions, (std::vector<std::pair<int, int>>{{1000 - 3, 800 - 5}}));
}

TEST(Missiles, OwnMissilesAreTestedAgainstTheTanksAfterEveryPass)
{
    List l;
    Events e;
    int passes = 0;
    // The y probe keeps the old x of 100, so this wall meets only the x probe. The direction goes
    // from 5 to 27 and back to 5; each tank test raises the pass count, and after two the wall is
    // gone.
    e.wall = [&](int x, int) { return x != 100 && passes < 2; };
    e.tanks = [&](const Missile&) { return ++passes == 3; };
    l.list.AddMissile(100, 100, 5, 0, 2, true, 4, 10.0f, 0.25f);
    // Two bounces, then a free step that meets a tank.
    l.list.UpdateMissiles(0.375f, {0.25f, true}, kLevel, e);
    EXPECT_EQ(e.tankTests, 3);
    EXPECT_EQ(l.list.Count(), 0);
    EXPECT_EQ(l.gone.size(), 1u);
}

TEST(Missiles, AStepLoopEndsWhateverTheDelay)
{
    // Adding a delay of 0 or -1 would never bring the next step past the elapsed time, so the loop
    // must stop by itself after one step.
    for (float delay : {0.0f, -1.0f}) {
        List l;
        Events e;
        int probes = 0;
        e.wall = [&](int, int) {
            ++probes;
            return false;
        };
        l.list.AddMissile(100, 100, 8, 0, 0, false, 1, 10.0f, delay);
        l.list.UpdateMissiles(0.01f, {delay, true}, kLevel, e);
        EXPECT_EQ(probes, 2) << "one step per tick, delay " << delay;
        EXPECT_EQ(l.list.Count(), 1);
    }
}

TEST(Missiles, RemovingByIdAndEmptyingAnnounceOnlyOwnMissiles)
{
    List l;
    // Ids are unique only within an owner: slots 1 and 2 both have a missile 5, and the removal
    // below must leave that of slot 1 alone.
    l.list.AddMissile(0, 0, 0, 0, 1, true, 5, 10.0f, 0.25f);
    l.list.AddMissile(0, 0, 0, 0, 2, false, 5, 10.0f, 0.25f);
    l.list.AddMissile(0, 0, 0, 0, 1, true, 6, 10.0f, 0.25f);
    l.list.AddMissile(0, 0, 0, 0, 2, false, 7, 10.0f, 0.25f);
    EXPECT_EQ(l.list.RemoveMissileById(2, 5), 1);
    EXPECT_EQ(l.list.RemoveMissileById(2, 5), 0) << "already gone";
    EXPECT_EQ(l.list.Count(), 3);
    EXPECT_TRUE(l.gone.empty());
    l.list.RemoveAllMissiles();
    EXPECT_EQ(l.list.Count(), 0);
    // Missile 7 of slot 2 goes as well but is not an own one, so it is missing here.
    EXPECT_EQ(l.gone, (std::vector<std::pair<int, std::uint32_t>>{{1, 6}, {1, 5}})) << "newest first";
}

TEST(Missiles, WrapAroundTheLevel)
{
    List l;
    Events e;
    l.list.AddMissile(999, 0, 4, 0, 0, false, 1, 10.0f, 0.25f); // up and right
    l.list.UpdateMissiles(0.375f, {0.25f, true}, kLevel, e);
    // One step right from 999 reaches 1000, the level's width, and wraps to 0; one step up from 0
    // gives -1 and wraps to 799.
    EXPECT_EQ(l.First()->x, 0);
    EXPECT_EQ(l.First()->y, 799);
}

} // namespace
