/*
 * Tracks where a log view is scrolled and maps between pixels, text positions and scroller rows.
 * The view's place is an anchor: a unit, which is a line or one piece of a long line, plus a pixel
 * offset into it. The offset is negative at the start to leave the top inset. Scrolling walks
 * units with nextUnit and previousUnit, and setTop clamps the anchor between startAnchor and a
 * cached endAnchor. Scroller rows come from a LineRowIndex seeded with an estimate sampled from
 * the text and corrected by measure() as lines are laid out. restart() and invalidate() mark the
 * geometry stale, so the next prepare() rebuilds layouts and row counts.
 */
#include "LogTextGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Lines looked at to estimate the rows of those not measured yet.
constexpr qsizetype sampledLines = 64;

} // namespace

LogTextGeometry::LogTextGeometry(qreal verticalInset)
    : m_verticalInset(verticalInset)
    , m_top(startAnchor())
{ }

bool LogTextGeometry::prepare(const StyledText& text, const StyledLineLayout::Settings& settings)
{
    // Returns false when nothing had to be rebuilt, so the caller can tell whether the layouts
    // changed.
    if (!m_stale && settings == m_layouts.settings())
        return false;
    m_layouts.reset(text, settings);
    // This must follow m_layouts.reset, because the estimate reads the new text and settings from
    // the layout cache.
    m_rows.reset(text.lineCount(), estimatedRowsPerLine());
    m_stale = false;
    m_end.reset();
    // The top line stays; its pieces may have changed.
    if (m_top.unit.line >= text.lineCount() || m_top.unit.line == 0)
        m_top = startAnchor();
    else
        m_top = { { m_top.unit.line, 0 }, 0 };
    return true;
}

void LogTextGeometry::restart(const StyledText& text)
{
    m_stale = true;
    m_end.reset();
    m_top = startAnchor();
    // The current settings are kept; the stale flag makes the next prepare() reset the row index
    // as well.
    m_layouts.reset(text, m_layouts.settings());
}

void LogTextGeometry::extend(const StyledText& text)
{
    m_layouts.extend(text);
    // Existing layouts and measured rows stay; only the line count grows or shrinks.
    m_rows.setLineCount(text.lineCount());
    m_end.reset();
}

void LogTextGeometry::invalidate()
{
    m_stale = true;
    m_end.reset();
}

void LogTextGeometry::setViewportHeight(qreal height)
{
    // The end anchor depends on the viewport height, so it is recomputed when the height changes.
    if (height != m_height)
        m_end.reset();
    m_height = height;
}

int LogTextGeometry::lineLength(qsizetype line)
{
    // A line outside the text has length 0.
    return line >= 0 && line < lineCount() ? m_layouts.line(line).length() : 0;
}

double LogTextGeometry::estimatedRowsPerLine() const
{
    const StyledText& text = m_layouts.text();
    const qsizetype lines = text.lineCount();
    // Unwrapped, every line is one row.
    if (!isWrapped() || lines == 0)
        return 1;
    const qsizetype samples = std::min(lines, sampledLines);
    double rows = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        // The text alone: an expired deadline, no highlight.
        const QString line = text.line(i * lines / samples, QDeadlineTimer()).text;
        rows += StyledLineLayout::estimatedRows(line.size() - 1, m_layouts.settings());
    }
    return rows / static_cast<double>(samples);
}

int LogTextGeometry::measure(qsizetype line)
{
    const int rows = m_layouts.line(line).rowCount();
    // The measured count replaces the estimate for this line in the row index.
    m_rows.setRows(line, rows);
    return rows;
}

// Walking the units -------------------------------------------------------

bool LogTextGeometry::nextUnit(Unit& unit)
{
    // Moves within the line's pieces first, then to the next line. At the last unit it returns
    // false and leaves the unit as it was.
    if (unit.index + 1 < m_layouts.line(unit.line).unitCount()) {
        ++unit.index;
        return true;
    }
    if (unit.line + 1 < m_layouts.lineCount()) {
        unit = { unit.line + 1, 0 };
        return true;
    }
    return false;
}

bool LogTextGeometry::previousUnit(Unit& unit)
{
    if (unit.index > 0) {
        --unit.index;
        return true;
    }
    if (unit.line > 0) {
        // Stepping back from a line's first unit lands on the previous line's last unit.
        unit = { unit.line - 1, m_layouts.line(unit.line - 1).unitCount() - 1 };
        return true;
    }
    return false;
}

qreal LogTextGeometry::unitHeight(const Unit& unit)
{
    return m_layouts.line(unit.line).unitHeight(unit.index);
}

