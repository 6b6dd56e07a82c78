#pragma once

#include "core/level/LevelFile.h"
#include "core/players/Player.h"

#include <cstdint>
#include <functional>

// Directions (kDirectionCount of them) are steps of 1/32 of a turn: 0 up, growing clockwise, 8
// right, 16 down, 24 left.

// One unit step of the step table: each component -1, 0 or 1.
struct TankStep
{
    int dx = 0;
    int dy = 0;
    bool operator==(const TankStep&) const = default;
};

// The step table shared by tanks and missiles: four unit steps per direction, taken one after the
// other, whose sum is the direction's line in a 4-pixel grid. Direction and phase come from peers
// too, so both are brought into range (direction mod 32, phase mod 4).
const TankStep& GetTankStep(std::uint32_t direction, std::uint32_t phase);

// The level's size in pixels, which positions wrap around.
struct LevelSize
{
    int width = 0;
    int height = 0;
};

// Wraps a position once into the level: enough for a move of one step. Nothing happens on a level
// without a size.
void WrapPosition(std::int32_t& x, std::int32_t& y, LevelSize level);

// One step along the table, then the wrap. Driving backward retraces the forward steps exactly.
void StepForward(TankData& tank, LevelSize level);
void StepBackward(TankData& tank, LevelSize level);
void TurnLeft(TankData& tank);
void TurnRight(TankData& tank);

// The key flags the keyboard state gives (bit 7 of a key's byte held). The pause and message keys
// (DIK_P or DIK_PAUSE, DIK_M) have no flag: the menu's accelerators pause and open the dialog.
struct KeyFlags
{
    bool forward = false;   // DIK_UP
    bool backward = false;  // DIK_DOWN
    bool turnLeft = false;  // DIK_LEFT
    bool turnRight = false; // DIK_RIGHT
    bool fire = false;      // DIK_SPACE
};
KeyFlags ReadKeyFlags(const std::uint8_t (&state)[256]);

// The state of the local tank's controller, main thread only; all of it starts at 0. The local
// tank itself is the TankData of the local player's record; the controller changes copies of it
// and says what became of them.
class CLocalTank
{
  public:
    // Asked for every position the tank would reach: true when it may not stand there.
    using CollisionTest = std::function<bool(const TankData& candidate)>;

    // The due drive steps of one tick of dt seconds, Tank Delay `delay` seconds per step: the first
    // step comes at once on the press, the second two delays later, every further one a delay
    // later. `afterStep`, when given, is called after each step made and may stop further steps
    // (false); the steps it stops are still counted off the accumulator. True when a step was due.
    bool UpdateMovement(TankData& tank, float dt, float delay, LevelSize level,
                        const std::function<bool(const TankData&)>& afterStep = {});
    // The same for turns, with Tank Rotate Delay.
    bool UpdateRotation(TankData& tank, float dt, float delay);

    // The live tank's drive and collision step: a turn, or else the due drive steps, are made on a
    // candidate and tested, every step of a long tick on its own. A free candidate becomes the tank
    // and leaves the blocked state; the first colliding one enters it (the tank stands in the
    // obstacle for at least one Tank Delay, every step tried from the last free state); while
    // blocked a colliding candidate changes nothing. True when the tank moved freely (the view
    // follows it).
    bool Drive(TankData& tank, float dt, float tankDelay, float rotateDelay, LevelSize level,
               const CollisionTest& collides);

    // Seconds from the last Drive until the next one has a turn, a drive step or a retry to make
    // (0: at once), or `none` when the keys and the blocked state ask for nothing. While a turn and
    // a drive are both held every tick counts, since a tick that turns adds nothing to the drive.
    float NextDriveDue(float tankDelay, float rotateDelay, float none) const;

    // Death and respawn end the blocked state.
    void Unblock() { blocked = false; }

    // Pausing: what it saves, and what resuming gives back. Resuming restores only what pausing
    // changed, so a kill or a new spawn that came in between stays.
    void Pause(CPlayer& player);
    void Resume(CPlayer& player);

    // The fire edge: true on the tick in which the key went down; never while paused, when the
    // latch keeps its value.
    bool FireEdge(bool paused);

    std::uint8_t keyState[256] = {};
    KeyFlags keys;
    float movementAccumulator = 0.0f;
    bool movementActive = false;
    float rotationAccumulator = 0.0f;
    bool rotationActive = false;
    bool enginePlaying = false;
    bool fireLatch = false;
    bool blocked = false;
    float blockTimer = 0.0f;
    TankData savedTank; // the last free state of a blocked tank

    struct PauseSave
    {
        float stateTimer = 0.0f;
        std::uint32_t stateFlags = 0;
        std::int32_t visible = 0;
        std::int32_t reloading = 0;
        bool addedIndestructible = false; // pausing made the tank indestructible
    } pauseSave;

  private:
    // The blocked rule for one tested candidate; true when the tank moved freely.
    bool Take(TankData& tank, const TankData& candidate, bool collides, float tankDelay);
};
