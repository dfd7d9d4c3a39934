/*
 * Exposes the log view to assistive technology as one read-only, multi-line text, but only through
 * a window: blocks of lines around the lines in sight, the caret and the anchor, merged into
 * ascending spans. linesWindow builds and caches that window's text, one displayed line plus a
 * line feed per log line, with each line's number and start offset. offsetIn and positionIn map
 * between view places and offsets in that text, and every text, boundary, selection and geometry
 * query goes through them. viewChanged runs reportChanges, which compares the current state with
 * the last reported one and sends text, selection and caret events for the difference.
 */
#include "LogTextViewAccessible.h"

#include "LogTextView.h"
#include "StyledLineLayout.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Word and sentence map to the finder's own kinds; any other kind reaching here is split into
// graphemes, so a character never splits a surrogate pair.
QTextBoundaryFinder::BoundaryType finderType(QAccessible::TextBoundaryType boundaryType)
{
    switch (boundaryType) {
    case QAccessible::WordBoundary:
        return QTextBoundaryFinder::Word;
    case QAccessible::SentenceBoundary:
        return QTextBoundaryFinder::Sentence;
    default:
        return QTextBoundaryFinder::Grapheme;
    }
}

} // namespace

LogTextViewAccessible::LogTextViewAccessible(LogTextView* view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
    // Starting from the state at construction means the first reportChanges reports only what
    // changed after it.
    m_reported = currentState();
}

void LogTextViewAccessible::viewChanged(LogTextView* view)
{
    // Without an active client nothing is queried, so no window is built only to be thrown away.
    if (!QAccessible::isActive())
        return;
    // The cast keeps the call to interfaces of this class, the only ones that hold a reported
    // state.
    if (auto* accessible = dynamic_cast<LogTextViewAccessible*>(QAccessible::queryAccessibleInterface(view)))
        accessible->reportChanges();
}

LogTextView* LogTextViewAccessible::view() const
{
    return static_cast<LogTextView*>(widget());
}

// Interface ------------------------------------------------------------------

QAccessible::Role LogTextViewAccessible::role() const
{
    return QAccessible::EditableText;
}

QAccessible::State LogTextViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // Read-only and not editable, although the role is EditableText.
    state.readOnly = true;
    state.editable = false;
    state.multiLine = true;
    state.selectableText = true;
    state.focusable = true;
    return state;
}

QString LogTextViewAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Name) {
        const QString name = view()->accessibleName();
        // An empty accessible name falls back to "Journal".
        return name.isEmpty() ? u"Journal"_s : name;
    }
    return QAccessibleWidget::text(type);
}

void* LogTextViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Handing out the text interface is what lets clients call the caret, selection and text
    // methods below.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The window ----------------------------------------------------------------

std::vector<LogTextViewAccessible::LineSpan> LogTextViewAccessible::wantedSpans() const
{
    LogTextView* const shown = view();
    const qsizetype lines = shown->shownText().lineCount();
    if (lines == 0)
        return {};
    const auto around = [lines](qsizetype first, qsizetype last) {
        return LineSpan { std::max<qsizetype>(0, (first / windowBlock - 1) * windowBlock),
            std::min(lines, (last / windowBlock + 2) * windowBlock) };
    };
    // The place after the last line feed is read with the last line.
    const qsizetype caret = std::min(shown->cursorPosition().line, lines - 1);
    const qsizetype anchor = std::min(shown->anchorPosition().line, lines - 1);
    std::vector<LineSpan> wanted { around(shown->firstLineInView(), shown->lastLineInView()), around(caret, caret),
        around(anchor, anchor) };
    // Sorted by start, spans that overlap or touch are merged, so each line appears once and the
    // lines stay ascending, as the binary searches in offsetIn and positionIn need; {0,200} and
    // {100,400} become {0,400}.
    std::sort(wanted.begin(), wanted.end(), [](const LineSpan& a, const LineSpan& b) { return a.first < b.first; });
    std::vector<LineSpan> spans;
    for (const LineSpan& span : wanted) {
        if (!spans.empty() && span.first <= spans.back().end)
            spans.back().end = std::max(spans.back().end, span.end);
        else
            spans.push_back(span);
    }
    return spans;
}

