/*
 * Checks IconCatalog by painting its icons and counting pixels: every listed symbol has a bundled
 * drawing and an icon that shows something, and tintedPixmap fills a shape with one colour while
 * holes stay clear. Symbol icons follow the application palette for their mode (button text for
 * Normal and Active, disabled button text for Disabled, highlighted text for Selected); the
 * information symbols keep informationBlue in Normal mode. Tests that change the palette put the
 * old one back, and one test shows that an icon made earlier repaints after a palette change.
 */
#include "IconCatalog.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Pixels that are not (almost) transparent.
int visiblePixels(const QPixmap& pixmap)
{
    // ARGB32 gives one known pixel format, so qAlpha reads alpha the same way for every pixmap.
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
    }
    return count;
}

// The opaque pixels of an icon, which must all be `color`; how many there are.
int solidPixelsOf(const QIcon& icon, QIcon::Mode mode, const QColor& color)
{
    const QImage image = icon.pixmap(QSize(32, 32), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 255) // edges: premultiplied, rounded
                continue;
            ++solid;
            if (pixel.rgb() != color.rgb())
                return -1;
        }
    }
    return solid;
}

QPalette twoTonePalette(const QColor& text, const QColor& disabledText, const QColor& highlightedText)
{
    // Starting from the application palette leaves every other role untouched.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, text);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, text);
    // Disabled text is set on its own so that the Disabled mode gets a colour it can be told apart
    // by.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::Active, QPalette::HighlightedText, highlightedText);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, highlightedText);
    return palette;
}

} // namespace

class TestIconCatalog : public QObject
{
    Q_OBJECT

private slots:
    void everySymbol_data();
    void everySymbol();
    void unknownSymbolHasNoThemeName();
    void tintKeepsTheShapeAndTakesTheColour();
    void informationSymbolsAreBlue_data();
    void informationSymbolsAreBlue();
    void symbolsTakeThePaletteColourOfTheirMode_data();
    void symbolsTakeThePaletteColourOfTheirMode();
    void aPaletteChangeRepaintsTheSameIcon();
};

void TestIconCatalog::everySymbol_data()
{
    QTest::addColumn<QString>("symbol");
    // Every symbol the windows name, ours and the preferences window's.
    for (const QString& symbol : IconCatalog::symbols())
        QTest::newRow(qPrintable(symbol)) << symbol;
}

void TestIconCatalog::everySymbol()
{
    QFETCH(QString, symbol);
    // Our own drawing exists, so no control is ever blank.
    QVERIFY(QFile::exists(IconCatalog::bundledPath(symbol)));
    // More than 10 of the 576 pixels at 24x24 must be visible.
    QVERIFY(visiblePixels(QIcon(IconCatalog::bundledPath(symbol)).pixmap(24, 24)) > 10);
    // And the icon used (theme or ours) draws something.
    const QIcon icon = IconCatalog::icon(symbol);
    QVERIFY(!icon.isNull());
    QVERIFY(visiblePixels(icon.pixmap(24, 24)) > 10);
}

void TestIconCatalog::unknownSymbolHasNoThemeName()
{
    QVERIFY(IconCatalog::themeName(u"no.such.symbol"_s).isEmpty());
    QVERIFY(!IconCatalog::symbols().isEmpty());
    QVERIFY(IconCatalog::symbols().contains(u"folder.badge.plus"_s));
    QVERIFY(IconCatalog::symbols().contains(u"gear"_s));
}

void TestIconCatalog::tintKeepsTheShapeAndTakesTheColour()
{
    const QColor red(0xFF, 0x3B, 0x30);
    const QPixmap tinted = IconCatalog::tintedPixmap(u"exclamationmark.triangle.fill"_s, red, 32, 1.0);
    QCOMPARE(tinted.size(), QSize(32, 32));
    const QImage image = tinted.toImage().convertToFormat(QImage::Format_ARGB32);
    int opaque = 0;
    int holes = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Fully opaque pixels must be exactly the tint; partly transparent edge pixels are
            // skipped because blending changes their colour.
            if (pixel.alpha() == 255) {
                ++opaque;
                QCOMPARE(pixel.rgb(), red.rgb());
            } else if (pixel.alpha() == 0) {
                ++holes;
            }
        }
    }
    QVERIFY(opaque > 100);
    QVERIFY(holes > 100); // the background and the mark stay transparent
}

