#include "core/play/LocalTank.h"

#include "keyboard/Dik.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr LevelSize kLevel{1000, 800};

TEST(StepTable, EachDirectionsFourStepsAddUpToItsLine)
{
    // The sums of one cycle, direction by direction: a line in a 4-pixel grid turning clockwise.
    const TankStep sums[kDirectionCount] = {
        {0, -4}, {1, -4},  {2, -4},  {3, -4},  {4, -4},  {4, -3},  {4, -2},  {4, -1},
        {4, 0},  {4, 1},   {4, 2},   {4, 3},   {4, 4},   {3, 4},   {2, 4},   {1, 4},
        {0, 4},  {-1, 4},  {-2, 4},  {-3, 4},  {-4, 4},  {-4, 3},  {-4, 2},  {-4, 1},
        {-4, 0}, {-4, -1}, {-4, -2}, {-4, -3}, {-4, -4}, {-3, -4}, {-2, -4}, {-1, -4},
    };
    for (std::uint32_t d = 0; d < kDirectionCount; ++d) {
        TankStep sum;
        for (std::uint32_t phase = 0; phase < 4; ++phase) {
            const TankStep& s = GetTankStep(d, phase);
            EXPECT_LE(std::abs(s.dx), 1);
            EXPECT_LE(std::abs(s.dy), 1);
            EXPECT_TRUE(s.dx != 0 || s.dy != 0) << d << "/" << phase;
            sum.dx += s.dx;
            sum.dy += s.dy;
        }
        EXPECT_EQ(sum, sums[d]) << "direction " << d;
    }
    EXPECT_EQ(GetTankStep(1, 2), (TankStep{1, -1}));
    EXPECT_EQ(GetTankStep(17, 1), (TankStep{-1, 1}));
    // Values from peers are brought into range rather than read past the table.
    EXPECT_EQ(GetTankStep(32 + 1, 4 + 2), GetTankStep(1, 2));
}

TEST(StepTable, DrivingBackwardRetracesTheForwardStepsExactly)
{
    for (std::uint32_t d = 0; d < kDirectionCount; ++d) {
        for (std::uint32_t phase = 0; phase < 4; ++phase) {
            TankData tank;
            tank.x = 500;
            tank.y = 400;
            tank.direction = d;
            tank.stepPhase = phase;
            std::vector<TankData> path{tank};
            for (int i = 0; i < 9; ++i) {
                StepForward(tank, kLevel);
                path.push_back(tank);
            }
            for (int i = 9; i > 0; --i) {
                StepBackward(tank, kLevel);
                EXPECT_EQ(tank, path[static_cast<std::size_t>(i - 1)]) << d << "/" << phase << " back " << i;
            }
        }
    }
}

TEST(StepTable, WrappingAtEveryEdge)
{
    struct Case
    {
        std::uint32_t direction;
        int x, y;
        bool forward;
        int wantX, wantY;
    };
    const Case cases[] = {
        {24, 0, 100, true, 999, 100},  // left edge
        {8, 999, 100, true, 0, 100},   // right edge
        {0, 100, 0, true, 100, 799},   // top edge
        {16, 100, 799, true, 100, 0},  // bottom edge
        {28, 0, 0, true, 999, 799},    // the corner, both at once
        {8, 0, 100, false, 999, 100},  // backward over the left edge
        {16, 100, 0, false, 100, 799}, // backward over the top edge
    };
    for (const Case& c : cases) {
        TankData tank;
        tank.x = c.x;
        tank.y = c.y;
        tank.direction = c.direction;
        c.forward ? StepForward(tank, kLevel) : StepBackward(tank, kLevel);
        EXPECT_EQ(tank.x, c.wantX) << "direction " << c.direction;
        EXPECT_EQ(tank.y, c.wantY) << "direction " << c.direction;
    }
    std::int32_t x = 5, y = 5;
    WrapPosition(x, y, LevelSize{});
    EXPECT_EQ(x, 5) << "a level without a size wraps nothing";
}

