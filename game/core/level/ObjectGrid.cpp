/*
 * Files object indices by cell with a counting sort, so that a query copies whole cells instead of
 * testing each object. Begin sizes the grid and zeroes the counts, Place notes each object's cell
 * and counts it, and Finish turns the counts into offsets and writes the indices that Collect
 * reads. Between Begin and Finish m_start holds counts, so a query must wait for Finish.
 */
#include "core/level/ObjectGrid.h"

#include <algorithm>
#include <limits>

inline int CObjectGrid::CellOf(std::int64_t v)
{
    // The shift rounds down, so -1 gives cell -1, held at 0; 300 gives cell 2, and 70000 gives
    // 546, held at 511.
    const std::int64_t cell = v >> kCellShift;
    return cell < 0 ? 0 : cell > kCells - 1 ? kCells - 1 : static_cast<int>(cell);
}

void CObjectGrid::Clear()
{
    m_columns = m_rows = 0;
    m_start.clear();
    m_entries.clear();
}

void CObjectGrid::Build(std::span<const std::int32_t> x, std::span<const std::int32_t> y)
{
    const std::size_t n = std::min(x.size(), y.size());
    Corner farthest{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    for (std::size_t i = 0; i < n; ++i)
        farthest = {std::max(farthest.x, x[i]), std::max(farthest.y, y[i])};
    const Filing filing = Begin(n, farthest);
    for (std::size_t i = 0; i < n; ++i)
        filing.Place(i, {x[i], y[i]});
    Finish();
}

CObjectGrid::Filing CObjectGrid::Begin(std::size_t n, Corner farthest)
{
    Clear();
    Filing filing;
    filing.m_lastColumn = CellOfCorner(farthest.x);
    filing.m_lastRow = CellOfCorner(farthest.y);
    filing.m_width = filing.m_lastColumn + 1;
    m_columns = static_cast<int>(filing.m_width);
    m_rows = static_cast<int>(filing.m_lastRow) + 1;
    m_start.assign(std::size_t(m_columns) * m_rows + 1, 0);
    m_otherCount.assign(m_start.size() - 1, 0);
    // Finish files all n slots, and resize can keep cells from an earlier build, so each index
    // must be placed.
    m_cellOf.resize(n);
    filing.m_cellOf = m_cellOf.data();
    // Even-indexed objects are counted one slot late, leaving m_start[0] at 0 for the running sum
    // in Finish.
    filing.m_counts[0] = m_start.data() + 1;
    filing.m_counts[1] = m_otherCount.data();
    return filing;
}

void CObjectGrid::Finish()
{
    const std::size_t n = m_cellOf.size();
    if (n == 0) {
        Clear();
        return;
    }
    // With objects 0, 1 and 2 all in cell 0, m_start[1] is 2 and m_otherCount[0] is 1; 2 + 0 + 1
    // makes cell 1 start at entry 3.
    for (std::size_t c = 1; c < m_start.size(); ++c)
        m_start[c] += m_start[c - 1] + m_otherCount[c - 1];
    m_entries.resize(n);
    // In index order, so that every cell lists its objects ascending. Of two neighbours in one
    // cell, the second takes the place after the first's without reading it back.
    std::vector<std::uint32_t> next(m_start.begin(), m_start.end() - 1);
    std::uint32_t* entries = m_entries.data();
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const std::uint32_t a = m_cellOf[i];
        const std::uint32_t b = m_cellOf[i + 1];
        const std::uint32_t at = next[a];
        const std::uint32_t bt = a == b ? at + 1 : next[b];
        next[a] = at + 1;
        next[b] = bt + 1;
        entries[at] = static_cast<std::uint32_t>(i);
        entries[bt] = static_cast<std::uint32_t>(i + 1);
    }
    for (; i < n; ++i)
        entries[next[m_cellOf[i]]++] = static_cast<std::uint32_t>(i);
}

void CObjectGrid::Collect(std::span<const Span> xs, std::span<const Span> ys,
                          std::vector<std::uint32_t>& out) const
{
    out.clear();
    // With no columns, used - 1 below would be -1 and the marks would fall outside the arrays.
    if (m_columns == 0)
        return;
    // The cells each span meets, as a mark per column and per row, so that spans that meet one
    // cell list its objects once.
    bool columns[kCells] = {}, rows[kCells] = {};
    const auto mark = [](std::span<const Span> spans, bool* cells, int used) {
        for (const Span& s : spans) {
            if (s.to <= s.from)
                continue;
            // Corners past the grid's far edge lie in its last cells.
            const int last = std::min(CellOf(s.to - 1), used - 1);
            // The end is exclusive: in a wide enough grid, 0 to 128 marks cell 0 alone, 0 to 129
            // cell 1 too.
            for (int c = std::min(CellOf(s.from), used - 1); c <= last; ++c)
                cells[c] = true;
        }
    };
    mark(xs, columns, m_columns);
    mark(ys, rows, m_rows);
    for (int r = 0; r < m_rows; ++r) {
        if (!rows[r])
            continue;
        for (int c = 0; c < m_columns; ++c) {
            if (!columns[c])
                continue;
            const std::size_t cell = std::size_t(r) * m_columns + c;
            out.insert(out.end(), m_entries.begin() + m_start[cell], m_entries.begin() + m_start[cell + 1]);
        }
    }
    // Cells are copied row by row, so until here indices ascend only within each cell.
    std::sort(out.begin(), out.end());
}
