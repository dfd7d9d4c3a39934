#include "LogTextView.h"

#include "LogTextViewAccessible.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int autoScrollInterval = 40;

bool isWordCharacter(QChar character)
{
    return character.isLetterOrNumber() || character == u'_';
}

} // namespace

LogTextView::LogTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // The corner between the scrollers shows the same background as the text.
    QPalette colors = palette();
    colors.setColor(QPalette::Window, colors.color(QPalette::Base));
    setPalette(colors);
    setAutoFillBackground(true);

    applyFont(m_fontSize);
    setWrapped(true);
    LogTextViewAccessible::installFactory();
}

LogTextView::~LogTextView() = default;

void LogTextView::updateView(const StyledText& text, bool wrapped, double fontSize)
{
    setFontSize(fontSize);
    setWrapped(wrapped);
    setText(text);
}

void LogTextView::setWrapped(bool wrapped)
{
    setHorizontalScrollBarPolicy(wrapped ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (m_wrapped == wrapped)
        return;
    m_wrapped = wrapped;
    // Laid out again lazily, for what shows next.
    m_layoutsStale = true;
    m_widest = 0;
    invalidateEnd();
    updateScrollBars();
    viewport()->update();
}

void LogTextView::setFontSize(double fontSize)
{
    m_fontSize = fontSize;
    // Fonts carried by a shown text win over the view's own.
    if (m_shown.isEmpty())
        applyFont(fontSize);
}

void LogTextView::setText(const StyledText& text)
{
    const bool queued = m_pending.has_value();
    m_pending = text;
    // Before the first paint there is nothing shown to keep in step with:
    // the text goes in at once, and that paint shows it.
    if (!m_painted)
        applyPendingText();
    else if (!queued)
        QTimer::singleShot(0, this, &LogTextView::applyPendingText);
}

void LogTextView::applyPendingText()
{
    if (!m_pending)
        return;
    const StyledText text = std::move(*m_pending);
    m_pending.reset();

    applyFont(text.isEmpty() ? m_fontSize : text.fontSize());
    if (!m_shown.isEmpty() && text.extends(m_shown)) {
        // The lines shown stay as they are, and so does the selection.
        if (!m_layoutsStale)
            m_layouts.extend(text);
        m_shown = text;
        if (!hasSelection())
            m_anchor = m_cursor = endPosition();
    } else {
        replaceText(text);
    }
    invalidateEnd();
    scrollToEnd();
    // A hidden view gets texts but no paint: it frees what it laid out here.
    m_layouts.trim();
    LogTextViewAccessible::viewChanged(this);
}

void LogTextView::replaceText(const StyledText& text)
{
    m_shown = text;
    m_layoutsStale = true;
    m_widest = 0;
    m_anchor = m_cursor = endPosition();
    m_top = startAnchor();
    horizontalScrollBar()->setValue(0);
}

void LogTextView::applyFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize > 0 ? pointSize : 13.0);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::TypeWriter);
    if (this->font() != font) {
        setFont(font);
        m_layoutsStale = true;
        m_widest = 0;
        invalidateEnd();
        viewport()->update();
    }
}

StyledLineLayout::Settings LogTextView::layoutSettings() const
{
    StyledLineLayout::Settings settings;
    settings.font = font();
    if (m_wrapped) {
        const int margins = 2 * (horizontalInset + lineFragmentPadding);
        settings.wrapWidth = std::max(1, viewport()->width() - margins);
    }
    // The default tab interval of the rendered text: 28 points.
    settings.tabStopDistance = 28.0 * logicalDpiX() / 72.0;
    settings.cellWidth = QFontMetricsF(settings.font).horizontalAdvance(u'x');
    return settings;
}

void LogTextView::ensureLayouts()
{
    const StyledLineLayout::Settings settings = layoutSettings();
    if (!m_layoutsStale && settings == m_layouts.settings())
        return;
    m_layouts.reset(m_shown, settings);
    m_layoutsStale = false;
    invalidateEnd();
    // The top line stays; its pieces may have changed.
    const qsizetype lines = m_shown.lineCount();
    if (m_top.unit.line >= lines || m_top.unit.line == 0)
        m_top = startAnchor();
    else
        m_top = { { m_top.unit.line, 0 }, 0 };
}