TEST(StepTable, TurningGoesRoundTheCircle)
{
    TankData tank;
    TurnLeft(tank);
    EXPECT_EQ(tank.direction, 31u);
    TurnRight(tank);
    EXPECT_EQ(tank.direction, 0u);
    tank.direction = 31;
    TurnRight(tank);
    EXPECT_EQ(tank.direction, 0u);
}

TEST(KeyFlags, EachKeyByItsScanCode)
{
    struct Case
    {
        std::uint8_t key;
        bool KeyFlags::*flag;
    };
    const Case cases[] = {
        {DIK_UP, &KeyFlags::forward},      {DIK_DOWN, &KeyFlags::backward}, {DIK_LEFT, &KeyFlags::turnLeft},
        {DIK_RIGHT, &KeyFlags::turnRight}, {DIK_SPACE, &KeyFlags::fire},
    };
    const auto flagsSet = [](const KeyFlags& k) {
        return k.forward + k.backward + k.turnLeft + k.turnRight + k.fire;
    };
    for (const Case& c : cases) {
        std::uint8_t state[256] = {};
        state[c.key] = 0x80;
        const KeyFlags k = ReadKeyFlags(state);
        EXPECT_TRUE(k.*c.flag) << int(c.key);
        EXPECT_EQ(flagsSet(k), 1) << int(c.key);
        state[c.key] = 0x7F; // only bit 7 counts
        EXPECT_FALSE(ReadKeyFlags(state).*c.flag) << int(c.key);
    }
    // The pause and message keys work through the menu's accelerators and drive nothing here.
    for (std::uint8_t key : {DIK_P, DIK_PAUSE, DIK_M}) {
        std::uint8_t state[256] = {};
        state[key] = 0x80;
        EXPECT_EQ(flagsSet(ReadKeyFlags(state)), 0) << int(key);
    }
}

// Drives a controller tick by tick with the keys given, and records the steps.
struct Driver
{
    CLocalTank c;
    TankData tank;
    float delay = 0.25f; // exact in binary, so the tick sums are too

    Driver()
    {
        tank.x = 500;
        tank.y = 400;
        tank.direction = 8; // right: each step is x + 1
    }
    int Tick(float dt)
    {
        const int before = tank.x;
        c.UpdateMovement(tank, dt, delay, kLevel);
        return tank.x - before;
    }
};

TEST(LocalTankTiming, TheFirstStepComesOnThePressTheSecondTwoDelaysLater)
{
    Driver d;
    d.c.keys.forward = true;
    std::vector<int> steps;
    for (int i = 0; i < 9; ++i)
        steps.push_back(d.Tick(0.125f)); // half a delay per tick
    // Press: 1 at once; then the accumulator starts at minus one delay.
    EXPECT_EQ(steps, (std::vector<int>{1, 0, 0, 0, 1, 0, 1, 0, 1}));
    EXPECT_EQ(d.tank.trackFrame, 0u) << "four steps turn the tracks twice round";

    d.c.keys.forward = false;
    EXPECT_EQ(d.Tick(0.05f), 0) << "released";
    EXPECT_FALSE(d.c.movementActive);
    d.c.keys.forward = true;
    EXPECT_EQ(d.Tick(0.05f), 1) << "a new press steps at once, whatever the tick";
}

TEST(LocalTankTiming, ALongTickMakesEveryDueStep)
{
    Driver d;
    d.c.keys.forward = true;
    d.Tick(0.0f);
    EXPECT_EQ(d.Tick(1.375f), 4) << "(1.375 - 0.25) / 0.25 whole delays";
}

