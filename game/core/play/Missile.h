#pragma once

#include "core/base/RefCount.h"
#include "core/base/Ring.h"
#include "core/play/LocalTank.h"
#include "core/play/MuzzleOffsets.h"
#include "win/HResult.h"

#include <cstdint>
#include <functional>
#include <mutex>

// One missile in flight, on every peer: its own shooter's copy and the copies the others keep from
// its GM_MISSILE. A missile is known across peers by its owner slot and id.
struct Missile
{
    CRefCount refs;
    std::int32_t x = 0; // top-left of the 4 x 4 missile, level pixels
    std::int32_t y = 0;
    std::uint32_t direction = 0;  // 0..31
    std::int32_t ownerSlot = 0;   // the shooter's colour slot; also picks the picture
    std::uint32_t stepPhase = 0;  // 0..3, the next entry of the step table
    float airTimeLeft = 0.0f;     // s until it expires
    float stepAccumulator = 0.0f; // s; the missile steps while this is below 0
    bool own = false;             // the local player fired it
    std::uint32_t id = 0;         // serial number among its shooter's missiles
    Missile* next = nullptr;
    Missile* previous = nullptr;
};

// Where a missile leaves the muzzle, relative to the tank's top-left corner, by tank direction.
const MuzzleOffset& GetMuzzleOffset(std::uint32_t direction);

// Wall contacts a probe reports: the x probe, the y probe, or both.
inline constexpr int kContactX = 1;
inline constexpr int kContactY = 2;
// The direction after a wall contact (hits 1..3); -1 destroys the missile: a missile flying straight
// up or down on an x-only or double contact, straight left or right on a y-only or double contact.
int BounceDirection(std::uint32_t direction, int hits);

// A missile that meets walls this many times in a row within one tick is destroyed at the next.
inline constexpr int kMaxWallContacts = 4;

// What a step of the missiles asks of the game around them.
class IMissileEvents
{
  public:
    virtual ~IMissileEvents() = default;
    // Does the missile's box at (x, y) meet a wall?
    virtual bool HitsWall(int x, int y) = 0;
    // It bounced: the bounce sound.
    virtual void Bounced(const Missile& missile) = 0;
    // It met a wall without bounce: the small explosion at (x, y), already wrapped, and its sound.
    virtual void Exploded(int x, int y) = 0;
    // An own missile after a pass: true when it hit a tank (the hits are the game's to send).
    virtual bool HitsTanks(const Missile& missile) = 0;
};

struct MissileRules
{
    float delay = 0.008f; // s per step (Missile Delay)
    bool bounce = true;   // Missile Bounce
};

// The missile list: a ring through the records' links, newest first, closed by a sentinel. The
// missiles lock guards it; it is re-entrant, and the players lock is never taken while holding it
// unless it was taken before (players, then missiles).
class CMissileList
{
  public:
    // Told of every own missile that leaves the list, to announce it with GM_MISSILE_GONE; called
    // under the missiles lock.
    using GoneFn = std::function<void(const Missile&)>;

    CMissileList();
    virtual ~CMissileList();
    CMissileList(const CMissileList&) = delete;
    CMissileList& operator=(const CMissileList&) = delete;

    std::recursive_mutex& Lock() { return m_lock; }
    void SetGoneHandler(GoneFn gone) { m_gone = std::move(gone); }

    // A new missile at the head: air time `airTime`, first step one `delay` later. A record that
    // cannot be allocated is not added (false). Any thread.
    bool AddMissile(std::int32_t x, std::int32_t y, std::uint32_t direction, std::uint32_t stepPhase,
                    std::int32_t ownerSlot, bool own, std::uint32_t id, float airTime, float delay);
    // Unlinks it, announces it when own, and releases the list's reference.
    void RemoveMissile(Missile* missile);
    // Every missile of that owner slot and id; the count removed. Any thread.
    int RemoveMissileById(std::int32_t ownerSlot, std::uint32_t id);
    void RemoveAllMissiles();

    // Moves every missile for a tick of dt seconds: steps, bounces, walls, own missiles' tank tests
    // after every pass, air time after the tick's steps.
    void UpdateMissiles(float dt, const MissileRules& rules, LevelSize level, IMissileEvents& events);
    // Seconds from the last update until a missile next steps or runs out of air (0: at once), or
    // `none` when none flies.
    float NextStepDue(float none);

    // Calls `visit` for each missile, newest first, under the lock; stops at the first failure.
    template <class Visit> HRESULT ForEach(Visit visit)
    {
        std::lock_guard guard(m_lock);
        return RingVisit(static_cast<const Missile&>(m_head), visit);
    }
    int Count();

  private:
    // One missile's tick; true when it is to be removed.
    static bool Step(Missile& m, float dt, const MissileRules& rules, LevelSize level,
                     IMissileEvents& events);

    std::recursive_mutex m_lock;
    Missile m_head; // the ring's sentinel
    GoneFn m_gone;
};
