#pragma once

#include <algorithm>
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

    struct Corner
    {
        std::int32_t x = 0;
        std::int32_t y = 0;
    };

    // Files the corners (x[i], y[i]); any coordinate, those outside 0..65535 in the edge cells.
    void Build(std::span<const std::int32_t> x, std::span<const std::int32_t> y);

    // Files n corners handed over one at a time, so that a caller making its records files each
    // on the way instead of walking them again: Begin, Place(i, ...) on what it returns for
    // i = 0 .. n - 1 in that order, then Finish. The grid reaches `farthest`; corners past it or
    // below 0 are filed in its edge cells, where every span that reaches them still finds them.
    class Filing
    {
      public:
        void Place(std::size_t i, Corner corner) const
        {
            const std::uint32_t cell =
                CellOfCorner(corner.y, m_lastRow) * m_width + CellOfCorner(corner.x, m_lastColumn);
            m_cellOf[i] = cell;
            // Neighbours often share a cell: every other one is counted in a second row of counts,
            // so that a count is not read back right after it was written.
            ++m_counts[i & 1][cell];
        }

      private:
        friend class CObjectGrid;
        // A copy the caller keeps in its own walk: no write through these pointers can change it.
        std::uint32_t* m_cellOf = nullptr;
        std::uint32_t* m_counts[2] = {};
        std::uint32_t m_width = 0;
        std::uint32_t m_lastColumn = 0;
        std::uint32_t m_lastRow = 0;
    };
    Filing Begin(std::size_t n, Corner farthest);
    void Finish();

    void Clear();

    // Every object whose corner lies in one of the x spans and one of the y spans, and perhaps a
    // few around them, in ascending order, into `out` (emptied first).
    void Collect(std::span<const Span> xs, std::span<const Span> ys, std::vector<std::uint32_t>& out) const;

  private:
    static constexpr int kCellShift = 7; // 128-pixel cells
    static constexpr int kCells = 65536 >> kCellShift;

    static int CellOf(std::int64_t v);
    // CellOf for a stored corner, up to cell `last`, without a branch: a level's corners are filed
    // at every load.
    static std::uint32_t CellOfCorner(std::int32_t v, std::uint32_t last = kCells - 1)
    {
        return std::min(static_cast<std::uint32_t>(std::max(v >> kCellShift, 0)), last);
    }

    int m_columns = 0; // cells used: those up to the farthest corner
    int m_rows = 0;
    std::vector<std::uint32_t> m_start; // per cell (row by row), its first entry; one more at the end
    std::vector<std::uint32_t> m_entries;

    // While corners are placed: each one's cell, and the second row of counts per cell.
    std::vector<std::uint32_t> m_cellOf;
    std::vector<std::uint32_t> m_otherCount;
};
