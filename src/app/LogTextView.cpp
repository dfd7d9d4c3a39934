/*
 * Shows a StyledText in a read-only scroll area. LogTextGeometry holds the layouts and the view's
 * top; LogTextNavigation and LogTextSelection turn keys and mouse gestures into a selection;
 * LogTextPainter draws. Once the first paint has happened, texts are queued to the next event-loop
 * turn. A text that only adds lines keeps its layouts and selection, and any other text starts
 * over. Most paths call ensureLayouts(), move the top, then call updateScrollBars(), which syncs
 * the scrollers and tells assistive technology. The vertical scroller counts rows: measured lines
 * count exactly and the rest are estimated. Scroller moves made by the user come back through
 * scrollContentsBy().
 */
#include "LogTextView.h"

#include "AccessibleFactory.h"
#include "LogTextPainter.h"
#include "LogTextViewAccessible.h"
#include "SelectedTextMimeData.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The slowest auto-scroll tick in milliseconds, and the base that a tick's pixel step is scaled
// by; timerEvent() shortens the tick to as little as 5.
constexpr int autoScrollInterval = 40;

} // namespace

LogTextView::LogTextView(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    // Before anything asks for this view's interface.
    installAccessibleFactory<LogTextView, LogTextViewAccessible>();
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
    // Clicks in the scroller's trough and on its arrows move by screens and
    // rows of pixels; only a drag of its handle goes by its value.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this, &LogTextView::verticalScrollerAction);
    // updateScrollBars() leaves the vertical range alone while the handle is down, so a release
    // recomputes it.
    connect(verticalScrollBar(), &QAbstractSlider::sliderReleased, this, &LogTextView::updateScrollBars);

    applyFont(m_fontSize);
    // setWrapped() also sets the horizontal scroller's policy, even when the wrap mode is
    // unchanged.
    setWrapped(true);
}

LogTextView::~LogTextView() = default;

void LogTextView::updateView(const StyledText& text, bool wrapped, double fontSize)
{
    // The font and wrap mode are set before the text, so that the layouts made for the text use
    // them.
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
    m_geometry.invalidate();
    m_widest = 0;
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
    // A second setText() before the queued apply only replaces the pending text: three calls in
    // one event-loop turn give one apply, with the third text.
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
    // Nothing is pending when an earlier call already applied the text.
    if (!m_pending)
        return;
    // The pending text is taken out before anything else, so a setText() made during the apply
    // queues a new apply.
    const StyledText text = std::move(*m_pending);
    m_pending.reset();

    applyFont(text.isEmpty() ? m_fontSize : text.fontSize());
    // When the new text is the shown one with lines added, extend() keeps the layouts already
    // made.
    if (!m_shown.isEmpty() && text.extends(m_shown)) {
        // The lines shown stay as they are, and so does the selection.
        m_geometry.extend(text);
        m_shown = text;
        // With nothing selected, the caret follows to the new last line.
        if (!hasSelection())
            m_selection.collapse(lastLineStart());
    } else {
        replaceText(text);
    }
    // Every new text, extended or replaced, scrolls to the end.
    scrollToEnd();
    // A hidden view gets texts but no paint: it frees what it laid out here.
    // (The scroll to the end has told assistive technology of the new text.)
    m_geometry.layouts().trim();
}

void LogTextView::replaceText(const StyledText& text)
{
    m_shown = text;
    // restart() puts the top back at the first line, and the widest width and horizontal scroll
    // start from zero again.
    m_geometry.restart(text);
    m_widest = 0;
    m_selection.collapse(lastLineStart());
    horizontalScrollBar()->setValue(0);
}

TextPosition LogTextView::lastLineStart() const
{
    // The caret of a new text: on the last line, which the view shows, so
    // that a screen reader reads a line of the log there, not the empty place
    // after the last line feed.
    return { std::max<qsizetype>(0, m_shown.lineCount() - 1), 0 };
}

