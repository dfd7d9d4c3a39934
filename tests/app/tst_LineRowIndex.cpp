#include "LineRowIndex.h"

#include <QTest>

class TestLineRowIndex : public QObject
{
    Q_OBJECT

private slots:
    void estimatedLinesShareTheRows();
    void measuredLinesCorrectTheRowsAfterThem();
    void everyLineIsFoundAtItsFirstRow();
    void linesAddedOrTakenAway();
    void measuresAsAFollowedLogGrowsAgreeWithAllAtOnce();
};

void TestLineRowIndex::estimatedLinesShareTheRows()
{
    LineRowIndex index;
    index.reset(10, 2.5);
    QCOMPARE(index.totalRows(), 25.0);
    QCOMPARE(index.rowsBefore(4), 10.0);
    QCOMPARE(index.placeOf(0).line, 0);
    QCOMPARE(index.placeOf(5).line, 2);
    QCOMPARE(index.placeOf(5).fraction, 0.0);
    QCOMPARE(index.placeOf(6.25).line, 2);
    QCOMPARE(index.placeOf(6.25).fraction, 0.5);
    // Past the end: the bottom of the last line.
    QCOMPARE(index.placeOf(1000).line, 9);
    QVERIFY(index.placeOf(1000).fraction < 1.0);
    // An estimate under one row counts one: every line takes a row.
    index.reset(4, 0.2);
    QCOMPARE(index.totalRows(), 4.0);
}

void TestLineRowIndex::measuredLinesCorrectTheRowsAfterThem()
{
    LineRowIndex index;
    index.reset(10, 2.5);
    index.setRows(3, 10);
    index.setRows(7, 1);
    QCOMPARE(index.rowsOf(3), 10.0);
    QCOMPARE(index.rowsOf(4), 2.5);
    QCOMPARE(index.totalRows(), 25.0 + 7.5 - 1.5);
    QCOMPARE(index.rowsBefore(3), 7.5);
    QCOMPARE(index.rowsBefore(4), 17.5);
    QCOMPARE(index.rowsBefore(8), 17.5 + 3 * 2.5 + 1);
    QCOMPARE(index.placeOf(12.5).line, 3);
    QCOMPARE(index.placeOf(12.5).fraction, 0.5);
    QCOMPARE(index.placeOf(17.5).line, 4);
    QCOMPARE(index.placeOf(25.5).line, 7);
    QCOMPARE(index.placeOf(26).line, 8);
    // Measured again, differently: the rows follow.
    index.setRows(3, 3);
    QCOMPARE(index.rowsBefore(4), 10.5);
    QCOMPARE(index.placeOf(10.5).line, 4);
}

void TestLineRowIndex::everyLineIsFoundAtItsFirstRow()
{
    LineRowIndex index;
    index.reset(500, 1.7);
    for (qsizetype line = 0; line < 500; line += 7)
        index.setRows(line, static_cast<int>(line % 13) + 1);
    for (qsizetype line = 0; line < 500; ++line) {
        const double row = index.rowsBefore(line);
        QCOMPARE(index.placeOf(row).line, line);
        QCOMPARE(index.placeOf(row + index.rowsOf(line) * 0.99).line, line);
        QVERIFY(index.rowsBefore(line + 1) > row);
    }
}

void TestLineRowIndex::linesAddedOrTakenAway()
{
    LineRowIndex index;
    index.reset(10, 2);
    index.setRows(2, 5);
    index.setRows(8, 9);
    index.setLineCount(20);
    QCOMPARE(index.totalRows(), 20 * 2.0 + 3 + 7);
    QCOMPARE(index.placeOf(index.rowsBefore(15)).line, 15);
    // Fewer lines (a new text that starts the same): measures past them go.
    index.setLineCount(5);
    QCOMPARE(index.totalRows(), 5 * 2.0 + 3);
    index.setLineCount(10);
    QCOMPARE(index.rowsOf(8), 2.0);
}

void TestLineRowIndex::measuresAsAFollowedLogGrowsAgreeWithAllAtOnce()
{
    // Lines come at the end and are measured as they come into sight, with
    // queries in between and now and then a line above measured again; an
    // index given the same measures in one go answers the same.
    constexpr qsizetype total = 3000;
    const auto rowsOfLine = [](qsizetype line) { return static_cast<int>((line * 7919) % 5) + 1; };
    LineRowIndex growing;
    growing.reset(0, 1.5);
    for (qsizetype line = 0; line < total; ++line) {
        growing.setLineCount(line + 1);
        growing.setRows(line, rowsOfLine(line));
        if (line % 97 == 0 && line > 10)
            growing.setRows(line - 10, rowsOfLine(line - 10) + 1); // a line above changes
        QVERIFY(growing.rowsBefore(line + 1) > growing.rowsBefore(line));
    }
    LineRowIndex atOnce;
    atOnce.reset(total, 1.5);
    for (qsizetype line = 0; line < total; ++line)
        atOnce.setRows(line, rowsOfLine(line) + (line % 97 == 87 && line + 10 < total ? 1 : 0));
    QCOMPARE(growing.totalRows(), atOnce.totalRows());
    for (qsizetype line = 0; line <= total; line += 13) {
        QCOMPARE(growing.rowsBefore(line), atOnce.rowsBefore(line));
        const double row = atOnce.rowsBefore(line) + 0.5;
        QCOMPARE(growing.placeOf(row).line, atOnce.placeOf(row).line);
        QCOMPARE(growing.placeOf(row).fraction, atOnce.placeOf(row).fraction);
    }
}

QTEST_APPLESS_MAIN(TestLineRowIndex)
#include "tst_LineRowIndex.moc"
