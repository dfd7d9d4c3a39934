#include "IconCatalog.h"

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Pixels that are not (almost) transparent.
int visiblePixels(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 64 ? 1 : 0;
    }
    return count;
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
    const QImage image = IconCatalog::icon(symbol).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    const QColor blue = IconCatalog::informationBlue();
    int solid = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 250)
                continue;
            ++solid;
            QCOMPARE(pixel.rgb(), blue.rgb());
        }
    }
    QVERIFY(solid > 30);
}

QTEST_MAIN(TestIconCatalog)
#include "tst_IconCatalog.moc"