void LogTextView::applyFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A size of zero or less falls back to 13 points.
    font.setPointSizeF(pointSize > 0 ? pointSize : 13.0);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::TypeWriter);
    // The layouts are reset only when the font really changes, or when no row height is known yet,
    // so repeated calls with the same size cost nothing.
    if (this->font() != font || m_rowHeight <= 0) {
        setFont(font);
        m_rowHeight = StyledLineLayout::rowHeight(font);
        m_geometry.invalidate();
        m_widest = 0;
        viewport()->update();
    }
}

StyledLineLayout::Settings LogTextView::layoutSettings() const
{
    StyledLineLayout::Settings settings;
    settings.font = font();
    if (m_wrapped) {
        // The text is inset on both sides. If the inset and the padding add up to 6, an 800-pixel
        // viewport wraps rows at 788; the width is at least 1.
        const int margins = 2 * (horizontalInset + lineFragmentPadding);
        settings.wrapWidth = std::max(1, viewport()->width() - margins);
    }
    // The default tab interval of the rendered text: 28 points.
    settings.tabStopDistance = 28.0 * logicalDpiX() / 72.0;
    // The width of one cell: the line-feed box, the horizontal step and the reveal margin all
    // derive from it.
    settings.cellWidth = QFontMetricsF(settings.font).horizontalAdvance(u'x');
    return settings;
}

void LogTextView::ensureLayouts()
{
    // The height is set first; prepare() starts the layouts over when the settings, such as the
    // wrap width, differ from those last used.
    m_geometry.setViewportHeight(viewport()->height());
    m_geometry.prepare(m_shown, layoutSettings());
}

qint64 LogTextView::laidOutCharacters() const
{
    return m_geometry.layouts().laidOutCharacters();
}

// Scrolling -------------------------------------------------------------------

void LogTextView::setTop(const LogTextGeometry::Anchor& anchor)
{
    ensureLayouts();
    m_geometry.setTop(anchor);
    updateScrollBars();
    viewport()->update();
}

void LogTextView::scrollByPixels(qreal dy)
{
    ensureLayouts();
    m_geometry.scrollByPixels(dy);
    updateScrollBars();
    viewport()->update();
}

void LogTextView::scrollByRows(int rows)
{
    ensureLayouts();
    m_geometry.scrollByRows(rows);
    updateScrollBars();
    viewport()->update();
}

void LogTextView::scrollByPage(bool down)
{
    ensureLayouts();
    // Page down brings the first row cut by the bottom edge to the top; page up goes back as many
    // whole rows as fit.
    scrollByRows(down ? m_geometry.rowsInSight() : -rowsPerPage());
}

int LogTextView::rowsPerPage() const
{
    // Whole rows that fit, at least one: a 500-pixel view with 18-pixel rows gives 27.
    return std::max(1, static_cast<int>(viewport()->height() / m_rowHeight));
}

void LogTextView::scrollToEnd()
{
    ensureLayouts();
    setTop(m_geometry.endAnchor());
}

void LogTextView::updateScrollBars()
{
    ensureLayouts();
    QScrollBar* vertical = verticalScrollBar();
    // While its handle is dragged, the scroller keeps the range it started with.
    if (!vertical->isSliderDown()) {
        // The lines in sight are counted exactly before any row is read, so the scroller's value
        // matches what shows.
        m_geometry.measureVisibleLines();
        // A row's start computed back from a value may fall a hair short of it.
        auto rowOf = [this](const LogTextGeometry::Anchor& anchor) {
            // For example, 41.9999999 becomes 42, not 41.
            return static_cast<int>(std::floor(m_geometry.rowOf(anchor) + 1e-6));
        };
        const int last = rowOf(m_geometry.endAnchor());
        // At the end, the value sits at the maximum, so the handle rests at the bottom.
        const int value = m_geometry.isAtEnd() ? last : rowOf(m_geometry.top());
        // Guards scrollContentsBy() from treating these calls as moves made by the user.
        m_syncingScrollBars = true;
        vertical->setRange(0, std::max(0, last));
        vertical->setSingleStep(1);
        vertical->setPageStep(rowsPerPage());
        vertical->setValue(value);
        m_syncingScrollBars = false;
    }
    QScrollBar* horizontal = horizontalScrollBar();
    const int wide
        = m_wrapped ? 0 : static_cast<int>(std::ceil(m_widest)) + 2 * (horizontalInset + lineFragmentPadding);
    m_syncingScrollBars = true;
    horizontal->setRange(0, std::max(0, wide - viewport()->width()));
    horizontal->setPageStep(viewport()->width());
    // The horizontal step is two cells.
    horizontal->setSingleStep(static_cast<int>(std::ceil(layoutSettings().cellWidth)) * 2);
    m_syncingScrollBars = false;
    // Every move of the top ends here: the lines in sight may be others.
    LogTextViewAccessible::viewChanged(this);
}

