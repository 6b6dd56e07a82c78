#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The placed objects of a level filed by where their top-left corner lies, in square cells, so
// that a frame finds the objects near its view without walking the others: its cost follows what
// is in view, not how many objects the level holds.
class CObjectGrid
{
  public:
    // A run of coordinates, from `from` up to but not including `to`.
    struct Span
    {
        std::int64_t from = 0;
        std::int64_t to = 0;
    };

    // Files the corners (x[i], y[i]); any coordinate, those outside 0..65535 in the edge cells.
    void Build(std::span<const std::int32_t> x, std::span<const std::int32_t> y);
    void Clear();

    // Every object whose corner lies in one of the x spans and one of the y spans, and perhaps a
    // few around them, in ascending order, into `out` (emptied first).
    void Collect(std::span<const Span> xs, std::span<const Span> ys, std::vector<std::uint32_t>& out) const;

  private:
    static constexpr int kCellShift = 7; // 128-pixel cells
    static constexpr int kCells = 65536 >> kCellShift;

    static int CellOf(std::int64_t v);

    int m_columns = 0; // cells used: those up to the farthest corner
    int m_rows = 0;
    std::vector<std::uint32_t> m_start; // per cell (row by row), its first entry; one more at the end
    std::vector<std::uint32_t> m_entries;
};
