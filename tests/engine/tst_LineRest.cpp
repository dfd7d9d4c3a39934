// Text cut into pieces at every place gives the lines of the whole text.

#include "LineRest.h"
#include "TextLines.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList linesOf(const QString& text)
{
    QStringList lines;
    TextLines::forEachLine(text, [&](QStringView line) { lines << line.toString(); });
    return lines;
}

// The lines of `pieces` given in turn, the rest shown at the end.
template <typename Text> QStringList linesOfPieces(const QList<Text>& pieces)
{
    const auto decoded = [](const Text& text) {
        if constexpr (std::is_same_v<Text, QByteArray>)
            return TextLines::decodeUtf8(text);
        else
            return text;
    };
    LineRest<Text> rest;
    QStringList lines;
    for (const Text& piece : pieces)
        lines << linesOf(decoded(rest.complete(piece)));
    lines << linesOf(decoded(rest.takeRest()));
    return lines;
}

} // namespace

class tst_LineRest : public QObject
{
    Q_OBJECT

private slots:
    void piecesCutAnywhereGiveTheWholeLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("LF") << QByteArray("first\nsecond line\n\nlast");
        QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n\r\nc\r\n");
        QTest::newRow("lone CRs") << QByteArray("a\rb\r\rc\r");
        QTest::newRow("LF CR") << QByteArray("a\n\rb\n\r");
        QTest::newRow("Unicode terminators") << QByteArray("a\xC2\x85"
                                                           "b\xE2\x80\xA8"
                                                           "c\xE2\x80\xA9\xE2\x80\xA9");
        QTest::newRow("multi-byte characters") << QByteArray("caf\xC3\xA9\n\xD0\x96\xF0\x9F\x98\x80\xC4\xB0\n\xC3\xA9");
        QTest::newRow("ill-formed bytes") << QByteArray("\xFF\xE2\x80\n\xC2\n\x85\xE2\xC2\x85x");
    }

    void piecesCutAnywhereGiveTheWholeLines()
    {
        QFETCH(QByteArray, bytes);
        const QStringList expected = linesOf(TextLines::decodeUtf8(bytes));
        for (qsizetype first = 0; first <= bytes.size(); ++first) {
            for (qsizetype second = first; second <= bytes.size(); ++second) {
                const QList<QByteArray> pieces { bytes.first(first), bytes.sliced(first, second - first),
                    bytes.sliced(second) };
                if (linesOfPieces(pieces) != expected)
                    QFAIL(qPrintable(u"bytes cut at %1 and %2"_s.arg(first).arg(second)));
                // The same cut in decoded text, where it falls between characters.
                const QString text = TextLines::decodeUtf8(bytes);
                if (second <= text.size()) {
                    const QList<QString> textPieces { text.first(first), text.sliced(first, second - first),
                        text.sliced(second) };
                    if (linesOfPieces(textPieces) != expected)
                        QFAIL(qPrintable(u"text cut at %1 and %2"_s.arg(first).arg(second)));
                }
            }
        }
    }

    void restShownEarlyStaysALine()
    {
        LineRest<QByteArray> rest;
        QCOMPARE(rest.complete("one\ntw"), QByteArray("one\n"));
        QCOMPARE(rest.takeRest(), QByteArray("tw"));
        QVERIFY(rest.isEmpty());
        QCOMPARE(rest.complete("o\n"), QByteArray("o\n")); // a line of its own
        // Its terminator ends the line shown; a second one is an empty line.
        QCOMPARE(rest.complete("x"), QByteArray());
        QCOMPARE(rest.takeRest(), QByteArray("x"));
        QCOMPARE(rest.complete("\n"), QByteArray());
        QCOMPARE(rest.complete("\n"), QByteArray("\n"));
        // CR LF, also cut between CR and LF.
        rest.complete("y");
        rest.takeRest();
        QCOMPARE(rest.complete("\r"), QByteArray());
        QCOMPARE(rest.complete("\nz\n"), QByteArray("z\n"));
        QCOMPARE(rest.complete("w\r"), QByteArray("w\r"));
        QCOMPARE(rest.complete("\n"), QByteArray());
        QCOMPARE(rest.complete("\n"), QByteArray("\n"));
        // Another text: its first LF is a line of its own.
        rest.complete("v");
        rest.takeRest();
        rest.clear();
        QCOMPARE(rest.complete("\n"), QByteArray("\n"));
    }
};

QTEST_GUILESS_MAIN(tst_LineRest)
#include "tst_LineRest.moc"