std::vector<LogTextViewAccessible::LineSpan> LogTextViewAccessible::lineSpans() const
{
    return linesWindow().spans;
}

const LogTextViewAccessible::Window& LogTextViewAccessible::linesWindow() const
{
    const StyledText& text = view()->shownText();
    std::vector<LineSpan> spans = wantedSpans();
    // The cache is reused only if it was built, the spans match, and the text extends the cached
    // one with the same number of lines.
    const bool sameText = text.extends(m_window.text) && text.lineCount() == m_window.text.lineCount();
    if (m_windowBuilt && sameText && spans == m_window.spans)
        return m_window;
    m_window.text = text;
    m_window.spans = std::move(spans);
    m_window.shown = windowText(text, m_window.spans);
    // The starts follow from the lengths: the text was just built from the same lines.
    m_window.lines.clear();
    m_window.lineStarts.clear();
    int start = 0;
    for (const LineSpan& span : m_window.spans) {
        for (qsizetype index = span.first; index < span.end; ++index) {
            m_window.lines.push_back(index);
            m_window.lineStarts.push_back(start);
            // Each window line ends with the line feed windowText appended, so the search from
            // this line's start finds that feed, and the next line begins just after it; lines and
            // lineStarts stay parallel, one entry per window line.
            const int next = static_cast<int>(m_window.shown.indexOf(u'\n', start));
            start = next + 1;
        }
    }
    m_windowBuilt = true;
    return m_window;
}

// The lines as drawn, each with its line feed.
QString LogTextViewAccessible::windowText(const StyledText& text, const std::vector<LineSpan>& spans)
{
    QString shown;
    for (const LineSpan& span : spans) {
        for (qsizetype index = span.first; index < span.end; ++index) {
            const StyledLine line = text.line(index, QDeadlineTimer()); // the text alone: no highlight
            QStringView body(line.text);
            // A stored line feed is dropped so each line carries exactly one, the one appended
            // below.
            if (body.endsWith(u'\n'))
                body.chop(1);
            shown += StyledLineLayout::displayText(body);
            shown += u'\n';
        }
    }
    return shown;
}

int LogTextViewAccessible::offsetOf(const TextPosition& position) const
{
    return offsetIn(linesWindow(), position);
}

int LogTextViewAccessible::offsetIn(const Window& shown, const TextPosition& position)
{
    // A line out of the window stands at the start of the next line in it.
    const auto at = std::lower_bound(shown.lines.cbegin(), shown.lines.cend(), position.line);
    // A line after every line of the window maps to the end of its text.
    if (at == shown.lines.cend())
        return static_cast<int>(shown.shown.size());
    const auto index = static_cast<size_t>(at - shown.lines.cbegin());
    const int start = shown.lineStarts[index];
    if (*at != position.line)
        return start;
    // next - start - 1 is the offset of this line's line feed; with start 10, next 25 and column
    // 40 the result is 24, and a negative column gives 10.
    const int next
        = index + 1 < shown.lineStarts.size() ? shown.lineStarts[index + 1] : static_cast<int>(shown.shown.size());
    // The place before the line feed is the last one in the line.
    return start + std::clamp(position.column, 0, next - start - 1);
}

TextPosition LogTextViewAccessible::positionOf(int offset) const
{
    return positionIn(linesWindow(), offset);
}

TextPosition LogTextViewAccessible::positionIn(const Window& shown, int offset)
{
    const int count = static_cast<int>(shown.shown.size());
    // At or past the end, or with no lines, the place is column 0 of the line after the last span,
    // the place that follows its last line feed.
    if (offset >= count || shown.lineStarts.empty())
        return { shown.spans.empty() ? 0 : shown.spans.back().end, 0 };
    offset = std::max(offset, 0);
    // The last line starting at or before the offset holds it; with starts {0,15,40}, offset 20
    // gives index 1 and column 5. The first start is 0, so the index is never negative.
    const auto after = std::upper_bound(shown.lineStarts.cbegin(), shown.lineStarts.cend(), offset);
    const auto index = static_cast<size_t>(after - shown.lineStarts.cbegin() - 1);
    return { shown.lines[index], offset - shown.lineStarts[index] };
}

