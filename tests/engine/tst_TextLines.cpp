/*
 * Checks TextLines on three jobs: decodeUtf8 turns bytes into a QString with U+FFFD for ill-formed
 * bytes, forEachLine splits text at LF, CR, CR LF, NEL, U+2028 and U+2029, and forEachDecodedLine
 * does both straight from the bytes. Table tests pin exact results, while sweep tests put marks at
 * every offset of runs sized around block boundaries and compare against a reference:
 * QString::fromUtf8, the one-character plainSplit, or decoding followed by splitting.
 * afterLastTerminator is checked on bytes and on the decoded text, so that the byte cut and the
 * character cut agree.
 */
#include "TextLines.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_TextLines : public QObject
{
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void decodeAgreesWithQtOnValidText();
    void split_data();
    void split();
    void splitLargeTextWithoutNewline();
    void splitFindsTerminatorsAtEveryOffset();
    void decodeAtEveryOffset();
    void decodedLines_data();
    void decodedLines();
    void decodedLinesAgreeWithDecodeThenSplit();
    void decodedLinesAreIndependentStrings();
    void decodedLinesStayWhileTheyAreHandedOut();
    void lastTerminatorCutsTheBytesWhereTheTextIsCut();
};

void tst_TextLines::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // The replacement character that every ill-formed case below expects.
    const QString r(QChar(0xFFFD));
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("PHP Warning") << u"PHP Warning"_s;
    // The explicit size keeps the NUL bytes, which the plain char pointer constructor would stop
    // at.
    QTest::newRow("nul bytes survive") << QByteArray("a\0b\0", 4) << QString(u"a\0b\0"_s);
    QTest::newRow("two-byte") << QByteArray("caf\xC3\xA9") << u"café"_s;
    QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80!") << u"😀!"_s;
    QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBFx") << QString(QChar(0xFEFF)) + u"x"_s;
    // The literal is split because a hex escape runs on over hex digits, so "\xFFb" would read as
    // one escape; the same holds for the split literals below.
    QTest::newRow("lone 0xFF") << QByteArray("a\xFF"
                                             "b")
                               << u"a"_s + r + u"b"_s;
    QTest::newRow("stray continuations") << QByteArray("\x80\x80") << r + r;
    // E2 82 is a valid start of a three-byte sequence cut off by 'A', so the two bytes give a
    // single U+FFFD.
    QTest::newRow("truncated three-byte is one subpart") << QByteArray("\xE2\x82"
                                                                       "A")
                                                         << r + u"A"_s;
    QTest::newRow("truncated at end") << QByteArray("ab\xE2\x82") << u"ab"_s + r;
    QTest::newRow("lead byte at end") << QByteArray("ab\xF0") << u"ab"_s + r;
    // C0 can never start a well-formed sequence, so C0 and AF each give their own U+FFFD.
    QTest::newRow("overlong two-byte") << QByteArray("\xC0\xAF"
                                                     "A")
                                       << r + r + u"A"_s;
    // After E0 the second byte must be A0 to BF, so 80 is not accepted and each of the three bytes
    // is replaced.
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << r + r + r;
    // ED A0 would start a surrogate (ED allows only 80 to 9F after it), so all three bytes are
    // replaced one by one.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80"
                                             "A")
                               << r + r + r + u"A"_s;
    // F4 90 would go above U+10FFFF, so none of the four bytes joins a sequence.
    QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << r + r + r + r;
    QTest::newRow("cut at start of a char") << QByteArray("\xA9 ok") << r + u" ok"_s;
    QTest::newRow("invalid inside ascii run") << QByteArray("0123456789\xFE"
                                                            "abcdefghij")
                                              << u"0123456789"_s + r + u"abcdefghij"_s;
}

void tst_TextLines::decode()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(TextLines::decodeUtf8(bytes), expected);
}