int LogTextGeometry::rowCount(const Unit& unit)
{
    StyledLineLayout& line = m_layouts.line(unit.line);
    // An unwrapped unit is always one row.
    return line.isWrapped() ? line.layout(unit.index).lineCount() : 1;
}

std::vector<LogTextGeometry::VisibleUnit> LogTextGeometry::visibleUnits()
{
    std::vector<VisibleUnit> units;
    if (m_layouts.lineCount() == 0)
        return units;
    Unit unit = m_top.unit;
    qreal top = -m_top.offset;
    // The first unit's top is negative when scrolled into it, or equal to the inset at the start
    // anchor. Units are collected until one would start at or below the bottom edge.
    while (top < m_height) {
        units.push_back({ unit, top });
        top += unitHeight(unit);
        if (!nextUnit(unit))
            break;
    }
    return units;
}

// The view's place -----------------------------------------------------------

bool LogTextGeometry::isBefore(const Anchor& a, const Anchor& b)
{
    // Units are compared first; the offset only decides within the same unit.
    if (a.unit != b.unit)
        return a.unit < b.unit;
    return a.offset < b.offset;
}

LogTextGeometry::Anchor LogTextGeometry::startAnchor() const
{
    // A negative offset of the inset draws the first unit that many pixels below the top edge.
    return { {}, -m_verticalInset };
}

const LogTextGeometry::Anchor& LogTextGeometry::endAnchor()
{
    // Cached until something that changes the text's extent or the viewport height resets it.
    if (!m_end) {
        const qsizetype lines = m_layouts.lineCount();
        if (lines == 0) {
            m_end = startAnchor();
        } else {
            const Unit last { lines - 1, m_layouts.line(lines - 1).unitCount() - 1 };
            // The last line ends the bottom inset above the view's bottom edge.
            m_end = anchorEndingAt(last, unitHeight(last) + m_verticalInset);
        }
    }
    return *m_end;
}

// Walks upward from `unit`, adding the heights of earlier units until the view is filled. The
// returned offset is how much of the reached unit lies above the top edge. For example, with
// height 100, bottom 30 and earlier units 50 and 40 tall, the sum goes 30, 80, 120, giving offset
// 20 into the 40-pixel unit. Text shorter than the view yields the start anchor.
LogTextGeometry::Anchor LogTextGeometry::anchorEndingAt(Unit unit, qreal bottom)
{
    qreal above = bottom;
    while (above < m_height) {
        if (!previousUnit(unit))
            return startAnchor();
        above += unitHeight(unit);
    }
    return { unit, above - m_height };
}

void LogTextGeometry::setTop(const Anchor& anchor)
{
    const Anchor start = startAnchor();
    const Anchor& end = endAnchor();
    m_top = anchor;
    if (isBefore(m_top, start))
        m_top = start;
    // At or past the end, the view is marked as following the end and snaps exactly to it.
    m_atEnd = !isBefore(m_top, end);
    if (m_atEnd)
        m_top = end;
}

void LogTextGeometry::scrollByPixels(qreal dy)
{
    if (m_layouts.lineCount() == 0)
        return;
    Anchor anchor = m_top;
    anchor.offset += dy;
    // A negative offset borrows whole heights from earlier units; at the first unit it stays
    // negative, and setTop clamps it to the start.
    while (anchor.offset < 0 && previousUnit(anchor.unit))
        anchor.offset += unitHeight(anchor.unit);
    // An offset beyond the unit carries into the following ones. The last unit keeps any excess,
    // which setTop clamps to the end.
    while (anchor.offset >= unitHeight(anchor.unit)) {
        Unit next = anchor.unit;
        if (!nextUnit(next))
            break;
        anchor.offset -= unitHeight(anchor.unit);
        anchor.unit = next;
    }
    setTop(anchor);
}

// The scroller's measure -----------------------------------------------------

double LogTextGeometry::rowOf(const Anchor& anchor)
{
    const qsizetype line = anchor.unit.line;
    // An anchor past the last line sits at the total.
    if (line >= m_layouts.lineCount())
        return m_rows.totalRows();
    // Measuring first makes rowsBefore and this line's own rows agree.
    measure(line);
    StyledLineLayout& layout = m_layouts.line(line);
    double within = 0;
    if (layout.isWrapped()) {
        // The rows of the pieces above, also when the top is at a piece's start.
        for (int unit = 0; unit < anchor.unit.index; ++unit)
            within += layout.unitRows(unit);
    }
    if (anchor.offset > 0) {
        if (layout.isWrapped()) {
            const QTextLayout& piece = layout.layout(anchor.unit.index);
            for (int row = 0; row < piece.lineCount(); ++row) {
                const QTextLine text = piece.lineAt(row);
                if (anchor.offset < text.y() + text.height()) {
                    // Adds the whole rows above plus the fraction of the row the offset falls in:
                    // an offset of 30 in a row at y 20 with height 20 gives that row plus 0.5.
                    within += row + (anchor.offset - text.y()) / text.height();
                    break;
                }
            }
        } else {
            // Kept below 1 so that an unwrapped line's row never reaches the next line's.
            within = std::min(0.999, anchor.offset / layout.unitHeight(0));
        }
    }
    return m_rows.rowsBefore(line) + within;
}

