// A text decoded in pieces, or from an offset inside it, gives the text of
// the whole, whatever the bytes (characters of every length, ill-formed
// sequences, bytes never used).

#include "Utf8Decoder.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Bytes where every kind of sequence meets every kind of cut.
const QList<QPair<const char*, QByteArray>>& samples()
{
    static const QList<QPair<const char*, QByteArray>> list {
        { "characters of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z" },
        { "truncated sequences", "\xE2\x82y\xF0\x9F\x98z\xC3" },
        { "stray continuations", "a\x80\xBF\x80\xC3\xA9\x80" },
        { "overlong and surrogate", "\xC0\xAF\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80" },
        { "bytes never used", "\xFE\xFF\xC1\xF5x" },
        { "byte order mark", "\xEF\xBB\xBFx\xEF\xBB" },
        { "ends with a lead byte", "ab\xF0" },
        { "ends with three of four bytes", "ab\xF0\x9F\x98" },
    };
    return list;
}

// A row "bytes" per sample.
void addSampleRows()
{
    QTest::addColumn<QByteArray>("bytes");
    for (const auto& [name, bytes] : samples())
        QTest::newRow(name) << bytes;
}

// The text of `pieces` decoded in turn by one decoder.
QString decodedInPieces(const QList<QByteArrayView>& pieces)
{
    Utf8Decoder decoder;
    QString text = u"held "_s; // appended to, never replaced
    for (const QByteArrayView piece : pieces)
        decoder.decodeAppend(piece, text);
    decoder.finish(text);
    return text.sliced(5);
}

// Whether decode(bytes) starts a unit of its text at `offset`: the two halves
// decoded apart give the text of the whole (a cut inside a character or an
// ill-formed sequence gives one U+FFFD more, or another character).
bool startsAUnit(const QByteArray& bytes, qsizetype offset)
{
    return Utf8Decoder::decode(bytes.first(offset)) + Utf8Decoder::decode(bytes.sliced(offset))
        == Utf8Decoder::decode(bytes);
}

} // namespace

class tst_Utf8Decoder : public QObject
{
    Q_OBJECT

private slots:
    void piecesCutAnywhereGiveTheWholeText_data()
    {
        addSampleRows();
    }

    void piecesCutAnywhereGiveTheWholeText()
    {
        QFETCH(QByteArray, bytes);
        const QString whole = Utf8Decoder::decode(bytes);
        for (qsizetype first = 0; first <= bytes.size(); ++first) {
            for (qsizetype second = first; second <= bytes.size(); ++second) {
                const QByteArrayView view(bytes);
                const QString text
                    = decodedInPieces({ view.first(first), view.sliced(first, second - first), view.sliced(second) });
                if (text != whole)
                    QFAIL(qPrintable(u"cut at %1 and %2"_s.arg(first).arg(second)));
            }
        }
        // One byte at a time.
        QList<QByteArrayView> bytesOneByOne;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytesOneByOne.append(QByteArrayView(bytes).sliced(i, 1));
        QCOMPARE(decodedInPieces(bytesOneByOne), whole);
    }

    void decodesAsTheUnicodePracticeSays_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QString r(QChar(0xFFFD));
        QTest::newRow("truncated three-byte, then ASCII") << "\xE2\x82y"_ba << r + u"y"_s;
        QTest::newRow("stray continuations") << "\x80\x80"_ba << r + r;
        QTest::newRow("surrogate") << "\xED\xA0\x80"_ba << r + r + r;
        QTest::newRow("unfinished at the end") << "x\xF0\x9F\x98"_ba << u"x"_s + r;
    }

    void decodesAsTheUnicodePracticeSays()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(Utf8Decoder::decode(bytes), expected);
        // In pieces of one byte, the end of the text said.
        Utf8Decoder decoder;
        QString text;
        for (const char byte : bytes)
            decoder.decodeAppend(QByteArrayView(&byte, 1), text);
        decoder.finish(text);
        QCOMPARE(text, expected);
    }

    void incompleteEndHoldsOnlyWhatMayBecomeACharacter_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("incomplete");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("ASCII") << "ab"_ba << 0;
        QTest::newRow("whole character") << "a\xC3\xA9"_ba << 0;
        QTest::newRow("lead of two") << "a\xC3"_ba << 1;
        QTest::newRow("two of three") << "a\xE2\x82"_ba << 2;
        QTest::newRow("three of four") << "\xF0\x9F\x98"_ba << 3;
        QTest::newRow("out of range second byte") << "\xE0\x80"_ba << 0;
        QTest::newRow("lead never used") << "a\xF5"_ba << 0;
        QTest::newRow("stray continuation") << "a\x80"_ba << 0;
    }

    void incompleteEndHoldsOnlyWhatMayBecomeACharacter()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, incomplete);
        QCOMPARE(Utf8Decoder::incompleteEnd(bytes), qsizetype(incomplete));
    }

    void characterStartIsTheFirstUnitFromTheOffset_data()
    {
        addSampleRows();
    }

    void characterStartIsTheFirstUnitFromTheOffset()
    {
        QFETCH(QByteArray, bytes);
        for (qsizetype offset = 0; offset <= bytes.size(); ++offset) {
            qsizetype expected = offset;
            while (!startsAUnit(bytes, expected))
                ++expected;
            QCOMPARE(Utf8Decoder::characterStart(bytes, offset), expected);
            // The same with only the three bytes before the offset at hand.
            const qsizetype from = std::max<qsizetype>(0, offset - 3);
            QCOMPARE(Utf8Decoder::characterStart(QByteArrayView(bytes).sliced(from), offset - from) + from, expected);
        }
    }
};

QTEST_GUILESS_MAIN(tst_Utf8Decoder)
#include "tst_Utf8Decoder.moc"
