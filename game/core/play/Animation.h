#pragma once

#include "core/base/RefCount.h"
#include "core/base/Ring.h"
#include "win/HResult.h"

#include <mutex>

// One running sprite animation: an explosion in the level (level pixels) or the splash logo's
// animation (screen pixels). Its frames index the animation pictures of Animations.dat.
struct Animation
{
    CRefCount refs;
    int firstFrame = 0;
    int lastFrame = 0;
    int loops = 0;        // 0: once; n > 0: n more times from the start; n < 0: back and forth, -n reversals
    int step = 1;         // +1 or -1, the direction of play
    float frameDelay = 0; // seconds per frame
    int x = 0;            // where the current frame is drawn
    int y = 0;
    int dx = 0; // added to x and y at every frame change
    int dy = 0;
    int frame = 0;   // the picture shown now
    float timer = 0; // seconds until the next frame change
    Animation* next = nullptr;
    Animation* previous = nullptr;
};

// The running animations, newest first, guarded by the animations lock. Main thread; the lock keeps
// a walk (advance, draw, empty) whole.
class CAnimationList
{
  public:
    CAnimationList();
    virtual ~CAnimationList();
    CAnimationList(const CAnimationList&) = delete;
    CAnimationList& operator=(const CAnimationList&) = delete;

    std::recursive_mutex& Lock() { return m_lock; }

    // Starts an animation at frame `firstFrame`, shown for `frameDelay` seconds. Nothing starts when
    // the first and last frames are equal.
    void AddAnimation(int x, int y, int dx, int dy, int firstFrame, int lastFrame, int loops,
                      float frameDelay);
    // Advances every animation by a tick of dt seconds, several frames when the tick is long, and
    // removes those that ended. True when any frame changed.
    bool UpdateAnimations(float dt);
    // Seconds from the last update until the next frame change of any animation (0: at once), or
    // `none` when nothing runs.
    float NextFrameDue(float none);
    // Unlinks the animation and releases the list's reference.
    void RemoveAnimation(Animation* animation);
    void RemoveAllAnimations();

    // Calls `visit` for each animation, newest first, under the lock; stops at the first failure
    // and returns it.
    template <class Visit> HRESULT ForEach(Visit visit)
    {
        std::lock_guard guard(m_lock);
        return RingVisit(static_cast<const Animation&>(m_head), visit);
    }
    int Count();

  private:
    // Moves one animation on; true when it ran past its end and is to be removed.
    static bool Advance(Animation& a, float dt, bool& changed);

    std::recursive_mutex m_lock;
    Animation m_head; // the ring's sentinel
};