LogTextGeometry::Anchor LogTextGeometry::anchorAtRow(double row)
{
    if (m_layouts.lineCount() == 0)
        return startAnchor();
    const LineRowIndex::Place place = m_rows.placeOf(row);
    StyledLineLayout& line = m_layouts.line(place.line);
    if (!line.isWrapped())
        return { { place.line, 0 }, place.fraction * line.unitHeight(0) };
    // A line measured otherwise than estimated is reached in proportion.
    double target = place.fraction * measure(place.line);
    int unit = 0;
    while (unit + 1 < line.unitCount() && target >= line.unitRows(unit)) {
        target -= line.unitRows(unit);
        ++unit;
    }
    const QTextLayout& piece = line.layout(unit);
    if (piece.lineCount() == 0)
        return { { place.line, unit }, 0 };
    // The target row is clamped to the piece's last row.
    const int index = std::min(static_cast<int>(target), piece.lineCount() - 1);
    const QTextLine text = piece.lineAt(index);
    const double fraction = std::clamp(target - index, 0.0, 1.0);
    return { { place.line, unit }, text.y() + fraction * text.height() };
}

void LogTextGeometry::measureVisibleLines()
{
    qsizetype last = -1;
    for (const VisibleUnit& visible : visibleUnits()) {
        // A line with several visible pieces is measured once, since its units come one after
        // another.
        if (visible.unit.line != last)
            measure(visible.unit.line);
        last = visible.unit.line;
    }
}

// Places in the text ---------------------------------------------------------

TextPosition LogTextGeometry::positionAt(QPointF point)
{
    if (m_layouts.lineCount() == 0)
        return {};
    Unit unit = m_top.unit;
    qreal top = -m_top.offset;
    if (point.y() < top)
        return { unit.line, isWrapped() ? m_layouts.line(unit.line).pieceStart(unit.index) : 0 };
    while (true) {
        const qreal height = unitHeight(unit);
        Unit next = unit;
        const bool more = nextUnit(next);
        // A point below the view's bottom edge maps into the unit that reaches the edge; only past
        // the text's last unit is it the end position.
        if (point.y() < top + height || (more && top + height >= m_height)) {
            // In this unit, or past the view's bottom edge while it reaches that edge.
            StyledLineLayout& line = m_layouts.line(unit.line);
            const QTextLayout& layout = line.layout(isWrapped() ? unit.index : 0);
            // Points below all of the unit's rows fall on its last row.
            int row = layout.lineCount() - 1;
            for (int i = 0; i < layout.lineCount(); ++i) {
                if (point.y() - top < layout.lineAt(i).y() + layout.lineAt(i).height()) {
                    row = i;
                    break;
                }
            }
            return positionIn({ unit, row, point.x() });
        }
        if (!more)
            return endPosition();
        top += height;
        unit = next;
    }
}

int LogTextGeometry::columnAtX(StyledLineLayout& line, int piece, int row, qreal x)
{
    const QTextLine text = line.layout(piece).lineAt(row);
    // xToCursor works within the piece, so the piece's start column is added before clamping to
    // the line.
    const int column = line.pieceStart(piece) + text.xToCursor(x, QTextLine::CursorBetweenCharacters);
    return std::clamp(column, 0, line.length());
}

LogTextGeometry::RowPlace LogTextGeometry::placeOf(const TextPosition& position)
{
    // Past the last line is the place after the last line feed, on line lineCount().
    if (position.line >= m_layouts.lineCount())
        return { { m_layouts.lineCount(), 0 }, 0, 0 };
    StyledLineLayout& line = m_layouts.line(position.line);
    const int column = std::min(position.column, line.length());
    const int piece = line.pieceAt(column);
    QTextLayout& layout = line.layout(piece);
    const int inPiece = column - line.pieceStart(piece);
    const QTextLine row = layout.lineForTextPosition(inPiece);
    if (!row.isValid())
        return { { position.line, isWrapped() ? piece : 0 }, 0, 0 };
    const qreal x = row.cursorToX(inPiece);
    if (isWrapped())
        return { { position.line, piece }, row.lineNumber(), x };
    // Unwrapped, pieces sit side by side on one row, so x is shifted by the piece's left edge.
    return { { position.line, 0 }, 0, line.pieceX(piece) + x };
}

