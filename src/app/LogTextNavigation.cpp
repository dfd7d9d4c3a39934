/*
 * Finds where a key or click gesture takes a place in the text. Row moves go through the geometry:
 * placeOf, then movedByRows, then positionIn, which keeps the horizontal x. Character and word
 * steps work inside one line's shown text, using LogTextSelection's boundary rules. A place on or
 * past lineCount() counts as the end of the text, and a step across a line feed goes to the next
 * line's start or the previous line's end.
 */
#include "LogTextNavigation.h"

#include "LogTextSelection.h"

#include <algorithm>

LogTextNavigation::LogTextNavigation(LogTextGeometry& geometry)
    : m_geometry(geometry)
{ }

QStringView LogTextNavigation::lineText(qsizetype line)
{
    StyledLineLayout& layout = m_geometry.layouts().line(line);
    // Cut to the laid-out length, so that the columns found here stay within the characters shown,
    // before the line feed.
    return QStringView(layout.line().text).first(layout.length());
}

TextPosition LogTextNavigation::nextCharacter(const TextPosition& position)
{
    if (position.line >= m_geometry.lineCount())
        return m_geometry.endPosition();
    const QStringView text = lineText(position.line);
    // A column at or past the end steps over the line feed: on a 10-character line, {3, 10} goes
    // to {4, 0}.
    if (position.column >= text.size())
        return { position.line + 1, 0 };
    return { position.line, LogTextSelection::nextCharacter(text, position.column) };
}

TextPosition LogTextNavigation::previousCharacter(const TextPosition& position)
{
    if (position.column > 0 && position.line < m_geometry.lineCount()) {
        const QStringView text = lineText(position.line);
        // A column past the line's end is clamped, so the step goes back from the line's end.
        const int column = std::min(position.column, static_cast<int>(text.size()));
        return { position.line, LogTextSelection::previousCharacter(text, column) };
    }
    if (position.line == 0)
        return position;
    // From column 0, the step goes to the end of the previous line, before its line feed.
    return { position.line - 1, m_geometry.lineLength(position.line - 1) };
}

TextPosition LogTextNavigation::nextWord(const TextPosition& position)
{
    // At a line's end, a word step is a character step: it crosses the line feed.
    if (position.line >= m_geometry.lineCount() || position.column >= m_geometry.lineLength(position.line))
        return nextCharacter(position);
    return { position.line, LogTextSelection::nextWord(lineText(position.line), position.column) };
}

TextPosition LogTextNavigation::previousWord(const TextPosition& position)
{
    if (position.column == 0 || position.line >= m_geometry.lineCount())
        return previousCharacter(position);
    const QStringView text = lineText(position.line);
    const int column = std::min(position.column, static_cast<int>(text.size()));
    return { position.line, LogTextSelection::previousWord(text, column) };
}

TextPosition LogTextNavigation::rowsAway(const TextPosition& position, int rows)
{
    return m_geometry.positionIn(m_geometry.movedByRows(m_geometry.placeOf(position), rows));
}

TextPosition LogTextNavigation::rowAbove(const TextPosition& position)
{
    const LogTextGeometry::RowPlace place = m_geometry.placeOf(position);
    const LogTextGeometry::RowPlace above = m_geometry.movedByRows(place, -1);
    // An unmoved place means the row was already the first, so the default position is returned
    // instead.
    if (above.unit == place.unit && above.row == place.row)
        return {};
    return m_geometry.positionIn(above);
}

TextPosition LogTextNavigation::rowEdge(const TextPosition& position, bool end)
{
    if (position.line >= m_geometry.lineCount())
        return position;
    // An unwrapped line is a single row, so its edges are columns 0 and its length.
    if (!m_geometry.isWrapped())
        return { position.line, end ? m_geometry.lineLength(position.line) : 0 };
    LogTextGeometry::RowPlace place = m_geometry.placeOf(position);
    // Beyond either side of the row: its first or last place.
    const qreal width = m_geometry.layouts().settings().wrapWidth;
    // Setting x well outside the wrap width on either side makes positionIn settle on the row's
    // last or first place: with a wrap width of 600, x becomes 1300 or -700.
    place.x = end ? 2 * width + 100 : -width - 100;
    return m_geometry.positionIn(place);
}

TextPosition LogTextNavigation::characterBoundary(const TextPosition& position, bool after)
{
    if (position.line >= m_geometry.lineCount())
        return position;
    const QStringView text = lineText(position.line);
    const int column = std::min(position.column, static_cast<int>(text.size()));
    return { position.line,
        after ? LogTextSelection::characterEnd(text, column) : LogTextSelection::characterStart(text, column) };
}

std::pair<TextPosition, TextPosition> LogTextNavigation::wordSpanAt(const TextPosition& position)
{
    // Past the end, or on an empty line, the span is empty at the place itself.
    if (position.line >= m_geometry.lineCount() || m_geometry.lineLength(position.line) == 0)
        return { position, position };
    const QStringView text = lineText(position.line);
    const auto [from, to] = LogTextSelection::wordAt(text, std::min(position.column, static_cast<int>(text.size())));
    return { { position.line, from }, { position.line, to } };
}

std::pair<TextPosition, TextPosition> LogTextNavigation::lineSpanAt(const TextPosition& position) const
{
    if (position.line >= m_geometry.lineCount())
        return { position, position };
    // The span ends at the start of the next line, so that it includes the line feed; on the last
    // line this is endPosition().
    return { { position.line, 0 }, { position.line + 1, 0 } };
}
