#include "LogDocumentLayout.h"
#include "LogTextView.h"
#include "StyledText.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <vector>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(QList<TextRun>)
Q_DECLARE_METATYPE(QList<QTextLayout::FormatRange>)

namespace {

const QColor red(0xFF, 0x3B, 0x30);
const QColor blue(0x0A, 0x84, 0xFF);
const QColor grey(0x8E, 0x8E, 0x93);
const QColor purple(0xAF, 0x52, 0xDE);
const QColor marker(0xFF, 0xD6, 0x0A, 90);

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

TextRun boldRun(int start, int length)
{
    TextRun run;
    run.start = start;
    run.length = length;
    run.setsBold = true;
    run.bold = true;
    return run;
}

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

// "number TAB text LF", coloured like a severity line with a grey number.
StyledLine styledLine(qsizetype number, const QString& text)
{
    StyledLine line;
    line.text = QString::number(number) + u'\t' + text + u'\n';
    const auto length = static_cast<int>(line.text.size());
    const auto digits = static_cast<int>(QString::number(number).size());
    line.runs = { colour(0, length, number % 2 ? red : blue), colour(0, digits, grey), boldRun(digits + 1, 4) };
    return line;
}

std::vector<StyledLine> styledLines(qsizetype first, qsizetype count, const QString& text = u"PHP Warning: x"_s)
{
    std::vector<StyledLine> lines;
    for (qsizetype i = 0; i < count; ++i)
        lines.push_back(styledLine(first + i, text));
    return lines;
}

StyledText styledText(qsizetype count, double fontSize = 13.0)
{
    return StyledText(fontSize, true).appended(styledLines(1, count));
}

bool isScrolledToEnd(const LogTextView& view)
{
    return view.verticalScrollBar()->value() == view.verticalScrollBar()->maximum();
}

// The last line of the text is inside the visible part of the view.
bool lastLineVisible(const LogTextView& view, qsizetype lineCount)
{
    const QTextBlock block = view.document()->findBlockByNumber(static_cast<int>(lineCount - 1));
    const QRect box = view.cursorRect(QTextCursor(block));
    return box.bottom() > 0 && box.top() < view.viewport()->height();
}

} // namespace

class TestLogTextView : public QObject
{
    Q_OBJECT

private slots:
    void formatRanges_data();
    void formatRanges();
    void showsTheWholeTextAndScrollsToEnd();
    void everyNewTextScrollsToEndAndDropsSelection();
    void appendedLinesExtendTheShownText();
    void unrelatedTextReplacesTheShownText();
    void theLastOfSeveralTextsWins();
    void emptyTextEmptiesTheView();
    void paintedBlocksCarryTheirLineFormats();
    void wrappingSwitchesScrollingAndLineBreaking();
    void textFontSizeWins();
};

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
    QTest::newRow("layers past the end are cut, the line feed has no place") << QList<TextRun> { colour(0, 11, red),
        colour(8, 40, blue) } << 10 << QList<QTextLayout::FormatRange> { range(0, 8, red), range(8, 2, blue) };
    QTest::newRow("an empty layer changes nothing") << QList<TextRun> { colour(0, 10, red), colour(4, 0, blue) } << 10
                                                    << QList<QTextLayout::FormatRange> { range(0, 10, red) };
    QTest::newRow("uncovered characters keep the default")
        << QList<TextRun> { colour(2, 3, red) } << 10 << QList<QTextLayout::FormatRange> { range(2, 3, red) };
}

void TestLogTextView::formatRanges()
{
    QFETCH(QList<TextRun>, runs);
    QFETCH(int, length);
    QFETCH(QList<QTextLayout::FormatRange>, expected);
    StyledLine line;
    line.text = QString(length, u'x') + u'\n';
    line.runs = runs;
    const QList<QTextLayout::FormatRange> actual = LogDocumentLayout::formatRanges(line, length);
    QCOMPARE(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        QCOMPARE(actual[i].start, expected[i].start);
        QCOMPARE(actual[i].length, expected[i].length);
        QCOMPARE(actual[i].format, expected[i].format);
    }
}

void TestLogTextView::showsTheWholeTextAndScrollsToEnd()
{
    LogTextView view;
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const StyledText text = styledText(500);
    view.updateView(text, true, 13);
    QVERIFY(view.hasPendingText()); // shown on the next turn of the event loop
    QTRY_VERIFY(!view.hasPendingText());

    QCOMPARE(view.toPlainText(), text.toPlainText());
    QCOMPARE(view.document()->blockCount(), 501); // and the empty line after the last LF
    QVERIFY(isScrolledToEnd(view));
    QVERIFY(lastLineVisible(view, 500));
}

void TestLogTextView::everyNewTextScrollsToEndAndDropsSelection()
{
    LogTextView view;
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const StyledText first = styledText(300);
    view.setText(first);
    view.applyPendingText();

    // The reader scrolls up and selects; the same text handed over again
    // (any refresh) still brings the view to the end.
    view.verticalScrollBar()->setValue(0);
    view.selectAll();
    QVERIFY(view.textCursor().hasSelection());
    view.setText(first);
    QTRY_VERIFY(!view.hasPendingText());
    QVERIFY(isScrolledToEnd(view));
    QVERIFY(!view.textCursor().hasSelection());

    view.verticalScrollBar()->setValue(0);
    view.selectAll();
    const StyledText longer = first.appended(styledLines(301, 5));
    view.setText(longer);
    QTRY_VERIFY(!view.hasPendingText());
    QVERIFY(isScrolledToEnd(view));
    QVERIFY(lastLineVisible(view, 305));
    QVERIFY(!view.textCursor().hasSelection());
}

