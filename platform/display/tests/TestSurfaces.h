#pragma once

#include "display/Surface.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace display::test {

// A new surface, filled when `fill` is not black.
inline std::unique_ptr<Surface> Make(int w, int h, std::uint32_t fill = 0)
{
    std::unique_ptr<Surface> s;
    EXPECT_EQ(CreateSurface(w, h, s), S_OK);
    if (s && fill) {
        EXPECT_EQ(s->Fill(nullptr, fill), S_OK);
    }
    return s;
}

// The RGB of a pixel, its unused byte dropped.
inline std::uint32_t At(const Surface& s, int x, int y)
{
    return s.Image().pixel(x, y) & 0xFFFFFFu;
}

// Every pixel's RGB, row by row, for comparing small surfaces whole.
inline std::vector<std::vector<std::uint32_t>> Pixels(const Surface& s)
{
    std::vector<std::vector<std::uint32_t>> rows(s.Height(), std::vector<std::uint32_t>(s.Width()));
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x)
            rows[y][x] = At(s, x, y);
    return rows;
}

// Which pixels differ from the background, as rows of '#' and '.'.
inline std::vector<std::string> Mask(const Surface& s, std::uint32_t background = 0)
{
    std::vector<std::string> rows;
    for (int y = 0; y < s.Height(); ++y) {
        std::string row;
        for (int x = 0; x < s.Width(); ++x)
            row += At(s, x, y) == background ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

} // namespace display::test