void tst_TextLines::decodeAgreesWithQtOnValidText()
{
    QString text;
    // Every seventh code point from 1 up to 0x10FFF, which covers one-, two-, three- and four-byte
    // forms.
    for (char32_t c = 1; c < 0x11000; c += 7) {
        // Lone surrogates have no UTF-8 form, so they are left out.
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        text += QString::fromUcs4(&c, 1);
        // ASCII runs between the other characters make the decoder switch in and out of its ASCII
        // handling.
        if (c % 3 == 0)
            text += u"plain ascii run "_s;
    }
    QCOMPARE(TextLines::decodeUtf8(text.toUtf8()), text);
}

void tst_TextLines::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty text") << QString() << QStringList();
    QTest::newRow("one line, no terminator") << u"a"_s << QStringList({ u"a"_s });
    // A terminator ends the line before it and does not open an empty line after it, so only the
    // second of two LFs gives an empty line.
    QTest::newRow("final LF gives no empty line") << u"a\n"_s << QStringList({ u"a"_s });
    QTest::newRow("two final LFs") << u"a\n\n"_s << QStringList({ u"a"_s, QString() });
    QTest::newRow("mixed CR and CR LF") << u"a\rb\r\nc"_s << QStringList({ u"a"_s, u"b"_s, u"c"_s });
    // LF CR is two terminators, unlike CR LF, so an empty line sits between them.
    QTest::newRow("LF CR is two") << u"a\n\rb"_s << QStringList({ u"a"_s, QString(), u"b"_s });
    QTest::newRow("leading terminator") << u"\na"_s << QStringList({ QString(), u"a"_s });
    QTest::newRow("only CR") << u"\r"_s << QStringList({ QString() });
    QTest::newRow("NEL") << u"a\u0085b"_s << QStringList({ u"a"_s, u"b"_s });
    QTest::newRow("line separator") << u"a\u2028b\u2029c"_s << QStringList({ u"a"_s, u"b"_s, u"c"_s });
    // Only LF, CR, NEL, U+2028 and U+2029 end lines; other control characters stay in the text.
    QTest::newRow("vertical tab and form feed are text") << u"a\vb\fc"_s << QStringList({ u"a\vb\fc"_s });
    QTest::newRow("CR at end") << u"a\r"_s << QStringList({ u"a"_s });
    QTest::newRow("NUL is text") << QString(u"a\0b"_s) << QStringList({ QString(u"a\0b"_s) });
}

void tst_TextLines::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QStringList found;
    TextLines::forEachLine(text, [&](QStringView line) { found << line.toString(); });
    QCOMPARE(found, lines);
}

void tst_TextLines::splitLargeTextWithoutNewline()
{
    // 2 MiB with no terminator must come back as one line of all 2097152 characters.
    const QByteArray bytes(2 * 1024 * 1024, 'x');
    const QString text = TextLines::decodeUtf8(bytes);
    qsizetype count = 0;
    qsizetype length = 0;
    TextLines::forEachLine(text, [&](QStringView line) {
        ++count;
        length = line.size();
    });
    QCOMPARE(count, 1);
    QCOMPARE(length, bytes.size());
}

// Lines as the terminator list defines them, one character at a time.
static QStringList plainSplit(const QString& text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029) {
            lines << current;
            current.clear();
            // CR directly followed by LF counts as one terminator.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current += QChar(c);
        }
    }
    // Text after the last terminator becomes a line only when it is not empty, which is why a
    // final terminator adds no empty line.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