TextPosition LogTextGeometry::positionIn(const RowPlace& place)
{
    if (place.unit.line >= m_layouts.lineCount())
        return endPosition();
    StyledLineLayout& line = m_layouts.line(place.unit.line);
    int piece = place.unit.index;
    qreal x = place.x;
    if (!isWrapped()) {
        piece = 0;
        // The piece is the rightmost one whose left edge is at or before x.
        for (int i = line.pieceCount() - 1; i > 0; --i) {
            if (x >= line.pieceX(i)) {
                piece = i;
                break;
            }
        }
        x -= line.pieceX(piece);
    }
    const QTextLayout& layout = line.layout(piece);
    if (layout.lineCount() == 0)
        return { place.unit.line, line.pieceStart(piece) };
    return { place.unit.line, columnAtX(line, piece, std::clamp(place.row, 0, layout.lineCount() - 1), x) };
}

LogTextGeometry::RowPlace LogTextGeometry::movedByRows(RowPlace place, int rows)
{
    const qsizetype lines = m_layouts.lineCount();
    for (; rows < 0; ++rows) {
        if (place.row > 0) {
            --place.row;
        } else if (place.unit.line >= lines) {
            if (lines == 0)
                break;
            place.unit = { lines - 1, m_layouts.line(lines - 1).unitCount() - 1 };
            place.row = rowCount(place.unit) - 1;
        } else if (previousUnit(place.unit)) {
            place.row = rowCount(place.unit) - 1;
        } else {
            break;
        }
    }
    for (; rows > 0; --rows) {
        // The end place is as far down as a place can go.
        if (place.unit.line >= lines)
            break;
        if (place.row + 1 < rowCount(place.unit)) {
            ++place.row;
        } else if (!nextUnit(place.unit)) {
            // Below the last row: the place after the last line feed.
            place = { { lines, 0 }, 0, 0 };
        } else {
            place.row = 0;
        }
    }
    return place;
}

std::pair<qreal, qreal> LogTextGeometry::rowSpan(const RowPlace& place)
{
    StyledLineLayout& line = m_layouts.line(place.unit.line);
    if (!isWrapped())
        return { 0, line.unitHeight(0) };
    const QTextLine row = line.layout(place.unit.index).lineAt(place.row);
    return { row.y(), row.y() + row.height() };
}

QRectF LogTextGeometry::characterBox(const TextPosition& position, const TextPosition& next)
{
    if (position.line < 0 || position.line >= lineCount())
        return {};
    const RowPlace place = placeOf(position);
    const auto [rowTop, rowBottom] = rowSpan(place);
    // Up to the next place on the same row; a line feed, or a character
    // that ends a row, gets one cell.
    qreal width = m_layouts.settings().cellWidth;
    // The width runs to the next position only when it lies further right on the same row.
    if (next.line == position.line && next.column > position.column) {
        const RowPlace after = placeOf(next);
        if (after.unit == place.unit && after.row == place.row && after.x > place.x)
            width = after.x - place.x;
    }
    // A position whose unit is not in sight gets an empty box.
    for (const VisibleUnit& visible : visibleUnits()) {
        if (visible.unit == place.unit)
            return { place.x, visible.top + rowTop, width, rowBottom - rowTop };
    }
    return {};
}

void LogTextGeometry::reveal(RowPlace place)
{
    if (m_layouts.lineCount() == 0)
        return;
    // The end place has no row, so the last row is revealed instead.
    if (place.unit.line >= m_layouts.lineCount())
        place = movedByRows(place, -1);
    const auto [rowTop, rowBottom] = rowSpan(place);
    // A row above the top becomes the new top, its upper edge at the view's top.
    if (place.unit < m_top.unit || (place.unit == m_top.unit && rowTop < m_top.offset)) {
        setTop({ place.unit, rowTop });
        return;
    }
    // Below the top: in sight unless it reaches past the bottom edge.
    for (const VisibleUnit& visible : visibleUnits()) {
        if (visible.unit == place.unit) {
            if (visible.top + rowBottom <= m_height)
                return;
            break;
        }
    }
    // Otherwise the view scrolls so the row's bottom meets the bottom edge.
    setTop(anchorEndingAt(place.unit, rowBottom));
}