void LogTextView::invalidateEnd()
{
    m_end.reset();
}

// Walking the units -------------------------------------------------------

bool LogTextView::nextUnit(Unit& unit)
{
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

bool LogTextView::previousUnit(Unit& unit)
{
    if (unit.index > 0) {
        --unit.index;
        return true;
    }
    if (unit.line > 0) {
        unit = { unit.line - 1, m_layouts.line(unit.line - 1).unitCount() - 1 };
        return true;
    }
    return false;
}

qreal LogTextView::unitHeight(const Unit& unit)
{
    return m_layouts.line(unit.line).unitHeight(unit.index);
}

int LogTextView::rowCount(const Unit& unit)
{
    StyledLineLayout& line = m_layouts.line(unit.line);
    return line.isWrapped() ? line.layout(unit.index).lineCount() : 1;
}

bool LogTextView::isBefore(const Anchor& a, const Anchor& b)
{
    if (a.unit != b.unit)
        return a.unit < b.unit;
    return a.offset < b.offset;
}

LogTextView::Anchor LogTextView::startAnchor() const
{
    return { {}, -verticalInset };
}

const LogTextView::Anchor& LogTextView::endAnchor()
{
    ensureLayouts();
    if (!m_end) {
        const qsizetype lines = m_layouts.lineCount();
        if (lines == 0) {
            m_end = startAnchor();
        } else {
            const Unit last { lines - 1, m_layouts.line(lines - 1).unitCount() - 1 };
            // The last line ends the bottom inset above the view's bottom edge.
            m_end = anchorEndingAt(last, unitHeight(last) + verticalInset);
        }
    }
    return *m_end;
}

// The anchor that puts `bottom` (measured from the top of `unit`) at the
// view's bottom edge, found from the units above it only.
LogTextView::Anchor LogTextView::anchorEndingAt(Unit unit, qreal bottom)
{
    const qreal height = viewport()->height();
    qreal above = bottom;
    while (above < height) {
        if (!previousUnit(unit))
            return startAnchor();
        above += unitHeight(unit);
    }
    return { unit, above - height };
}

void LogTextView::setTop(const Anchor& anchor)
{
    const Anchor start = startAnchor();
    const Anchor& end = endAnchor();
    m_top = anchor;
    if (isBefore(m_top, start))
        m_top = start;
    m_atEnd = !isBefore(m_top, end);
    if (m_atEnd)
        m_top = end;
    updateScrollBars();
    viewport()->update();
    LogTextViewAccessible::viewChanged(this);
}

void LogTextView::scrollByPixels(qreal dy)
{
    ensureLayouts();
    if (m_layouts.lineCount() == 0)
        return;
    Anchor anchor = m_top;
    anchor.offset += dy;
    while (anchor.offset < 0 && previousUnit(anchor.unit))
        anchor.offset += unitHeight(anchor.unit);
    while (anchor.offset >= unitHeight(anchor.unit)) {
        Unit next = anchor.unit;
        if (!nextUnit(next))
            break;
        anchor.offset -= unitHeight(anchor.unit);
        anchor.unit = next;
    }
    setTop(anchor);
}

void LogTextView::scrollToEnd()
{
    setTop(endAnchor());
}

void LogTextView::updateScrollBars()
{
    ensureLayouts();
    const Anchor& end = endAnchor();
    m_syncingScrollBars = true;
    const qreal rowHeight = QFontMetricsF(font()).height();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, static_cast<int>(end.unit.line));
    vertical->setSingleStep(1);
    vertical->setPageStep(std::max(1, static_cast<int>(viewport()->height() / rowHeight)));
    vertical->setValue(static_cast<int>(m_top.unit.line));
    QScrollBar* horizontal = horizontalScrollBar();
    const int wide
        = m_wrapped ? 0 : static_cast<int>(std::ceil(m_widest)) + 2 * (horizontalInset + lineFragmentPadding);
    horizontal->setRange(0, std::max(0, wide - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    horizontal->setSingleStep(static_cast<int>(std::ceil(layoutSettings().cellWidth)) * 2);
    m_syncingScrollBars = false;
}

void LogTextView::scrollContentsBy(int dx, int dy)
{
    if (m_syncingScrollBars)
        return;
    if (dy != 0) {
        // The user moved the vertical scroller: its value is the top line.
        const int value = verticalScrollBar()->value();
        if (value >= verticalScrollBar()->maximum())
            setTop(endAnchor());
        else if (value <= 0)
            setTop(startAnchor());
        else
            setTop({ { value, 0 }, 0 });
    }
    if (dx != 0)
        viewport()->update();
}

qreal LogTextView::textLeft() const
{
    return horizontalInset + lineFragmentPadding - horizontalScrollBar()->value();
}

// Painting ----------------------------------------------------------------

void LogTextView::paintEvent(QPaintEvent* event)
{
    m_painted = true;
    ensureLayouts();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    const QRectF clip = event->rect();
    const qreal height = viewport()->height();
    qreal widest = m_widest;
    if (m_layouts.lineCount() > 0) {
        Unit unit = m_top.unit;
        qreal top = -m_top.offset;
        while (top < height) {
            StyledLineLayout& line = m_layouts.line(unit.line);
            const qreal unitHeight = line.unitHeight(unit.index);
            if (top + unitHeight > clip.top() && top < clip.bottom() + 1)
                paintUnit(painter, line, unit, QPointF(textLeft(), top), clip);
            if (!m_wrapped)
                widest = std::max(widest, line.width());
            top += unitHeight;
            if (!nextUnit(unit))
                break;
        }
    }
    m_layouts.trim();
    if (widest > m_widest) {
        // A wider line came into sight: the horizontal scroller grows, later.
        m_widest = widest;
        QMetaObject::invokeMethod(this, &LogTextView::updateScrollBars, Qt::QueuedConnection);
    }
}

void LogTextView::paintUnit(
    QPainter& painter, StyledLineLayout& line, const Unit& unit, QPointF origin, const QRectF& clip)
{
    const bool lastPiece = !m_wrapped || unit.index == line.pieceCount() - 1;
    QTextLine lastRow;
    qreal lastRowX = 0;
    const int first = m_wrapped ? unit.index : 0;
    const int last = m_wrapped ? unit.index : line.pieceCount() - 1;
    for (int piece = first; piece <= last; ++piece) {
        const qreal x = m_wrapped ? 0 : line.pieceX(piece);
        if (!m_wrapped && line.pieceCount() > 1) {
            // Only the pieces in sight of a long unwrapped line are laid out.
            const qreal end = piece + 1 < line.pieceCount() ? line.pieceX(piece + 1) : line.width();
            if (origin.x() + end < clip.left() || origin.x() + x > clip.right() + 1)
                continue;
        }
        QTextLayout& layout = line.layout(piece);
        const QPointF at(origin.x() + x, origin.y());
        layout.draw(&painter, at, selectionRanges(unit.line, line.pieceStart(piece), line.pieceEnd(piece)), clip);
        if (piece == line.pieceCount() - 1 && layout.lineCount() > 0) {
            lastRow = layout.lineAt(layout.lineCount() - 1);
            lastRowX = at.x();
        }
    }
    // A selected line feed shows as a selected blank after the line.
    if (lastPiece && lastRow.isValid() && lineFeedSelected(unit.line, line.length())) {
        const QRectF box(lastRowX + lastRow.x() + lastRow.naturalTextWidth(), origin.y() + lastRow.y(),
            m_layouts.settings().cellWidth, lastRow.height());
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        painter.fillRect(box, palette().color(group, QPalette::Highlight));
    }
}

QList<QTextLayout::FormatRange> LogTextView::selectionRanges(qsizetype line, int from, int to) const
{
    const TextPosition start = std::min(m_anchor, m_cursor);
    const TextPosition end = std::max(m_anchor, m_cursor);
    if (start == end || line < start.line || line > end.line)
        return {};
    const int selectedFrom = std::max(line == start.line ? start.column : 0, from);
    const int selectedTo = std::min(line == end.line ? end.column : to, to);
    if (selectedFrom >= selectedTo)
        return {};
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    QTextCharFormat format;
    format.setBackground(palette().color(group, QPalette::Highlight));
    format.setForeground(palette().color(group, QPalette::HighlightedText));
    return { { selectedFrom - from, selectedTo - selectedFrom, format } };
}

bool LogTextView::lineFeedSelected(qsizetype line, int length) const
{
    const TextPosition start = std::min(m_anchor, m_cursor);
    const TextPosition end = std::max(m_anchor, m_cursor);
    return start <= TextPosition { line, length } && end > TextPosition { line, length } && end.line > line;
}

QRect LogTextView::lineRect(qsizetype line)
{
    ensureLayouts();
    QRectF box;
    if (line < 0 || line >= m_layouts.lineCount())
        return {};
    const qreal height = viewport()->height();
    Unit unit = m_top.unit;
    qreal top = -m_top.offset;
    while (top < height && unit.line <= line) {
        const qreal unitHeight = this->unitHeight(unit);
        if (unit.line == line)
            box |= QRectF(0, top, viewport()->width(), unitHeight);
        top += unitHeight;
        if (!nextUnit(unit))
            break;
    }
    return box.toAlignedRect().intersected(viewport()->rect());
}

// Places in the text --------------------------------------------------------

TextPosition LogTextView::positionAt(QPointF point)
{
    ensureLayouts();
    if (m_layouts.lineCount() == 0)
        return {};
    const qreal height = viewport()->height();
    Unit unit = m_top.unit;
    qreal top = -m_top.offset;
    if (point.y() < top)
        return { unit.line, m_wrapped ? m_layouts.line(unit.line).pieceStart(unit.index) : 0 };
    while (true) {
        const qreal unitHeight = this->unitHeight(unit);
        Unit next = unit;
        const bool more = nextUnit(next);
        if (point.y() < top + unitHeight || (more && top + unitHeight >= height)) {
            // In this unit, or past the view's bottom edge while it reaches that edge.
            StyledLineLayout& line = m_layouts.line(unit.line);
            const int piece = m_wrapped ? unit.index : 0;
            const QTextLayout& layout = line.layout(piece);
            int row = layout.lineCount() - 1;
            for (int i = 0; i < layout.lineCount(); ++i) {
                if (point.y() - top < layout.lineAt(i).y() + layout.lineAt(i).height()) {
                    row = i;
                    break;
                }
            }
            return positionIn({ unit, row, point.x() - textLeft() });
        }
        if (!more)
            return endPosition();
        top += unitHeight;
        unit = next;
    }
}

int LogTextView::columnAtX(StyledLineLayout& line, int piece, const QTextLayout& layout, int row, qreal x)
{
    const int column = line.pieceStart(piece) + layout.lineAt(row).xToCursor(x, QTextLine::CursorBetweenCharacters);
    return std::clamp(column, 0, line.length());
}

LogTextView::RowPlace LogTextView::placeOf(const TextPosition& position)
{
    if (position.line >= m_layouts.lineCount())
        return { { m_layouts.lineCount(), 0 }, 0, 0 };
    StyledLineLayout& line = m_layouts.line(position.line);
    const int column = std::min(position.column, line.length());
    const int piece = line.pieceAt(column);
    QTextLayout& layout = line.layout(piece);
    const int inPiece = column - line.pieceStart(piece);
    const QTextLine row = layout.lineForTextPosition(inPiece);
    if (!row.isValid())
        return { { position.line, m_wrapped ? piece : 0 }, 0, 0 };
    const qreal x = row.cursorToX(inPiece);
    if (m_wrapped)
        return { { position.line, piece }, row.lineNumber(), x };
    return { { position.line, 0 }, 0, line.pieceX(piece) + x };
}

TextPosition LogTextView::positionIn(const RowPlace& place)
{
    if (place.unit.line >= m_layouts.lineCount())
        return endPosition();
    StyledLineLayout& line = m_layouts.line(place.unit.line);
    int piece = place.unit.index;
    qreal x = place.x;
    if (!m_wrapped) {
        piece = 0;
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
    return { place.unit.line, columnAtX(line, piece, layout, std::clamp(place.row, 0, layout.lineCount() - 1), x) };
}

LogTextView::RowPlace LogTextView::movedByRows(RowPlace place, int rows)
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

TextPosition LogTextView::nextPosition(const TextPosition& position)
{
    if (position.line >= m_layouts.lineCount())
        return endPosition();
    const StyledLineLayout& line = m_layouts.line(position.line);
    if (position.column >= line.length())
        return { position.line + 1, 0 };
    const QString& text = line.line().text;
    const int step = text[position.column].isHighSurrogate() && position.column + 1 < line.length()
            && text[position.column + 1].isLowSurrogate()
        ? 2
        : 1;
    return { position.line, position.column + step };
}

TextPosition LogTextView::previousPosition(const TextPosition& position)
{
    if (position.column > 0) {
        const QString& text = m_layouts.line(position.line).line().text;
        const int step = position.column >= 2 && text[position.column - 1].isLowSurrogate()
                && text[position.column - 2].isHighSurrogate()
            ? 2
            : 1;
        return { position.line, position.column - step };
    }
    if (position.line == 0)
        return position;
    return { position.line - 1, m_layouts.line(position.line - 1).length() };
}

// Selection -----------------------------------------------------------------

QString LogTextView::selectedText() const
{
    const TextPosition start = std::min(m_anchor, m_cursor);
    const TextPosition end = std::max(m_anchor, m_cursor);
    QString text;
    const qsizetype last = std::min(end.line, m_shown.lineCount() - 1);
    for (qsizetype index = start.line; index <= last; ++index) {
        const StyledLine line = m_shown.line(index);
        const auto size = static_cast<int>(line.text.size());
        const int from = std::min(index == start.line ? start.column : 0, size);
        const int to = std::min(index == end.line ? end.column : size, size);
        if (from < to)
            text += QStringView(line.text).sliced(from, to - from);
    }
    return text;
}

void LogTextView::selectAll()
{
    m_anchor = {};
    m_cursor = endPosition();
    viewport()->update();
    LogTextViewAccessible::viewChanged(this);
}

void LogTextView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogTextView::copyToSelectionClipboard() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

QMenu* LogTextView::createContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = menu->addAction(u"Copier"_s, this, &LogTextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutVisibleInContextMenu(true);
    copyAction->setEnabled(hasSelection());
    QAction* selectAllAction = menu->addAction(u"Tout sélectionner"_s, this, &LogTextView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setShortcutVisibleInContextMenu(true);
    selectAllAction->setEnabled(!m_shown.isEmpty());
    return menu;
}

void LogTextView::moveCursor(const TextPosition& position, bool keepAnchor)
{
    m_cursor = position;
    if (!keepAnchor)
        m_anchor = position;
    ensureVisible(position);
    viewport()->update();
    LogTextViewAccessible::viewChanged(this);
}

void LogTextView::ensureVisible(const TextPosition& position)
{
    ensureLayouts();
    if (m_layouts.lineCount() == 0)
        return;
    RowPlace place = placeOf(position);
    if (place.unit.line >= m_layouts.lineCount()) {
        place = movedByRows(place, -1);
        place.x = 0;
    }
    StyledLineLayout& line = m_layouts.line(place.unit.line);
    qreal rowTop = 0;
    qreal rowBottom = line.unitHeight(place.unit.index);
    if (m_wrapped) {
        const QTextLine row = line.layout(place.unit.index).lineAt(place.row);
        rowTop = row.y();
        rowBottom = row.y() + row.height();
    }

    if (place.unit < m_top.unit || (place.unit == m_top.unit && rowTop < m_top.offset)) {
        setTop({ place.unit, rowTop });
    } else {
        // Below the top: in sight unless it reaches past the bottom edge.
        const qreal height = viewport()->height();
        Unit unit = m_top.unit;
        qreal top = -m_top.offset;
        bool inSight = false;
        while (top < height) {
            if (unit == place.unit) {
                inSight = top + rowBottom <= height;
                break;
            }
            top += unitHeight(unit);
            if (!nextUnit(unit))
                break;
        }
        if (!inSight)
            setTop(anchorEndingAt(place.unit, rowBottom));
    }

    if (!m_wrapped) {
        QScrollBar* horizontal = horizontalScrollBar();
        const qreal margin = layoutSettings().cellWidth * 4;
        const qreal x = place.x + horizontalInset + lineFragmentPadding;
        if (x - margin < horizontal->value())
            horizontal->setValue(static_cast<int>(x - margin));
        else if (x + margin > horizontal->value() + viewport()->width())
            horizontal->setValue(static_cast<int>(x + margin - viewport()->width()));
    }
}

void LogTextView::selectWordAt(const TextPosition& position)
{
    if (position.line >= m_layouts.lineCount())
        return;
    StyledLineLayout& line = m_layouts.line(position.line);
    if (line.length() == 0)
        return;
    const QString& text = line.line().text;
    // Past the end of the line: the last character's word.
    const int column = std::min(position.column, line.length() - 1);
    // A word never reaches past the piece that holds it.
    const int piece = line.pieceAt(column);
    const int lowest = line.pieceStart(piece);
    const int highest = line.pieceEnd(piece);
    int from = column;
    int to = column + 1;
    if (isWordCharacter(text[column])) {
        while (from > lowest && isWordCharacter(text[from - 1]))
            --from;
        while (to < highest && isWordCharacter(text[to]))
            ++to;
    }
    m_anchor = { position.line, from };
    m_cursor = { position.line, to };
    viewport()->update();
    LogTextViewAccessible::viewChanged(this);
}

// Mouse and keyboard --------------------------------------------------------

void LogTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TextPosition position = positionAt(event->position());
    m_cursor = position;
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = position;
    m_dragging = true;
    m_dragPoint = event->position();
    viewport()->update();
    LogTextViewAccessible::viewChanged(this);
}

void LogTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_dragPoint = event->position();
    dragTo(m_dragPoint);
    const bool outside = m_dragPoint.y() < 0 || m_dragPoint.y() > viewport()->height();
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start(autoScrollInterval, this);
    else if (!outside)
        m_autoScroll.stop();
}

void LogTextView::dragTo(QPointF point)
{
    m_cursor = positionAt(point);
    viewport()->update();
    LogTextViewAccessible::viewChanged(this);
}

void LogTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_autoScroll.stop();
    copyToSelectionClipboard();
}

void LogTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    selectWordAt(positionAt(event->position()));
    m_dragging = false;
    copyToSelectionClipboard();
}

void LogTextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // While a drag holds the pointer above or below the view, it scrolls.
    const qreal height = viewport()->height();
    if (!m_dragging || (m_dragPoint.y() >= 0 && m_dragPoint.y() <= height)) {
        m_autoScroll.stop();
        return;
    }
    const qreal beyond = m_dragPoint.y() < 0 ? m_dragPoint.y() : m_dragPoint.y() - height;
    scrollByPixels(std::clamp(beyond, -height, height));
    dragTo(QPointF(m_dragPoint.x(), std::clamp(m_dragPoint.y(), 0.0, height - 1)));
}

void LogTextView::wheelEvent(QWheelEvent* event)
{
    const qreal rowHeight = QFontMetricsF(font()).height();
    QPointF delta = event->pixelDelta();
    if (delta.isNull())
        delta = QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * rowHeight;
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    if (delta.y() != 0)
        scrollByPixels(-delta.y());
    if (delta.x() != 0 && !m_wrapped)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - static_cast<int>(delta.x()));
    event->accept();
}

void LogTextView::keyPressEvent(QKeyEvent* event)
{
    ensureLayouts();
    const int pageRows = std::max(1, static_cast<int>(viewport()->height() / QFontMetricsF(font()).height()) - 1);
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::SelectNextChar) {
        moveCursor(nextPosition(m_cursor), true);
    } else if (event == QKeySequence::SelectPreviousChar) {
        moveCursor(previousPosition(m_cursor), true);
    } else if (event == QKeySequence::SelectNextLine) {
        moveCursor(positionIn(movedByRows(placeOf(m_cursor), 1)), true);
    } else if (event == QKeySequence::SelectPreviousLine) {
        moveCursor(positionIn(movedByRows(placeOf(m_cursor), -1)), true);
    } else if (event == QKeySequence::SelectNextPage) {
        moveCursor(positionIn(movedByRows(placeOf(m_cursor), pageRows)), true);
    } else if (event == QKeySequence::SelectPreviousPage) {
        moveCursor(positionIn(movedByRows(placeOf(m_cursor), -pageRows)), true);
    } else if (event == QKeySequence::SelectStartOfLine || event == QKeySequence::SelectStartOfBlock) {
        moveCursor({ m_cursor.line, 0 }, true);
    } else if (event == QKeySequence::SelectEndOfLine || event == QKeySequence::SelectEndOfBlock) {
        const int length = m_cursor.line < m_layouts.lineCount() ? m_layouts.line(m_cursor.line).length() : 0;
        moveCursor({ m_cursor.line, length }, true);
    } else if (event == QKeySequence::SelectStartOfDocument) {
        moveCursor({}, true);
    } else if (event == QKeySequence::SelectEndOfDocument) {
        moveCursor(endPosition(), true);
    } else if (event == QKeySequence::MoveToNextLine) {
        scrollByPixels(QFontMetricsF(font()).height());
    } else if (event == QKeySequence::MoveToPreviousLine) {
        scrollByPixels(-QFontMetricsF(font()).height());
    } else if (event == QKeySequence::MoveToNextPage) {
        scrollByPixels(viewport()->height() - QFontMetricsF(font()).height());
    } else if (event == QKeySequence::MoveToPreviousPage) {
        scrollByPixels(-(viewport()->height() - QFontMetricsF(font()).height()));
    } else if (event == QKeySequence::MoveToStartOfDocument) {
        setTop(startAnchor());
    } else if (event == QKeySequence::MoveToEndOfDocument) {
        scrollToEnd();
    } else if (event == QKeySequence::MoveToNextChar && !m_wrapped) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event == QKeySequence::MoveToPreviousChar && !m_wrapped) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else {
        event->ignore();
        return;
    }
    event->accept();
}

