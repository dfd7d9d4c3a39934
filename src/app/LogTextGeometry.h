#pragma once

#include "LineLayoutCache.h"
#include "LineRowIndex.h"
#include "StyledText.h"
#include "TextPosition.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

// The rows of the text a log view shows and the view's place over them. The
// text goes down in units, a piece of a wrapped line or a whole unwrapped
// line, laid out only where they are looked at. The scroller counts rows:
// those of lines measured so far, an estimate for the others.
class LogTextGeometry
{
public:
    struct Unit
    {
        qsizetype line = 0;
        int index = 0;
        friend auto operator<=>(const Unit&, const Unit&) = default;
    };
    // The unit at the top of the view and how far its top lies above the view.
    struct Anchor
    {
        Unit unit;
        qreal offset = 0;
    };
    // A row of a unit and a horizontal place in it (from the text's left edge).
    struct RowPlace
    {
        Unit unit;
        int row = 0;
        qreal x = 0;
    };
    // A unit in sight and the place of its top in the view.
    struct VisibleUnit
    {
        Unit unit;
        qreal top = 0;
    };

    explicit LogTextGeometry(qreal verticalInset);

    // Lays `text` out with `settings` from now on, starting over if either
    // changed since the last call or invalidate(). True when it started over.
    bool prepare(const StyledText& text, const StyledLineLayout::Settings& settings);
    // The text gets a new start (the top goes back to its first line).
    void restart(const StyledText& text);
    // `text` is the one laid out with lines added at its end.
    void extend(const StyledText& text);
    // The layouts start over at the next prepare().
    void invalidate();
    void setViewportHeight(qreal height);

    LineLayoutCache& layouts() { return m_layouts; }
    const LineLayoutCache& layouts() const { return m_layouts; }
    qsizetype lineCount() const { return m_layouts.lineCount(); }
    bool isWrapped() const { return m_layouts.settings().wrapWidth > 0; }
    int lineLength(qsizetype line);

    // Walking the units.
    bool nextUnit(Unit& unit);
    bool previousUnit(Unit& unit);
    qreal unitHeight(const Unit& unit);
    int rowCount(const Unit& unit);
    std::vector<VisibleUnit> visibleUnits();

    // The view's place.
    const Anchor& top() const { return m_top; }
    bool isAtEnd() const { return m_atEnd; }
    Anchor startAnchor() const;
    const Anchor& endAnchor();
    // The anchor that puts `bottom` (from the top of `unit`) at the bottom edge.
    Anchor anchorEndingAt(Unit unit, qreal bottom);
    // Moves the top there, kept between the start and the end.
    void setTop(const Anchor& anchor);
    void scrollByPixels(qreal dy);
    // Moves the top `rows` laid-out rows down (up when negative), to a row's
    // top: a row cut by the top edge counts as one step up.
    void scrollByRows(int rows);
    // Rows from the top row to the first that the bottom edge cuts or that
    // lies below it (at least one): a page down puts that one at the top.
    int rowsInSight();

    // The scroller's measure: rows above an anchor, and back.
    double rowOf(const Anchor& anchor);
    Anchor anchorAtRow(double row);
    // Counts the rows of the lines in sight as measured.
    void measureVisibleLines();

    // Places in the text.
    TextPosition endPosition() const { return { lineCount(), 0 }; }
    // The place nearest to `point`: x from the text's left edge, y in the view.
    TextPosition positionAt(QPointF point);
    RowPlace placeOf(const TextPosition& position);
    TextPosition positionIn(const RowPlace& place);
    RowPlace movedByRows(RowPlace place, int rows);
    // The top and bottom of a place's row from the top of its unit.
    std::pair<qreal, qreal> rowSpan(const RowPlace& place);
    // The box of the character from `position` to `next`, its next place: x
    // from the text's left edge, y in the view; empty when out of sight.
    QRectF characterBox(const TextPosition& position, const TextPosition& next);
    // Scrolls the least that shows the row of `place` whole.
    void reveal(RowPlace place);

private:
    static bool isBefore(const Anchor& a, const Anchor& b);
    // The row of `unit` at `y` from its top (its last row below it).
    int rowAt(const Unit& unit, qreal y);
    // The top anchor again after a new layout: the character that began the
    // top row begins the row it now falls in, as far down as before.
    Anchor relaidTop(const TextPosition& text, qreal intoRow);
    int columnAtX(StyledLineLayout& line, int piece, int row, qreal x);
    double estimatedRowsPerLine() const;
    void countLongLines(qsizetype from);
    int measure(qsizetype line);

    LineLayoutCache m_layouts;
    LineRowIndex m_rows;
    // The lines in pieces among the first m_linesLookedAt of the text.
    std::vector<qsizetype> m_longLines;
    qsizetype m_linesLookedAt = 0;
    bool m_stale = true;
    qreal m_verticalInset = 0;
    qreal m_height = 0;
    Anchor m_top;
    std::optional<Anchor> m_end;
    bool m_atEnd = true;
};
