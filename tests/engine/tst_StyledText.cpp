#include "StyledText.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

std::vector<StyledLine> makeLines(int first, int count)
{
    std::vector<StyledLine> lines;
    for (int i = first; i < first + count; ++i)
        lines.push_back(StyledLine { QString::number(i) + u"\tline\n"_s, {} });
    return lines;
}

QStringList numbers(const StyledText& text)
{
    QStringList result;
    for (qsizetype i = 0; i < text.lineCount(); ++i)
        result << text.line(i).text.section(u'\t', 0, 0);
    return result;
}

} // namespace

class tst_StyledText : public QObject
{
    Q_OBJECT
private slots:
    void emptyText();
    void appendKeepsOlderCopiesUnchanged();
    void branchFromOlderCopyCopiesItsPrefix();
    void appendingToNewestSharesStorage();
    void lineFeedCount();
    void extendsNeedsSameAttributes();
};

void tst_StyledText::emptyText()
{
    const StyledText text(15.0, false);
    QVERIFY(text.isEmpty());
    QCOMPARE(text.lineFeedCount(), 0);
    QCOMPARE(text.toPlainText(), QString());
    QCOMPARE(text.fontSize(), 15.0);
    QVERIFY(!text.wrapLines());
    QCOMPARE(StyledText().appended({}).lineCount(), 0);
}

void tst_StyledText::appendKeepsOlderCopiesUnchanged()
{
    const StyledText base = StyledText().appended(makeLines(1, 3));
    const StyledText longer = base.appended(makeLines(4, 2));
    QCOMPARE(base.lineCount(), 3);
    QCOMPARE(longer.lineCount(), 5);
    QCOMPARE(numbers(base), QStringList({ u"1"_s, u"2"_s, u"3"_s }));
    QCOMPARE(numbers(longer), QStringList({ u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s }));
    QCOMPARE(longer.toPlainText(), u"1\tline\n2\tline\n3\tline\n4\tline\n5\tline\n"_s);
}

void tst_StyledText::branchFromOlderCopyCopiesItsPrefix()
{
    const StyledText base = StyledText().appended(makeLines(1, 2));
    const StyledText first = base.appended(makeLines(10, 1));
    const StyledText second = base.appended(makeLines(20, 2)); // base is no longer the newest
    QCOMPARE(numbers(first), QStringList({ u"1"_s, u"2"_s, u"10"_s }));
    QCOMPARE(numbers(second), QStringList({ u"1"_s, u"2"_s, u"20"_s, u"21"_s }));
    QCOMPARE(numbers(base), QStringList({ u"1"_s, u"2"_s }));
    QVERIFY(first.extends(base));
    QVERIFY(!second.extends(base)); // a branch has storage of its own
    QVERIFY(!second.extends(first));
    const StyledText third = first.appended(makeLines(11, 1));
    QCOMPARE(numbers(third), QStringList({ u"1"_s, u"2"_s, u"10"_s, u"11"_s }));
}

void tst_StyledText::appendingToNewestSharesStorage()
{
    StyledText text = StyledText(13.0, true).appended(makeLines(1, 1000));
    const StyledLine* firstLine = &text.line(0);
    const StyledText snapshot = text;
    for (int i = 0; i < 50; ++i)
        text = text.appended(makeLines(1001 + i * 100, 100));
    QCOMPARE(text.lineCount(), 6000);
    // The lines already there were neither copied nor moved.
    QCOMPARE(&text.line(0), firstLine);
    QVERIFY(text.extends(snapshot));
    QCOMPARE(snapshot.lineCount(), 1000);
    QCOMPARE(text.line(5999).text, u"6000\tline\n"_s);
}

void tst_StyledText::lineFeedCount()
{
    std::vector<StyledLine> lines = makeLines(1, 3);
    lines.push_back(StyledLine { u"no line feed"_s, {} });
    lines.push_back(StyledLine { u"two\n\n"_s, {} });
    const StyledText text = StyledText().appended(std::move(lines));
    QCOMPARE(text.lineFeedCount(), 5);
    const StyledText more = text.appended(makeLines(4, 2));
    QCOMPARE(more.lineFeedCount(), 7);
    QCOMPARE(text.lineFeedCount(), 5);
}

void tst_StyledText::extendsNeedsSameAttributes()
{
    const StyledText a(13.0, true);
    QVERIFY(a.extends(a));
    QVERIFY(!StyledText(13.0, true).extends(a)); // separate storage
    const StyledText b = a.appended(makeLines(1, 1));
    QVERIFY(b.extends(a));
    QVERIFY(!a.extends(b)); // shorter
}

QTEST_GUILESS_MAIN(tst_StyledText)
#include "tst_StyledText.moc"
