#pragma once

#include "LogTextGeometry.h"
#include "LogTextSelection.h"

#include <QColor>
#include <QRectF>
#include <QTextCharFormat>

class QPainter;

// Paints the units of a log view that are in sight, with the selection.
class LogTextPainter
{
public:
    LogTextPainter(LogTextGeometry& geometry, const LogTextSelection& selection, const QColor& highlight,
        const QColor& highlightedText);

    // Paints what lies in `clip`, the text's left edge at `textLeft`. Returns
    // the width of the widest unwrapped line in sight.
    qreal paint(QPainter& painter, qreal textLeft, const QRectF& clip);

private:
    void paintUnit(QPainter& painter, StyledLineLayout& line, const LogTextGeometry::Unit& unit, QPointF origin,
        const QRectF& clip);

    LogTextGeometry& m_geometry;
    const LogTextSelection& m_selection;
    QColor m_highlight;
    QTextCharFormat m_selected;
};