void LogTextView::verticalScrollerAction(int action)
{
    // The scroller counts rows as laid out: a step moves one of them, a page
    // as many as fit in the view.
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        scrollByRows(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        scrollByRows(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        scrollByPage(true);
        break;
    case QAbstractSlider::SliderPageStepSub:
        scrollByPage(false);
        break;
    default:
        return;
    }
    // The value just set stands in for the one the action had computed.
    verticalScrollBar()->setSliderPosition(verticalScrollBar()->value());
}

void LogTextView::scrollContentsBy(int dx, int dy)
{
    // Range and value changes made by updateScrollBars() do not move the top.
    if (m_syncingScrollBars)
        return;
    if (dy != 0) {
        // The user moved the vertical scroller: its value is the row at the top.
        ensureLayouts();
        const QScrollBar* vertical = verticalScrollBar();
        const int value = vertical->value();
        // Both ends map to exact anchors; values in between go through the row estimate.
        if (value >= vertical->maximum())
            setTop(m_geometry.endAnchor());
        else if (value <= 0)
            setTop(m_geometry.startAnchor());
        else
            setTop(m_geometry.anchorAtRow(value));
    }
    // textLeft() reads the horizontal value at paint time, so a repaint is enough.
    if (dx != 0)
        viewport()->update();
}

qreal LogTextView::rowHeight() const
{
    // The pixel height that a wheel notch's row count is turned into.
    return QFontMetricsF(font()).height();
}

qreal LogTextView::textLeft() const
{
    // Goes negative as the view scrolls right.
    return horizontalInset + lineFragmentPadding - horizontalScrollBar()->value();
}

// Painting ----------------------------------------------------------------

void LogTextView::paintEvent(QPaintEvent* event)
{
    // From now on, new texts are queued rather than applied at once.
    m_painted = true;
    ensureLayouts();
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Text));
    // The selection is drawn in the active colours only while the view has focus.
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    LogTextPainter textPainter(m_geometry, m_selection, palette().color(group, QPalette::Highlight),
        palette().color(group, QPalette::HighlightedText));
    const qreal widest = textPainter.paint(painter, textLeft(), event->rect());
    if (hasFocus())
        paintFocusFrame(painter);
    // The layout cache is trimmed after each paint, as it is after a text is applied.
    m_geometry.layouts().trim();
    if (widest > m_widest) {
        // A wider line came into sight: the horizontal scroller grows, later.
        m_widest = widest;
        // Queued, so the scrollers are not changed while a paint is in progress.
        QMetaObject::invokeMethod(this, &LogTextView::updateScrollBars, Qt::QueuedConnection);
    }
}

void LogTextView::paintFocusFrame(QPainter& painter)
{
    // The view has no frame of its own: a line in the selection colour
    // around it says that the keys go to it.
    constexpr int width = 2;
    painter.setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight), width));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen width, so the whole 2-pixel line falls inside the viewport.
    painter.drawRect(QRectF(viewport()->rect()).adjusted(width / 2.0, width / 2.0, -width / 2.0, -width / 2.0));
}