TEST(LocalTankTiming, BothKeysMakeNoStepButTheTimeRuns)
{
    Driver d;
    d.c.keys.forward = d.c.keys.backward = true;
    EXPECT_TRUE(d.c.UpdateMovement(d.tank, 0.0f, d.delay, kLevel));
    EXPECT_EQ(d.tank.x, 500);
    EXPECT_FALSE(d.c.UpdateMovement(d.tank, 0.125f, d.delay, kLevel));
    EXPECT_TRUE(d.c.UpdateMovement(d.tank, 0.375f, d.delay, kLevel)) << "due, though no step is made";
    EXPECT_EQ(d.tank.x, 500);

    CLocalTank turn;
    TankData t;
    turn.keys.turnLeft = turn.keys.turnRight = true;
    EXPECT_TRUE(turn.UpdateRotation(t, 0.0f, 0.1f));
    EXPECT_EQ(t.direction, 0u);
}

TEST(LocalTankTiming, BackwardStepsTurnTheTracksBack)
{
    Driver d;
    d.c.keys.backward = true;
    EXPECT_EQ(d.Tick(0.0f), -1);
    EXPECT_EQ(d.tank.trackFrame, 1u);
    EXPECT_EQ(d.tank.stepPhase, 3u);
}

// A scripted obstacle: every x at or past `wall` collides. The tank drives right.
struct Blocked
{
    CLocalTank c;
    TankData tank;
    int wall = 503;
    std::vector<int> tested;

    Blocked()
    {
        tank.x = 500;
        tank.y = 400;
        tank.direction = 8;
        c.keys.forward = true;
    }
    bool Tick(float dt)
    {
        return c.Drive(tank, dt, 0.25f, 0.125f, kLevel, [this](const TankData& at) {
            tested.push_back(at.x);
            return at.x >= wall;
        });
    }
};

TEST(LocalTankBlocked, ATankMovesOneStepIntoTheObstacleAndStaysThereForADelay)
{
    Blocked b;
    EXPECT_TRUE(b.Tick(0.0f)); // 501
    b.Tick(0.5f);              // 502
    EXPECT_EQ(b.tank.x, 502);
    EXPECT_FALSE(b.Tick(0.25f)); // 503 collides: it stands in the wall
    EXPECT_EQ(b.tank.x, 503);
    EXPECT_TRUE(b.c.blocked);
    EXPECT_EQ(b.c.savedTank.x, 502);

    b.tested.clear();
    b.Tick(0.125f); // no step due, the block timer runs
    EXPECT_TRUE(b.tested.empty());
    b.Tick(0.125f); // a step from the last free place, still into the wall; the timer ran out too
    EXPECT_EQ(b.tested, (std::vector<int>{503}));
    EXPECT_EQ(b.tank.x, 503);

    // Released: the forced retries test the last free place, which puts the tank back there.
    b.c.keys.forward = false;
    b.tested.clear();
    EXPECT_TRUE(b.Tick(0.125f));
    EXPECT_EQ(b.tested, (std::vector<int>{502}));
    EXPECT_EQ(b.tank.x, 502);
    EXPECT_FALSE(b.c.blocked);
}

TEST(LocalTankBlocked, EveryStepOfALongTickIsTested)
{
    Blocked b;
    b.wall = 504;
    b.Tick(0.0f); // 501, accumulator at minus one delay
    b.tested.clear();
    b.Tick(1.625f); // five steps due: 502 .. 506, the wall at 504
    EXPECT_EQ(b.tested, (std::vector<int>{502, 503, 504})) << "stepping stops at the first collision";
    EXPECT_EQ(b.tank.x, 504);
    EXPECT_TRUE(b.c.blocked);
    EXPECT_EQ(b.c.savedTank.x, 503);
}

TEST(LocalTankBlocked, ATurnTickMakesNoDriveStepAndTurnsAreTestedToo)
{
    Blocked b;
    b.wall = 10000;
    b.c.keys.turnRight = true;
    b.Tick(0.0f);
    EXPECT_EQ(b.tank.direction, 9u);
    EXPECT_EQ(b.tank.x, 500) << "the drive press waits for a tick without a turn";
    EXPECT_FALSE(b.c.movementActive);
    EXPECT_EQ(b.tested.size(), 1u);
}

