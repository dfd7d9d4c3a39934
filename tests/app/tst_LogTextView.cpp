/*
 * Checks the log view and the layout of its lines: how the runs of a styled line become format
 * ranges, and how the view shows, scrolls, wraps and selects text by mouse and keys. Long lines
 * are laid out in pieces, which must match one layout of the whole line. Helpers build lines as
 * "number TAB text LF" coloured by runs, send made-up mouse events straight to a widget, read what
 * a copy puts on the clipboard and find where a scroll bar's handle, groove and arrow lie. Many
 * tests put a read-only QPlainTextEdit with the same font and text beside the view and expect the
 * same rows, places or selection; others count pixels of a colour in a grab of the view.
 * laidOutCharacters bounds the work: only what is in sight is expected to be laid out.
 */
#include "DefaultSettings.h"
#include "LineLayoutCache.h"
#include "LogRenderer.h"
#include "LogTextView.h"
#include "PreferenceStore.h"
#include "ShownLogTextView.h"
#include "StyledLineLayout.h"
#include "StyledText.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

// Lets lists of runs and of format ranges be columns of the formatRanges data table.
Q_DECLARE_METATYPE(QList<TextRun>)
Q_DECLARE_METATYPE(QList<QTextLayout::FormatRange>)

namespace {

const QColor red(0xFF, 0x3B, 0x30);
const QColor blue(0x0A, 0x84, 0xFF);
const QColor green(0x34, 0xC7, 0x59);
const QColor grey(0x8E, 0x8E, 0x93);
const QColor purple(0xAF, 0x52, 0xDE);
// The marker is translucent, so where a highlight lies the base shows through.
const QColor marker(0xFF, 0xD6, 0x0A, 90);

// Sets only the foreground; the other fields keep their defaults, and a later layer built this way
// leaves the background and weight as earlier layers set them.
TextRun colour(int start, int length, const QColor& foreground)
{
    TextRun run;
    run.start = start;
    run.length = length;
    run.foreground = foreground;
    return run;
}

TextRun highlight(int start, int length, const QColor& background)
{
    TextRun run;
    run.start = start;
    run.length = length;
    run.background = background;
    return run;
}

// Bold needs both fields: setsBold marks the run as changing the weight, bold gives the weight.
TextRun boldRun(int start, int length)
{
    TextRun run;
    run.start = start;
    run.length = length;
    run.setsBold = true;
    run.bold = true;
    return run;
}

// Builds an expected range; a colour that is not valid is left unset, so the QTextCharFormat
// compares equal only to a format that never got that property.
QTextLayout::FormatRange range(
    int start, int length, const QColor& foreground, const QColor& background = {}, bool bold = false)
{
    QTextCharFormat format;
    if (foreground.isValid())
        format.setForeground(foreground);
    if (background.isValid())
        format.setBackground(background);
    if (bold)
        format.setFontWeight(QFont::Bold);
    return { start, length, format };
}

// "number TAB text LF" in one colour over the whole line.
StyledLine colouredLine(qsizetype number, const QString& text, const QColor& foreground)
{
    StyledLine line;
    line.text = QString::number(number) + u'\t' + text + u'\n';
    // One run over the whole text, LF included; formatRanges cuts it at the length it is given.
    line.runs = { colour(0, static_cast<int>(line.text.size()), foreground) };
    return line;
}

// Coloured like a severity line, with a grey number and a bold word.
StyledLine styledLine(qsizetype number, const QString& text)
{
    // Odd numbers red, even ones blue, so neighbouring lines can be told apart in a grab.
    StyledLine line = colouredLine(number, text, number % 2 ? red : blue);
    const auto digits = static_cast<int>(QString::number(number).size());
    // The number is grey and the four characters after the TAB bold; e.g. number 12 has 2 digits:
    // grey over columns 0 and 1, bold over 3 to 6.
    line.runs += { colour(0, digits, grey), boldRun(digits + 1, 4) };
    return line;
}

// Lines numbered first to first + count - 1, all with the same body.
std::vector<StyledLine> styledLines(qsizetype first, qsizetype count, const QString& text = u"PHP Warning: x"_s)
{
    std::vector<StyledLine> lines;
    for (qsizetype i = 0; i < count; ++i)
        lines.push_back(styledLine(first + i, text));
    return lines;
}

// Line index i carries number i + 1, so lineRect(i) shows the text numbered i + 1.
StyledText styledText(qsizetype count, double fontSize = 13.0)
{
    return StyledText(fontSize, true).appended(styledLines(1, count));
}

using ShownView = ShownLogTextView;

bool isScrolledToEnd(const LogTextView& view)
{
    return view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum();
}

// How many pixels in `box` of `image` are close to `colour`.
int pixelsNear(const QImage& image, const QRect& box, const QColor& colour)
{
    int count = 0;
    // Clipped to the image, so an empty lineRect, a line out of sight, counts no pixels.
    const QRect inside = box.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel must differ by less than 40; alpha is not compared, so a translucent
            // colour is matched through its blend with the base.
            if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40
                && std::abs(pixel.blue() - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF point, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A move changes no button; a press or release reports the left button as the one changing,
    // while `buttons` gives the held state, none after a release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // Sent straight to the widget, so no turn of the event loop passes before it is handled.
    QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, modifiers);
    QApplication::sendEvent(target, &event);
}

void click(QWidget* target, QPointF point, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    sendMouse(target, QEvent::MouseButtonPress, point, Qt::LeftButton, modifiers);
    sendMouse(target, QEvent::MouseButtonRelease, point, Qt::NoButton, modifiers);
}

void drag(QWidget* target, QPointF from, QPointF to)
{
    sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A move halfway on, so the view sees motion with the button held before the end point.
    sendMouse(target, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(target, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

QString copied(LogTextView& view)
{
    // Emptied first, so a copy that writes nothing leaves an empty string rather than an earlier
    // text.
    QApplication::clipboard()->clear();
    QTest::keySequence(&view, QKeySequence::Copy);
    return QApplication::clipboard()->text();
}

// The left edge of the text and the middle of a line's first row.
QPointF lineStart(LogTextView& view, qsizetype line)
{
    const QRect box = view.lineRect(line);
    const qreal rowHeight = QFontMetricsF(view.font()).height();
    // x = 1 is left of the line's first character, at its start; the row's middle keeps y clear of
    // the line's edges.
    return { 1.0, box.top() + rowHeight / 2 };
}

// A viewport point in line `line` (its first row) where positionAt gives `column`.
QPointF pointAt(LogTextView& view, qsizetype line, int column)
{
    const QRect box = view.lineRect(line);
    const qreal y = box.top() + QFontMetricsF(view.font()).height() / 2;
    // Walks right by half pixels and returns the first x whose place is `column`, the leftmost
    // point that maps there.
    for (qreal x = 0; x < view.viewport()->width(); x += 0.5) {
        if (view.positionAt(QPointF(x, y)).column == column)
            return { x, y };
    }
    // A column out of sight falls back to x = 0 with a warning, so the caller's own comparison
    // fails.
    qWarning("column %d of line %lld is not in sight", column, static_cast<long long>(line));
    return { 0, y };
}

// The handle and the groove of a vertical scroll bar, in its coordinates.
QRect scrollerPart(QScrollBar* bar, QStyle::SubControl part)
{
    // Fills a slider option from the bar's current range, position and steps, so the style
    // computes the part's rect as it paints the bar; the tests aim presses at the handle, groove
    // and arrow with it.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

} // namespace

class TestLogTextView : public QObject
{
    Q_OBJECT

private slots:
    void formatRanges_data();
    void formatRanges();
    void showsTheTextAndScrollsToEnd();
    void textBeforeTheFirstPaintIsInThatPaint();
    void wrappedLinesScrollToTheirEnd();
    void replacedTextScrollsToEndAndDropsSelection();
    void appendedLinesKeepTheShownOnesAndTheSelection();
    void theLastOfSeveralTextsWins();
    void emptyTextEmptiesTheView();
    void linesShowTheirColours();
    void oddCharacterKeepsLaterColours_data();
    void oddCharacterKeepsLaterColours();
    void wrappingSwitchesScrollingAndLineBreaking();
    void textFontSizeWins();
    void mouseSelectsAcrossLines();
    void doubleClickSelectsAWord();
    void doubleClickSelectsAsAPlainTextEditDoes_data();
    void doubleClickSelectsAsAPlainTextEditDoes();
    void keyboardSelects();
    void contextMenuCopiesAndSelectsAll();
    void clickShowsNoBlinkingCaret();
    void longLineShowsRerendersAndRewraps_data();
    void longLineShowsRerendersAndRewraps();
    void scrollerReachesEveryPartOfALongLine();
    void scrollerEstimatesAHugeLog();
    void scrollerStepsRowByRowAcrossThePiecesOfALongLine();
    void lineStepsKeepTheTopRowWhole_data();
    void lineStepsKeepTheTopRowWhole();
    void shiftPagesSelectByLaidOutRows();
    void longLineRowsFallAsInOneLayout_data();
    void longLineRowsFallAsInOneLayout();
    void everyColumnIsInThePieceThatHoldsIt();
    void unwrappedPiecesSitWhereOneLayoutPutsThem_data();
    void longLineIsStyledOnlyWhereDrawn_data();
    void longLineIsStyledOnlyWhereDrawn();
    void unwrappedPiecesSitWhereOneLayoutPutsThem();
    void resizeKeepsTheTextAtTheTop_data();
    void resizeKeepsTheTextAtTheTop();
    void droppedHandleStaysAndShowsTheSamePlace_data();
    void droppedHandleStaysAndShowsTheSamePlace();
    void troughClickMovesOneScreen();
    void dragPastASideScrollsAcross();
    void clickGesturesSelect_data();
    void clickGesturesSelect();
    void primarySelectionFollowsEverySelection();
    void shiftArrowsStepByCharacterAndWord_data();
    void shiftArrowsStepByCharacterAndWord();
    void homeAndEndGoToTheEnds();
    void focusIsShown();
    void lineNumberKeepsABlankBeforeTheText();
};

// Each row gives runs in the order they are layered and the ranges expected: disjoint, ordered by
// start, each with the net format of the layers over it.
void TestLogTextView::formatRanges_data()
{
    QTest::addColumn<QList<TextRun>>("runs");
    QTest::addColumn<int>("length");
    QTest::addColumn<QList<QTextLayout::FormatRange>>("expected");

    QTest::newRow("no layer, no format") << QList<TextRun> {} << 10 << QList<QTextLayout::FormatRange> {};
    QTest::newRow("one colour over the line")
        << QList<TextRun> { colour(0, 10, red) } << 10 << QList<QTextLayout::FormatRange> { range(0, 10, red) };
    QTest::newRow("a later colour wins where it lies") << QList<TextRun> { colour(0, 10, red),
        colour(0, 3, grey) } << 10 << QList<QTextLayout::FormatRange> { range(0, 3, grey), range(3, 7, red) };
    QTest::newRow("a later layer keeps what it does not set")
        << QList<TextRun> { colour(0, 10, red), highlight(2, 2, marker) } << 10
        << QList<QTextLayout::FormatRange> { range(0, 2, red), range(2, 2, red, marker), range(4, 6, red) };
    QTest::newRow("bold over a colour") << QList<TextRun> { colour(0, 10, red), boldRun(5, 3) } << 10
                                        << QList<QTextLayout::FormatRange> { range(0, 5, red),
                                               range(5, 3, red, {}, true), range(8, 2, red) };
    QTest::newRow("a whole-line colour after others replaces them, bold stays")
        << QList<TextRun> { colour(0, 10, red), colour(0, 2, grey), boldRun(3, 2), colour(0, 10, purple) } << 10
        << QList<QTextLayout::FormatRange> { range(0, 3, purple), range(3, 2, purple, {}, true), range(5, 5, purple) };
    QTest::newRow("a highlight sets the text colour too")
        << QList<TextRun> { colour(0, 10, red), highlight(4, 3, marker), colour(4, 3, Qt::black) } << 10
        << QList<QTextLayout::FormatRange> { range(0, 4, red), range(4, 3, Qt::black, marker), range(7, 3, red) };
    // The line has 10 characters; a run reaching past them, over the LF at index 10 and on, is cut
    // at 10.
    QTest::newRow("layers past the end are cut, the line feed has no place") << QList<TextRun> { colour(0, 11, red),
        colour(8, 40, blue) } << 10 << QList<QTextLayout::FormatRange> { range(0, 8, red), range(8, 2, blue) };
    QTest::newRow("an empty layer changes nothing") << QList<TextRun> { colour(0, 10, red), colour(4, 0, blue) } << 10
                                                    << QList<QTextLayout::FormatRange> { range(0, 10, red) };
    QTest::newRow("uncovered characters keep the default")
        << QList<TextRun> { colour(2, 3, red) } << 10 << QList<QTextLayout::FormatRange> { range(2, 3, red) };
    QTest::newRow("overlapping highlights, the last one on top")
        << QList<TextRun> { colour(0, 10, red), highlight(1, 4, marker), highlight(3, 4, blue) } << 10
        << QList<QTextLayout::FormatRange> { range(0, 1, red), range(1, 2, red, marker), range(3, 4, red, blue),
               range(7, 3, red) };
}

void TestLogTextView::formatRanges()
{
    QFETCH(QList<TextRun>, runs);
    QFETCH(int, length);
    QFETCH(QList<QTextLayout::FormatRange>, expected);
    StyledLine line;
    // `length` characters and an LF; formatRanges is given the length without the LF.
    line.text = QString(length, u'x') + u'\n';
    line.runs = runs;
    const QList<QTextLayout::FormatRange> actual = StyledLineLayout::formatRanges(line, length);
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].start, expected[i].start);
        QCOMPARE(actual[i].length, expected[i].length);
        QCOMPARE(actual[i].format, expected[i].format);
    }
}

void TestLogTextView::showsTheTextAndScrollsToEnd()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = styledText(500);
    view.updateView(text, true, 13);
    QVERIFY(view.hasPendingText()); // shown on the next turn of the event loop
    QTRY_VERIFY(!view.hasPendingText());