QRect LogTextView::lineRect(qsizetype line)
{
    ensureLayouts();
    QRectF box;
    // A wrapped line in several units in sight gives the union of their boxes; a line out of sight
    // gives an empty rectangle.
    for (const LogTextGeometry::VisibleUnit& visible : m_geometry.visibleUnits()) {
        if (visible.unit.line == line)
            box |= QRectF(0, visible.top, viewport()->width(), m_geometry.unitHeight(visible.unit));
    }
    return box.toAlignedRect().intersected(viewport()->rect());
}

TextPosition LogTextView::positionAt(QPointF point)
{
    ensureLayouts();
    // The geometry takes x from the text's left edge, so the inset and the horizontal scroll are
    // taken off.
    return m_geometry.positionAt(QPointF(point.x() - textLeft(), point.y()));
}

// Selection -----------------------------------------------------------------

QString LogTextView::selectedText() const
{
    return m_selection.text(m_shown);
}

void LogTextView::selectAll()
{
    // From the start of the text to endPosition(), the last line feed included.
    m_selection.select({}, { m_shown.lineCount(), 0 });
    selectionChanged();
}

void LogTextView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogTextView::selectionShown()
{
    // A repaint and an accessibility notice; selectionChanged() also fills the selection
    // clipboard, so a drag in progress only calls this.
    viewport()->update();
    LogTextViewAccessible::viewChanged(this);
}

void LogTextView::selectionChanged()
{
    selectionShown();
    copyToSelectionClipboard();
}

void LogTextView::copyToSelectionClipboard() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of the mime data; platforms without a selection clipboard are
    // skipped.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(new SelectedTextMimeData(m_shown, m_selection), QClipboard::Selection);
}

QMenu* LogTextView::createContextMenu()
{
    auto* menu = new QMenu(this);
    // A popup, not exec(): the menu deletes itself once it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copyAction = menu->addAction(u"Copier"_s, this, &LogTextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setShortcutVisibleInContextMenu(true);
    // Copy and Select All are enabled only when there is something for them to act on.
    copyAction->setEnabled(hasSelection());
    QAction* selectAllAction = menu->addAction(u"Tout sélectionner"_s, this, &LogTextView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setShortcutVisibleInContextMenu(true);
    selectAllAction->setEnabled(!m_shown.isEmpty());
    return menu;
}

void LogTextView::moveCursor(const TextPosition& position)
{
    m_selection.moveCursor(position);
    // The top moves to show the cursor before the repaint and the accessibility notice.
    ensureVisible(position);
    selectionChanged();
}

void LogTextView::ensureVisible(const TextPosition& position)
{
    ensureLayouts();
    // With no lines there is no row to reveal, and the horizontal scroll is left as it is.
    if (m_geometry.lineCount() == 0)
        return;
    LogTextGeometry::RowPlace place = m_geometry.placeOf(position);
    m_geometry.reveal(place);
    updateScrollBars();
    viewport()->update();

    if (!m_wrapped) {
        QScrollBar* horizontal = horizontalScrollBar();
        // Keeps the cursor four cells from either edge: with 8-pixel cells, that is 32 pixels.
        const qreal margin = layoutSettings().cellWidth * 4;
        const qreal x = place.x + horizontalInset + lineFragmentPadding;
        if (x - margin < horizontal->value())
            horizontal->setValue(static_cast<int>(x - margin));
        else if (x + margin > horizontal->value() + viewport()->width())
            horizontal->setValue(static_cast<int>(x + margin - viewport()->width()));
    }
}

// Mouse and keyboard --------------------------------------------------------

void LogTextView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const TextPosition position = positionAt(event->position());
    // A triple click is a press within the double-click interval and within the drag distance of
    // the last double click.
    const bool tripleClick = m_sinceDoubleClick.isValid()
        && m_sinceDoubleClick.elapsed() < QApplication::doubleClickInterval()
        && (event->position() - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    // Cleared on every press, so a fourth press starts a plain gesture.
    m_sinceDoubleClick.invalidate();
    if (tripleClick) {
        const auto [from, to] = m_navigation.lineSpanAt(position);
        m_selection.startGesture(LogTextSelection::Granularity::line, from, to);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // Shift+click keeps the current anchor and moves the cursor to the press.
        m_selection.startGesture(LogTextSelection::Granularity::character, m_selection.anchor(), position);
    } else {
        m_selection.startGesture(LogTextSelection::Granularity::character, position, position);
    }
    m_dragging = true;
    m_dragPoint = event->position();
    selectionShown();
}

void LogTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return;
    m_dragPoint = event->position();
    dragTo(m_dragPoint);
    // Dragging beyond an edge starts the auto-scroll timer, and coming back inside stops it.
    const bool outside = isOutsideForDrag(m_dragPoint);
    if (outside && !m_autoScroll.isActive())
        m_autoScroll.start(autoScrollInterval, this);
    else if (!outside)
        m_autoScroll.stop();
}

