/*
 * Keeps the missiles in flight in a locked ring and moves them by elapsed time. A tick counts each
 * missile's accumulator down, and while it is below 0 the missile probes for walls on each axis
 * and then steps, bounces or ends; the caller's event object answers for walls and tanks. Finished
 * missiles leave through RemoveMissile, which tells the gone handler of the own ones. The lock is
 * held for the whole update, so the event calls run under it.
 */
#include "core/play/Missile.h"

#include <algorithm>
#include <new>

namespace {

// The muzzle table is indexed by direction modulo kDirectionCount, so a shorter table would be
// read past its end.
static_assert(kMuzzleCount == kDirectionCount);

// A tick cannot step a missile more often than this, whatever its delay: a delay of 0 or below (or
// not a number) would otherwise never end the step loop. Far above what a long tick needs at the
// shortest delay the rules allow.
constexpr int kMaxStepsPerTick = 1 << 16;

// Destroying sets the accumulator to this, which ends the step loop after the pass.
constexpr float kEndSteps = 1.0f;

constexpr int kExplosionOffset = 6;

} // namespace

const MuzzleOffset& GetMuzzleOffset(std::uint32_t direction)
{
    return kMuzzleOffsets[direction % kDirectionCount];
}

int BounceDirection(std::uint32_t direction, int hits)
{
    const int d = static_cast<int>(direction % kDirectionCount);
    const bool vertical = d == 0 || d == 16, horizontal = d == 8 || d == 24;
    switch (hits) {
    // An x contact mirrors left and right, a y contact up and down, and both together reverse:
    // direction 4 becomes 28, 12 or 20. Direction 0 mirrored in x would stay 0 and meet the same
    // wall again, hence -1.
    case kContactX:
        return vertical ? -1 : (32 - d) % 32;
    case kContactY:
        return horizontal ? -1 : (16 - d + 32) % 32;
    case kContactX | kContactY:
        return vertical || horizontal ? -1 : (d + 16) % 32;
    default:
        return d;
    }
}

CMissileList::CMissileList()
{
    RingInit(m_head);
}

CMissileList::~CMissileList()
{
    // Nothing is announced once the list goes: the session is gone before it.
    m_gone = nullptr;
    RemoveAllMissiles();
}

bool CMissileList::AddMissile(std::int32_t x, std::int32_t y, std::uint32_t direction,
                              std::uint32_t stepPhase, std::int32_t ownerSlot, bool own, std::uint32_t id,
                              float airTime, float delay)
{
    Missile* m = new (std::nothrow) Missile;
    if (!m)
        return false;
    m->x = x;
    m->y = y;
    m->direction = direction % kDirectionCount;
    m->stepPhase = stepPhase % 4;
    m->ownerSlot = ownerSlot;
    m->own = own;
    m->id = id;
    m->airTimeLeft = airTime;
    m->stepAccumulator = delay;
    std::lock_guard guard(m_lock);
    RingPushFront(m_head, m);
    return true;
}

void CMissileList::RemoveMissile(Missile* missile)
{
    if (!missile || missile == &m_head)
        return;
    std::lock_guard guard(m_lock);
    // The handler reads the record, so it is called before the list's reference is released.
    if (missile->own && m_gone)
        m_gone(*missile);
    RingUnlink(missile);
    ReleaseRecord(missile);
}

int CMissileList::RemoveMissileById(std::int32_t ownerSlot, std::uint32_t id)
{
    std::lock_guard guard(m_lock);
    int removed = 0;
    RingRemoveIf(
        m_head, [&](const Missile& m) { return m.ownerSlot == ownerSlot && m.id == id; },
        [&](Missile* m) {
            // Takes the lock a second time on this thread, which only a recursive mutex allows.
            RemoveMissile(m);
            ++removed;
        });
    return removed;
}

void CMissileList::RemoveAllMissiles()
{
    std::lock_guard guard(m_lock);
    while (m_head.next != &m_head)
        RemoveMissile(m_head.next);
}

int CMissileList::Count()
{
    std::lock_guard guard(m_lock);
    return RingCount(m_head);
}

bool CMissileList::Step(Missile& m, float dt, const MissileRules& rules, LevelSize level,
                        IMissileEvents& events)
{
    bool destroy = false;
    int contacts = 0;
    m.stepAccumulator -= dt;
    m.airTimeLeft -= dt;
    // Each step pays one delay back. With a delay of 0.008, an accumulator at 0.008 and a tick of
    // 0.020, it goes to -0.012, then -0.004, then 0.004: two steps.
    for (int pass = 0; m.stepAccumulator < 0.0f && pass < kMaxStepsPerTick; ++pass) {
        const TankStep& s = GetTankStep(m.direction, m.stepPhase);
        std::int32_t xpx = m.x + s.dx, xpy = m.y;
        std::int32_t ypx = m.x, ypy = m.y + s.dy;
        WrapPosition(xpx, xpy, level);
        WrapPosition(ypx, ypy, level);
        const int hits =
            (events.HitsWall(xpx, xpy) ? kContactX : 0) | (events.HitsWall(ypx, ypy) ? kContactY : 0);
        if (hits != 0 && rules.bounce) {
            // A bounce neither moves the missile nor pays a delay, so the next pass probes the new
            // direction at once. Without this count a hemmed-in missile would keep turning until
            // the pass limit; the fifth contact in a row ends it.
            if (++contacts > kMaxWallContacts) {
                destroy = true;
            } else {
                const int bounced = BounceDirection(m.direction, hits);
                if (bounced < 0) {
                    destroy = true;
                } else {
                    m.direction = static_cast<std::uint32_t>(bounced);
                    events.Bounced(m);
                }
            }
        } else if (hits != 0) {
            destroy = true;
            std::int32_t ex = ypx - kExplosionOffset, ey = ypy - kExplosionOffset;
            WrapPosition(ex, ey, level);
            events.Exploded(ex, ey);
        } else {
            contacts = 0;
            m.x += s.dx;
            m.y += s.dy;
            m.stepPhase = (m.stepPhase + 1) % 4;
            WrapPosition(m.x, m.y, level);
            // A delay that would never bring the accumulator up ends the tick after one step.
            m.stepAccumulator = rules.delay > 0.0f ? m.stepAccumulator + rules.delay : kEndSteps;
        }
        // Asked after a bounce and even when a wall has just ended the missile, so a tank at its
        // last place is still hit.
        if (m.own && events.HitsTanks(m))
            destroy = true;
        if (destroy)
            m.stepAccumulator = kEndSteps;
    }
    return destroy || m.airTimeLeft <= 0.0f;
}

float CMissileList::NextStepDue(float none)
{
    float due = none;
    ForEach([&](const Missile& m) {
        due = std::min({due, std::max(m.stepAccumulator, 0.0f), std::max(m.airTimeLeft, 0.0f)});
        // A failure would stop the visit, so S_OK is what lets the minimum cover every missile.
        return S_OK;
    });
    return due;
}

void CMissileList::UpdateMissiles(float dt, const MissileRules& rules, LevelSize level,
                                  IMissileEvents& events)
{
    std::lock_guard guard(m_lock);
    RingRemoveIf(
        m_head, [&](Missile& m) { return Step(m, dt, rules, level, events); },
        [this](Missile* m) { RemoveMissile(m); });
}