    QCOMPARE(view.shownText().toPlainText(), text.toPlainText());
    QVERIFY(isScrolledToEnd(view));
    QVERIFY(view.verticalScrollBar()->maximum() > 400);
    // The last line sits right above the bottom inset; the first is out of sight.
    const QRect last = view.lineRect(499);
    QVERIFY(!last.isEmpty());
    // QRect's bottom is top + height - 1, hence the + 1: the line ends exactly where the bottom
    // inset starts.
    QCOMPARE(last.bottom() + 1, view.viewport()->height() - LogTextView::verticalInset);
    QVERIFY(view.lineRect(0).isEmpty());
    // Only about a screenful was laid out, not the 500 lines.
    QVERIFY2(view.laidOutCharacters() < text.toPlainText().size() / 3,
        qPrintable(QString::number(view.laidOutCharacters())));

    // Back at the top, the first line sits below the top inset.
    view.verticalScrollBar()->setValue(0);
    QCOMPARE(view.lineRect(0).top(), LogTextView::verticalInset);
    QVERIFY(!isScrolledToEnd(view));
}

void TestLogTextView::wrappedLinesScrollToTheirEnd()
{
    // Narrow enough that each body of 30 w, a blank and 150 z breaks into several rows.
    ShownView shown(QSize(400, 300));
    LogTextView& view = shown.view;
    // Every line wraps into several rows.
    const StyledText text
        = StyledText(13, true).appended(styledLines(1, 60, QString(30, u'w') + u' ' + QString(150, u'z')));
    shown.show(text);
    const qreal rowHeight = QFontMetricsF(view.font()).height();
    const QRect last = view.lineRect(59);
    QVERIFY(last.height() > 2 * rowHeight);
    QCOMPARE(last.bottom() + 1, view.viewport()->height() - LogTextView::verticalInset);

    // The wheel scrolls by pixels across the wrapped rows, and back to the end.
    QWheelEvent up(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Sent to the viewport, which takes the wheel events of a scroll area; an angle of 120 is one
    // notch up.
    QApplication::sendEvent(view.viewport(), &up);
    // Three rows a notch.
    QVERIFY(std::abs(view.lineRect(59).top() - last.top() - 3 * rowHeight) <= 1);
    // Two notches down is more than the one up, so the view stops at the end, with the last line
    // above the inset.
    QWheelEvent down(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -240),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &down);
    QCOMPARE(view.lineRect(59).bottom() + 1, view.viewport()->height() - LogTextView::verticalInset);
    QVERIFY(isScrolledToEnd(view));
}

void TestLogTextView::textBeforeTheFirstPaintIsInThatPaint()
{
    // A log opened at launch: its text arrives before the window is painted.
    LogTextView view;
    view.resize(600, 300);
    const StyledText text = styledText(500);
    view.updateView(text, true, 13);
    // The view has never been shown, so updateView applies the text at once rather than on a later
    // turn.
    QVERIFY(!view.hasPendingText());
    QCOMPARE(view.shownText().toPlainText(), text.toPlainText());
    QVERIFY(isScrolledToEnd(view));

    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.lineRect(499).isEmpty());
    QVERIFY(view.lineRect(0).isEmpty());

    // Painted once: texts wait for the next turn of the event loop again.
    view.updateView(styledText(10), true, 13);
    QVERIFY(view.hasPendingText());
    QTRY_VERIFY(!view.hasPendingText());
    QVERIFY(!view.lineRect(9).isEmpty());
}

void TestLogTextView::replacedTextScrollsToEndAndDropsSelection()
{
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(styledText(300));
    // The reader scrolls up and selects; a new text brings the view to the end.
    view.verticalScrollBar()->setValue(0);
    view.selectAll();
    QVERIFY(view.hasSelection());
    const StyledText filtered = StyledText(13, true).appended(styledLines(1, 200, u"PHP Fatal error: y"_s));
    view.setText(filtered);
    QTRY_VERIFY(!view.hasPendingText());
    QVERIFY(isScrolledToEnd(view));
    QVERIFY(!view.lineRect(199).isEmpty());
    QVERIFY(!view.hasSelection());
    // With no selection a copy writes nothing, so the cleared clipboard stays empty.
    QVERIFY(copied(view).isEmpty());

    // The same text handed over again (any refresh) still brings the view to the end.
    view.verticalScrollBar()->setValue(0);
    view.setText(filtered);
    QTRY_VERIFY(!view.hasPendingText());
    QVERIFY(isScrolledToEnd(view));
}

void TestLogTextView::appendedLinesKeepTheShownOnesAndTheSelection()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText first = styledText(50);
    shown.show(first);
    drag(view.viewport(), lineStart(view, 48), lineStart(view, 49));
    QCOMPARE(view.selectedText(), first.line(48).text);
    // Scrolled away from the end before the append, which still brings the view to the end.
    view.verticalScrollBar()->setValue(0);
    const qint64 laidOut = view.laidOutCharacters();
    const StyledText more = first.appended(styledLines(51, 3, u"appended"_s));
    // The new text begins with every line of the old one, the case in which shown lines, layouts
    // and the selection are kept.
    QVERIFY(more.extends(first));
    view.setText(more);
    // Applies the pending text at once instead of waiting for the event loop.
    view.applyPendingText();
    QCOMPARE(view.shownText().lineCount(), 53);
    QVERIFY(isScrolledToEnd(view));
    QVERIFY(!view.lineRect(52).isEmpty());
    // The lines already laid out were kept: only the new ones were added.
    qint64 added = 0;
    // The new lines' characters without their LFs: the most the append may lay out.
    for (qsizetype i = 50; i < 53; ++i)
        added += more.line(i).text.size() - 1;
    QVERIFY(view.laidOutCharacters() - laidOut <= added);
    QCOMPARE(view.selectedText(), first.line(48).text);

    view.selectAll();
    QCOMPARE(copied(view), more.toPlainText());
}

void TestLogTextView::theLastOfSeveralTextsWins()
{
    // Three texts given in a row; once none is pending, only the last shows.
    LogTextView view;
    view.setText(styledText(10));
    view.setText(StyledText(13, true).appended(styledLines(1, 1, u"second"_s)));
    view.setText(StyledText(13, true).appended(styledLines(1, 1, u"third"_s)));
    QTRY_VERIFY(!view.hasPendingText());
    QCOMPARE(view.shownText().toPlainText(), u"1\tthird\n"_s);
}

void TestLogTextView::emptyTextEmptiesTheView()
{
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(styledText(200));
    // A default-built StyledText has no lines.
    shown.show(StyledText());
    QVERIFY(view.shownText().isEmpty());
    QCOMPARE(view.verticalScrollBar()->maximum(), 0);
    QVERIFY(view.lineRect(0).isEmpty());
    // Select all on an empty text selects nothing.
    view.selectAll();
    QVERIFY(!view.hasSelection());
    // Nothing but the background (inside the focus frame).
    const QImage image = shown.image();
    const QColor base = view.palette().color(QPalette::Base);
    // Two pixels in from each side, past the focus frame.
    const QRect inside = image.rect().adjusted(2, 2, -2, -2);
    // Every pixel inside must be the base colour.
    QCOMPARE(pixelsNear(image, inside, base), inside.width() * inside.height());
}

