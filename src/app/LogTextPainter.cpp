/*
 * Paints the units that visibleUnits() reports. A wrapped unit is one piece of a line; an
 * unwrapped unit is a whole line, with its pieces side by side at pieceX(). Selected characters
 * are drawn through format ranges from LogTextSelection, and a selected line feed is shown as one
 * highlighted cell after the line's last row. While painting, it also measures the widest
 * unwrapped line in sight, for the horizontal scroller.
 */
#include "LogTextPainter.h"

#include <QPainter>

#include <algorithm>

LogTextPainter::LogTextPainter(LogTextGeometry& geometry, const LogTextSelection& selection, const QColor& highlight,
    const QColor& highlightedText)
    : m_geometry(geometry)
    , m_selection(selection)
    , m_highlight(highlight)
{
    // The format that the selection's ranges carry into QTextLayout::draw.
    m_selected.setBackground(highlight);
    m_selected.setForeground(highlightedText);
}

qreal LogTextPainter::paint(QPainter& painter, qreal textLeft, const QRectF& clip)
{
    qreal widest = 0;
    for (const LogTextGeometry::VisibleUnit& visible : m_geometry.visibleUnits()) {
        StyledLineLayout& line = m_geometry.layouts().line(visible.unit.line);
        const qreal height = line.unitHeight(visible.unit.index);
        // Only units that overlap the clip vertically are drawn, with a pixel of leeway below it.
        if (visible.top + height > clip.top() && visible.top < clip.bottom() + 1)
            paintUnit(painter, line, visible.unit, QPointF(textLeft, visible.top), clip);
        // Widths count for every unit in sight, even outside the clip, so the scroller can reach
        // any line that shows.
        if (!line.isWrapped())
            widest = std::max(widest, line.width());
    }
    return widest;
}

void LogTextPainter::paintUnit(
    QPainter& painter, StyledLineLayout& line, const LogTextGeometry::Unit& unit, QPointF origin, const QRectF& clip)
{
    const bool wrapped = line.isWrapped();
    // Only the unit that holds a line's end can show its line feed.
    const bool lastPiece = !wrapped || unit.index == line.pieceCount() - 1;
    QTextLine lastRow;
    qreal lastRowX = 0;
    const int first = wrapped ? unit.index : 0;
    const int last = wrapped ? unit.index : line.pieceCount() - 1;
    for (int piece = first; piece <= last; ++piece) {
        const qreal x = wrapped ? 0 : line.pieceX(piece);
        if (!wrapped && line.pieceCount() > 1) {
            // Only the pieces in sight of a long unwrapped line are laid out.
            const qreal end = piece + 1 < line.pieceCount() ? line.pieceX(piece + 1) : line.width();
            // A piece wholly left or right of the clip is neither laid out nor drawn: a piece from
            // x 2000 to 4000, with the origin at 10 and the clip at 0..800, is skipped.
            if (origin.x() + end < clip.left() || origin.x() + x > clip.right() + 1)
                continue;
        }
        QTextLayout& layout = line.layout(piece);
        const QPointF at(origin.x() + x, origin.y());
        // The ranges are relative to the piece's first character, because each piece has its own
        // layout.
        layout.draw(&painter, at,
            m_selection.ranges(unit.line, line.pieceStart(piece), line.pieceEnd(piece), m_selected), clip);
        // Keeps the last row of the line's last piece, which is where the line-feed box goes.
        if (piece == line.pieceCount() - 1 && layout.lineCount() > 0) {
            lastRow = layout.lineAt(layout.lineCount() - 1);
            lastRowX = at.x();
        }
    }
    // A selected line feed shows as a selected blank after the line.
    if (lastPiece && lastRow.isValid() && m_selection.lineFeedSelected(unit.line, line.length())) {
        // The box starts just right of the row's text, is one cell wide and spans the row's
        // height.
        const QRectF box(lastRowX + lastRow.x() + lastRow.naturalTextWidth(), origin.y() + lastRow.y(),
            m_geometry.layouts().settings().cellWidth, lastRow.height());
        painter.fillRect(box, m_highlight);
    }
}
