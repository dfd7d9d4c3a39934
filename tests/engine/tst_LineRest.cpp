// Text cut into pieces at every place gives the lines of the whole text.

#include "LineRest.h"
#include "TextLines.h"
#include "Utf8Decoder.h"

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

    void textShownWithoutThisJoinerContinues_data()
    {
        QTest::addColumn<bool>("early");
        QTest::addColumn<QByteArray>("bytes");
        const QList<std::pair<const char*, QByteArray>> texts {
            { "LF", "a\nbc\n\nd\n" },
            { "CR LF", "a\r\nbc\r\n\r\nd\r\n" },
            { "lone CRs", "a\rbc\r\rd\r" },
            { "Unicode terminators",
                "a\xC2\x85"
                "bc\xE2\x80\xA8\n" },
            { "multi-byte characters", "\xC3\xA9\n\xF0\x9F\x98\x80x\r\n\xD0\x96\xE2\x82\xAC" },
            { "ill-formed bytes", "a\xFF\xE2\x80\n\xC2x\xE2\x82" },
        };
        for (const auto& [name, bytes] : texts) {
            QTest::addRow("open, %s", name) << false << bytes;
            QTest::addRow("rest shown early, %s", name) << true << bytes;
        }
    }

    void textShownWithoutThisJoinerContinues()
    {
        // The first bytes are shown as lines at once, either as an open shows
        // a file or as a rest that waited too long, the others come in two
        // pieces. The start of a character cut by the first bytes is held
        // for its rest. A cut between two lines, or inside a terminator,
        // gives the lines of the whole; a cut inside a line leaves its start
        // shown as a line of its own.
        QFETCH(bool, early);
        QFETCH(QByteArray, bytes);
        for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
            const QByteArray before = bytes.first(cut);
            const qsizetype unfinished = Utf8Decoder::incompleteEnd(before);
            const QByteArray shownBytes = before.chopped(unfinished);
            const QString afterText = TextLines::decodeUtf8(bytes.sliced(shownBytes.size()));
            const bool cutInsideALine = TextLines::endOf(shownBytes) == TextLines::End::line && !afterText.isEmpty()
                && linesOf(afterText).value(0).size() > 0;
            const QStringList expected = cutInsideALine
                ? linesOf(TextLines::decodeUtf8(shownBytes)) + linesOf(afterText)
                : linesOf(TextLines::decodeUtf8(bytes));
            const QByteArray after = bytes.sliced(cut);
            for (qsizetype second = 0; second <= after.size(); ++second) {
                LineRest<QByteArray> rest;
                QStringList lines;
                if (early) {
                    lines << linesOf(TextLines::decodeUtf8(rest.complete(before)));
                    lines << linesOf(TextLines::decodeUtf8(rest.takePart()));
                } else {
                    rest.continueAfter(TextLines::endOf(shownBytes), before.sliced(shownBytes.size()));
                    lines << linesOf(TextLines::decodeUtf8(shownBytes));
                }
                lines << linesOf(TextLines::decodeUtf8(rest.complete(after.first(second))));
                lines << linesOf(TextLines::decodeUtf8(rest.complete(after.sliced(second))));
                lines << linesOf(TextLines::decodeUtf8(rest.takeRest()));
                if (lines != expected)
                    QFAIL(qPrintable(u"shown up to %1, then cut at %2: %3 instead of %4"_s.arg(cut).arg(second).arg(
                        lines.join(u'|'), expected.join(u'|'))));
            }
        }
    }

    void partsAreCutBetweenCharacters()
    {
        LineRest<QByteArray> rest;
        QCOMPARE(rest.complete("a\nb\xC3\xA9\xE2\x82"), QByteArray("a\n"));
        QCOMPARE(rest.takePart(), QByteArray("b\xC3\xA9"));
        QCOMPARE(rest.size(), 2); // the start of a character waits for its end
        QCOMPARE(rest.complete("\xAC\n"), QByteArray("\xE2\x82\xAC\n"));
        // A part cut at a character's end is all of the rest; its terminator
        // then ends the line shown.
        rest.complete("c\xC3\xA9");
        QCOMPARE(rest.takePart(), QByteArray("c\xC3\xA9"));
        QVERIFY(rest.isEmpty());
        QCOMPARE(rest.complete("\nd\n"), QByteArray("d\n"));
    }

    void characterHeldAfterAPartCanEndTheLine()
    {
        // U+2028 cut after a part was shown: it ends that part's line.
        LineRest<QByteArray> rest;
        QCOMPARE(rest.complete("b\xE2\x80"), QByteArray());
        QCOMPARE(rest.takePart(), QByteArray("b"));
        QCOMPARE(rest.complete("\xA8x\n"), QByteArray("x\n"));
        // Nothing but the start of a character: nothing shown. It starts the
        // next line, or a terminator that ends the line shown.
        QCOMPARE(rest.complete("c"), QByteArray());
        QCOMPARE(rest.takePart(), QByteArray("c"));
        QCOMPARE(rest.complete("\xC3"), QByteArray());
        QCOMPARE(rest.takePart(), QByteArray());
        QCOMPARE(rest.complete("\xA9\n"), QByteArray("\xC3\xA9\n"));
        QCOMPARE(rest.complete("d\xE2"), QByteArray());
        QCOMPARE(rest.takePart(), QByteArray("d"));
        QCOMPARE(rest.takePart(), QByteArray());
        QCOMPARE(rest.complete("\x80\xA9"), QByteArray());
        QCOMPARE(rest.complete("\n"), QByteArray("\n"));
        // At the end of the text the start of a character is shown too.
        QCOMPARE(rest.complete("e\xE2\x82"), QByteArray());
        QCOMPARE(rest.takePart(), QByteArray("e"));
        QCOMPARE(rest.takeRest(), QByteArray("\xE2\x82"));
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