void tst_TextLines::splitFindsTerminatorsAtEveryOffset()
{
    // Each terminator, and characters next to the ones that are, at every
    // position of a text long enough to be scanned in blocks.
    const QList<QString> marks = { u"\n"_s, u"\r"_s, u"\r\n"_s, u"\n\r"_s, u"\u0085"_s, u"\u2028"_s, u"\u2029"_s,
        u"\t"_s, u"\v"_s, u"\f"_s, u"\u000E"_s, u"\u0084"_s, u"\u0086"_s, u"\u2027"_s, u"\u202A"_s, u"\u200D"_s,
        u"\u3028"_s, u"\uA028"_s, QString(QChar(0)) };
    for (const QString& mark : marks) {
        for (int at = 0; at <= 40; ++at) {
            // Lengths around 8, 16 and 64 put the marks on both sides of block edges.
            for (int length : { 1, 7, 8, 9, 16, 17, 41, 64 }) {
                QString text = QString(length, u'x');
                text.insert(std::min(at, length), mark);
                // The second copy goes at half the offset, before the first one, and next to it
                // when at is 0 or 1.
                text.insert(std::min(at / 2, static_cast<int>(text.size())), mark); // two of them, maybe adjacent
                QStringList found;
                TextLines::forEachLine(text, [&](QStringView line) { found << line.toString(); });
                const QStringList expected = plainSplit(text);
                // The message gives the mark's first unit as four hex digits, with its offset and
                // the run length.
                if (found != expected)
                    QFAIL(qPrintable(u"mark U+%1 at %2 in %3 characters"_s
                                         .arg(static_cast<uint>(mark.at(0).unicode()), 4, 16, QChar(u'0'))
                                         .arg(at)
                                         .arg(length)));
            }
        }
    }
}

void tst_TextLines::decodeAtEveryOffset()
{
    // Characters that leave the ASCII fast path, at every position of runs
    // that cover the block sizes; Qt agrees with us on these.
    const QList<QByteArray> marks
        = { "\xC3\xA9", "\xE2\x80\x99", "\xF0\x9F\x98\x80", "\xFF", "\x80", "\x7F", QByteArray(1, '\0') };
    for (const QByteArray& mark : marks) {
        // Lengths 15 to 17, 31 to 33 and 47 cover 16-byte multiples and one byte either side;
        // length 0 leaves only the marks.
        for (int length : { 0, 1, 15, 16, 17, 31, 32, 33, 47 }) {
            for (int at = 0; at <= length; ++at) {
                QByteArray bytes(length, 'x');
                bytes.insert(at, mark);
                // The second copy goes at a third of the offset, so two marks can touch or have
                // ASCII between them.
                bytes.insert(at / 3, mark);
                if (TextLines::decodeUtf8(bytes) != QString::fromUtf8(bytes))
                    QFAIL(qPrintable(
                        u"mark %1 at %2 in %3 bytes"_s.arg(QString::fromLatin1(mark.toHex())).arg(at).arg(length)));
            }
        }
    }
}

static QStringList linesDecodedFrom(const QByteArray& bytes)
{
    QStringList lines;
    // The receiver gets each line as an rvalue; here it is simply collected.
    TextLines::forEachDecodedLine(bytes, [&](QString&& line) { lines << line; });
    return lines;
}