// Caret and selection ---------------------------------------------------------

int LogTextViewAccessible::cursorPosition() const
{
    return offsetOf(view()->cursorPosition());
}

void LogTextViewAccessible::setCursorPosition(int position)
{
    // Equal ends clear the selection and move the caret there.
    const TextPosition place = positionOf(position);
    view()->setSelection(place, place);
}

int LogTextViewAccessible::selectionCount() const
{
    const TextPosition anchor = view()->anchorPosition();
    const TextPosition cursor = view()->cursorPosition();
    // Offsets are compared, not places: a selection lying wholly between window lines maps both
    // ends to the same offset and counts as none.
    return offsetOf(std::min(anchor, cursor)) < offsetOf(std::max(anchor, cursor)) ? 1 : 0;
}

void LogTextViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    // Both offsets stay 0 for any index but 0 or when nothing is selected.
    if (selectionIndex != 0 || selectionCount() == 0)
        return;
    const TextPosition anchor = view()->anchorPosition();
    const TextPosition cursor = view()->cursorPosition();
    *startOffset = offsetOf(std::min(anchor, cursor));
    *endOffset = offsetOf(std::max(anchor, cursor));
}

void LogTextViewAccessible::addSelection(int startOffset, int endOffset)
{
    // One selection only, as in a standard text view.
    setSelection(0, startOffset, endOffset);
}

void LogTextViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex != 0)
        return;
    const TextPosition cursor = view()->cursorPosition();
    // Removing collapses the selection onto the caret.
    view()->setSelection(cursor, cursor);
}

void LogTextViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const TextPosition start = positionOf(startOffset);
    const TextPosition end = positionOf(endOffset);
    view()->setSelection(start, end);
}

// Text ----------------------------------------------------------------------

int LogTextViewAccessible::characterCount() const
{
    // The count covers the window alone, not the whole log.
    return static_cast<int>(linesWindow().shown.size());
}

QString LogTextViewAccessible::text(int startOffset, int endOffset) const
{
    const QString& shown = linesWindow().shown;
    const auto count = static_cast<int>(shown.size());
    // An end that is negative or too large means the end of the window text; the start is then
    // kept between 0 and that end.
    if (endOffset < 0 || endOffset > count)
        endOffset = count;
    startOffset = std::clamp(startOffset, 0, endOffset);
    return shown.mid(startOffset, endOffset - startOffset);
}

int LogTextViewAccessible::resolvedOffset(int offset) const
{
    // -1 stands for the end of the window text and -2 for the caret; other values pass unchanged.
    if (offset == -1)
        return characterCount();
    if (offset == -2)
        return cursorPosition();
    return offset;
}

