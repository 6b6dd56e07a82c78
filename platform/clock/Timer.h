#pragma once

#include <functional>

// The process-wide timer the game's loop and game clock read. Times are seconds as float, counted
// from the first use in this process, so that a float keeps sub-millisecond precision for days.
enum class TimerCommand {
    Reset = 0,        // the elapsed-time reference becomes now
    Start = 1,        // the timer runs; the elapsed-time reference becomes now
    AbsoluteTime = 4, // seconds of a monotonic clock
    ElapsedTime = 6,  // seconds since the previous elapsed-time query, start or reset
};

float QueryTimer(TimerCommand command);

// What an elapsed-time query would report now, without moving the reference: for something that
// arrives between two readers' queries and must not count the time before it arrived.
float PeekElapsedTime();

// Tests drive time by hand: the source returns monotonic seconds as double. An empty function
// restores the real clock. Not for use while other threads query the timer.
void SetTimerSource(std::function<double()> source);
