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
};

void tst_TextLines::decode_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QString r(QChar(0xFFFD));
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("PHP Warning") << u"PHP Warning"_s;
    QTest::newRow("nul bytes survive") << QByteArray("a\0b\0", 4) << QString(u"a\0b\0"_s);
    QTest::newRow("two-byte") << QByteArray("caf\xC3\xA9") << u"café"_s;
    QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80!") << u"😀!"_s;
    QTest::newRow("byte order mark kept") << QByteArray("\xEF\xBB\xBFx") << QString(QChar(0xFEFF)) + u"x"_s;
    QTest::newRow("lone 0xFF") << QByteArray("a\xFF"
                                             "b")
                               << u"a"_s + r + u"b"_s;
    QTest::newRow("stray continuations") << QByteArray("\x80\x80") << r + r;
    QTest::newRow("truncated three-byte is one subpart") << QByteArray("\xE2\x82"
                                                                       "A")
                                                         << r + u"A"_s;
    QTest::newRow("truncated at end") << QByteArray("ab\xE2\x82") << u"ab"_s + r;
    QTest::newRow("lead byte at end") << QByteArray("ab\xF0") << u"ab"_s + r;
    QTest::newRow("overlong two-byte") << QByteArray("\xC0\xAF"
                                                     "A")
                                       << r + r + u"A"_s;
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << r + r + r;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80"
                                             "A")
                               << r + r + r + u"A"_s;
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
    for (char32_t c = 1; c < 0x11000; c += 7) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        text += QString::fromUcs4(&c, 1);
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
    QTest::newRow("final LF gives no empty line") << u"a\n"_s << QStringList({ u"a"_s });
    QTest::newRow("two final LFs") << u"a\n\n"_s << QStringList({ u"a"_s, QString() });
    QTest::newRow("mixed CR and CR LF") << u"a\rb\r\nc"_s << QStringList({ u"a"_s, u"b"_s, u"c"_s });
    QTest::newRow("LF CR is two") << u"a\n\rb"_s << QStringList({ u"a"_s, QString(), u"b"_s });
    QTest::newRow("leading terminator") << u"\na"_s << QStringList({ QString(), u"a"_s });
    QTest::newRow("only CR") << u"\r"_s << QStringList({ QString() });
    QTest::newRow("NEL") << u"a\u0085b"_s << QStringList({ u"a"_s, u"b"_s });
    QTest::newRow("line separator") << u"a\u2028b\u2029c"_s << QStringList({ u"a"_s, u"b"_s, u"c"_s });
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
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            current += QChar(c);
        }
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

void tst_TextLines::splitFindsTerminatorsAtEveryOffset()
{
    // Each terminator, and characters next to the ones that are, at every
    // position of a text long enough to be scanned in blocks.
    const QList<QString> marks = { u"\n"_s, u"\r"_s, u"\r\n"_s, u"\n\r"_s, u"\u0085"_s, u"\u2028"_s, u"\u2029"_s,
        u"\t"_s, u"\v"_s, u"\f"_s, u"\u000E"_s, u"\u0084"_s, u"\u0086"_s, u"\u2027"_s, u"\u202A"_s,
        u"\u200D"_s, u"\u3028"_s, u"\uA028"_s, QString(QChar(0)) };
    for (const QString& mark : marks) {
        for (int at = 0; at <= 40; ++at) {
            for (int length : { 1, 7, 8, 9, 16, 17, 41, 64 }) {
                QString text = QString(length, u'x');
                text.insert(std::min(at, length), mark);
                text.insert(std::min(at / 2, static_cast<int>(text.size())), mark); // two of them, maybe adjacent
                QStringList found;
                TextLines::forEachLine(text, [&](QStringView line) { found << line.toString(); });
                const QStringList expected = plainSplit(text);
                if (found != expected)
                    QFAIL(qPrintable(u"mark U+%1 at %2 in %3 characters"_s.arg(static_cast<uint>(mark.at(0).unicode()), 4, 16, QChar(u'0'))
                                         .arg(at)
                                         .arg(length)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_TextLines)
#include "tst_TextLines.moc"
