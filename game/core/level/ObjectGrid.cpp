#include "core/level/ObjectGrid.h"

#include <algorithm>

inline int CObjectGrid::CellOf(std::int64_t v)
{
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
    Clear();
    const std::size_t n = std::min(x.size(), y.size());
    // Each corner's cell is worked out once; a level of 65535 objects is filed at every load.
    std::vector<std::uint32_t> cells(n);
    int columns = 0;
    int rows = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int column = CellOf(x[i]);
        const int row = CellOf(y[i]);
        columns = std::max(columns, column + 1);
        rows = std::max(rows, row + 1);
        cells[i] = static_cast<std::uint32_t>(row) << 16 | static_cast<std::uint32_t>(column);
    }
    for (std::uint32_t& cell : cells)
        cell = (cell >> 16) * static_cast<std::uint32_t>(columns) + (cell & 0xFFFFu);
    m_columns = columns;
    m_rows = rows;
    m_start.assign(std::size_t(m_columns) * m_rows + 1, 0);
    for (const std::uint32_t cell : cells)
        ++m_start[cell + 1];
    for (std::size_t c = 1; c < m_start.size(); ++c)
        m_start[c] += m_start[c - 1];
    m_entries.resize(n);
    std::vector<std::uint32_t> next(m_start.begin(), m_start.end() - 1);
    // In index order, so that every cell lists its objects ascending.
    for (std::size_t i = 0; i < n; ++i)
        m_entries[next[cells[i]]++] = static_cast<std::uint32_t>(i);
}

void CObjectGrid::Collect(std::span<const Span> xs, std::span<const Span> ys,
                          std::vector<std::uint32_t>& out) const
{
    out.clear();
    if (m_columns == 0)
        return;
    // The cells each span meets, as a mark per column and per row, so that spans that meet one
    // cell list its objects once.
    bool columns[kCells] = {}, rows[kCells] = {};
    const auto mark = [](std::span<const Span> spans, bool* cells, int used) {
        for (const Span& s : spans) {
            if (s.to <= s.from)
                continue;
            const int last = std::min(CellOf(s.to - 1), used - 1);
            for (int c = CellOf(s.from); c <= last; ++c)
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
    std::sort(out.begin(), out.end());
}
