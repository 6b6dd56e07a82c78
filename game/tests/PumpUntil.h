#pragma once

// The one bounded wait of the tests: what they wait for happens on another thread (a peer's worker)
// or in what `pump` hands on (a window's queue), so a broken path fails the test instead of hanging.
// Nothing here uses gtest, so a fuzz target can use it too.

#include <chrono>
#include <functional>
#include <thread>

namespace test {

inline constexpr std::chrono::milliseconds kPatience{20000};

// Calls `pump` (when given) and asks `done` until it holds or `limit` runs out; true once it holds.
// `done` is always asked at least once.
inline bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = kPatience)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (pump)
            pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace test