std::pair<int, int> LogTextViewAccessible::segmentAt(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const Window& shown = linesWindow();
    const auto count = static_cast<int>(shown.shown.size());
    // Without a boundary the segment is the whole window text.
    if (boundaryType == QAccessible::NoBoundary)
        return { 0, count };
    // Callers pass 0 <= offset < count, and the first line starts at 0, so the line found before
    // the bound always exists.
    const auto after = std::upper_bound(shown.lineStarts.cbegin(), shown.lineStarts.cend(), offset);
    const int lineStart = *(after - 1);
    const int lineEnd = after != shown.lineStarts.cend() ? *after : count;
    if (boundaryType == QAccessible::ParagraphBoundary)
        return { lineStart, lineEnd };
    if (boundaryType == QAccessible::LineBoundary) {
        // A line is a row on screen, as in a standard text area; the row's end
        // may lie past the window's last line, where the window ends.
        const auto [rowStart, rowEnd] = view()->rowSpanAt(positionIn(shown, offset));
        const int start = offsetIn(shown, rowStart);
        const int end = offsetIn(shown, rowEnd);
        // The row is used only if it lies within this line and holds the offset; otherwise, as
        // when the row maps past the window, the whole line is the segment.
        if (start >= lineStart && start <= offset && offset < end && end <= lineEnd)
            return { start, end };
        return { lineStart, lineEnd };
    }
    // Words, sentences and characters never cross a line feed: the finder reads one line.
    QTextBoundaryFinder finder(finderType(boundaryType), shown.shown.constData() + lineStart, lineEnd - lineStart);
    const int inLine = offset - lineStart;
    finder.setPosition(inLine);
    qsizetype start = finder.isAtBoundary() ? inLine : finder.toPreviousBoundary();
    finder.setPosition(inLine);
    qsizetype end = finder.toNextBoundary();
    // The finder returns -1 when no boundary lies that way, so the segment stops at the line's
    // start or end.
    if (start < 0)
        start = 0;
    if (end < 0)
        end = lineEnd - lineStart;
    return { lineStart + static_cast<int>(start), lineStart + static_cast<int>(end) };
}

