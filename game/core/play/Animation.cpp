/*
 * Keeps the running animations in a ring around a sentinel record and moves them on by elapsed
 * time. UpdateAnimations walks the ring, Advance steps one record by its timer and tells when it
 * has ended, and the walk hands the ended ones to RemoveAnimation. NextFrameDue reads the timers
 * that Advance leaves behind. The walks and the removals hold one recursive lock, so they may
 * nest.
 */
#include "core/play/Animation.h"

#include <algorithm>
#include <new>

CAnimationList::CAnimationList()
{
    RingInit(m_head);
}

CAnimationList::~CAnimationList()
{
    RemoveAllAnimations();
}

void CAnimationList::AddAnimation(int x, int y, int dx, int dy, int firstFrame, int lastFrame, int loops,
                                  float frameDelay)
{
    if (firstFrame == lastFrame)
        return;
    Animation* a = new (std::nothrow) Animation;
    if (!a)
        return;
    a->firstFrame = firstFrame;
    a->lastFrame = lastFrame;
    a->loops = loops;
    a->frameDelay = frameDelay;
    a->x = x;
    a->y = y;
    a->dx = dx;
    a->dy = dy;
    a->frame = firstFrame;
    a->timer = frameDelay;
    std::lock_guard guard(m_lock);
    RingPushFront(m_head, a);
}

bool CAnimationList::Advance(Animation& a, float dt, bool& changed)
{
    bool ended = false;
    a.timer -= dt;
    // The end sets the timer to 1 s; leaving at once also ends a walk that a delay of -1 s or less
    // would never end.
    while (!ended && a.timer < 0.0f) {
        // A long tick takes several turns: with a delay of 0.1 s, a timer at 0.1 and dt 0.25, the
        // timer goes to -0.15, -0.05 and 0.05, which is two frames.
        a.frame += a.step;
        a.x += a.dx;
        a.y += a.dy;
        changed = true;
        const bool pastEnd = (a.step > 0 && a.frame > a.lastFrame) || (a.step < 0 && a.frame < a.firstFrame);
        if (pastEnd && a.loops > 0) {
            // The frame goes back to the start but x and y do not, so a moving animation drifts on
            // through its repeats.
            a.frame = a.firstFrame;
            --a.loops;
        } else if (pastEnd && a.loops < 0) {
            // Turning round skips the end frame, so it is not shown twice.
            a.step = -a.step;
            // With frames 0 to 3, the step to 4 turns round and lands on 2.
            a.frame += 2 * a.step;
            ++a.loops;
        } else if (pastEnd) {
            ended = true;
            a.timer = 1.0f;
        }
        a.timer += a.frameDelay;
    }
    return ended;
}

bool CAnimationList::UpdateAnimations(float dt)
{
    std::lock_guard guard(m_lock);
    bool changed = false;
    RingRemoveIf(
        m_head, [&](Animation& a) { return Advance(a, dt, changed); },
        [this](Animation* a) { RemoveAnimation(a); });
    return changed;
}

float CAnimationList::NextFrameDue(float none)
{
    float due = none;
    ForEach([&](const Animation& a) {
        // Starting from `none` also caps the result: a frame due later than `none` is reported as
        // `none`.
        due = std::min(due, std::max(a.timer, 0.0f));
        return S_OK;
    });
    return due;
}

void CAnimationList::RemoveAnimation(Animation* animation)
{
    // UpdateAnimations and RemoveAllAnimations call this with the lock already held, which works
    // because the mutex is recursive.
    std::lock_guard guard(m_lock);
    if (!animation || animation == &m_head || !animation->next)
        return; // not in the list
    RingUnlink(animation);
    ReleaseRecord(animation);
}

void CAnimationList::RemoveAllAnimations()
{
    std::lock_guard guard(m_lock);
    while (m_head.next != &m_head)
        RemoveAnimation(m_head.next);
}

int CAnimationList::Count()
{
    std::lock_guard guard(m_lock);
    return RingCount(m_head);
}