bool LogTextView::isOutsideForDrag(QPointF point) const
{
    // Sideways counts only when the text is unwrapped, since only then is there a horizontal
    // scroll.
    const bool above = point.y() < 0 || point.y() > viewport()->height();
    const bool aside = !m_wrapped && (point.x() < 0 || point.x() > viewport()->width());
    return above || aside;
}

void LogTextView::dragTo(QPointF point)
{
    const TextPosition position = positionAt(point);
    switch (m_selection.granularity()) {
    case LogTextSelection::Granularity::character:
        m_selection.dragTo(position, position);
        break;
    case LogTextSelection::Granularity::word: {
        const auto [from, to] = m_navigation.wordSpanAt(position);
        m_selection.dragTo(from, to);
        break;
    }
    case LogTextSelection::Granularity::line: {
        const auto [from, to] = m_navigation.lineSpanAt(position);
        m_selection.dragTo(from, to);
        break;
    }
    }
    // Only shown: the selection clipboard is filled at release.
    selectionShown();
}

void LogTextView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging)
        return;
    m_dragging = false;
    m_autoScroll.stop();
    selectionChanged();
}

void LogTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The press before this replaced the selection with a character gesture; the double click
    // replaces it again with a word gesture.
    const auto [from, to] = m_navigation.wordSpanAt(positionAt(event->position()));
    m_selection.startGesture(LogTextSelection::Granularity::word, from, to);
    m_dragging = true;
    m_dragPoint = event->position();
    // Starts the window in which a third press is a triple click.
    m_sinceDoubleClick.start();
    m_doubleClickPoint = event->position();
    selectionChanged();
}

void LogTextView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_autoScroll.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // While a drag holds the pointer beyond an edge of the view, it scrolls,
    // the faster the farther the pointer is.
    if (!m_dragging || !isOutsideForDrag(m_dragPoint)) {
        m_autoScroll.stop();
        return;
    }
    const qreal height = viewport()->height();
    const qreal width = viewport()->width();
    const qreal x = m_dragPoint.x();
    const qreal y = m_dragPoint.y();
    // Negative above the view, positive below it, zero inside it; beyondX works the same way.
    const qreal beyondY = y < 0 ? y : std::max(0.0, y - height);
    const qreal beyondX = m_wrapped ? 0 : (x < 0 ? x : std::max(0.0, x - width));
    const qreal distance = std::max({ 7.0, std::abs(beyondX), std::abs(beyondY) });
    // The interval is 4900 divided by the distance squared, clamped to 5..40: 7 pixels away gives
    // 100, so 40; 20 gives 12; 35 gives 4, so 5.
    const int interval = std::clamp(static_cast<int>(4900 / (distance * distance)), 5, autoScrollInterval);
    m_autoScroll.start(interval, this);
    if (beyondY != 0)
        scrollByPixels(std::clamp(beyondY, -height, height) * interval / autoScrollInterval);
    if (beyondX != 0) {
        QScrollBar* horizontal = horizontalScrollBar();
        // At least one single step, at most one viewport width.
        const qreal step = std::max<qreal>(horizontal->singleStep(), std::min(std::abs(beyondX), width));
        horizontal->setValue(horizontal->value() + static_cast<int>(beyondX < 0 ? -step : step));
    }
    // The pointer is clamped into the viewport, so the selection follows to the row at the edge
    // that was just scrolled in.
    dragTo(QPointF(std::clamp(x, 0.0, width - 1), std::clamp(y, 0.0, height - 1)));
}

