#pragma once

#include "StyledText.h"
#include "TextPosition.h"

#include <QAccessibleWidget>
#include <QString>

#include <vector>

class LogTextView;

// What assistive technology reads of the log view: a read-only, multi-line,
// selectable text named "Journal".
//
// Offsets count UTF-16 units over a window of whole lines (each line "number
// TAB text LF" as drawn), never over the whole log: a log of a million lines
// costs what the window holds. The window is made of spans of lines: one
// around the lines in sight, and one around the caret's line and the anchor's
// wherever the view scrolls, so both always read true. A span starts and ends
// on multiples of `windowBlock` lines, at least one block beyond what it is
// for, so small scrolls keep every offset; when the window moves, a text
// change is reported. Lines are the rows on screen, paragraphs the log's
// lines.
class LogTextViewAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit LogTextViewAccessible(LogTextView* view);

    // Tells assistive technology, when one listens, what changed in `view`
    // since it was last told: the text of the window, the caret, the selection.
    static void viewChanged(LogTextView* view);

    static constexpr qsizetype windowBlock = 64;

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    QString textAfterOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    QString textAtOffset(
        int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset, int* endOffset) const override;
    int characterCount() const override;
    // In screen coordinates, as the platform asks.
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Lines [first, end) of the log.
    struct LineSpan
    {
        qsizetype first = 0;
        qsizetype end = 0;
        friend bool operator==(const LineSpan&, const LineSpan&) = default;
    };
    // The lines the offsets count over, in order.
    std::vector<LineSpan> lineSpans() const;

private:
    // The window's lines and the text they give, built when first asked for.
    struct Window
    {
        StyledText text;
        std::vector<LineSpan> spans;
        QString shown;
        std::vector<qsizetype> lines; // the log's line of each line of the window
        std::vector<int> lineStarts;
    };
    // What was last reported: the window, and the caret and the selection
    // both as places in the log and as offsets in that window.
    struct Reported
    {
        StyledText text;
        std::vector<LineSpan> spans;
        TextPosition anchor;
        TextPosition cursor;
        int cursorOffset = 0;
        // Equal when nothing is selected.
        int selectionStart = 0;
        int selectionEnd = 0;
    };

    LogTextView* view() const;
    // The window that the view's current lines in sight, caret and anchor call for.
    std::vector<LineSpan> wantedSpans() const;
    const Window& linesWindow() const;
    static QString windowText(const StyledText& text, const std::vector<LineSpan>& spans);
    void reportChanges();
    Reported currentState() const;

    int offsetOf(const TextPosition& position) const;
    static int offsetIn(const Window& shown, const TextPosition& position);
    TextPosition positionOf(int offset) const;
    static TextPosition positionIn(const Window& shown, int offset);
    // The segment of the given kind that holds the character at `offset` (< characterCount()).
    std::pair<int, int> segmentAt(int offset, QAccessible::TextBoundaryType boundaryType) const;
    int resolvedOffset(int offset) const;

    mutable Window m_window;
    mutable bool m_windowBuilt = false;
    Reported m_reported;
};