QString LogTextViewAccessible::textAtOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    offset = resolvedOffset(offset);
    if (offset < 0 || offset > count)
        return {};
    // The place after the last line feed reads as an empty segment at the end.
    if (offset == count && boundaryType != QAccessible::NoBoundary) {
        // After the last line feed: an empty line.
        *startOffset = *endOffset = count;
        return {};
    }
    const auto [start, end] = segmentAt(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString LogTextViewAccessible::textBeforeOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    offset = resolvedOffset(offset);
    if (offset < 0 || offset > count || boundaryType == QAccessible::NoBoundary)
        return {};
    // The segment before is the one holding the character just before the current segment's start;
    // at offset count that is the last character.
    const int current = offset < count ? segmentAt(offset, boundaryType).first : count;
    if (current == 0)
        return {};
    const auto [start, end] = segmentAt(current - 1, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString LogTextViewAccessible::textAfterOffset(
    int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    offset = resolvedOffset(offset);
    if (offset < 0 || offset > count || boundaryType == QAccessible::NoBoundary)
        return {};
    // The segment after begins where the current one ends; if that is the end, an empty segment at
    // count is reported.
    const int next = offset < count ? segmentAt(offset, boundaryType).second : count;
    if (next >= count) {
        *startOffset = *endOffset = count;
        return {};
    }
    const auto [start, end] = segmentAt(next, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString LogTextViewAccessible::attributes(int, int* startOffset, int* endOffset) const
{
    // No attributes are exposed: one run over the whole text.
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

// Geometry ------------------------------------------------------------------

QRect LogTextViewAccessible::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount())
        return {};
    // Only window offsets have a box; the view gives it in viewport coordinates, which are mapped
    // to the screen.
    const QRect box = view()->characterRect(positionOf(offset));
    if (box.isEmpty())
        return {};
    return { view()->viewport()->mapToGlobal(box.topLeft()), box.size() };
}

int LogTextViewAccessible::offsetAtPoint(const QPoint& point) const
{
    QWidget* viewport = view()->viewport();
    const QPoint local = viewport->mapFromGlobal(point);
    if (!viewport->rect().contains(local))
        return -1;
    int offset = offsetOf(view()->positionAt(local));
    // The place nearest to the point may be after the character under it.
    if (offset > 0 && !characterRect(offset).contains(point)) {
        const QString& shown = linesWindow().shown;
        int before = offset - 1;
        if (before > 0 && shown[before].isLowSurrogate() && shown[before - 1].isHighSurrogate())
            --before;
        if (characterRect(before).contains(point))
            offset = before;
    }
    return offset;
}

void LogTextViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // The start is shown last, after the end, so the start is the place brought into sight last.
    view()->showPosition(positionOf(endIndex));
    view()->showPosition(positionOf(startIndex));
}

// Changes -------------------------------------------------------------------

LogTextViewAccessible::Reported LogTextViewAccessible::currentState() const
{
    const Window& shown = linesWindow();
    const TextPosition anchor = view()->anchorPosition();
    const TextPosition cursor = view()->cursorPosition();
    const int anchorOffset = offsetIn(shown, anchor);
    const int cursorOffset = offsetIn(shown, cursor);
    // Offsets are taken in the current window; the selection is kept as its lower and upper
    // offsets, whichever end the anchor is.
    return { shown.text, shown.spans, anchor, cursor, cursorOffset, std::min(anchorOffset, cursorOffset),
        std::max(anchorOffset, cursorOffset) };
}

void LogTextViewAccessible::reportChanges()
{
    const Reported now = currentState();
    const Reported before = std::exchange(m_reported, now);
    LogTextView* const object = view();

    // The log counts as the same when the new text extends the reported one; it is unchanged only
    // if the line count also stayed.
    const bool sameLines = now.text.extends(before.text);
    const bool sameText = sameLines && now.text.lineCount() == before.text.lineCount();
    // The same spans but for where the last one ends.
    const bool sameStarts = sameLines && !now.spans.empty() && now.spans.size() == before.spans.size()
        && std::equal(now.spans.cbegin(), now.spans.cend() - 1, before.spans.cbegin())
        && now.spans.back().first == before.spans.back().first;
    if (!sameText || now.spans != before.spans) {
        if (sameStarts && now.spans.back().end >= before.spans.back().end) {
            // Lines came at the end of the window (a followed log, a scroll down): only those are new.
            const QString added = windowText(now.text, { { before.spans.back().end, now.spans.back().end } });
            if (!added.isEmpty()) {
                QAccessibleTextInsertEvent event(object, characterCount() - static_cast<int>(added.size()), added);
                QAccessible::updateAccessibility(&event);
            }
        } else if (sameStarts) {
            // Lines left the end of the window.
            QAccessibleTextRemoveEvent event(object, characterCount(),
                windowText(before.text, { { now.spans.back().end, before.spans.back().end } }));
            QAccessible::updateAccessibility(&event);
        } else {
            // Any other change is told as the whole old window text replaced by the new one, with
            // no event when both are equal.
            const QString removed = windowText(before.text, before.spans);
            const QString inserted = text(0, characterCount());
            if (removed.isEmpty() && !inserted.isEmpty()) {
                QAccessibleTextInsertEvent event(object, 0, inserted);
                QAccessible::updateAccessibility(&event);
            } else if (inserted.isEmpty() && !removed.isEmpty()) {
                QAccessibleTextRemoveEvent event(object, 0, removed);
                QAccessible::updateAccessibility(&event);
            } else if (removed != inserted) {
                QAccessibleTextUpdateEvent event(object, 0, removed, inserted);
                QAccessible::updateAccessibility(&event);
            }
        }
    }
    // Offsets change when the window moves, even where the caret and the
    // selection stay in the log: a client that follows them by these events
    // hears of both kinds of change.
    const bool placesMoved = now.anchor != before.anchor || now.cursor != before.cursor;
    const bool selectionShown = now.selectionStart != now.selectionEnd || before.selectionStart != before.selectionEnd;
    const bool selectionMoved = now.selectionStart != before.selectionStart || now.selectionEnd != before.selectionEnd;
    // A selection event goes out while a selection is, or was, shown and either its offsets or its
    // places moved.
    if (selectionShown && (selectionMoved || placesMoved)) {
        QAccessibleTextSelectionEvent selectionEvent(object, now.selectionStart, now.selectionEnd);
        selectionEvent.setCursorPosition(now.cursorOffset);
        QAccessible::updateAccessibility(&selectionEvent);
    }
    // The caret is reported when its offset or its place changed, since a moved window shifts
    // offsets without moving places.
    if (now.cursorOffset != before.cursorOffset || now.cursor != before.cursor) {
        QAccessibleTextCursorEvent cursorEvent(object, now.cursorOffset);
        QAccessible::updateAccessibility(&cursorEvent);
    }
}