void LogTextView::wheelEvent(QWheelEvent* event)
{
    // A wheel turns by rows (some lines a notch); a touchpad slides by pixels.
    const bool byRows = event->pixelDelta().isNull();
    // One notch is 120 in angle units: with 3 lines a notch and 18-pixel rows, that is 54 pixels.
    QPointF delta = byRows ? QPointF(event->angleDelta()) / 120.0 * QApplication::wheelScrollLines() * rowHeight()
                           : QPointF(event->pixelDelta());
    // Shift turns a vertical wheel into a horizontal one.
    if (event->modifiers() & Qt::ShiftModifier && delta.x() == 0)
        delta = QPointF(delta.y(), 0);
    if (delta.y() != 0 && byRows) {
        // Fractions of a notch add up across events: a half notch with 3 lines a notch is 1.5
        // rows, so 1 row scrolls now and 0.5 waits for the next event. The sign is flipped because
        // a positive angle means up.
        m_wheelRows -= event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines();
        const auto rows = static_cast<int>(m_wheelRows);
        m_wheelRows -= rows;
        scrollByRows(rows);
    } else if (delta.y() != 0) {
        scrollByPixels(-delta.y());
    }
    if (delta.x() != 0 && !m_wrapped)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - static_cast<int>(delta.x()));
    event->accept();
}

void LogTextView::keyPressEvent(QKeyEvent* event)
{
    ensureLayouts();
    // A page for the keyboard cursor is one row less than fits, and at least one row.
    const int pageRows = std::max(1, rowsPerPage() - 1);
    const TextPosition cursor = m_selection.cursor();
    // Keys with Shift move the end of the selection, by characters, words,
    // rows and pages; the others only scroll, as in a read-only text area.
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event == QKeySequence::SelectNextChar) {
        moveCursor(m_navigation.nextCharacter(cursor));
    } else if (event == QKeySequence::SelectPreviousChar) {
        moveCursor(m_navigation.previousCharacter(cursor));
    } else if (event == QKeySequence::SelectNextWord) {
        moveCursor(m_navigation.nextWord(cursor));
    } else if (event == QKeySequence::SelectPreviousWord) {
        moveCursor(m_navigation.previousWord(cursor));
    } else if (event == QKeySequence::SelectNextLine) {
        moveCursor(m_navigation.rowsAway(cursor, 1));
    } else if (event == QKeySequence::SelectPreviousLine) {
        // rowAbove() rather than rowsAway(-1), so that Shift+Up from the first row goes to the
        // start of the text.
        moveCursor(m_navigation.rowAbove(cursor));
    } else if (event == QKeySequence::SelectNextPage) {
        moveCursor(m_navigation.rowsAway(cursor, pageRows));
    } else if (event == QKeySequence::SelectPreviousPage) {
        moveCursor(m_navigation.rowsAway(cursor, -pageRows));
    } else if (event == QKeySequence::SelectStartOfLine) {
        moveCursor(m_navigation.rowEdge(cursor, false));
    } else if (event == QKeySequence::SelectEndOfLine) {
        moveCursor(m_navigation.rowEdge(cursor, true));
    } else if (event == QKeySequence::SelectStartOfBlock) {
        // A block is the whole log line, not the row on screen.
        moveCursor({ cursor.line, 0 });
    } else if (event == QKeySequence::SelectEndOfBlock) {
        moveCursor({ cursor.line, m_geometry.lineLength(cursor.line) });
    } else if (event == QKeySequence::SelectStartOfDocument) {
        moveCursor({});
    } else if (event == QKeySequence::SelectEndOfDocument) {
        moveCursor(m_geometry.endPosition());
    } else if (event == QKeySequence::MoveToNextLine) {
        scrollByRows(1);
    } else if (event == QKeySequence::MoveToPreviousLine) {
        scrollByRows(-1);
    } else if (event == QKeySequence::MoveToNextPage) {
        scrollByPage(true);
    } else if (event == QKeySequence::MoveToPreviousPage) {
        scrollByPage(false);
    } else if (event == QKeySequence::MoveToStartOfDocument || event == QKeySequence::MoveToStartOfLine) {
        setTop(m_geometry.startAnchor());
    } else if (event == QKeySequence::MoveToEndOfDocument || event == QKeySequence::MoveToEndOfLine) {
        scrollToEnd();
    } else if (event == QKeySequence::MoveToNextChar && !m_wrapped) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (event == QKeySequence::MoveToPreviousChar && !m_wrapped) {
        horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else {
        // Ignored keys go on to the parent widget.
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
    // Read before the layouts are redone for the new width.
    const bool atEnd = m_geometry.isAtEnd();
    ensureLayouts();
    // A view that showed the end keeps showing it.
    setTop(atEnd ? m_geometry.endAnchor() : m_geometry.top());
}

void LogTextView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The focus frame and the selection colours depend on focus, so both focus changes repaint.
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
    const std::vector<LogTextGeometry::VisibleUnit> units = m_geometry.visibleUnits();
    // 0 when no unit is in sight.
    return units.empty() ? 0 : units.front().unit.line;
}