void TestLogTextView::appendedLinesExtendTheShownText()
{
    LogTextView view;
    view.resize(600, 300);
    const StyledText first = styledText(50);
    view.setText(first);
    view.applyPendingText();
    const QTextBlock firstBlock = view.document()->firstBlock();

    const StyledText more = first.appended(styledLines(51, 3, u"appended"_s));
    QVERIFY(more.extends(first));
    view.setText(more);
    view.applyPendingText();

    QCOMPARE(view.toPlainText(), more.toPlainText());
    QCOMPARE(view.document()->blockCount(), 54);
    // The lines already shown were kept, not rebuilt.
    QVERIFY(view.document()->firstBlock() == firstBlock);
    QCOMPARE(view.document()->findBlockByNumber(52).text(), u"53\tappended"_s);
    QCOMPARE(view.shownText().lineCount(), 53);
}

void TestLogTextView::unrelatedTextReplacesTheShownText()
{
    LogTextView view;
    view.resize(600, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setText(styledText(3));
    view.applyPendingText();
    view.grab();

    // A filtered render: other lines, other storage, other colours.
    std::vector<StyledLine> kept = styledLines(7, 2, u"kept"_s);
    kept[0].runs = { colour(0, 6, purple) };
    const StyledText filtered = StyledText(13, true).appended(kept);
    view.setText(filtered);
    view.applyPendingText();
    view.grab();
    QCOMPARE(view.toPlainText(), u"7\tkept\n8\tkept\n"_s);
    QCOMPARE(view.document()->blockCount(), 3);
    // The first block, which survives a replacement, shows the new line's formats.
    QCOMPARE(
        view.document()->firstBlock().layout()->formats(), QList<QTextLayout::FormatRange> { range(0, 6, purple) });
}

void TestLogTextView::theLastOfSeveralTextsWins()
{
    LogTextView view;
    view.setText(styledText(10));
    view.setText(StyledText(13, true).appended(styledLines(1, 1, u"second"_s)));
    view.setText(StyledText(13, true).appended(styledLines(1, 1, u"third"_s)));
    QTRY_VERIFY(!view.hasPendingText());
    QCOMPARE(view.toPlainText(), u"1\tthird\n"_s);
}

void TestLogTextView::emptyTextEmptiesTheView()
{
    LogTextView view;
    view.setText(styledText(20));
    view.applyPendingText();
    view.setText(StyledText());
    view.applyPendingText();
    QVERIFY(view.toPlainText().isEmpty());
    QCOMPARE(view.document()->blockCount(), 1);
    QVERIFY(isScrolledToEnd(view));
}

void TestLogTextView::paintedBlocksCarryTheirLineFormats()
{
    LogTextView view;
    view.resize(700, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const StyledText text = styledText(2000);
    view.setText(text);
    view.applyPendingText();
    view.grab(); // paints the visible lines

    const int lastLine = 1999;
    const QTextBlock block = view.document()->findBlockByNumber(lastLine);
    const QList<QTextLayout::FormatRange> expected
        = LogDocumentLayout::formatRanges(text.line(lastLine), block.length() - 1);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(block.layout()->formats(), expected);

    // Lines appended later get theirs when they show.
    const StyledText more = text.appended(styledLines(2001, 2, u"Fatal"_s));
    view.setText(more);
    view.applyPendingText();
    view.grab();
    const QTextBlock appended = view.document()->findBlockByNumber(2001);
    QCOMPARE(appended.layout()->formats(), LogDocumentLayout::formatRanges(more.line(2001), appended.length() - 1));
    // The block that was the empty last line now holds line 2001 with its formats.
    const QTextBlock reused = view.document()->findBlockByNumber(2000);
    QCOMPARE(reused.layout()->formats(), LogDocumentLayout::formatRanges(more.line(2000), reused.length() - 1));
}

void TestLogTextView::wrappingSwitchesScrollingAndLineBreaking()
{
    LogTextView view;
    view.resize(400, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const StyledText text = StyledText(13, true).appended(styledLines(1, 3, QString(400, u'w')));

    view.updateView(text, true, 13);
    view.applyPendingText();
    QCOMPARE(view.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(view.document()->firstBlock().layout()->lineCount() > 1);

    view.updateView(text, false, 13);
    view.applyPendingText();
    QCOMPARE(view.lineWrapMode(), QPlainTextEdit::NoWrap);
    QCOMPARE(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    view.grab();
    QCOMPARE(view.document()->lastBlock().previous().layout()->lineCount(), 1);
    QVERIFY(view.horizontalScrollBar()->maximum() > 0);

    view.updateView(text, true, 13);
    view.applyPendingText();
    view.grab();
    QVERIFY(view.document()->lastBlock().previous().layout()->lineCount() > 1);
    QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
}

void TestLogTextView::textFontSizeWins()
{
    LogTextView view;
    view.updateView(StyledText(), true, 18);
    view.applyPendingText();
    QCOMPARE(view.font().pointSizeF(), 18.0);
    QCOMPARE(view.font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());

    // The rendered text carries its own size, which wins until the next render.
    view.updateView(styledText(3, 11), true, 20);
    view.applyPendingText();
    QCOMPARE(view.font().pointSizeF(), 11.0);
}

QTEST_MAIN(TestLogTextView)
#include "tst_LogTextView.moc"
