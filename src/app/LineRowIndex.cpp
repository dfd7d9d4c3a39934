#include "LineRowIndex.h"

#include <algorithm>
#include <cmath>

void LineRowIndex::reset(qsizetype lines, double rowsPerLine)
{
    m_lines = lines;
    m_rowsPerLine = std::max(1.0, rowsPerLine);
    m_measured.clear();
    m_index.clear();
    m_indexStale = false;
}

void LineRowIndex::setLineCount(qsizetype lines)
{
    if (lines < m_lines) {
        m_measured.erase(m_measured.lower_bound(lines), m_measured.end());
        m_indexStale = true;
    }
    m_lines = lines;
}

void LineRowIndex::setRows(qsizetype line, int rows)
{
    if (line < 0 || line >= m_lines)
        return;
    rows = std::max(1, rows);
    const auto found = m_measured.find(line);
    if (found != m_measured.end()) {
        if (found->second == rows)
            return;
        found->second = rows;
        m_indexStale = true;
        return;
    }
    // A line that measures the estimate needs no entry.
    if (rows == m_rowsPerLine)
        return;
    m_measured.emplace(line, rows);
    // A line after every one indexed (a followed log's new lines) extends the
    // index as a rebuild would, so that the cost of a new line does not grow
    // with the lines measured before it.
    if (!m_indexStale && (m_index.empty() || m_index.back().line < line))
        m_index.push_back({ line, rows, rowsAfterIndexed(line) });
    else
        m_indexStale = true;
}

double LineRowIndex::rowsOf(qsizetype line) const
{
    const auto found = m_measured.find(line);
    return found != m_measured.end() ? found->second : m_rowsPerLine;
}

void LineRowIndex::rebuild() const
{
    m_index.clear();
    m_index.reserve(m_measured.size());
    for (const auto& [line, rows] : m_measured)
        m_index.push_back({ line, rows, rowsAfterIndexed(line) });
    m_indexStale = false;
}

double LineRowIndex::rowsAfterIndexed(qsizetype line) const
{
    // From the last line indexed before `line`, so that every sum of rows is
    // made the same way.
    if (m_index.empty() || m_index.back().line >= line)
        return static_cast<double>(line) * m_rowsPerLine;
    const Measured& last = m_index.back();
    return last.before + last.rows + static_cast<double>(line - last.line - 1) * m_rowsPerLine;
}

double LineRowIndex::rowsBefore(qsizetype line) const
{
    line = std::clamp<qsizetype>(line, 0, m_lines);
    if (m_indexStale)
        rebuild();
    const auto after = std::upper_bound(
        m_index.cbegin(), m_index.cend(), line, [](qsizetype value, const Measured& m) { return value < m.line; });
    if (after == m_index.cbegin())
        return static_cast<double>(line) * m_rowsPerLine;
    const Measured& measured = *(after - 1);
    if (measured.line == line)
        return measured.before;
    return measured.before + measured.rows + static_cast<double>(line - measured.line - 1) * m_rowsPerLine;
}

LineRowIndex::Place LineRowIndex::placeOf(double row) const
{
    if (m_lines == 0 || row <= 0)
        return {};
    if (m_indexStale)
        rebuild();
    const double total = totalRows();
    if (row >= total)
        return { m_lines - 1, std::nextafter(1.0, 0.0) };
    const auto after = std::upper_bound(
        m_index.cbegin(), m_index.cend(), row, [](double value, const Measured& m) { return value < m.before; });
    qsizetype firstLine = 0;
    double firstRow = 0;
    if (after != m_index.cbegin()) {
        const Measured& measured = *(after - 1);
        if (row < measured.before + measured.rows)
            return { measured.line, (row - measured.before) / measured.rows };
        firstLine = measured.line + 1;
        firstRow = measured.before + measured.rows;
    }
    // Among lines of the estimated height, up to the next measured one.
    const qsizetype limit = after != m_index.cend() ? after->line : m_lines;
    const double lines = (row - firstRow) / m_rowsPerLine;
    // A row at a line's very start belongs to that line, rounding aside.
    const auto whole = static_cast<qsizetype>(std::floor(lines + 1e-9));
    if (firstLine + whole >= limit)
        return { limit - 1, std::nextafter(1.0, 0.0) };
    return { firstLine + whole, std::max(0.0, lines - static_cast<double>(whole)) };
}