void TestIconCatalog::informationSymbolsAreBlue_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::newRow("outline (notice filter)") << u"info.circle"_s;
    QTest::newRow("filled (status)") << u"info.circle.fill"_s;
}

void TestIconCatalog::informationSymbolsAreBlue()
{
    // Drawn in the status icon's blue, like the system's information sign,
    // not in a grey that looks disabled.
    QFETCH(QString, symbol);
    QVERIFY(solidPixelsOf(IconCatalog::icon(symbol), QIcon::Normal, IconCatalog::informationBlue()) > 30);
}

void TestIconCatalog::symbolsTakeThePaletteColourOfTheirMode_data()
{
    // The same three colours are put into the palette at 585, so each expected colour names one
    // palette role.
    const QColor text(0xEE, 0xEE, 0xEC);
    const QColor dimmed(0x91, 0x91, 0x90);
    const QColor onHighlight(0x10, 0x20, 0x30);
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QIcon::Mode>("mode");
    QTest::addColumn<QColor>("expected");
    // "trash" comes from the icon theme when it has one, "hourglass" is
    // always our drawing: both are recoloured.
    for (const QString& symbol : { u"trash"_s, u"hourglass"_s }) {
        const QByteArray name = symbol.toUtf8();
        QTest::newRow(name + " normal") << symbol << QIcon::Normal << text;
        QTest::newRow(name + " active (a focused button)") << symbol << QIcon::Active << text;
        QTest::newRow(name + " disabled") << symbol << QIcon::Disabled << dimmed;
        QTest::newRow(name + " selected") << symbol << QIcon::Selected << onHighlight;
    }
    // Coloured symbols keep their colour, except over a selection.
    QTest::newRow("info normal") << u"info.circle"_s << QIcon::Normal << IconCatalog::informationBlue();
    QTest::newRow("info disabled") << u"info.circle"_s << QIcon::Disabled << dimmed;
    QTest::newRow("info selected") << u"info.circle"_s << QIcon::Selected << onHighlight;
}

void TestIconCatalog::symbolsTakeThePaletteColourOfTheirMode()
{
    QFETCH(QString, symbol);
    QFETCH(QIcon::Mode, mode);
    QFETCH(QColor, expected);
    const QPalette before = QApplication::palette();
    QApplication::setPalette(
        twoTonePalette(QColor(0xEE, 0xEE, 0xEC), QColor(0x91, 0x91, 0x90), QColor(0x10, 0x20, 0x30)));
    const int solid = solidPixelsOf(IconCatalog::icon(symbol), mode, expected);
    // The old palette is restored before the check, which returns on failure, so later rows still
    // see the original palette.
    QApplication::setPalette(before);
    // On failure the message gives the count, where -1 means an opaque pixel of another colour was
    // found.
    QVERIFY2(solid > 30, qPrintable(u"%1 opaque pixels of that colour (-1: another colour)"_s.arg(solid)));
}

void TestIconCatalog::aPaletteChangeRepaintsTheSameIcon()
{
    // An icon made before a change of theme draws in the new colours.
    const QPalette before = QApplication::palette();
    // The icon is made once, before both palette changes, so any new colour has to come from the
    // pixmap being drawn again.
    const QIcon icon = IconCatalog::icon(u"star"_s);
    const QColor dark(0x20, 0x20, 0x20);
    const QColor light(0xF0, 0xF0, 0xF0);
    QApplication::setPalette(twoTonePalette(dark, dark, light));
    QVERIFY(solidPixelsOf(icon, QIcon::Normal, dark) > 30);
    QApplication::setPalette(twoTonePalette(light, light, dark));
    QVERIFY(solidPixelsOf(icon, QIcon::Normal, light) > 30);
    QApplication::setPalette(before);
}

// Pixmaps and QApplication::palette need a full GUI application, which QTEST_MAIN sets up.
QTEST_MAIN(TestIconCatalog)
#include "tst_IconCatalog.moc"
