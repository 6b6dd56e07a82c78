/*
 * Checks grid lookups against a brute-force scan: In decides from the raw corners which objects
 * the spans contain, and the grid's list must hold each of those indices in ascending order. The
 * list may hold further objects, since the grid answers by cell and not by pixel. Both ways of
 * filling are covered, Build from whole arrays and Begin, Place and Finish one corner at a time,
 * and Corners supplies the same points to both. An object's index is its position in the x and y
 * arrays throughout.
 */
#include "core/level/ObjectGrid.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Span = CObjectGrid::Span;

// Spans are half open, so {500, 500} holds nothing and {1024, 1025} holds 1024 alone. The 64-bit
// value lets a corner be compared with span ends that lie outside 32 bits.
bool In(std::int64_t v, const std::vector<Span>& spans)
{
    return std::any_of(spans.begin(), spans.end(), [v](const Span& s) { return v >= s.from && v < s.to; });
}

// Corners spread over the whole coordinate range and beyond it, some on cell edges.
void Corners(std::vector<std::int32_t>& x, std::vector<std::int32_t>& y)
{
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    for (int i = 0; i < 5000; ++i) {
        // The remainder is cast to signed before 200 is taken off, as unsigned arithmetic would
        // wrap for remainders below 200. The result runs from -200 to 65799.
        x.push_back(static_cast<std::int32_t>(next() % 66000) - 200);
        y.push_back(static_cast<std::int32_t>(next() % 66000) - 200);
    }
    for (std::int32_t edge : {0, 127, 128, 65535, 65536, -1, 1000000, -1000000}) {
        x.push_back(edge);
        y.push_back(edge);
    }
}

TEST(ObjectGrid, ListsEveryObjectInTheSpansAscendingAndFewOthers)
{
    std::vector<std::int32_t> x, y;
    Corners(x, y);
    CObjectGrid grid;
    grid.Build(x, y);

    struct Case
    {
        const char* what;
        std::vector<Span> xs, ys;
    };
    const Case cases[] = {
        {"a view at the origin", {{-63, 512}}, {{-63, 512}}},
        {"a view in the middle", {{30000, 30512}}, {{12000, 12512}}},
        {"a view across the far edges, and the strip shown again",
         {{64800, 65312}, {0, 288}},
         {{64900, 65412}, {0, 388}}},
        {"spans that meet in one cell", {{100, 200}, {150, 260}}, {{100, 300}}},
        {"before every corner", {{-5000000, -4000000}}, {{0, 100}}},
        {"past every corner", {{2000000, 2000512}}, {{0, 65536}}},
        {"an empty span", {{500, 500}}, {{0, 65536}}},
    };
    std::vector<std::uint32_t> listed;
    for (const Case& c : cases) {
        grid.Collect(c.xs, c.ys, listed);
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end())) << c.what;
        EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end())
            << c.what << ": listed twice";
        std::size_t inside = 0;
        for (std::uint32_t i = 0; i < x.size(); ++i) {
            if (!In(x[i], c.xs) || !In(y[i], c.ys))
                continue;
            ++inside;
            EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), i)) << c.what << ": object " << i;
        }
        // Only objects of the cells the spans meet: a 512-pixel span meets five 128-pixel cells.
        EXPECT_LE(listed.size(), inside + 200) << c.what;
    }
}

// A grid filed one corner at a time reaches as far as its caller says (the level's size); corners
// past that or below 0 lie in its edge cells, and every span that reaches them, even one that
// starts past the grid's far edge, still lists them.
TEST(ObjectGrid, CornersPastTheGridsReachAreListedBySpansThatReachThem)
{
    std::vector<std::int32_t> x, y;
    Corners(x, y);
    // Each value is filed twice, once on each axis with 600 on the other, so it falls in the 500
    // to 700 band whichever way the spans are swapped below. The last one is the smallest 32-bit
    // integer.
    for (const std::int32_t beyond : {1100, 1300, 5000, 40000, 2147483647, -2147483647 - 1}) {
        x.push_back(beyond);
        y.push_back(600);
        x.push_back(600);
        y.push_back(beyond);
    }
    CObjectGrid grid;
    const CObjectGrid::Filing filing = grid.Begin(x.size(), {1023, 1023});
    for (std::size_t i = 0; i < x.size(); ++i)
        filing.Place(i, {x[i], y[i]});
    grid.Finish();

    const std::vector<Span> middle{{500, 700}};
    // The fourth row ends at 1LL << 32 because the end is exclusive: 2147483647 itself can only be
    // reached by a span end beyond the 32-bit range.
    const std::vector<Span> cases[] = {
        {{1050, 1350}},
        {{4900, 5100}},
        {{39000, 41000}, {1000, 1200}},
        {{2147483000, 1LL << 32}},
        {{-1LL << 32, -2147483000}},
        {{-300, 100}},
        {{0, 65536}},
        {{1024, 1025}},
        {{-5000000, -4000000}},
    };
    std::vector<std::uint32_t> listed;
    for (const std::vector<Span>& spans : cases) {
        for (const bool across : {false, true}) {
            grid.Collect(across ? middle : spans, across ? spans : middle, listed);
            EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
            for (std::uint32_t i = 0; i < x.size(); ++i) {
                if (!In(across ? x[i] : y[i], middle) || !In(across ? y[i] : x[i], spans))
                    continue;
                EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), i))
                    << "object " << i << " at " << x[i] << ", " << y[i] << " from " << spans[0].from;
            }
        }
    }
}

TEST(ObjectGrid, AnEmptyOrClearedGridListsNothing)
{
    CObjectGrid grid;
    // The leftover 7 shows that Collect replaces the contents of the list even when it finds
    // nothing.
    std::vector<std::uint32_t> listed{7};
    const std::vector<Span> all{{-100000, 100000}};
    grid.Collect(all, all, listed);
    EXPECT_TRUE(listed.empty());
    const std::vector<std::int32_t> x{5}, y{5};
    grid.Build(x, y);
    grid.Collect(all, all, listed);
    EXPECT_EQ(listed, std::vector<std::uint32_t>{0});
    grid.Clear();
    grid.Collect(all, all, listed);
    EXPECT_TRUE(listed.empty());
}

} // namespace
