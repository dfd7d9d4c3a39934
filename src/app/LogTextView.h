#pragma once

#include "LogTextGeometry.h"
#include "LogTextNavigation.h"
#include "LogTextSelection.h"
#include "StyledText.h"
#include "TextPosition.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>

#include <optional>
#include <utility>

class QMenu;

// The rendered log: read-only, selectable, scrolling. Each update hands it the
// whole text; a little later (once per turn of the event loop, the latest
// text winning) it shows that text and scrolls to the end. Only the lines in
// sight are laid out and painted, so a new text or more lines at its end cost
// the same whatever the length of the log. The vertical scroller counts rows.
class LogTextView final : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit LogTextView(QWidget* parent = nullptr);
    ~LogTextView() override;

    // All three inputs, as the window hands them over at every refresh.
    void updateView(const StyledText& text, bool wrapped, double fontSize);

    void setWrapped(bool wrapped);
    bool isWrapped() const { return m_wrapped; }
    void setFontSize(double fontSize);
    double fontSize() const { return m_fontSize; }
    // Queues the replacement of the text and the scroll to the end (done at
    // once before the first paint).
    void setText(const StyledText& text);

    const StyledText& shownText() const { return m_shown; }
    bool hasPendingText() const { return m_pending.has_value(); }
    // Applies a queued text now instead of on the next turn of the event loop.
    void applyPendingText();

    bool hasSelection() const { return !m_selection.isEmpty(); }
    // The selected characters as shown: numbers, TABs and LFs included.
    QString selectedText() const;
    void selectAll();
    // Puts the selected characters on the clipboard.
    void copy() const;
    // The right-click menu ("Copier", "Tout sélectionner"); deleted once closed.
    QMenu* createContextMenu();

    // The part of a line in sight, in viewport coordinates; empty when none is.
    QRect lineRect(qsizetype line);
    // The place between characters nearest to a viewport point.
    TextPosition positionAt(QPointF point);
    // Characters laid out so far (a measure of the work done).
    qint64 laidOutCharacters() const;

    // For assistive technology: the lines in sight, the caret and the
    // selection as places in the text, and where a character is.
    qsizetype firstLineInView();
    qsizetype lastLineInView();
    TextPosition anchorPosition() const { return m_selection.anchor(); }
    TextPosition cursorPosition() const { return m_selection.cursor(); }
    // Selects from `anchor` to `cursor` (equal: no selection), widened to whole
    // characters, and brings the cursor into sight.
    void setSelection(const TextPosition& anchor, const TextPosition& cursor);
    void showPosition(const TextPosition& position) { ensureVisible(position); }
    // The box of the character after `position`, in viewport coordinates; empty when out of sight.
    QRect characterRect(const TextPosition& position);
    // The row on screen that holds the character after `position`: from its
    // first place to the first place of the next row (past the line feed
    // after a line's last row). Unwrapped, a row is a whole line.
    std::pair<TextPosition, TextPosition> rowSpanAt(const TextPosition& position);

    static constexpr int horizontalInset = 8;
    static constexpr int verticalInset = 10;
    static constexpr int lineFragmentPadding = 6;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void replaceText(const StyledText& text);
    TextPosition lastLineStart() const;
    void applyFont(double pointSize);
    StyledLineLayout::Settings layoutSettings() const;
    void ensureLayouts();

    void setTop(const LogTextGeometry::Anchor& anchor);
    void scrollByPixels(qreal dy);
    void scrollByRows(int rows);
    // A page down shows the first row not wholly in sight at the top; a page
    // up, the top row (whole) at the bottom.
    void scrollByPage(bool down);
    // Rows of the scroller's page: those that fit in the view.
    int rowsPerPage() const;
    void scrollToEnd();
    void updateScrollBars();
    void verticalScrollerAction(int action);
    qreal rowHeight() const;
    qreal textLeft() const;

    void moveCursor(const TextPosition& position);
    void ensureVisible(const TextPosition& position);
    void dragTo(QPointF point);
    bool isOutsideForDrag(QPointF point) const;
    // The selection moved: it is drawn and told to assistive technology.
    void selectionShown();
    // The selection is settled: it also becomes the X11 primary selection.
    void selectionChanged();
    void copyToSelectionClipboard() const;
    void paintFocusFrame(QPainter& painter);

    LogTextGeometry m_geometry { verticalInset };
    LogTextNavigation m_navigation { m_geometry };
    LogTextSelection m_selection;
    StyledText m_shown;
    std::optional<StyledText> m_pending;
    bool m_painted = false;
    bool m_wrapped = true;
    double m_fontSize = 13.0;
    qreal m_rowHeight = 0; // of a laid-out row in the font applied

    // Rows a wheel turned that did not make a whole row yet.
    double m_wheelRows = 0;
    bool m_syncingScrollBars = false;
    qreal m_widest = 0;

    bool m_dragging = false;
    QPointF m_dragPoint;
    QBasicTimer m_autoScroll;
    // A press this soon after a double-click, near it, is a triple-click.
    QElapsedTimer m_sinceDoubleClick;
    QPointF m_doubleClickPoint;
};
