/*
 * Turns held keys and elapsed time into steps and turns of the local tank, and decides what a
 * collision does to it. The key flags feed two accumulators, one for driving and one for turning,
 * and each whole delay in them is one step or turn. Drive works on a copy of the tank, asks the
 * caller's test about each place and lets Take commit it or enter the blocked state, from which
 * later tries start at the saved place. The keys must be up to date before Drive, and Resume
 * relies on what the preceding Pause saved.
 */
#include "core/play/LocalTank.h"

#include "keyboard/Dik.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::uint32_t kDirections = kDirectionCount;

// Rows by direction, columns by step phase.
constexpr TankStep kStepTable[kDirections][4] = {
    {{0, -1}, {0, -1}, {0, -1}, {0, -1}},     {{0, -1}, {0, -1}, {1, -1}, {0, -1}},
    {{0, -1}, {1, -1}, {0, -1}, {1, -1}},     {{1, -1}, {0, -1}, {1, -1}, {1, -1}},
    {{1, -1}, {1, -1}, {1, -1}, {1, -1}},     {{1, -1}, {1, 0}, {1, -1}, {1, -1}},
    {{1, 0}, {1, -1}, {1, 0}, {1, -1}},       {{1, 0}, {1, 0}, {1, -1}, {1, 0}},
    {{1, 0}, {1, 0}, {1, 0}, {1, 0}},         {{1, 0}, {1, 1}, {1, 0}, {1, 0}},
    {{1, 1}, {1, 0}, {1, 1}, {1, 0}},         {{1, 1}, {1, 1}, {1, 0}, {1, 1}},
    {{1, 1}, {1, 1}, {1, 1}, {1, 1}},         {{1, 1}, {1, 1}, {0, 1}, {1, 1}},
    {{1, 1}, {0, 1}, {1, 1}, {0, 1}},         {{0, 1}, {1, 1}, {0, 1}, {0, 1}},
    {{0, 1}, {0, 1}, {0, 1}, {0, 1}},         {{0, 1}, {-1, 1}, {0, 1}, {0, 1}},
    {{-1, 1}, {0, 1}, {-1, 1}, {0, 1}},       {{-1, 1}, {-1, 1}, {0, 1}, {-1, 1}},
    {{-1, 1}, {-1, 1}, {-1, 1}, {-1, 1}},     {{-1, 1}, {-1, 1}, {-1, 0}, {-1, 1}},
    {{-1, 1}, {-1, 0}, {-1, 1}, {-1, 0}},     {{-1, 0}, {-1, 1}, {-1, 0}, {-1, 0}},
    {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}},     {{-1, 0}, {-1, 0}, {-1, -1}, {-1, 0}},
    {{-1, 0}, {-1, -1}, {-1, 0}, {-1, -1}},   {{-1, -1}, {-1, 0}, {-1, -1}, {-1, -1}},
    {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}}, {{-1, -1}, {0, -1}, {-1, -1}, {-1, -1}},
    {{0, -1}, {-1, -1}, {0, -1}, {-1, -1}},   {{0, -1}, {0, -1}, {-1, -1}, {0, -1}},
};

bool Held(const std::uint8_t (&state)[256], std::uint8_t key)
{
    return (state[key] & 0x80) != 0;
}

// The number of whole delays in the accumulator, truncated towards zero. A delay that is not
// positive (rules are clamped before they get here) gives no step rather than endless ones.
int DueSteps(float accumulator, float delay)
{
    if (!(delay > 0.0f))
        return 0;
    const float n = accumulator / delay;
    // Written as a negation so that a quotient that is not a number gives no step either.
    if (!(n > 0.0f))
        return 0;
    // The cap comes before the cast, since converting a float outside the range of int is
    // undefined.
    return n > 1.0e6f ? 1000000 : static_cast<int>(n);
}

// The shared timing of drives and turns: how many are due in this tick.
int Due(float& accumulator, bool& active, bool held, float dt, float delay)
{
    int n = 0;
    if (active) {
        accumulator += dt;
        n = DueSteps(accumulator, delay);
    }
    if (held) {
        if (!active) {
            // The caller takes one delay off for this first step too, which leaves the accumulator
            // one delay below 0. With a delay of 0.25 it stands at -0.25, so the second step is
            // due after 0.5 s.
            accumulator = 0.0f;
            active = true;
            n = 1;
        }
    } else {
        // A release drops the steps that came due in this same tick; what is left in the
        // accumulator is cleared by the next press.
        active = false;
        n = 0;
    }
    return n;
}

} // namespace

