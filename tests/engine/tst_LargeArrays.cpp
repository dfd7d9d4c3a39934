#include "LargeArrays.h"
#include "TextLines.h"

#include <QTest>

using namespace Qt::StringLiterals;

// Strings and byte arrays from LargeArrays behave as Qt's own values, on
// both sides of the size from which they go on huge pages: the sanitizer
// build checks that Qt frees them as it frees its own.
class tst_LargeArrays : public QObject
{
    Q_OBJECT

private slots:
    void sizes_data();
    void stringIsAnOrdinaryValue();
    void stringIsAnOrdinaryValue_data() { sizes_data(); }
    void bytesAreAnOrdinaryValue();
    void bytesAreAnOrdinaryValue_data() { sizes_data(); }
    void decodedLinesLargerThanAHugePage();
};

void tst_LargeArrays::sizes_data()
{
    QTest::addColumn<qsizetype>("size");
    constexpr qsizetype hugePage = 2 * 1024 * 1024;
    for (const qsizetype size : { qsizetype(0), qsizetype(1), qsizetype(4096), hugePage / 2 - 16, hugePage / 2,
             hugePage - 17, hugePage - 16, hugePage, hugePage + 1, 3 * hugePage + 5 })
        QTest::addRow("%lld", static_cast<long long>(size)) << size;
}

void tst_LargeArrays::stringIsAnOrdinaryValue()
{
    QFETCH(qsizetype, size);
    QString text = LargeArrays::uninitializedString(size);
    QCOMPARE(text.size(), size);
    QCOMPARE(text.utf16()[size], u'\0');
    for (qsizetype i = 0; i < size; ++i)
        text[i] = QChar(char16_t(u'a' + i % 26));

    // A copy shares, a change detaches, growing and shrinking keep the text.
    const QString copy = text;
    text.append(u"-end"_s);
    text.prepend(u"start-"_s);
    QCOMPARE(copy.size(), size);
    QCOMPARE(text.size(), size + 10);
    QVERIFY(text.startsWith(u"start-"_s));
    QVERIFY(text.endsWith(u"-end"_s));
    QCOMPARE(QStringView(text).sliced(6, size), QStringView(copy));
    if (size > 0)
        QCOMPARE(copy.back(), QChar(char16_t(u'a' + (size - 1) % 26)));

    // Growing in place, once it is the only owner.
    QString alone = copy;
    alone.resize(size + 100, u'z');
    QCOMPARE(alone.size(), size + 100);
    QCOMPARE(alone.back(), u'z');
    alone.truncate(size / 2);
    alone.squeeze();
    QCOMPARE(alone, copy.left(size / 2));
}

void tst_LargeArrays::bytesAreAnOrdinaryValue()
{
    QFETCH(qsizetype, size);
    QByteArray bytes = LargeArrays::uninitializedBytes(size);
    QCOMPARE(bytes.size(), size);
    QCOMPARE(bytes.constData()[size], '\0');
    std::fill(bytes.begin(), bytes.end(), 'x');
    const QByteArray copy = bytes;
    bytes.append("tail");
    QCOMPARE(copy.size(), size);
    QCOMPARE(bytes.size(), size + 4);
    QCOMPARE(bytes.count('x'), size);
    QVERIFY(bytes.endsWith("tail"));
    bytes.truncate(1);
    QCOMPARE(copy.count('x'), size);
}

void tst_LargeArrays::decodedLinesLargerThanAHugePage()
{
    // 3 MiB of lines (a 6 MiB block of text), of which only some are kept
    // while the rest are dropped on the way: the kept ones stay whole after
    // the block's own reference is gone.
    QByteArray log;
    for (int i = 0; log.size() < 3 * 1024 * 1024; ++i)
        log += "[14-Dec-2026 10:00:00 UTC] PHP Notice:  line " + QByteArray::number(i) + " caf\xC3\xA9\r\n";
    QList<QString> kept;
    qsizetype seen = 0;
    TextLines::forEachDecodedLine(log, [&](QString&& line) {
        if (seen++ % 1000 == 0)
            kept.append(std::move(line));
    });
    QVERIFY(seen > 40'000);
    QCOMPARE(kept.size(), (seen + 999) / 1000);
    for (qsizetype k = 0; k < kept.size(); ++k) {
        QCOMPARE(kept[k], u"[14-Dec-2026 10:00:00 UTC] PHP Notice:  line %1 café"_s.arg(k * 1000));
        QCOMPARE(kept[k].utf16()[kept[k].size()], u'\0');
    }
}

QTEST_GUILESS_MAIN(tst_LargeArrays)
#include "tst_LargeArrays.moc"
