/*
 * Keeps one mutex-guarded clock state for the process and answers time queries from it, using
 * either the steady clock or a replacement source.
 */
#include "clock/Timer.h"

#include <chrono>
#include <mutex>

namespace {

struct TimerState
{
    std::mutex lock;
    std::function<double()> source;
    // Negative means not yet set. If the first reading is 5000.0, a later 5000.25 gives 0.25.
    double origin = -1.0;     // the real clock's reading at first use
    double elapsedBase = 0.0; // reference of the next elapsed-time query
};

TimerState& State()
{
    static TimerState state;
    return state;
}

double RealSeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Seconds since the process's first query; caller holds the lock.
double Now(TimerState& s)
{
    // Called with the lock held, so a source must not call the timer functions itself.
    if (s.source)
        return s.source();
    double real = RealSeconds();
    if (s.origin < 0.0)
        s.origin = real;
    return real - s.origin;
}

} // namespace

float QueryTimer(TimerCommand command)
{
    TimerState& s = State();
    std::lock_guard guard(s.lock);
    double now = Now(s);
    switch (command) {
    case TimerCommand::Reset:
    case TimerCommand::Start:
        s.elapsedBase = now;
        return 0.0f;
    case TimerCommand::AbsoluteTime:
        return static_cast<float>(now);
    case TimerCommand::ElapsedTime: {
        double elapsed = now - s.elapsedBase;
        // Reuses the same reading, so no time is lost between two queries.
        s.elapsedBase = now;
        return static_cast<float>(elapsed);
    }
    }
    return 0.0f;
}

float PeekElapsedTime()
{
    TimerState& s = State();
    std::lock_guard guard(s.lock);
    return static_cast<float>(Now(s) - s.elapsedBase);
}

void SetTimerSource(std::function<double()> source)
{
    TimerState& s = State();
    std::lock_guard guard(s.lock);
    s.source = std::move(source);
    // Rebased on the new clock, otherwise the next elapsed time would mix two clocks.
    s.elapsedBase = s.source ? s.source() : Now(s);
}
