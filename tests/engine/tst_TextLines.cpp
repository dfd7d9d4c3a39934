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

QTEST_GUILESS_MAIN(tst_TextLines)
#include "tst_TextLines.moc"
