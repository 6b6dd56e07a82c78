#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// A printf-style text for the game's notices and labels; a text longer than 511 bytes is cut there.
[[gnu::format(printf, 1, 2)]] inline std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}