void tst_TextLines::decodedLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    const QString r(QChar(0xFFFD));
    QTest::newRow("empty") << QByteArray() << QStringList();
    QTest::newRow("LF, CR LF, CR") << QByteArray("a\nb\r\nc\rd") << QStringList({ u"a"_s, u"b"_s, u"c"_s, u"d"_s });
    QTest::newRow("final terminator") << QByteArray("a\r\n") << QStringList({ u"a"_s });
    QTest::newRow("two final LFs") << QByteArray("a\n\n") << QStringList({ u"a"_s, QString() });
    QTest::newRow("NEL") << QByteArray("a\xC2\x85"
                                       "b")
                         << QStringList({ u"a"_s, u"b"_s });
    // C2 A0 shares its lead byte with NEL (C2 85), but only the NEL ends a line.
    QTest::newRow("other C2 character is text") << QByteArray("a\xC2\xA0"
                                                              "b")
                                                << QStringList({ u"a\u00A0b"_s });
    QTest::newRow("separators") << QByteArray("a\xE2\x80\xA8"
                                              "b\xE2\x80\xA9")
                                << QStringList({ u"a"_s, u"b"_s });
    // E2 80 99 shares its first two bytes with the separators, so it must stay text.
    QTest::newRow("other E2 80 character is text") << QByteArray("a\xE2\x80\x99"
                                                                 "b")
                                                   << QStringList({ u"a\u2019b"_s });
    // The cut sequence becomes one U+FFFD at the end of line "a", and the LF still ends that line.
    QTest::newRow("cut sequence before LF") << QByteArray("a\xE2\x80\nb") << QStringList({ u"a"_s + r, u"b"_s });
    // The lone E2 becomes U+FFFD and the NEL after it ends that line; the C2 left at the end is a
    // second line of U+FFFD.
    QTest::newRow("lead before NEL") << QByteArray("\xE2\xC2\x85\xC2") << QStringList({ r, r });
    QTest::newRow("cut NEL at end") << QByteArray("a\nb\xC2") << QStringList({ u"a"_s, u"b"_s + r });
    QTest::newRow("cut separator at end") << QByteArray("a\xE2\x80") << QStringList({ u"a"_s + r });
    // E2 80 A8 is U+2028 and ends an empty line; the extra A8 is a stray continuation that forms a
    // line of its own.
    QTest::newRow("separator with a stray continuation after it")
        << QByteArray("\xE2\x80\xA8\xA8") << QStringList({ QString(), r });
    // The cut four-byte sequence gives one U+FFFD, and CR LF is still a single terminator.
    QTest::newRow("cut four-byte before CR LF")
        << QByteArray("x\xF0\x9F\x98\r\ny") << QStringList({ u"x"_s + r, u"y"_s });
    QTest::newRow("NUL bytes") << QByteArray("a\0\nb", 4) << QStringList({ QString(u"a\0"_s), u"b"_s });
}

void tst_TextLines::decodedLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(linesDecodedFrom(bytes), lines);
}

void tst_TextLines::decodedLinesAgreeWithDecodeThenSplit()
{
    // Terminators in UTF-8, their cut forms and ill-formed neighbours, in
    // pairs, at every position of runs that cover the block sizes.
    const QList<QByteArray> marks
        = { "\n", "\r", "\r\n", "\n\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2", "\xE2\x80", "\xE2",
              "\xC2\x84", "\xE2\x80\xAA", "\xE0\x80", "\x85", "\xA8", "\xF0\x9F\x98\x80", "\xF4\x90", "\xC3\xA9" };
    QStringList expected;
    for (const QByteArray& first : marks) {
        for (const QByteArray& second : marks) {
            for (int length : { 1, 15, 16, 17, 33 }) {
                // Every second offset, with first put at half of it, so the two marks can touch,
                // overlap in position or lie apart.
                for (int at = 0; at <= length; at += 2) {
                    QByteArray bytes(length, 'x');
                    bytes.insert(at, second);
                    bytes.insert(at / 2, first);
                    expected.clear();
                    // The reference is recomputed for each case by decoding the whole input and
                    // then splitting it.
                    TextLines::forEachLine(
                        TextLines::decodeUtf8(bytes), [&](QStringView line) { expected << line.toString(); });
                    if (linesDecodedFrom(bytes) != expected)
                        QFAIL(
                            qPrintable(u"%1 and %2 at %3 in %4 bytes"_s
                                           .arg(QString::fromLatin1(first.toHex()), QString::fromLatin1(second.toHex()))
                                           .arg(at)
                                           .arg(length)));
                }
            }
        }
    }
}