TEST(LocalTankBlocked, OnlyTheMotionComesBackFromTheSavedState)
{
    Blocked b;
    b.wall = 501;
    b.Tick(0.0f); // 501 collides at once; saved is 500
    ASSERT_TRUE(b.c.blocked);
    // Meanwhile the tank was hit and started reloading: a retry keeps that.
    b.tank.reloading = 1;
    b.tank.visible = 0;
    b.tank.stateFlags = kTankIndestructible;
    b.c.keys.forward = false;
    b.wall = 10000;
    b.Tick(0.5f);
    EXPECT_FALSE(b.c.blocked);
    EXPECT_EQ(b.tank.x, 500);
    EXPECT_EQ(b.tank.reloading, 1);
    EXPECT_EQ(b.tank.visible, 0);
    EXPECT_EQ(b.tank.stateFlags, kTankIndestructible);
}

TEST(LocalTankPause, ResumingGivesBackOnlyWhatPausingChanged)
{
    struct Case
    {
        const char* what;
        std::uint32_t flags;
        float timer;
        std::int32_t visible;
        // What happens while paused.
        void (*meanwhile)(CPlayer&);
        std::uint32_t wantFlags;
        float wantTimer;
        std::int32_t wantVisible;
    };
    const Case cases[] = {
        {"a live tank", 0, 0.0f, 1, nullptr, 0, 0.0f, 1},
        {"an indestructible tank keeps its countdown", kTankIndestructible, 2.5f, 0, nullptr,
         kTankIndestructible, 2.5f, 0},
        {"a dead tank stays dead and its countdown goes on", kTankDead, 1.25f, 0, nullptr, kTankDead, 1.25f,
         0},
        {"a kill while paused stays", 0, 0.0f, 1,
         [](CPlayer& p) {
             p.tank.stateFlags |= kTankDead;
             p.tank.visible = 0;
             p.stateTimer = 3.0f;
         },
         kTankDead, 3.0f, 0},
        {"the end of a join while paused stays", kTankConnecting, 5.0f, 0,
         [](CPlayer& p) {
             p.tank.stateFlags = kTankDead | kTankPaused | kTankIndestructible;
             p.tank.visible = 0;
             p.stateTimer = 0.0f;
         },
         kTankDead, 0.0f, 0},
    };
    for (const Case& c : cases) {
        CLocalTank local;
        CPlayer player;
        player.tank.stateFlags = c.flags;
        player.stateTimer = c.timer;
        player.tank.visible = c.visible;
        local.Pause(player);
        EXPECT_TRUE(player.tank.stateFlags & kTankPaused) << c.what;
        EXPECT_EQ(player.stateTimer, kTimerStopped) << c.what;
        if (!(c.flags & (kTankDead | kTankIndestructible))) {
            EXPECT_TRUE(player.tank.stateFlags & kTankIndestructible) << c.what;
            EXPECT_EQ(player.tank.visible, 1) << c.what;
        }
        player.tank.visible = 0; // it blinks while paused
        if (c.meanwhile)
            c.meanwhile(player);
        local.Resume(player);
        EXPECT_EQ(player.tank.stateFlags, c.wantFlags) << c.what;
        EXPECT_EQ(player.stateTimer, c.wantTimer) << c.what;
        EXPECT_EQ(player.tank.visible, c.wantVisible) << c.what;
    }
}

TEST(LocalTankFire, TheEdgeOfTheKeyFiresAndPauseLeavesTheLatch)
{
    CLocalTank c;
    std::vector<bool> edges;
    const auto tick = [&](bool fire, bool paused) {
        c.keys.fire = fire;
        edges.push_back(c.FireEdge(paused));
    };
    tick(true, false);  // down: fires
    tick(true, false);  // held
    tick(false, false); // up
    tick(true, true);   // down while paused: nothing, the latch stays as it was
    tick(true, false);  // still held after the pause: the latch was never set, so it fires
    tick(false, true);  // up while paused: the latch stays set
    tick(true, false);  // held since: no second shot
    EXPECT_EQ(edges, (std::vector<bool>{true, false, false, false, true, false, false}));
}

} // namespace
