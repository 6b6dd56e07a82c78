#pragma once

#include <string>

// The window title of the game clock, "Tredlok - m:ss", from whole seconds (remaining with a time
// limit, elapsed without). A peer whose clock runs a little ahead of the host's may see a remaining
// time below zero before the game-over message arrives: it shows 0:00.
std::string ClockTitle(long long seconds);

// Seconds as the clock shows them: truncated towards zero. Not a number counts as 0.
long long ClockSeconds(double seconds);