// Lines handed out as rvalues must each be a string of their own, with a terminating NUL.
void tst_TextLines::decodedLinesAreIndependentStrings()
{
    QList<QString> lines;
    TextLines::forEachDecodedLine(
        QByteArray("first\nsecond\r\nthird\xC3\xA9\n\nlast"), [&](QString&& line) { lines.append(std::move(line)); });
    QCOMPARE(lines, QList<QString>({ u"first"_s, u"second"_s, u"third\u00E9"_s, QString(), u"last"_s }));
    for (const QString& line : std::as_const(lines))
        QCOMPARE(line.utf16()[line.size()], u'\0'); // terminated, as C-string users expect

    // Changing one leaves the others as they were, also once it is the last.
    lines[0].append(u"-more"_s);
    // Writing to one line must not show up in any other.
    lines[1][0] = u'S';
    QCOMPARE(lines, QList<QString>({ u"first-more"_s, u"Second"_s, u"third\u00E9"_s, QString(), u"last"_s }));
    // A copy of one line must stay valid and grow normally after the list holding every line is
    // cleared.
    QString kept = lines[2];
    lines.clear();
    kept.append(QString(64, u'x'));
    kept.prepend(u">"_s);
    QCOMPARE(kept, u">third\u00E9"_s + QString(64, u'x'));
}

void tst_TextLines::decodedLinesStayWhileTheyAreHandedOut()
{
    // A receiver that copies each line and changes the copy in place, as a
    // case-insensitive classifier does: U+0130 lowers to two units.
    const QByteArray bytes("\xC4\xB0\nERROR \xC3\x89T\xC3\x89\r\n\xC4\xB0\xC4\xB0\nlast \xD0\x96");
    QList<QString> lines;
    QList<QString> lowered;
    TextLines::forEachDecodedLine(bytes, [&](QString&& line) {
        // The copy shares data with line, so lowering it must not change line; the comparison at
        // 378 proves line kept its original text.
        QString copy = line;
        lowered.append(std::move(copy).toLower());
        lines.append(std::move(line));
    });
    // U+0416 is a Cyrillic capital and U+00C9 a Latin capital, both lowered here; U+0130 lowers to
    // two units and so lengthens the copy.
    const QList<QString> expected { u"\u0130"_s, u"ERROR \u00C9T\u00C9"_s, u"\u0130\u0130"_s, u"last \u0416"_s };
    QCOMPARE(lines, expected);
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(lowered.at(i), expected.at(i).toLower());
}

void tst_TextLines::lastTerminatorCutsTheBytesWhereTheTextIsCut()
{
    // The bytes before the cut decode to the text up to its last terminator,
    // those after it to the rest, which holds none.
    const QList<QByteArray> marks
        = { "\n", "\r", "\r\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2", "\xE2\x80", "\xC2\x84",
              "\xE2\x80\xAA", "\xE2\xC2\x85", "\x85", "\xA8", "\xF0\x9F\x98\x80", "\xC3\xA9", "\xD0\x96" };
    for (const QByteArray& first : marks) {
        for (const QByteArray& second : marks) {
            for (int length : { 0, 1, 5 }) {
                for (int at = 0; at <= length; ++at) {
                    QByteArray bytes(length, 'x');
                    bytes.insert(at, second);
                    bytes.insert(at / 2, first);
                    const QString text = TextLines::decodeUtf8(bytes);
                    // The same function is used on bytes, where it gives a byte offset, and on
                    // text, where it gives a character offset.
                    const qsizetype cut = TextLines::afterLastTerminator(bytes);
                    const QString before = TextLines::decodeUtf8(bytes.first(cut));
                    const QString after = TextLines::decodeUtf8(bytes.sliced(cut));
                    // For bytes "a\nb" the cut is 2: "a\n" and "b" join to the text, the text's
                    // cut is also 2, and "b" holds no terminator, so the result is 0.
                    const bool agrees = before + after == text && TextLines::afterLastTerminator(text) == before.size()
                        && TextLines::afterLastTerminator(after) == 0;
                    if (!agrees)
                        QFAIL(
                            qPrintable(u"%1 and %2 at %3 in %4 bytes"_s
                                           .arg(QString::fromLatin1(first.toHex()), QString::fromLatin1(second.toHex()))
                                           .arg(at)
                                           .arg(length)));
                }
            }
        }
    }
}

// QCoreApplication is enough here; nothing on this side draws.
QTEST_GUILESS_MAIN(tst_TextLines)
#include "tst_TextLines.moc"