const TankStep& GetTankStep(std::uint32_t direction, std::uint32_t phase)
{
    return kStepTable[direction % kDirections][phase % 4];
}

void WrapPosition(std::int32_t& x, std::int32_t& y, LevelSize level)
{
    if (level.width > 0) {
        // In a level 640 wide, -1 becomes 639 and 640 becomes 0. Only one width is added or taken
        // off, so -700 would end at -60, still outside.
        if (x < 0)
            x += level.width;
        if (x >= level.width)
            x -= level.width;
    }
    if (level.height > 0) {
        if (y < 0)
            y += level.height;
        if (y >= level.height)
            y -= level.height;
    }
}

void StepForward(TankData& tank, LevelSize level)
{
    const TankStep& s = GetTankStep(tank.direction, tank.stepPhase);
    tank.x += s.dx;
    tank.y += s.dy;
    tank.stepPhase = (tank.stepPhase + 1) % 4;
    WrapPosition(tank.x, tank.y, level);
}

void StepBackward(TankData& tank, LevelSize level)
{
    // The phase goes back first (adding 3 is taking 1 away modulo 4), so the entry read is the one
    // the last forward step used. In direction 1, a forward step at phase 2 moves by (1, -1) and
    // leaves phase 3; going backward returns to phase 2 and subtracts the same (1, -1).
    tank.stepPhase = (tank.stepPhase + 3) % 4;
    const TankStep& s = GetTankStep(tank.direction, tank.stepPhase);
    tank.x -= s.dx;
    tank.y -= s.dy;
    WrapPosition(tank.x, tank.y, level);
}

void TurnLeft(TankData& tank)
{
    // The 32 is added before the 1 is taken away, so direction 0 becomes 31 without the unsigned
    // value passing below zero.
    tank.direction = (tank.direction % kDirections + kDirections - 1) % kDirections;
}

void TurnRight(TankData& tank)
{
    tank.direction = (tank.direction % kDirections + 1) % kDirections;
}

KeyFlags ReadKeyFlags(const std::uint8_t (&state)[256])
{
    KeyFlags k;
    k.forward = Held(state, DIK_UP);
    k.backward = Held(state, DIK_DOWN);
    k.turnLeft = Held(state, DIK_LEFT);
    k.turnRight = Held(state, DIK_RIGHT);
    k.fire = Held(state, DIK_SPACE);
    return k;
}

bool CLocalTank::UpdateMovement(TankData& tank, float dt, float delay, LevelSize level,
                                const std::function<bool(const TankData&)>& afterStep)
{
    const int n = Due(movementAccumulator, movementActive, keys.forward || keys.backward, dt, delay);
    bool stepping = true;
    for (int i = 0; i < n; ++i) {
        if (stepping && keys.forward != keys.backward) {
            if (keys.forward) {
                StepForward(tank, level);
                tank.trackFrame = (tank.trackFrame + 1) % 2;
            } else {
                StepBackward(tank, level);
                tank.trackFrame = tank.trackFrame == 0 ? 1 : tank.trackFrame - 1;
            }
            if (afterStep && !afterStep(tank))
                stepping = false;
        }
        // Paid for every due step, even one that was stopped or cancelled by opposite keys.
        // Otherwise the unused time would pile up and come out as a burst of steps once the way is
        // free.
        movementAccumulator -= delay;
    }
    return n > 0;
}

bool CLocalTank::UpdateRotation(TankData& tank, float dt, float delay)
{
    const int n = Due(rotationAccumulator, rotationActive, keys.turnLeft || keys.turnRight, dt, delay);
    for (int i = 0; i < n; ++i) {
        if (keys.turnLeft && !keys.turnRight)
            TurnLeft(tank);
        else if (keys.turnRight && !keys.turnLeft)
            TurnRight(tank);
        rotationAccumulator -= delay;
    }
    return n > 0;
}

bool CLocalTank::Take(TankData& tank, const TankData& candidate, bool collides, float tankDelay)
{
    if (!collides) {
        tank = candidate;
        blocked = false;
        return true;
    }
    if (!blocked) {
        blocked = true;
        blockTimer = tankDelay;
        // The old state must be saved before the candidate overwrites it. In a long tick the tank
        // already holds the last free step here, so that step is saved rather than the place where
        // the tick began.
        savedTank = tank;
        tank = candidate;
    }
    return false;
}