void TestLogTextView::linesShowTheirColours()
{
    ShownView shown(QSize(700, 300));
    LogTextView& view = shown.view;
    const StyledText text = styledText(2000);
    shown.show(text);
    const QImage image = shown.image();
    // Line 2000 is blue with a grey number; line 1999 is red.
    QVERIFY(pixelsNear(image, view.lineRect(1999), blue) > 20);
    QVERIFY(pixelsNear(image, view.lineRect(1999), grey) > 5);
    QCOMPARE(pixelsNear(image, view.lineRect(1999), red), 0);
    QVERIFY(pixelsNear(image, view.lineRect(1998), red) > 20);
    QCOMPARE(pixelsNear(image, view.lineRect(1998), blue), 0);
    // The text starts after the inset and the line padding.
    const int left = LogTextView::horizontalInset + LogTextView::lineFragmentPadding;
    const QRect line = view.lineRect(1999);
    // No grey left of where the text starts; some in the 12 pixels after it, where the number
    // begins.
    QCOMPARE(pixelsNear(image, QRect(0, line.top(), left, line.height()), grey), 0);
    QVERIFY(pixelsNear(image, QRect(left, line.top(), 12, line.height()), grey) > 0);

    // A highlight's translucent background shows over the base.
    std::vector<StyledLine> marked = styledLines(2001, 1, u"needle in a haystack"_s);
    // A red highlight at alpha 90 over six characters of a new last line.
    marked[0].runs.append(highlight(5, 6, QColor(255, 0, 0, 90)));
    shown.show(text.appended(marked));
    const QColor base = view.palette().color(QPalette::Base);
    QColor blended = base;
    // Red at alpha a = 90/255 over the base: each channel is base × (1 − a), plus a for red only;
    // on a white base red stays 255 and green and blue become about 165.
    blended.setRedF(base.redF() * (1 - 90 / 255.0) + 90 / 255.0);
    blended.setGreenF(base.greenF() * (1 - 90 / 255.0));
    blended.setBlueF(base.blueF() * (1 - 90 / 255.0));
    QVERIFY(pixelsNear(shown.image(), view.lineRect(2000), blended) > 20);
}

void TestLogTextView::oddCharacterKeepsLaterColours_data()
{
    QTest::addColumn<QChar>("odd");
    QTest::newRow("U+FDD0") << QChar(0xFDD0);
    QTest::newRow("U+FDD1") << QChar(0xFDD1);
    QTest::newRow("line separator") << QChar(QChar::LineSeparator);
    QTest::newRow("paragraph separator") << QChar(QChar::ParagraphSeparator);
    QTest::newRow("NUL") << QChar(0);
    QTest::newRow("form feed") << QChar(0x0C);
    QTest::newRow("vertical tab") << QChar(0x0B);
}

void TestLogTextView::oddCharacterKeepsLaterColours()
{
    QFETCH(QChar, odd);
    ShownView shown;
    LogTextView& view = shown.view;
    // Four lines, each in one colour over its whole text.
    const std::vector<StyledLine> lines { colouredLine(1, u"first line"_s, red),
        colouredLine(2, u"before"_s + odd + u"after"_s, blue), colouredLine(3, u"third line"_s, green),
        colouredLine(4, u"fourth line"_s, purple) };
    const StyledText text = StyledText(13, true).appended(lines);
    shown.show(text);
    const QImage image = shown.image();

    // Each line shows in its own colour, whatever the line before holds.
    const QList<QColor> colours { red, blue, green, purple };
    // Each line's rect must hold its own colour and none of the other three.
    for (qsizetype line = 0; line < 4; ++line) {
        for (qsizetype other = 0; other < 4; ++other) {
            const int pixels = pixelsNear(image, view.lineRect(line), colours[other]);
            if (other == line)
                QVERIFY2(pixels > 20, qPrintable(u"line %1"_s.arg(line + 1)));
            else
                QVERIFY2(pixels == 0, qPrintable(u"line %1 shows colour %2"_s.arg(line + 1).arg(other + 1)));
        }
    }
    // The odd line is one row high and one line in a selection.
    QCOMPARE(view.lineRect(1).height(), view.lineRect(0).height());
    click(view.viewport(), lineStart(view, 1));
    click(view.viewport(), lineStart(view, 2), Qt::ShiftModifier);
    QCOMPARE(copied(view), lines[1].text);
}

void TestLogTextView::wrappingSwitchesScrollingAndLineBreaking()
{
    ShownView shown(QSize(400, 200));
    LogTextView& view = shown.view;
    // Three lines of 400 w with no break point.
    const StyledText text = StyledText(13, true).appended(styledLines(1, 3, QString(400, u'w')));
    const qreal rowHeight = QFontMetricsF(view.font()).height();

    shown.show(text, true);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(view.lineRect(2).height() > 2 * rowHeight);
    // The work so far, so the switch's own layout work can be measured.
    const qint64 wrappedWork = view.laidOutCharacters();

    shown.show(text, false);
    QVERIFY(!view.isWrapped());
    // Unwrapped, the horizontal bar shows when needed; its range may only be set on a later turn
    // of the event loop, hence QTRY.
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QVERIFY(view.lineRect(2).height() < 2 * rowHeight);
    QTRY_VERIFY(view.horizontalScrollBar()->maximum() > 0);
    // Switching lays each line in sight out once.
    QVERIFY(view.laidOutCharacters() - wrappedWork <= 3 * 402);

    // Scrolled right, the text moves left.
    const QImage before = shown.image();
    view.horizontalScrollBar()->setValue(view.horizontalScrollBar()->maximum());
    // A grab after scrolling right must differ from the one before.
    QVERIFY(shown.image() != before);

    shown.show(text, true);
    QVERIFY(view.lineRect(2).height() > 2 * rowHeight);
    QTRY_COMPARE(view.horizontalScrollBar()->maximum(), 0);
}

void TestLogTextView::textFontSizeWins()
{
    LogTextView view;
    // With no text, the size passed to updateView sets the font, in the system's fixed font.
    view.updateView(StyledText(), true, 18);
    view.applyPendingText();
    QCOMPARE(view.font().pointSizeF(), 18.0);
    QCOMPARE(view.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    // The rendered text carries its own size, which wins until the next render.
    view.updateView(styledText(3, 11), true, 20);
    view.applyPendingText();
    QCOMPARE(view.font().pointSizeF(), 11.0);
}

void TestLogTextView::mouseSelectsAcrossLines()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = styledText(20);
    shown.show(text);

    // From the start of line 17 to the start of line 19: two whole lines.
    drag(view.viewport(), lineStart(view, 16), lineStart(view, 18));
    QCOMPARE(copied(view), text.line(16).text + text.line(17).text);

    // Shift+click moves the end of the selection, the start stays.
    click(view.viewport(), lineStart(view, 19) + QPointF(view.viewport()->width(), 0), Qt::ShiftModifier);
    QCOMPARE(
        view.selectedText(), text.line(16).text + text.line(17).text + text.line(18).text + u"20\tPHP Warning: x"_s);

    // A drag within a line: from its number to past its end.
    drag(view.viewport(), lineStart(view, 10), lineStart(view, 10) + QPointF(view.viewport()->width(), 0));
    QCOMPARE(copied(view), u"11\tPHP Warning: x"_s);

    // A plain click drops the selection.
    click(view.viewport(), lineStart(view, 12));
    QVERIFY(!view.hasSelection());
}

void TestLogTextView::doubleClickSelectsAWord()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text
        = StyledText(13, true).appended(styledLines(1, 5, u"PHP Warning: undefined_index in /x.php"_s));
    shown.show(text);
    click(view.viewport(), lineStart(view, 2));
    // Double-click in the middle of "undefined_index".
    const QString line = text.line(2).text;
    QFontMetricsF metrics(view.font());
    // Four units into "undefined_index".
    const int column = static_cast<int>(line.indexOf(u"undefined_index"_s)) + 4;
    // The x of that place: the inset and padding; then the TAB's end, the first multiple of a
    // 28-point tab stop in pixels past the digit "3"; then the advance of the text after the TAB
    // up to the column, less half an x so the point falls in the middle of the fourth letter.
    const qreal x = LogTextView::horizontalInset + LogTextView::lineFragmentPadding
        + 28.0 * view.logicalDpiX() / 72.0
            * std::ceil(metrics.horizontalAdvance(u"3"_s) / (28.0 * view.logicalDpiX() / 72.0))
        + metrics.horizontalAdvance(line.mid(2, column - 2)) - metrics.horizontalAdvance(u'x') / 2;
    const QPointF point(x, lineStart(view, 2).y());
    // The events a double click brings: press, release, double-click, release.
    sendMouse(view.viewport(), QEvent::MouseButtonPress, point, Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, point, Qt::NoButton);
    sendMouse(view.viewport(), QEvent::MouseButtonDblClick, point, Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, point, Qt::NoButton);
    QCOMPARE(copied(view), u"undefined_index"_s);
}

void TestLogTextView::doubleClickSelectsAsAPlainTextEditDoes_data()
{
    QTest::addColumn<QString>("body"); // the text of line 1, after "1 TAB"
    QTest::addColumn<QString>("target"); // the first occurrence of this in the line...
    QTest::addColumn<int>("unit"); // ...this many UTF-16 units into it is the character clicked
    QTest::addColumn<qreal>("across"); // where in that character's box, from its left
    QTest::addColumn<QString>("selected");

    QTest::newRow("emoji with a skin tone") << u"ok 👍🏽 fin"_s << u"👍🏽"_s << 0 << 0.3 << u"👍🏽"_s;
    QTest::newRow("emoji, right half") << u"ok 👍🏽 fin"_s << u"👍🏽"_s << 0 << 0.8 << u"👍🏽"_s;
    QTest::newRow("flag") << u"drapeau 🇫🇷 ici"_s << u"🇫🇷"_s << 0 << 0.4 << u"🇫🇷"_s;
    QTest::newRow("e and a combining acute") << u"x e\u0301 y"_s << u"e\u0301"_s << 0 << 0.3 << u"e\u0301"_s;
    QTest::newRow("n and a combining tilde") << u"a n\u0303 b"_s << u"n\u0303"_s << 0 << 0.6 << u"n\u0303"_s;
    QTest::newRow("combining accent inside a word")
        << u"le cafe\u0301 noir"_s << u"e\u0301"_s << 0 << 0.3 << u"cafe\u0301"_s;
    QTest::newRow("flag between letters") << u"x🇫🇷y z"_s << u"🇫🇷"_s << 0 << 0.7 << u"x🇫🇷y"_s;
    QTest::newRow("Cyrillic") << u"PHP Notice: Привет мир"_s << u"мир"_s << 1 << 0.6 << u"мир"_s;
    QTest::newRow("dotted capital I") << u"İstanbul İİ"_s << u"İstanbul"_s << 0 << 0.3 << u"İstanbul"_s;
    QTest::newRow("underscores join") << u"PHP Warning: undefined_index in"_s << u"_index"_s << 2 << 0.5
                                      << u"undefined_index"_s;
    QTest::newRow("a full stop parts words") << u"in /x/foo.php on"_s << u"php"_s << 1 << 0.6 << u"php"_s;
    QTest::newRow("right half of the last letter before a full stop")
        << u"in /x/foo.php on"_s << u"o.php"_s << 0 << 0.8 << u"."_s;
    QTest::newRow("a run of separators") << u"a,,b"_s << u",,"_s << 1 << 0.3 << u",,"_s;
    QTest::newRow("date part") << u"[15-Dec-2026 10:00:00 UTC] PHP Notice"_s << u"Dec"_s << 1 << 0.6 << u"Dec"_s;
    QTest::newRow("line number") << u"texte"_s << u"1\t"_s << 0 << 0.6 << u"1"_s;
    QTest::newRow("a blank between words") << u"x  y"_s << u"  "_s << 1 << 0.3 << u"x"_s;
}

