#pragma once

#include <QtGlobal>

#include <map>
#include <vector>

// How many rows the lines of a text take, for a scroller that counts rows:
// lines measured so far count what they measured, every other line the same
// estimate. A log of a million lines is never laid out to be measured; the
// count corrects itself as its lines come into sight.
class LineRowIndex
{
public:
    // Where a row falls: a line, and how far down that line (0 to 1).
    struct Place
    {
        qsizetype line = 0;
        double fraction = 0;
    };

    // `lines` lines of `rowsPerLine` rows each, none measured.
    void reset(qsizetype lines, double rowsPerLine);
    // More lines at the end (or fewer); the measures of the others stay.
    void setLineCount(qsizetype lines);
    qsizetype lineCount() const { return m_lines; }

    // Line `line` takes `rows` rows (at least one).
    void setRows(qsizetype line, int rows);
    double rowsOf(qsizetype line) const;
    // The rows above line `line` (the total for lineCount()).
    double rowsBefore(qsizetype line) const;
    double totalRows() const { return rowsBefore(m_lines); }
    // The line at `row` (clamped to the text).
    Place placeOf(double row) const;

private:
    struct Measured
    {
        qsizetype line = 0;
        int rows = 0;
        double before = 0; // rows above the line
    };

    void rebuild() const;
    double rowsAfterIndexed(qsizetype line) const;

    qsizetype m_lines = 0;
    double m_rowsPerLine = 1;
    std::map<qsizetype, int> m_measured;
    mutable std::vector<Measured> m_index;
    mutable bool m_indexStale = false;
};
