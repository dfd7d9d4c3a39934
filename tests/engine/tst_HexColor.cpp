/*
 * Checks HexColor's two conversions with Qt Test's data-driven rows. colorFromHex turns text into
 * an optional QColor, and hexFromColor turns a colour into "#RRGGBB" text. Each *_data method
 * declares named columns and adds rows, then QtTest runs the matching slot once per row, and the
 * slot fetches those columns by name. The round-trip test feeds hexFromColor's output straight
 * into colorFromHex.
 */
#include "HexColor.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_HexColor : public QObject
{
    Q_OBJECT
private slots:
    void colorFromHex_data();
    void colorFromHex();
    void hexFromColor_data();
    void hexFromColor();
    void roundTripKeepsComponents();
};

void tst_HexColor::colorFromHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::addColumn<int>("alpha");
    // Valid rows carry the expected components. Rows from `none` carry zeros that are never
    // checked, because colorFromHex() returns right after comparing validity.
    const auto ok = [](const char* name, const QString& text, int r, int g, int b, int a) {
        QTest::newRow(name) << text << true << r << g << b << a;
    };
    const auto none
        = [](const char* name, const QString& text) { QTest::newRow(name) << text << false << 0 << 0 << 0 << 0; };
    ok("with number sign", u"#FF3B30"_s, 255, 59, 48, 255);
    ok("without number sign", u"FF3B30"_s, 255, 59, 48, 255);
    ok("lower case with blanks", u" #ff3b30 "_s, 255, 59, 48, 255);
    ok("line breaks around", u"\n#FF3B30\r\n"_s, 255, 59, 48, 255);
    // Eight digits are read as RRGGBBAA: the last pair 0x80 gives alpha 128, and six digits leave
    // alpha at 255.
    ok("eight digits", u"#FF3B3080"_s, 255, 59, 48, 128);
    // Six characters pass the length check, but reading stops at Z, so the value is 0x012345: red
    // 0x01, green 0x23, blue 0x45.
    ok("digits stop at first other char", u"12345Z"_s, 0x01, 0x23, 0x45, 255);
    ok("0x prefix", u"0x1234"_s, 0, 0x12, 0x34, 255);
    // After the prefix the value is 0x00123456, read as eight digits RRGGBBAA: red 0, green 0x12,
    // blue 0x34, alpha 0x56.
    ok("0X prefix, eight chars", u"0X123456"_s, 0, 0x12, 0x34, 0x56);
    ok("blank after number sign", u"# 12345"_s, 0x01, 0x23, 0x45, 255);
    ok("0x without digit reads the zero", u"0xZZZZ"_s, 0, 0, 0, 255);
    ok("black", u"#000000"_s, 0, 0, 0, 255);
    ok("transparent white", u"#FFFFFF00"_s, 255, 255, 255, 0);
    // Taken with the rows above, acceptance depends on a length of six or eight after trimming and
    // one number sign, not on every character being a hex digit.
    none("three digits", u"#FFF"_s);
    none("five digits", u"#FF3B3"_s);
    none("second number sign stays", u"##FF3B30"_s);
    none("no hex digit", u"ZZZZZZ"_s);
    none("empty", QString());
    none("number sign alone", u"#"_s);
    none("seven digits", u"FF3B300"_s);
    none("nine digits", u"#FF3B30801"_s);
    none("blanks only", u"      "_s);
    // Six characters long, yet no value is given: the minus sign is not read as a digit.
    none("minus sign", u"-12345"_s);
    // Length counts user-perceived characters: an accent joins its letter.
    none("combining mark joins its letter", u"12345\u0301"_s);
    ok("combining mark on the sixth", u"123456\u0301"_s, 0x12, 0x34, 0x56, 255);
    // The emoji counts as one character, so the text has six. Reading stops at the emoji, giving
    // 0x1234: red 0, green 0x12, blue 0x34.
    ok("emoji counts once", u"1234😀6"_s, 0x00, 0x12, 0x34, 255);
}

void tst_HexColor::colorFromHex()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const std::optional<QColor> color = HexColor::colorFromHex(text);
    // Validity is compared first, so a missing value is never dereferenced.
    QCOMPARE(color.has_value(), valid);
    if (!valid)
        return;
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    QFETCH(int, alpha);
    QCOMPARE(color->red(), red);
    QCOMPARE(color->green(), green);
    QCOMPARE(color->blue(), blue);
    QCOMPARE(color->alpha(), alpha);
}

void tst_HexColor::hexFromColor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QString>("expected");
    // 0.5 × 255 = 127.5 is expected as 0x80 = 128.
    QTest::newRow("half rounds up") << QColor::fromRgbF(1.0f, 0.5f, 0.0f) << u"#FF8000"_s;
    QTest::newRow("alpha dropped") << QColor::fromRgbF(1.0f, 0.5f, 0.0f, 0.5f) << u"#FF8000"_s;
    QTest::newRow("upper case") << QColor(0xab, 0xcd, 0xef) << u"#ABCDEF"_s;
    QTest::newRow("invalid colour") << QColor() << u"#000000"_s;
    QTest::newRow("hsv converted") << QColor::fromHsv(0, 255, 255) << u"#FF0000"_s;
    // 1.5 clamps to FF and -0.2 clamps to 00, while 0.25 × 255 = 63.75 rounds to 0x40.
    QTest::newRow("extended range clamped") << QColor::fromRgbF(1.5f, -0.2f, 0.25f) << u"#FF0040"_s;
}

void tst_HexColor::hexFromColor()
{
    QFETCH(QColor, color);
    QFETCH(QString, expected);
    QCOMPARE(HexColor::hexFromColor(color), expected);
}

void tst_HexColor::roundTripKeepsComponents()
{
    for (int value = 0; value < 256; ++value) {
        // Blue steps through (value × 7) mod 256. Alpha 40 is lost in the six-digit text, so 255
        // comes back.
        const QColor original(value, 255 - value, (value * 7) % 256, 40);
        const std::optional<QColor> back = HexColor::colorFromHex(HexColor::hexFromColor(original));
        QVERIFY(back);
        QCOMPARE(back->red(), original.red());
        QCOMPARE(back->green(), original.green());
        QCOMPARE(back->blue(), original.blue());
        QCOMPARE(back->alpha(), 255);
    }
}

QTEST_GUILESS_MAIN(tst_HexColor)
#include "tst_HexColor.moc"