// The same double-click, at the same character, in a read-only QPlainTextEdit
// holding the same text and in the view: the same characters are selected,
// and copied, and never a part of a character.
void TestLogTextView::doubleClickSelectsAsAPlainTextEditDoes()
{
    QFETCH(QString, body);
    QFETCH(QString, target);
    QFETCH(int, unit);
    QFETCH(qreal, across);
    QFETCH(QString, selected);

    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = StyledText(13, true).appended({ colouredLine(1, body, blue) });
    shown.show(text);
    QPlainTextEdit reference;
    reference.setReadOnly(true);
    reference.setLineWrapMode(QPlainTextEdit::NoWrap);
    reference.setFont(view.font());
    reference.setPlainText(text.toPlainText());
    reference.resize(600, 300);
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));

    const QString line = text.line(0).text;
    const int column = static_cast<int>(line.indexOf(target)) + unit;
    // indexOf gives -1 when the target is missing, which would make the column fall below `unit`.
    QVERIFY(column >= unit);
    // The character's box in each widget.
    const QRect ours = view.characterRect({ 0, column });
    QVERIFY(!ours.isEmpty());
    QTextCursor at(reference.document());
    at.setPosition(column);
    const QRect left = reference.cursorRect(at);
    // NextCharacter moves past the whole cluster, so the two caret rects bound the character
    // clicked.
    at.movePosition(QTextCursor::NextCharacter);
    const QRect right = reference.cursorRect(at);
    QVERIFY(right.left() > left.left());
    // The same place between characters in both: before the character
    // clicked in its left half, after it in its right half. (The reference's
    // own hit test is off inside a cluster drawn by a fallback font: its point
    // is the one that its hit test puts at that place.)
    const int place = across < 0.5 ? column : at.position();
    // The view is hit inside its own box for the character, at `across` of its width.
    const QPointF ourPoint(ours.left() + across * ours.width(), ours.center().y());
    QCOMPARE(view.positionAt(ourPoint), (TextPosition { 0, place }));
    std::optional<QPoint> theirPoint;
    // Walks from the left caret rightward, or for the right half from the right caret leftward,
    // until the reference's hit test gives the same place; that point is the one clicked in the
    // reference.
    for (int x = left.left(); x <= right.left() && !theirPoint; ++x) {
        const QPoint candidate(across < 0.5 ? x : left.left() + right.left() - x, left.center().y());
        if (reference.cursorForPosition(candidate).position() == place)
            theirPoint = candidate;
    }
    QVERIFY(theirPoint);

    const auto doubleClick = [](QWidget* widget, QPointF point) {
        sendMouse(widget, QEvent::MouseButtonPress, point, Qt::LeftButton);
        sendMouse(widget, QEvent::MouseButtonRelease, point, Qt::NoButton);
        sendMouse(widget, QEvent::MouseButtonDblClick, point, Qt::LeftButton);
        sendMouse(widget, QEvent::MouseButtonRelease, point, Qt::NoButton);
    };
    doubleClick(view.viewport(), ourPoint);
    doubleClick(reference.viewport(), *theirPoint);

    // The reference's selection, the view's and what a copy gives must all be the same characters.
    QCOMPARE(reference.textCursor().selectedText(), selected);
    QCOMPARE(view.selectedText(), selected);
    QCOMPARE(copied(view), selected);
}

void TestLogTextView::keyboardSelects()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = styledText(300);
    shown.show(text);

    click(view.viewport(), lineStart(view, 297));
    // Four Shift+Right select "298" and the TAB.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(copied(view), u"298\t"_s);
    // Down keeps the column, so the end moves to four units into the next line.
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), text.line(297).text + u"299\t"_s);
    QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), text.line(297).text + u"299"_s);

    // Pages up move the selection's end and the view with it.
    QTest::keyClick(&view, Qt::Key_PageUp, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_PageUp, Qt::ShiftModifier);
    // Two pages up take the cursor above the anchor, so the selection ends with the line just
    // before it.
    QVERIFY(!isScrolledToEnd(view));
    QVERIFY(view.selectedText().endsWith(text.line(296).text));
    QVERIFY(view.selectedText().size() > 5 * text.line(0).text.size());
    // Two pages down bring the end back to the same place: steps up and down by a page match.
    QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
    QCOMPARE(view.selectedText(), text.line(297).text + u"299"_s);

    // Ctrl+A selects every line.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(copied(view), text.toPlainText());
}

void TestLogTextView::contextMenuCopiesAndSelectsAll()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = styledText(4);
    shown.show(text);

    // The caller owns the menu and deletes it.
    QMenu* menu = view.createContextMenu();
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    // The labels are in French.
    QCOMPARE(actions[0]->text(), u"Copier"_s);
    QCOMPARE(actions[1]->text(), u"Tout sélectionner"_s);
    QVERIFY(!actions[0]->isEnabled()); // nothing selected yet
    // Selects all, so Copy in the next menu is enabled.
    actions[1]->trigger();
    delete menu;

    menu = view.createContextMenu();
    QVERIFY(menu->actions()[0]->isEnabled());
    QApplication::clipboard()->clear();
    menu->actions()[0]->trigger();
    QCOMPARE(QApplication::clipboard()->text(), text.toPlainText());
    delete menu;
}

void TestLogTextView::clickShowsNoBlinkingCaret()
{
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(styledText(30));
    view.setFocus();
    click(view.viewport(), lineStart(view, 25) + QPointF(40, 0));
    const QImage first = shown.image();
    // Each wait passes half the flash period and a little more; a caret toggling every half period
    // would change one of the later grabs.
    QTest::qWait(QApplication::cursorFlashTime() / 2 + 50);
    QCOMPARE(shown.image(), first);
    QTest::qWait(QApplication::cursorFlashTime() / 2 + 50);
    QCOMPARE(shown.image(), first);
}

void TestLogTextView::longLineShowsRerendersAndRewraps_data()
{
    QTest::addColumn<QString>("body");
    // 2 MiB units in three shapes: no break point at all, NULs, and words with blanks.
    const qsizetype size = 2 * 1024 * 1024;
    QTest::newRow("no break points") << QString(size, u'x');
    QTest::newRow("NULs") << QString(size, QChar(0));
    QString words;
    while (words.size() < size)
        words += u"PHP Warning: Undefined index id in /var/www/site.php on line 12 "_s;
    QTest::newRow("break points") << words;
}

void TestLogTextView::longLineShowsRerendersAndRewraps()
{
    QFETCH(QString, body);
    ShownView shown(QSize(800, 400));
    LogTextView& view = shown.view;
    auto longText = [&] {
        StyledLine line = colouredLine(1, body + u"tail"_s, blue);
        line.runs.append(highlight(20, 5, marker));
        std::vector<StyledLine> lines { colouredLine(1, u"short"_s, red) };
        lines.push_back(line);
        return StyledText(13, true).appended(lines);
    };
    // Clicked right after the end of the line, then four characters back.
    auto selectsTheTail = [&] {
        const QRect box = view.lineRect(1);
        QVERIFY(!box.isEmpty());
        // Near the right edge and 3 pixels above the line's bottom: on its last row, after its
        // last character, with the view at the end.
        click(view.viewport(), QPointF(view.viewport()->width() - 2, box.bottom() - 3));
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(copied(view), u"tail"_s);
    };
    const qint64 lineLength = body.size();

    shown.show(longText());
    QVERIFY(isScrolledToEnd(view));
    QVERIFY(pixelsNear(shown.image(), view.lineRect(1), blue) > 20);
    selectsTheTail();
    // Only the part in sight was laid out.
    QVERIFY(view.laidOutCharacters() < lineLength / 8);

    qint64 before = view.laidOutCharacters();
    shown.show(longText()); // the same line rendered again
    selectsTheTail();
    // A second render of the same text must not lay the whole line out again.
    QVERIFY(view.laidOutCharacters() - before < lineLength / 8);

    before = view.laidOutCharacters();
    shown.show(longText(), false);
    // Unwrapped, the long line takes one row and the horizontal bar spans it.
    QVERIFY(view.lineRect(1).height() < 2 * QFontMetricsF(view.font()).height());
    QTRY_VERIFY(view.horizontalScrollBar()->maximum() > 1000);
    QVERIFY(view.laidOutCharacters() - before < lineLength / 8);

    before = view.laidOutCharacters();
    shown.show(longText(), true);
    selectsTheTail();
    QVERIFY(view.laidOutCharacters() - before < lineLength / 8);

    // The whole line is selected and copied as it stands.
    view.selectAll();
    // Sizes rather than texts are compared for a select-all of the 2 MiB line.
    QCOMPARE(view.selectedText().size(), longText().toPlainText().size());
}

void TestLogTextView::scrollerReachesEveryPartOfALongLine()
{
    ShownView shown(QSize(800, 400));
    LogTextView& view = shown.view;
    const qsizetype length = 2 * 1024 * 1024;
    // One wrapped line of 2 MiB x.
    const StyledText text = StyledText(13, true).appended({ colouredLine(1, QString(length, u'x'), blue) });
    shown.show(text);
    QScrollBar* bar = view.verticalScrollBar();
    // One row of the scroller per row of the line, about.
    const qreal cell = QFontMetricsF(view.font()).horizontalAdvance(u'x');
    // The rows the line takes: its length over the whole x cells that fit in a row; the maximum
    // must lie within 10 % of it.
    const qreal rowsAbout = length / std::floor((view.viewport()->width() - 28) / cell);
    QVERIFY2(bar->maximum() > rowsAbout * 0.9 && bar->maximum() < rowsAbout * 1.1,
        qPrintable(QString::number(bar->maximum())));
    QVERIFY(isScrolledToEnd(view));

    // The handle dragged to the middle of its groove shows the middle of the line.
    const QRect handle = scrollerPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = scrollerPart(bar, QStyle::SC_ScrollBarGroove);
    // The groove's middle, in the handle's column.
    const QPointF middle(handle.center().x(), groove.center().y());
    sendMouse(bar, QEvent::MouseButtonPress, handle.center(), Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, (QPointF(handle.center()) + middle) / 2, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseMove, middle, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, middle, Qt::NoButton);
    const TextPosition shownMiddle = view.positionAt(QPointF(1, view.viewport()->height() / 2.0));
    QCOMPARE(shownMiddle.line, 0);
    // Within a twentieth of the line's length of its middle.
    QVERIFY2(std::abs(shownMiddle.column - length / 2) < length / 20, qPrintable(QString::number(shownMiddle.column)));

    // Every value reaches its own rows: one row more shows one row further.
    bar->setValue(1000);
    const int at1000 = view.positionAt(QPointF(1, 1)).column;
    bar->setValue(1001);
    const int at1001 = view.positionAt(QPointF(1, 1)).column;
    // One value more shows further on, by less than two rows of characters.
    QVERIFY(at1001 > at1000 && at1001 - at1000 < 2 * (view.viewport()->width() / cell));
    bar->setValue(bar->maximum());
    // At the maximum the bottom-right point shows the line's last place, its length without the
    // LF.
    QCOMPARE(view.positionAt(QPointF(view.viewport()->width() - 2, view.viewport()->height() - 12)).column,
        text.line(0).text.size() - 1);
}