qsizetype LogTextView::lastLineInView()
{
    ensureLayouts();
    const std::vector<LogTextGeometry::VisibleUnit> units = m_geometry.visibleUnits();
    return units.empty() ? 0 : units.back().unit.line;
}

void LogTextView::setSelection(const TextPosition& anchor, const TextPosition& cursor)
{
    ensureLayouts();
    // Whole characters only, whatever offsets were asked for.
    const bool forward = anchor <= cursor;
    const TextPosition start = m_navigation.characterBoundary(std::min(anchor, cursor), false);
    // The end snaps after only when the selection is not empty, so an empty request inside a
    // cluster stays empty, at the cluster's start.
    const TextPosition end = m_navigation.characterBoundary(std::max(anchor, cursor), anchor != cursor);
    // The anchor and cursor keep their order, so a backward selection stays backward.
    m_selection.select(forward ? start : end, forward ? end : start);
    ensureVisible(m_selection.cursor());
    selectionChanged();
}

QRect LogTextView::characterRect(const TextPosition& position)
{
    ensureLayouts();
    const QRectF box = m_geometry.characterBox(position, m_navigation.nextCharacter(position));
    // An empty box means out of sight and gives a null rectangle; otherwise the box is moved into
    // viewport coordinates.
    return box.isEmpty() ? QRect() : box.translated(textLeft(), 0).toAlignedRect();
}

std::pair<TextPosition, TextPosition> LogTextView::rowSpanAt(const TextPosition& position)
{
    ensureLayouts();
    const auto wholeLine = m_navigation.lineSpanAt(position);
    // An unwrapped line is a single row, so the row span is the whole line with its line feed.
    if (position.line >= m_geometry.lineCount() || !m_geometry.isWrapped())
        return wholeLine;
    // Rows by their characters, not by x: the first place of a row is not its
    // leftmost in a line written right to left.
    const LogTextGeometry::RowPlace place = m_geometry.placeOf(position);
    StyledLineLayout& line = m_geometry.layouts().line(position.line);
    const int piece = place.unit.index;
    const QTextLayout& rows = line.layout(piece);
    // A row that the piece's layout does not have falls back to the whole line.
    if (place.row >= rows.lineCount())
        return wholeLine;
    // The row's start in line columns: the piece's start plus the row's start within the piece.
    const int start = line.pieceStart(piece) + rows.lineAt(place.row).textStart();
    // A piece starts at the start of a row: its last row ends where the next piece starts.
    TextPosition end = wholeLine.second;
    // Not the last row of the piece: the row ends where the next row starts.
    if (place.row + 1 < rows.lineCount())
        end = { position.line, line.pieceStart(piece) + rows.lineAt(place.row + 1).textStart() };
    else if (piece + 1 < line.pieceCount())
        end = { position.line, line.pieceStart(piece + 1) };
    return { { position.line, start }, end };
}
