// The inline code-unit search and count against a plain loop: every length
// around the vector width, every position, and texts long enough to fill the
// count's lanes more than once.

#include "CodeUnitSearch.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The expected count: std::count over the raw UTF-16 units, with no vector paths.
qsizetype plainCount(QStringView text, char16_t unit)
{
    return std::count(text.utf16(), text.utf16() + text.size(), unit);
}

// The expected find: a scan from `from` that returns -1 when no unit matches, which includes a
// start equal to the size.
qsizetype plainFind(QStringView text, char16_t unit, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text.utf16()[i] == unit)
            return i;
    }
    return -1;
}

} // namespace

class tst_CodeUnitSearch : public QObject
{
    Q_OBJECT

private slots:
    void everyLengthAndPosition()
    {
        for (qsizetype length = 0; length <= 40; ++length) {
            // The value at = -1 gives a text with no line feed, so both searches must handle the
            // no-match case at every length from 0 to 40.
            for (qsizetype at = -1; at < length; ++at) {
                QString text(length, u'a');
                if (at >= 0)
                    text[at] = u'\n';
                // A second line feed at at/2 checks that find stops at the first match. For
                // example, length 10 and at 6 put feeds at 3 and 6: from 0 gives 3, from 4 gives
                // 6, from 7 gives -1.
                if (at >= 2)
                    text[at / 2] = u'\n';
                QCOMPARE(CodeUnitSearch::count(text, u'\n'), plainCount(text, u'\n'));
                // `from` runs up to and including the length, so a search that starts at the very
                // end is checked too.
                for (qsizetype from = 0; from <= length; ++from)
                    QCOMPARE(CodeUnitSearch::find(text, u'\n', from), plainFind(text, u'\n', from));
            }
        }
    }

    void longTexts_data()
    {
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<int>("everyNth"); // 1: every unit matches
        QTest::newRow("all match, lanes filled once and more") << qsizetype(300'000) << 1;
        QTest::newRow("all match, exactly one fill") << qsizetype(0x7FFF * 8) << 1;
        QTest::newRow("all match, one fill and a tail") << qsizetype(0x7FFF * 8 + 7) << 1;
        // 1,048,576 UTF-16 units make 2 MiB. A feed at every 97th index from 0 gives
        // floor(1,048,575 / 97) + 1 = 10,811 line feeds.
        QTest::newRow("2 MiB line, one in 97") << qsizetype(1'048'576) << 97;
    }

    void longTexts()
    {
        QFETCH(qsizetype, length);
        QFETCH(int, everyNth);
        QString text(length, u'x');
        for (qsizetype i = 0; i < length; i += everyNth)
            text[i] = u'\n';
        QCOMPARE(CodeUnitSearch::count(text, u'\n'), plainCount(text, u'\n'));
    }

    void randomTextsAndUnitsAboveAscii()
    {
        QRandomGenerator random(20261214);
        for (int round = 0; round < 200; ++round) {
            QString text(random.bounded(1, 2000), Qt::Uninitialized);
            for (QChar& c : text)
                c = QChar(char16_t(random.bounded(3) == 0 ? 0xFFFF : random.bounded(0x20, 0x24)));
            // 0xFFFF checks a unit whose high bits are all set next to ASCII units; 0x20 and 0x23
            // are the lowest and highest of the other values.
            for (char16_t unit : { char16_t(0x20), char16_t(0x23), char16_t(0xFFFF) }) {
                QCOMPARE(CodeUnitSearch::count(text, unit), plainCount(text, unit));
                QCOMPARE(CodeUnitSearch::find(text, unit), plainFind(text, unit, 0));
            }
        }
    }
};

QTEST_GUILESS_MAIN(tst_CodeUnitSearch)
#include "tst_CodeUnitSearch.moc"