void LogTextView::contextMenuEvent(QContextMenuEvent* event)
{
    createContextMenu()->popup(event->globalPos());
}

void LogTextView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    const bool atEnd = m_atEnd;
    invalidateEnd();
    ensureLayouts();
    // A view that showed the end keeps showing it.
    setTop(atEnd ? endAnchor() : m_top);
}

void LogTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LogTextView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// Assistive technology ------------------------------------------------------

qsizetype LogTextView::firstLineInView()
{
    ensureLayouts();
    return m_layouts.lineCount() == 0 ? 0 : m_top.unit.line;
}

qsizetype LogTextView::lastLineInView()
{
    ensureLayouts();
    if (m_layouts.lineCount() == 0)
        return 0;
    const qreal height = viewport()->height();
    Unit unit = m_top.unit;
    qreal bottom = -m_top.offset + unitHeight(unit);
    while (bottom < height && nextUnit(unit))
        bottom += unitHeight(unit);
    return unit.line;
}

void LogTextView::setSelection(const TextPosition& anchor, const TextPosition& cursor)
{
    m_anchor = anchor;
    moveCursor(cursor, true);
}

QRect LogTextView::characterRect(const TextPosition& position)
{
    ensureLayouts();
    if (position.line < 0 || position.line >= m_layouts.lineCount())
        return {};
    const RowPlace place = placeOf(position);
    StyledLineLayout& line = m_layouts.line(position.line);
    qreal rowTop = 0;
    qreal rowHeight = line.unitHeight(place.unit.index);
    if (m_wrapped) {
        const QTextLine row = line.layout(place.unit.index).lineAt(place.row);
        if (row.isValid()) {
            rowTop = row.y();
            rowHeight = row.height();
        }
    }
    // The character's width up to the next place on the same row; a line
    // feed, or a character that ends a row, gets one cell.
    qreal width = m_layouts.settings().cellWidth;
    if (position.column < line.length()) {
        const RowPlace after = placeOf(nextPosition(position));
        if (after.unit == place.unit && after.row == place.row && after.x > place.x)
            width = after.x - place.x;
    }
    const qreal height = viewport()->height();
    Unit unit = m_top.unit;
    qreal top = -m_top.offset;
    while (top < height && unit <= place.unit) {
        if (unit == place.unit) {
            return QRectF(textLeft() + place.x, top + rowTop, width, rowHeight).toAlignedRect();
        }
        top += unitHeight(unit);
        if (!nextUnit(unit))
            break;
    }
    return {};
}