void TestLogTextView::scrollerStepsRowByRowAcrossThePiecesOfALongLine()
{
    // A wrapped line long enough to be laid out in several pieces: going down
    // one row at a time moves one row of the scroller, across every piece's
    // start, until its end.
    ShownView shown(QSize(800, 400));
    LogTextView& view = shown.view;
    // 20,000 x wrap into many rows.
    const StyledText text = StyledText(13, true).appended({ colouredLine(1, QString(20'000, u'x'), blue) });
    shown.show(text);
    QScrollBar* bar = view.verticalScrollBar();
    // From value 0, each single step must add 0 or 1.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(bar->value(), 0);
    int previous = 0;
    // Five steps more than the range: steps at the end leave the value at the maximum.
    for (int step = 0; step < bar->maximum() + 5; ++step) {
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QVERIFY2(bar->value() >= previous && bar->value() <= previous + 1,
            qPrintable(u"step %1: %2 after %3"_s.arg(step).arg(bar->value()).arg(previous)));
        previous = bar->value();
    }
    QCOMPARE(previous, bar->maximum());
}

// Steps of the keys, the wheel and the scroller's arrow: one laid-out row
// each (a page: the rows that fit), the top row whole after any number.
namespace {

// Shows `text` wrapped in its font size, focused, from its first line; returns
// the height of a laid-out row.
qreal showFromTheStart(LogTextView& view, const StyledText& text)
{
    // Wrapped, in the text's own size, applied at once; processEvents lets the layout and the bar
    // settle before Ctrl+Home.
    view.updateView(text, true, text.fontSize());
    view.applyPendingText();
    QApplication::processEvents();
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    // The height of a laid-out row for the font, which can exceed the font's height, as the tests
    // check.
    return StyledLineLayout::rowHeight(view.font());
}

} // namespace

void TestLogTextView::lineStepsKeepTheTopRowWhole_data()
{
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<int>("times");
    QTest::newRow("20 × Down") << u"down"_s << 20;
    QTest::newRow("7 × wheel notch") << u"wheel"_s << 7;
    QTest::newRow("8 × wheel eighth of a notch") << u"fine wheel"_s << 8;
    QTest::newRow("3 × Page Down") << u"page down"_s << 3;
    QTest::newRow("25 × the scroller's down arrow") << u"arrow"_s << 25;
}

void TestLogTextView::lineStepsKeepTheTopRowWhole()
{
    QFETCH(QString, gesture);
    QFETCH(int, times);
    ShownView shown;
    LogTextView& view = shown.view;
    // 400 short lines at 14 points take a row each, so a line index equals a count of rows and a
    // bar value.
    const qreal row = showFromTheStart(view, StyledText(14, true).appended(styledLines(1, 400)));
    QVERIFY(row > QFontMetricsF(view.font()).height()); // the case that showed the fault
    // The whole rows that fit the viewport.
    const int page = static_cast<int>(view.viewport()->height() / row);
    QScrollBar* bar = view.verticalScrollBar();
    const QRect arrow = scrollerPart(bar, QStyle::SC_ScrollBarAddLine);
    auto wheel = [&](int angle) {
        QWheelEvent event(QPointF(50, 50), view.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, angle),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &event);
    };
    int rows = 0;
    for (int i = 0; i < times; ++i) {
        if (gesture == u"down"_s) {
            QTest::keyClick(&view, Qt::Key_Down);
            rows += 1;
        } else if (gesture == u"wheel"_s) {
            wheel(-120);
            // A notch moves the number of rows set for the wheel.
            rows += QApplication::wheelScrollLines();
        } else if (gesture == u"fine wheel"_s) {
            wheel(-15);
        } else if (gesture == u"page down"_s) {
            // The line that the bottom edge cuts comes to the top.
            rows = view.positionAt(QPointF(1, view.viewport()->height() - 1)).line;
            QTest::keyClick(&view, Qt::Key_PageDown);
        } else {
            // A press and release on the arrow's centre: one single step.
            sendMouse(bar, QEvent::MouseButtonPress, arrow.center(), Qt::LeftButton);
            sendMouse(bar, QEvent::MouseButtonRelease, arrow.center(), Qt::NoButton);
            rows += 1;
        }
    }
    if (gesture == u"fine wheel"_s)
        rows = QApplication::wheelScrollLines(); // eight eighths make a notch
    // Line `rows` is at the top, whole: its row from the top edge down.
    const QRect top = view.lineRect(rows);
    QCOMPARE(top.top(), 0);
    QCOMPARE(top.height(), static_cast<int>(std::ceil(row)));
    QCOMPARE(view.positionAt(QPointF(1, 1)).line, rows);
    // The bar's value counts the rows scrolled, one a line here.
    QCOMPARE(bar->value(), rows);

    // As many steps back: the first line below the top inset again.
    for (int i = 0; i < times; ++i) {
        if (gesture == u"down"_s)
            QTest::keyClick(&view, Qt::Key_Up);
        else if (gesture == u"wheel"_s)
            wheel(120);
        else if (gesture == u"fine wheel"_s)
            wheel(15);
        else if (gesture == u"page down"_s)
            QTest::keyClick(&view, Qt::Key_PageUp);
        else
            bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    }
    // A page up puts the top row at the bottom: a page is the rows that fit.
    const int back = gesture == u"page down"_s ? std::max(0, rows - times * page) : 0;
    if (back == 0)
        QCOMPARE(view.lineRect(0).top(), LogTextView::verticalInset);
    else
        QCOMPARE(view.lineRect(back).top(), 0);
    QCOMPARE(bar->value(), back);
}

void TestLogTextView::shiftPagesSelectByLaidOutRows()
{
    // Tall enough for the rows that fit to differ from the font's heights that fit.
    ShownView shown(QSize(600, 1296));
    LogTextView& view = shown.view;
    const StyledText text = StyledText(14, true).appended(styledLines(1, 400));
    const qreal row = showFromTheStart(view, text);
    QVERIFY(row > QFontMetricsF(view.font()).height()); // the case that showed the fault
    // The whole laid-out rows that fit, not font heights.
    const int page = static_cast<int>(view.viewport()->height() / row);

    // A page less one row of the rows that fit, as for a page without Shift.
    click(view.viewport(), lineStart(view, 0));
    QTest::keyClick(&view, Qt::Key_PageDown, Qt::ShiftModifier);
    QString expected;
    // The first page − 1 lines, whole with their LFs: the cursor lands at the start of line page −
    // 1.
    for (int line = 0; line < page - 1; ++line)
        expected += text.line(line).text;
    QCOMPARE(view.selectedText(), expected);
    QCOMPARE(view.lineRect(0).top(), LogTextView::verticalInset); // the end is in sight: no scroll
    // A page up brings the cursor back to the anchor, so nothing is selected.
    QTest::keyClick(&view, Qt::Key_PageUp, Qt::ShiftModifier);
    QVERIFY(view.selectedText().isEmpty());
}

namespace {

// Line `number` of `length` characters after its number: a date, then `body` repeated.
StyledLine longLine(qsizetype number, const QString& body, int length)
{
    // A bracketed time stamp, then `body` repeated and cut to `length`; colouredLine adds the
    // number and TAB in front.
    QString text = u"[23-Nov-2025 10:00:00 UTC] "_s;
    while (text.size() < length)
        text += body;
    text.truncate(length);
    return colouredLine(number, text, blue);
}

// Where each row of `layout` starts, from `offset` on.
QList<int> rowStarts(const QTextLayout& layout, int offset = 0)
{
    QList<int> starts;
    // Where each row starts, shifted by `offset` so a piece's rows read as places in the whole
    // line.
    for (int row = 0; row < layout.lineCount(); ++row)
        starts.append(offset + layout.lineAt(row).textStart());
    return starts;
}

// The rows of a line laid out in pieces by the view.
QList<int> pieceRowStarts(StyledLineLayout& line)
{
    QList<int> starts;
    // Joined in piece order, to compare with the rows of one layout.
    for (int piece = 0; piece < line.pieceCount(); ++piece)
        starts += rowStarts(line.layout(piece), line.pieceStart(piece));
    return starts;
}

} // namespace

void TestLogTextView::longLineRowsFallAsInOneLayout_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("width");
    QTest::newRow("no blank, 5,005 characters") << u"x"_s << 5'005 << 750;
    QTest::newRow("no blank, 20,000 characters") << u"0123456789abcdef"_s << 20'000 << 613;
    QTest::newRow("words") << u"PHP Warning: Undefined index id in /var/www/site.php on line 12 "_s << 20'000 << 750;
    QTest::newRow("accents, Cyrillic, İ, emoji in words")
        << u"état Жук İstanbul 👍🏽 e\u0301t\u00e9 🇫🇷 naïve "_s << 14'000 << 700;
    QTest::newRow("Cyrillic without a blank") << u"ЖукЖабаЁж"_s << 12'000 << 555;
    QTest::newRow("a TAB now and then") << u"key=value\tother=thing; "_s << 14'000 << 640;
}

void TestLogTextView::longLineRowsFallAsInOneLayout()
{
    // A long line is laid out in pieces; its rows are those of one layout of
    // the whole line, as a read-only QPlainTextEdit shows it.
    QFETCH(QString, body);
    QFETCH(int, length);
    QFETCH(int, width);
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    // The system's fixed font, the family the view uses.
    edit.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    const StyledLine line = longLine(1, body, length);
    // The LF is left out so the block holds the line alone.
    edit.setPlainText(line.text.chopped(1));
    edit.resize(width, 300);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QTextLayout* whole = edit.document()->firstBlock().layout();
    // Over 40 rows, long enough for the line to be laid out in pieces.
    QVERIFY(whole->lineCount() > 40);

    StyledLineLayout::Settings settings;
    settings.font = edit.font();
    // The reference row's width, so both break against the same width.
    settings.wrapWidth = whole->lineAt(0).width();
    settings.tabStopDistance = edit.tabStopDistance();
    settings.cellWidth = QFontMetricsF(settings.font).horizontalAdvance(u'x');
    StyledLineLayout pieces(line, settings);
    QVERIFY(pieces.pieceCount() > 1);
    // Every row starts at the same place in both.
    QCOMPARE(pieceRowStarts(pieces), rowStarts(*whole));
    // Its pieces, and the places in them, reach from one to the next.
    for (int piece = 1; piece < pieces.pieceCount(); ++piece) {
        // Consecutive pieces meet with no gap; the place where one starts belongs to it, the one
        // before it to the piece before.
        QCOMPARE(pieces.pieceEnd(piece - 1), pieces.pieceStart(piece));
        QCOMPARE(pieces.pieceAt(pieces.pieceStart(piece)), piece);
        QCOMPARE(pieces.pieceAt(pieces.pieceStart(piece) - 1), piece - 1);
    }
    // The last piece ends before the LF, which no piece holds.
    QCOMPARE(pieces.pieceEnd(pieces.pieceCount() - 1), line.text.size() - 1);
}

void TestLogTextView::everyColumnIsInThePieceThatHoldsIt()
{
    // Wrapped or not, words or no blank: a place in a long line belongs to
    // the piece whose characters hold it.
    StyledLineLayout::Settings settings;
    settings.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    settings.cellWidth = QFontMetricsF(settings.font).horizontalAdvance(u'x');
    // A wrap width of 0 lays the line out unwrapped; 700 wraps it.
    for (const qreal wrapWidth : { 0.0, 700.0 }) {
        settings.wrapWidth = wrapWidth;
        for (const QString& body : { u"x"_s, u"PHP Warning: Undefined index id "_s }) {
            StyledLineLayout line(longLine(1, body, 30'000), settings);
            QVERIFY(line.pieceCount() > 5);
            // Every 97th column is sampled.
            for (int column = 0; column < line.length(); column += 97) {
                const int piece = line.pieceAt(column);
                QVERIFY2(line.pieceStart(piece) <= column && column < line.pieceEnd(piece),
                    qPrintable(u"width %1, column %2 in piece %3"_s.arg(wrapWidth).arg(column).arg(piece)));
            }
        }
    }
}

void TestLogTextView::unwrappedPiecesSitWhereOneLayoutPutsThem_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("length");
    QTest::newRow("CJK and Latin words") << u"日本語のテキスト log words 中文字符 한국어 "_s << 100'000;
    QTest::newRow("words split by TABs") << u"key=value\tother\tthing; "_s << 100'000;
    QTest::newRow("accents, Cyrillic, marks, emoji")
        << u"état Жук İstanbul e\u0301te\u0301 👍🏽 naïve "_s << 70'000;
    QTest::newRow("TABs after a long stretch without one")
        << QString(9'000, u'x') + u"\ta\tbb\tccc\t日本\t"_s + QString(5'000, u'y') << 30'000;
    QTest::newRow("a short line") << u"abc\tdéf "_s << 3'000;
}

void TestLogTextView::unwrappedPiecesSitWhereOneLayoutPutsThem()
{
    // Unwrapped, a long line's pieces sit side by side: the characters on
    // each side of every edge between two pieces are where a read-only
    // QPlainTextEdit with the same font and tab stops puts them.
    QFETCH(QString, body);
    QFETCH(int, length);
    QPlainTextEdit edit;
    edit.setReadOnly(true);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    edit.setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The same tab stops on both sides: the pieces take the edit's value.
    edit.setTabStopDistance(37);
    StyledLine line = longLine(1, body, length);
    // The same bold span is set in the edit below, so both measure the bolder glyphs.
    line.runs += boldRun(14, 8); // the time, as the renderer has it
    edit.setPlainText(line.text.chopped(1));
    // Columns 14 to 22 of the edit's text made bold, matching the run.
    QTextCursor time(edit.document());
    time.setPosition(14);
    time.setPosition(22, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    time.mergeCharFormat(bold);
    edit.resize(600, 200);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QTextLayout* whole = edit.document()->firstBlock().layout();
    // Unwrapped, the whole line is one row.
    QCOMPARE(whole->lineCount(), 1);
    const QTextLine row = whole->lineAt(0);
    // x measured from the row's start, as the pieces' x are.
    auto editX = [&](int column) { return row.cursorToX(column) - row.cursorToX(0); };

    StyledLineLayout::Settings settings;
    settings.font = edit.font();
    settings.tabStopDistance = edit.tabStopDistance();
    settings.cellWidth = QFontMetricsF(settings.font).horizontalAdvance(u'x');
    StyledLineLayout pieces(line, settings);
    // Over 4,096 units the line must come in more than one piece; a shorter one needs only one.
    QVERIFY(pieces.pieceCount() > (length > 4'096 ? 1 : 0));
    // A column's x is its piece's x plus its x inside the piece's layout.
    auto xOf = [&](int column) {
        const int piece = pieces.pieceAt(column);
        return pieces.pieceX(piece) + pieces.layout(piece).lineAt(0).cursorToX(column - pieces.pieceStart(piece));
    };
    for (int piece = 0; piece < pieces.pieceCount(); ++piece) {
        const int edge = pieces.pieceStart(piece);
        // The last character of the piece before, the first of this one and the next.
        for (const int column : { edge - 1, edge, edge + 1 }) {
            if (column < 0 || column > pieces.length())
                continue;
            QVERIFY2(xOf(column) == editX(column),
                qPrintable(u"piece %1, column %2: %3, one layout %4"_s.arg(piece)
                               .arg(column)
                               .arg(xOf(column))
                               .arg(editX(column))));
        }
    }
    // The pieces' total width is where one layout puts the line's end.
    QCOMPARE(pieces.width(), editX(pieces.length()));
}

void TestLogTextView::longLineIsStyledOnlyWhereDrawn_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("body");
    QTest::addColumn<qreal>("wrapWidth");
    QTest::newRow("plain text, a million-match shape, unwrapped") << u"("_s << u"a("_s << 0.0;
    QTest::newRow("expression, accents and emoji, wrapped") << u"é|👍"_s << u"état Жук 👍🏽 a( "_s << 700.0;
    QTest::newRow("expression, matches across piece edges, unwrapped") << u"\\w+ \\w"_s << u"Жук été İ "_s << 0.0;
}

void TestLogTextView::longLineIsStyledOnlyWhereDrawn()
{
    // A line of megabytes gets its highlights where a piece is drawn, not
    // over the whole line; what is drawn is styled as the whole line styled
    // at once.
    QFETCH(QString, query);
    QFETCH(QString, body);
    QFETCH(qreal, wrapWidth);
    // Preferences in a temporary folder, given the defaults the renderer reads.
    const auto dir = TestSupport::makeTempDir();
    PreferenceStore preferences(dir->filePath(u"settings.ini"_s));
    preferences.registerDefaults(defaultSettings());
    RenderSettings render;
    // The query whose matches become highlights.
    render.query = query;
    QString longText;
    while (longText.size() < 300'000)
        longText += body;
    // One line of 300,000 units, rendered with the query.
    const StyledText text = StyledText::filtered(LogLines::from(QList<LogLine> { LogLine(3, longText) }),
        std::make_shared<const LogRenderer>(preferences, render));
    QCOMPARE(text.lineCount(), 1);

    LineLayoutCache layouts;
    StyledLineLayout::Settings settings;
    settings.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    settings.cellWidth = QFontMetricsF(settings.font).horizontalAdvance(u'x');
    settings.wrapWidth = wrapWidth;
    layouts.reset(text, settings);
    // The line's layout in pieces.
    StyledLineLayout& line = layouts.line(0);
    QVERIFY(line.pieceCount() > 50);
    QVERIFY(line.line().runs.size() < 10); // no highlight held for the whole line

    // The line styled in full with no time limit: the reference for what each piece draws.
    const StyledLine whole = text.line(0, QDeadlineTimer(QDeadlineTimer::Forever));
    const QList<QTextLayout::FormatRange> wholeFormats
        = StyledLineLayout::formatRanges(whole, static_cast<int>(whole.text.size()) - 1);
    for (const int piece : { 0, 1, line.pieceCount() / 2, line.pieceCount() - 1 }) {
        const int from = line.pieceStart(piece);
        const int to = line.pieceEnd(piece);
        QList<QTextLayout::FormatRange> expected;
        // Each range of the whole line cut to the piece and shifted to count from the piece's
        // start.
        for (const QTextLayout::FormatRange& range : wholeFormats) {
            const int start = std::max(range.start, from);
            const int end = std::min(range.start + range.length, to);
            if (start < end)
                expected.append({ start - from, end - start, range.format });
        }
        // Each piece with an allowance of its own; a machine too busy to find
        // a piece's highlights within it gets a few more tries.
        QList<QTextLayout::FormatRange> drawn;
        for (int attempt = 0; attempt < 5 && drawn != expected; ++attempt) {
            layouts.trim(); // the second trim lets the piece drawn since the first go
            layouts.trim();
            drawn = line.layout(piece).formats();
        }
        // More than one range, so the piece holds highlights beside the base colour.
        QVERIFY(drawn.size() > 1);
        QVERIFY2(drawn == expected,
            qPrintable(u"piece %1: %2 ranges, %3 expected"_s.arg(piece).arg(drawn.size()).arg(expected.size())));
    }
}

void TestLogTextView::resizeKeepsTheTextAtTheTop_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("wider") << 500 << 1000;
    QTest::newRow("narrower") << 1000 << 420;
}

void TestLogTextView::resizeKeepsTheTextAtTheTop()
{
    // The top of the view inside a long wrapped line: after a resize, the
    // character that began the top row is in the top row. (A read-only
    // QPlainTextEdit keeps the number of the row in the line instead, and so
    // shows other text.)
    QFETCH(int, from);
    QFETCH(int, to);
    // 30 short lines, then a long line numbered 31 of 30,000 units, then 30 more.
    std::vector<StyledLine> lines = styledLines(1, 30);
    lines.push_back(longLine(31, u"PHP Warning: Undefined index id in /var/www/site.php on line 12 "_s, 30'000));
    std::vector<StyledLine> after = styledLines(32, 30);
    lines.insert(lines.end(), after.begin(), after.end());
    const StyledText text = StyledText(13, true).appended(lines);

    ShownView shown(QSize(from, 300));
    LogTextView& view = shown.view;
    shown.show(text);
    QTest::keyClick(&view, Qt::Key_Home);
    // Down, row by row, until the top reaches column 2,950 of the long line, at most 500 times.
    for (int i = 0; i < 500 && view.positionAt(QPointF(1, 1)) < TextPosition { 30, 2'950 }; ++i)
        QTest::keyClick(&view, Qt::Key_Down);
    const TextPosition before = view.positionAt(QPointF(1, 1));
    QCOMPARE(before.line, 30);
    view.resize(to, 300);
    QApplication::processEvents();
    const TextPosition top = view.positionAt(QPointF(1, 1));
    // The row below the top.
    const TextPosition next = view.positionAt(QPointF(1, 1 + StyledLineLayout::rowHeight(view.font())));
    // The character that began the top row lies in the top row after the resize: at or after the
    // row's start and before the next row's.
    QVERIFY2(top.line == 30 && top.column <= before.column && next.column > before.column,
        qPrintable(u"%1 then %2 to %3"_s.arg(before.column).arg(top.column).arg(next.column)));
    // The text that was at the top is on screen.
    QCOMPARE(view.characterRect(before).top(), 0);
}

void TestLogTextView::droppedHandleStaysAndShowsTheSamePlace_data()
{
    QTest::addColumn<int>("linesAfter");
    QTest::newRow("the long line in sight at the end") << 8;
    QTest::newRow("the long line out of sight until the drop") << 80;
}

void TestLogTextView::droppedHandleStaysAndShowsTheSamePlace()
{
    // A log holding a 2 MiB line between short ones. The handle dragged to
    // the same place by a path of few or many moves, and released: the same
    // text shows, and the handle stays where it was dropped.
    QFETCH(int, linesAfter);
    QString words;
    // About 2 MiB of words.
    while (words.size() < 2 * 1024 * 1024)
        words += u"PHP Warning: Undefined index id in /var/www/site.php on line 12 "_s;
    std::vector<StyledLine> lines = styledLines(1, 40);
    lines.push_back(colouredLine(41, words, blue));
    std::vector<StyledLine> after = styledLines(42, linesAfter);
    lines.insert(lines.end(), after.begin(), after.end());
    const StyledText text = StyledText(13, true).appended(lines);

    QList<TextPosition> places;
    // A fresh view for each path, dragged to the same drop by 2, 9 or 30 moves.
    for (const int moves : { 2, 9, 30 }) {
        ShownView shown(QSize(800, 400));
        LogTextView& view = shown.view;
        shown.show(text);
        QScrollBar* bar = view.verticalScrollBar();
        const QRect handle = scrollerPart(bar, QStyle::SC_ScrollBarSlider);
        const QRect groove = scrollerPart(bar, QStyle::SC_ScrollBarGroove);
        const QPointF start = handle.center();
        // 45 % of the way down the groove.
        const QPointF drop(start.x(), groove.top() + groove.height() * 0.45);
        sendMouse(bar, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int move = 1; move <= moves; ++move) {
            // A path that wanders up and down before it reaches the drop.
            const qreal along = static_cast<qreal>(move) / moves;
            // Every move but the last strays a tenth of the groove up or down in turn; the last
            // lands exactly on the drop.
            const qreal wander = move < moves ? (move % 2 ? -1 : 1) * groove.height() * 0.1 : 0;
            sendMouse(bar, QEvent::MouseMove, start + (drop - start) * along + QPointF(0, wander), Qt::LeftButton);
            // A paint after each move, so the view lays out what the handle shows on the way.
            view.viewport()->repaint();
        }
        const QRect dropped = scrollerPart(bar, QStyle::SC_ScrollBarSlider);
        // The value just before the release, which the release must leave as it is.
        const int droppedValue = bar->value();
        sendMouse(bar, QEvent::MouseButtonRelease, drop, Qt::NoButton);
        view.viewport()->repaint();
        QApplication::processEvents();
        QCOMPARE(bar->value(), droppedValue);
        const QRect released = scrollerPart(bar, QStyle::SC_ScrollBarSlider);
        // The handle within a pixel of where it was dropped.
        QVERIFY2(std::abs(released.top() - dropped.top()) <= 1,
            qPrintable(u"dropped at %1, then at %2"_s.arg(dropped.top()).arg(released.top())));
        places.append(view.positionAt(QPointF(1, 1)));
        // Index 40 is the long line.
        QCOMPARE(places.back().line, 40);
    }
    // Whatever the path, the same place shows at the top.
    QCOMPARE(places[1], places[0]);
    QCOMPARE(places[2], places[0]);
}

void TestLogTextView::scrollerEstimatesAHugeLog()
{
    ShownView shown(QSize(600, 300));
    LogTextView& view = shown.view;
    // 50,000 lines of three rows or so, every tenth of one row.
    const QString longBody(180, u'L');
    std::vector<StyledLine> lines;
    lines.reserve(50'000);
    // Each number with 180 L, every tenth line "short" instead.
    for (qsizetype number = 1; number <= 50'000; ++number)
        lines.push_back(colouredLine(number, number % 10 == 0 ? u"short"_s : longBody, blue));
    shown.show(StyledText(13, true).appended(std::move(lines)));
    // Laid out so far, before any scrolling; only what shows, under 20,000 characters for 50,000
    // lines.
    const qint64 laidOut = view.laidOutCharacters();
    // Only what shows was laid out; the rows of the others are estimated.
    QVERIFY(laidOut < 100 * 200);
    QScrollBar* bar = view.verticalScrollBar();
    const qreal cell = QFontMetricsF(view.font()).horizontalAdvance(u'x');
    const int perRow = static_cast<int>((view.viewport()->width() - 28) / cell);
    // Nine lines in ten take ceil(188 / perRow) rows, the tenth one; e.g. 70 cells a row gives 0.9
    // × 3 + 0.1 = 2.8 rows a line, about 140,000 for all.
    const double rowsPerLine = 0.9 * std::ceil(188.0 / perRow) + 0.1;
    QVERIFY2(std::abs(bar->maximum() - 50'000 * rowsPerLine) < 50'000 * rowsPerLine * 0.25,
        qPrintable(QString::number(bar->maximum())));

    // A value in the middle shows the middle of the log; the lines around it
    // are measured and the scroller corrected, without a jump of the view.
    bar->setValue(bar->maximum() / 2);
    const qsizetype middle = view.positionAt(QPointF(1, 1)).line;
    // Within 2,500 lines of the middle.
    QVERIFY2(std::abs(middle - 25'000) < 2'500, qPrintable(QString::number(middle)));
    view.viewport()->repaint();
    // The paint measures lines around and may correct the bar, but the line at the top stays.
    QCOMPARE(view.positionAt(QPointF(1, 1)).line, middle);
    QVERIFY(view.laidOutCharacters() - laidOut < 100 * 200);
    // Every value reaches the view: one row down shows one row further.
    const int value = bar->value();
    // The place one and a half font heights down, in the second row.
    const TextPosition second = view.positionAt(QPointF(1, QFontMetricsF(view.font()).height() * 1.5));
    bar->setValue(value + 1);
    // One value more brings that row to the top.
    QCOMPARE(view.positionAt(QPointF(1, QFontMetricsF(view.font()).height() / 2)), second);
}

void TestLogTextView::troughClickMovesOneScreen()
{
    ShownView shown;
    LogTextView& view = shown.view;
    // Fifty lines of 2,000 characters, each row different.
    std::vector<StyledLine> lines;
    // Each line's words carry its number and a four-digit count, so no two rows hold the same
    // text.
    for (int number = 1; number <= 50; ++number) {
        QString body;
        for (int word = 0; body.size() < 2000; ++word)
            body += u"w%1.%2 "_s.arg(number).arg(word, 4, 10, QChar(u'0'));
        lines.push_back(colouredLine(number, body, blue));
    }
    shown.show(StyledText(13, true).appended(lines));
    const qreal row = QFontMetricsF(view.font()).height();
    // Twelve and a half rows high: a screen is twelve rows.
    view.resize(view.width(), static_cast<int>(std::ceil(12.5 * row)));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QScrollBar* bar = view.verticalScrollBar();
    QCOMPARE(bar->value(), 0);
    // Twelve and a half rows high, so the page step is the 12 whole rows.
    QCOMPARE(bar->pageStep(), 12);
    // Over 750 rows: every line wraps into more than 15.
    QVERIFY(bar->maximum() > 50 * 15);

    // The row that the bottom edge cuts.
    const TextPosition before = view.positionAt(QPointF(1, view.viewport()->height() - 1));
    const QRect groove = scrollerPart(bar, QStyle::SC_ScrollBarGroove);
    // Three pixels above the groove's bottom, below the handle, which is at the top.
    const QPoint trough(groove.center().x(), groove.bottom() - 3);
    sendMouse(bar, QEvent::MouseButtonPress, trough, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, trough, Qt::NoButton);
    // What showed cut at the bottom now shows at the top.
    QCOMPARE(view.positionAt(QPointF(1, row / 4)), before);
    // The bar moved by about a page step.
    QVERIFY(std::abs(bar->value() - 12) <= 1);
    // Twelve rows on, still inside the first line.
    QCOMPARE(view.positionAt(QPointF(1, row / 4)).line, 0);

    // From the end, the trough above the handle goes back by a screen.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    const int endValue = bar->value();
    const TextPosition top = view.positionAt(QPointF(1, row / 4));
    // Three pixels below the groove's top, above the handle, which is at the end.
    const QPoint above(groove.center().x(), groove.top() + 3);
    sendMouse(bar, QEvent::MouseButtonPress, above, Qt::LeftButton);
    sendMouse(bar, QEvent::MouseButtonRelease, above, Qt::NoButton);
    QVERIFY(std::abs(bar->value() - (endValue - 12)) <= 1);
    // The former top row is now twelve rows down.
    QCOMPARE(view.positionAt(QPointF(1, 12 * row + row / 4)), top);
}

void TestLogTextView::dragPastASideScrollsAcross()
{
    ShownView shown;
    LogTextView& view = shown.view;
    std::vector<StyledLine> lines = styledLines(1, 5);
    lines.push_back(colouredLine(6, QString(5000, u'y'), blue));
    shown.show(StyledText(13, true).appended(lines), false);
    const QPointF start = lineStart(view, 5) + QPointF(60, 0);
    sendMouse(view.viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Thirty pixels past the right side, held there for 1.5 seconds while the view scrolls.
    const QPointF beyond(view.viewport()->width() + 30, start.y());
    sendMouse(view.viewport(), QEvent::MouseMove, beyond, Qt::LeftButton);
    QTest::qWait(1500);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, beyond, Qt::NoButton);
    // Scrolled further than a viewport's width.
    QVERIFY(view.horizontalScrollBar()->value() > view.viewport()->width());
    QVERIFY2(view.selectedText().size() > 300, qPrintable(QString::number(view.selectedText().size())));
    QVERIFY(view.selectedText().endsWith(u"yyyy"_s));

    // And back past the left side, to the start of the line.
    const QPointF before(-30, start.y());
    // A new press at the same start begins a new selection.
    sendMouse(view.viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    sendMouse(view.viewport(), QEvent::MouseMove, before, Qt::LeftButton);
    // Left of the viewport it scrolls back until the bar reaches 0, waiting up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(view.horizontalScrollBar()->value(), 0, 10000);
    QTest::qWait(100);
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, before, Qt::NoButton);
    // The selection reaches the line's start, number and TAB included.
    QVERIFY(view.selectedText().startsWith(u"6\t"_s));
}

void TestLogTextView::clickGesturesSelect_data()
{
    QTest::addColumn<int>("clicks");
    QTest::addColumn<qsizetype>("pressLine");
    QTest::addColumn<int>("pressColumn");
    QTest::addColumn<qsizetype>("dragLine"); // -1: no drag
    QTest::addColumn<int>("dragColumn");
    QTest::addColumn<QString>("selected");
    // Line i: "i+1 TAB alpha beta gamma"; "beta" at 8, "gamma" at 13.
    QTest::newRow("a drag selects characters") << 1 << qsizetype(1) << 9 << qsizetype(1) << 15 << u"eta ga"_s;
    QTest::newRow("a double-click selects a word") << 2 << qsizetype(1) << 9 << qsizetype(-1) << 0 << u"beta"_s;
    QTest::newRow("a double-click then a drag on extends by words")
        << 2 << qsizetype(1) << 9 << qsizetype(1) << 15 << u"beta gamma"_s;
    QTest::newRow("a double-click then a drag back extends by words")
        << 2 << qsizetype(1) << 15 << qsizetype(1) << 4 << u"alpha beta gamma"_s;
    QTest::newRow("a double-click then a drag down")
        << 2 << qsizetype(1) << 15 << qsizetype(2) << 3 << u"gamma\n3\talpha"_s;
    QTest::newRow("a triple-click selects the line")
        << 3 << qsizetype(2) << 9 << qsizetype(-1) << 0 << u"3\talpha beta gamma\n"_s;
    QTest::newRow("a triple-click then a drag down extends by lines")
        << 3 << qsizetype(1) << 9 << qsizetype(3) << 2
        << u"2\talpha beta gamma\n3\talpha beta gamma\n4\talpha beta gamma\n"_s;
    QTest::newRow("a triple-click then a drag up extends by lines")
        << 3 << qsizetype(3) << 9 << qsizetype(2) << 12 << u"3\talpha beta gamma\n4\talpha beta gamma\n"_s;
}

void TestLogTextView::clickGesturesSelect()
{
    QFETCH(int, clicks);
    QFETCH(qsizetype, pressLine);
    QFETCH(int, pressColumn);
    QFETCH(qsizetype, dragLine);
    QFETCH(int, dragColumn);
    QFETCH(QString, selected);
    ShownView shown;
    LogTextView& view = shown.view;
    std::vector<StyledLine> lines;
    for (int number = 1; number <= 5; ++number)
        lines.push_back(colouredLine(number, u"alpha beta gamma"_s, blue));
    shown.show(StyledText(13, true).appended(lines));
    QWidget* target = view.viewport();
    const QPointF press = pointAt(view, pressLine, pressColumn);
    // The second click goes as a double-click event and a third as a press again; each but the
    // last is released at once.
    for (int click = 1; click <= clicks; ++click) {
        sendMouse(target, click == 2 ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, press, Qt::LeftButton);
        if (click < clicks)
            sendMouse(target, QEvent::MouseButtonRelease, press, Qt::NoButton);
    }
    // With no drag the release comes at the press.
    QPointF end = press;
    if (dragLine >= 0) {
        // The leftmost point of the drag column.
        end = pointAt(view, dragLine, dragColumn);
        sendMouse(target, QEvent::MouseMove, (press + end) / 2, Qt::LeftButton);
        sendMouse(target, QEvent::MouseMove, end, Qt::LeftButton);
    }
    sendMouse(target, QEvent::MouseButtonRelease, end, Qt::NoButton);
    QCOMPARE(view.selectedText(), selected);
}

void TestLogTextView::primarySelectionFollowsEverySelection()
{
    QClipboard* clipboard = QApplication::clipboard();
    // Some platforms have no primary selection.
    if (!clipboard->supportsSelection())
        QSKIP("no primary selection on this platform (the X11 run checks it)");
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = styledText(20);
    shown.show(text);
    view.setFocus();
    auto primary = [&] { return clipboard->text(QClipboard::Selection); };

    click(view.viewport(), lineStart(view, 15));
    // Emptied after the click, so each check sees only what was selected since.
    clipboard->clear(QClipboard::Selection);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    // Two Shift+Right: the number "16".
    QCOMPARE(primary(), u"16"_s);
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(primary(), u"16\tPHP Warning: x"_s);
    click(view.viewport(), lineStart(view, 17), Qt::ShiftModifier);
    QCOMPARE(primary(), text.line(15).text + text.line(16).text);
    clipboard->clear(QClipboard::Selection);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(primary(), text.toPlainText());

    click(view.viewport(), lineStart(view, 15));
    clipboard->clear(QClipboard::Selection);
    QMenu* menu = view.createContextMenu();
    // The second action selects all, which fills the primary selection too.
    menu->actions()[1]->trigger();
    delete menu;
    QCOMPARE(primary(), text.toPlainText());
}

void TestLogTextView::shiftArrowsStepByCharacterAndWord_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QList<int>>("keys"); // Qt keys, Shift held; negative: with Ctrl too
    QTest::addColumn<QString>("selected");
    const QList<int> threeRight { Qt::Key_Right, Qt::Key_Right, Qt::Key_Right };
    QTest::newRow("an accent after its letter") << u"e\u0301tait"_s << threeRight << u"1\te\u0301"_s;
    QTest::newRow("an emoji with a skin tone") << u"👍🏽 ok"_s << threeRight << u"1\t👍🏽"_s;
    QTest::newRow("a flag") << u"🇫🇷 ok"_s << threeRight << u"1\t🇫🇷"_s;
    QTest::newRow("Cyrillic") << u"Жук"_s << threeRight << u"1\tЖ"_s;
    QTest::newRow("back over an emoji") << u"ok👍🏽"_s << QList<int> { Qt::Key_End, Qt::Key_Left } << u"1\tok"_s;
    QTest::newRow("words with Ctrl") << u"PHP Warning: İstanbul x"_s
                                     << QList<int> { -Qt::Key_Right, -Qt::Key_Right, -Qt::Key_Right }
                                     << u"1\tPHP Warning"_s;
    QTest::newRow("words back with Ctrl")
        << u"PHP Warning: İstanbul x"_s << QList<int> { Qt::Key_End, -Qt::Key_Left, -Qt::Key_Left }
        << u"1\tPHP Warning: "_s;
}

void TestLogTextView::shiftArrowsStepByCharacterAndWord()
{
    QFETCH(QString, body);
    QFETCH(QList<int>, keys);
    QFETCH(QString, selected);
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(StyledText(13, true).appended({ colouredLine(1, body, blue), colouredLine(2, u"next"_s, blue) }));
    view.setFocus();
    click(view.viewport(), lineStart(view, 0));
    for (int key : keys) {
        // A negative key means Ctrl as well; its absolute value is the key.
        const Qt::KeyboardModifiers modifiers = key < 0 ? Qt::ShiftModifier | Qt::ControlModifier : Qt::ShiftModifier;
        QTest::keyClick(&view, static_cast<Qt::Key>(std::abs(key)), modifiers);
    }
    QCOMPARE(view.selectedText(), selected);
}

void TestLogTextView::homeAndEndGoToTheEnds()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = styledText(300);
    shown.show(text);
    view.setFocus();
    drag(view.viewport(), lineStart(view, 297), lineStart(view, 298));
    const QString selected = view.selectedText();
    QScrollBar* bar = view.verticalScrollBar();

    // As in a read-only text area: the view goes to the ends, the selection stays.
    QTest::keyClick(&view, Qt::Key_Home);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(view.positionAt(QPointF(1, 12)), TextPosition {});
    QTest::keyClick(&view, Qt::Key_End);
    QVERIFY(isScrolledToEnd(view));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(isScrolledToEnd(view));
    // None of these moved the selection.
    QCOMPARE(view.selectedText(), selected);

    // With Shift they move the end of the selection: to the row's ends, the text's ends.
    click(view.viewport(), lineStart(view, 296) + QPointF(40, 0));
    // End with Shift selects from the click to the row's end: a tail of the line less its LF.
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
    QVERIFY(text.line(296).text.endsWith(view.selectedText() + u'\n'));
    QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier);
    // Home with Shift takes the cursor to the row's start: a head of the line up to the click.
    QVERIFY(text.line(296).text.startsWith(view.selectedText()));
    // With Ctrl the ends are the text's, and the view scrolls there.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(bar->value(), 0);
    QVERIFY(view.selectedText().startsWith(text.line(0).text));
    QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier | Qt::ControlModifier);
    QVERIFY(isScrolledToEnd(view));
    QVERIFY(view.selectedText().endsWith(text.line(299).text));
}

void TestLogTextView::focusIsShown()
{
    QWidget window;
    // A second focusable widget, so focus can leave the view and come back.
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto* view = new LogTextView(&window);
    view->setGeometry(0, 0, 400, 200);
    other->setGeometry(0, 210, 50, 20);
    window.resize(400, 240);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    view->updateView(styledText(30), true, 13);
    view->applyPendingText();
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    const QImage unfocused = view->viewport()->grab().toImage();
    // Backtab from the other widget gives focus back to the view.
    QTest::keyClick(&window, Qt::Key_Backtab);
    QTRY_VERIFY(view->hasFocus());
    const QImage focused = view->viewport()->grab().toImage();
    // The frame shows along the edges of the view; the text stays as it was.
    const QRect edge(0, 0, 2, focused.height());
    // Focused, fewer than half the edge pixels are the base colour; unfocused, all are.
    QVERIFY(pixelsNear(focused, edge, view->palette().color(QPalette::Base)) < edge.width() * edge.height() / 2);
    QVERIFY(pixelsNear(unfocused, edge, view->palette().color(QPalette::Base)) == edge.width() * edge.height());
}

void TestLogTextView::lineNumberKeepsABlankBeforeTheText()
{
    // Every size and number length: the TAB after the number is at least one
    // cell wide, and stays in the text.
    QWidget screen;
    // Sizes from 10 to 24 points.
    for (int points = 10; points <= 24; ++points) {
        StyledLineLayout::Settings settings;
        settings.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        settings.font.setPointSizeF(points);
        // A tab stop of 28 points in pixels, the one doubleClickSelectsAWord reckons with.
        settings.tabStopDistance = 28.0 * screen.logicalDpiX() / 72.0;
        settings.cellWidth = QFontMetricsF(settings.font).horizontalAdvance(u'x');
        for (int digits = 1; digits <= 10; ++digits) {
            for (const QChar digit : { u'1', u'5', u'8' }) {
                StyledLine line;
                line.text = QString(digits, digit) + u"\t[23-Nov-2025 10:00:00 UTC] x\n"_s;
                StyledLineLayout layout(line, settings);
                const QTextLine row = layout.layout(0).lineAt(0);
                // The TAB's width: from its start at column `digits` to its end.
                const qreal gap = row.cursorToX(digits + 1) - row.cursorToX(digits);
                // At least one x cell, less a hundredth for rounding.
                QVERIFY2(gap >= settings.cellWidth - 0.01,
                    qPrintable(
                        u"%1 pt, %2 digits: %3 < %4"_s.arg(points).arg(digits).arg(gap).arg(settings.cellWidth)));
                // The TAB stays a character in the line's text.
                QCOMPARE(layout.line().text[digits], u'\t');
            }
        }
    }
}

QTEST_MAIN(TestLogTextView)
#include "tst_LogTextView.moc"