bool CLocalTank::Drive(TankData& tank, float dt, float tankDelay, float rotateDelay, LevelSize level,
                       const CollisionTest& collides)
{
    bool forced = false;
    if (blocked) {
        blockTimer -= dt;
        // Once the timer has run out it stays at 0, so each later tick forces a try as well until
        // one is free. With no key held, that try is of the saved place itself, and a free result
        // sets the tank back there.
        if (blockTimer <= 0.0f) {
            forced = true;
            blockTimer = 0.0f;
        }
    }
    // A blocked tank is tried from its last free place; only the motion comes from there, so a
    // state that changed meanwhile (a hit, reloading, blinking) stays.
    TankData candidate = tank;
    if (blocked) {
        candidate.x = savedTank.x;
        candidate.y = savedTank.y;
        candidate.direction = savedTank.direction;
        candidate.stepPhase = savedTank.stepPhase;
        candidate.trackFrame = savedTank.trackFrame;
    }

    bool moved = false;
    bool tested = false;
    const auto test = [&](const TankData& at) {
        tested = true;
        const bool hit = collides(at);
        // Take stands to the left of the || so that it runs for every tested step; the other way
        // round, one free step would keep the later ones from being taken.
        moved = Take(tank, at, hit, tankDelay) || moved;
        return !hit;
    };

    // A tick with a due turn does not call UpdateMovement at all, so the drive accumulator gains
    // nothing and a press or release of a drive key is noticed only in a tick without a turn.
    bool due = UpdateRotation(candidate, dt, rotateDelay);
    if (due)
        test(candidate);
    else
        due = UpdateMovement(candidate, dt, tankDelay, level, test);
    // Both drive keys held, or a forced retry: the place is tested though no step was made.
    if ((due || forced) && !tested)
        test(candidate);
    return moved;
}

float CLocalTank::NextDriveDue(float tankDelay, float rotateDelay, float none) const
{
    if (movementActive && rotationActive)
        return 0.0f;
    // A delay that is not positive gives no step (DueSteps), so it asks for no pass either.
    const auto until = [](float accumulator, float delay) {
        // Just after a press the accumulator is negative, so this can exceed one delay: 0.25 -
        // (-0.25) gives 0.5. Infinity loses against the other values in the minimum and leaves
        // them as they are.
        return delay > 0.0f ? std::max(delay - accumulator, 0.0f) : std::numeric_limits<float>::infinity();
    };
    float due = none;
    if (rotationActive)
        due = std::min(due, until(rotationAccumulator, rotateDelay));
    if (movementActive)
        due = std::min(due, until(movementAccumulator, tankDelay));
    if (blocked)
        due = std::min(due, std::max(blockTimer, 0.0f));
    return due;
}

void CLocalTank::Pause(CPlayer& player)
{
    TankData& t = player.tank;
    pauseSave.stateTimer = player.stateTimer;
    pauseSave.stateFlags = t.stateFlags;
    pauseSave.visible = t.visible;
    pauseSave.reloading = t.reloading;
    // A tank that is dead or already indestructible gets nothing added, so that Resume does not
    // clear a protection that pausing did not give.
    pauseSave.addedIndestructible = (t.stateFlags & (kTankDead | kTankIndestructible)) == 0;
    t.stateFlags |= kTankPaused;
    if (pauseSave.addedIndestructible) {
        t.visible = 1;
        t.stateFlags |= kTankIndestructible;
        player.blinkTimer = 0.1f;
    }
    // Resume compares the timer with this value; a different one tells it that the timer was set
    // anew during the pause.
    player.stateTimer = kTimerStopped;
}

void CLocalTank::Resume(CPlayer& player)
{
    TankData& t = player.tank;
    t.stateFlags &= ~kTankPaused;
    if (pauseSave.addedIndestructible)
        t.stateFlags &= ~kTankIndestructible;
    // A kill or a new spawn while paused set the timer and the visibility of its own: they stay.
    const bool deadChanged = ((t.stateFlags ^ pauseSave.stateFlags) & kTankDead) != 0;
    if (!deadChanged && player.stateTimer == kTimerStopped) {
        player.stateTimer = pauseSave.stateTimer;
        t.visible = pauseSave.visible;
    }
    // Cleared so that another Resume without a Pause before it does not take the flag from a tank
    // that has since become indestructible.
    pauseSave.addedIndestructible = false;
}

bool CLocalTank::FireEdge(bool paused)
{
    // Leaving before the latch is touched means that a key held from before the pause until after
    // it gives no second shot on resuming.
    if (paused)
        return false;
    if (keys.fire) {
        const bool edge = !fireLatch;
        fireLatch = true;
        return edge;
    }
    fireLatch = false;
    return false;
}
