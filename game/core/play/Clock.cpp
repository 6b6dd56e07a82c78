/*
 * Formats whole seconds as the clock title, 125 as 2:05, and cuts fractional seconds to whole
 * ones.
 */
#include "core/play/Clock.h"

#include <cmath>
#include <cstdio>

std::string ClockTitle(long long seconds)
{
    if (seconds < 0)
        seconds = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%s - %lld:%02lld", "Tredlok", seconds / 60, seconds % 60);
    return text;
}

long long ClockSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    const double t = std::trunc(seconds);
    // The limits come before the cast, because converting a double outside the integer's range is
    // undefined.
    return t > 1e15 ? 1000000000000000LL : (t < -1e15 ? -1000000000000000LL : static_cast<long long>(t));
}
