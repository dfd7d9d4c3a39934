// Fonts and image plugins loaded on a thread of their own while the main
// thread builds widgets, lays out their text and reads images, as at start-up.

#include "StartUpPreload.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStyle>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStartUpPreload : public QObject
{
    Q_OBJECT

private slots:
    void mainThreadGoesOnWhileItLoads()
    {
        QStringList familiesHere;
        QList<QByteArray> formatsHere;
        {
            const StartUpPreload preload;
            // What the window's first widgets ask for.
            QLineEdit field;
            field.setPlaceholderText(u"Recherche… (regex ok)"_s);
            QLabel label(u"Lignes: 24 579 • Affichées: 24 579"_s);
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            fixed.setBold(true);
            QVERIFY(QFontMetrics(fixed).horizontalAdvance(u"[14-Dec-2026 10:00:00 UTC]"_s) > 0);
            QVERIFY(label.sizeHint().width() > 0);
            QMenuBar menuBar; // reads the style's images
            QVERIFY(!QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton).isNull());
            familiesHere = QFontDatabase::families();
            formatsHere = QImageReader::supportedImageFormats();
        } // waits for the loads
        QVERIFY(!familiesHere.isEmpty());
        QCOMPARE(QFontDatabase::families(), familiesHere);
        QVERIFY(formatsHere.contains("png"));
        QCOMPARE(QImageReader::supportedImageFormats(), formatsHere);
    }
};

QTEST_MAIN(TestStartUpPreload)
#include "tst_StartUpPreload.moc"
