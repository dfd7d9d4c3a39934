/*
 * Tests the colour swatch that reads a colour text through a getter and writes one through a
 * setter. The Bound helper ties a bubble to a plain string and counts the writes, so each test can
 * check what is shown for a given text and what is written back after a direct pick, a colour
 * dialog or an accessibility press. Showing a text, readable or not, writes nothing; a pick writes
 * six hex digits once; a cancelled dialog writes nothing. The last test checks how the caption
 * wraps under the disc.
 */
#include "ColorBubble.h"

#include <QAccessible>
#include <QApplication>
#include <QColorDialog>
#include <QTest>

class tst_ColorBubble : public QObject {
    Q_OBJECT

private slots:
    void showsTheText_data();
    void showsTheText();
    void pickingStoresSixDigits_data();
    void pickingStoresSixDigits();
    void dialogChoiceIsStoredAndCancelStoresNothing();
    void pressedThroughAccessibility();
    void captionKeepsTwoLines_data();
    void captionKeepsTwoLines();

private:
    // A bubble bound to a plain text, counting the writes.
    struct Bound {
        // The stored colour text, read and written only through the bubble's accessors.
        QString text;
        // Counts setter calls, to tell a real write from a read.
        int writes = 0;
        // The accessors capture `this`, so they read and write this Bound's own fields; text and
        // writes are declared first, so they are built before the bubble that uses them.
        ColorBubble bubble { QStringLiteral("Warning"),
            { [this] { return text; },
                [this](const QString& value) {
                    text = value;
                    ++writes;
                } } };
        explicit Bound(QString initial)
            : text(std::move(initial))
        {
        }
    };
};

void tst_ColorBubble::showsTheText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QColor>("colour");

    const QColor orange(0xFF, 0x95, 0x00);
    // Readable texts and the colour each gives: blanks and line breaks around the text are
    // dropped, the number sign is optional, and eight digits carry alpha last.
    QTest::newRow("#FF9500") << QStringLiteral("#FF9500") << true << orange;
    QTest::newRow("lower case, blanks and a line break") << QStringLiteral(" #ff9500\n") << true << orange;
    QTest::newRow("no number sign") << QStringLiteral("FF9500") << true << orange;
    QTest::newRow("eight digits") << QStringLiteral("#FF950080") << true << QColor(0xFF, 0x95, 0x00, 0x80);
    // The expected colour 0x012345 shows the five digits before the letter read as one number
    // filling the low bytes.
    QTest::newRow("digits then a letter") << QStringLiteral("12345Z") << true << QColor(0x01, 0x23, 0x45);
    QTest::newRow("oops") << QStringLiteral("oops") << false << QColor();
    QTest::newRow("empty") << QString() << false << QColor();
    // The three-digit short form is not accepted.
    QTest::newRow("three digits") << QStringLiteral("#FFF") << false << QColor();
    QTest::newRow("two number signs") << QStringLiteral("##FF9500") << false << QColor();
    QTest::newRow("no hex digit") << QStringLiteral("ZZZZZZ") << false << QColor();
}

void tst_ColorBubble::showsTheText()
{
    QFETCH(QString, text);
    QFETCH(bool, readable);
    QFETCH(QColor, colour);

    Bound bound(text);
    bound.bubble.resize(bound.bubble.sizeHint());
    bound.bubble.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bound.bubble));
    // repaint paints at once, so the colours the bubble works out while painting are current.
    bound.bubble.repaint();

    const QColor disc = bound.bubble.discColor();
    const QColor picker = bound.bubble.pickerColor();
    if (readable) {
        // The disc has the text's colour at 15% of its alpha: for "#FF950080", alpha 0x80/255 is
        // about 0.502, so the disc gets about 0.075.
        QCOMPARE(disc.rgb(), colour.rgb());
        // QColor keeps 16 bits per component.
        QVERIFY2(qAbs(disc.alphaF() - colour.alphaF() * 0.15f) < 1e-4f, qPrintable(QString::number(disc.alphaF())));
        // The picker shows the colour as read, alpha included.
        QCOMPARE(picker.rgba(), colour.rgba());
    } else {
        // Ring only, and the picker in the label colour.
        QCOMPARE(disc.alpha(), 0);
        QCOMPARE(picker, bound.bubble.palette().color(QPalette::WindowText));
    }
    // Screen readers hear the text, or that there is no colour.
    QAccessibleInterface* swatch = QAccessible::queryAccessibleInterface(&bound.bubble);
    QVERIFY(swatch);
    // The description is the trimmed text, so " #ff9500\n" is heard as "#ff9500".
    QCOMPARE(swatch->text(QAccessible::Description), readable ? text.trimmed() : QStringLiteral("Aucune couleur"));
    // Showing a text never rewrites it, readable or not.
    QCOMPARE(bound.writes, 0);
    QCOMPARE(bound.text, text);
}

void tst_ColorBubble::pickingStoresSixDigits_data()
{
    QTest::addColumn<QColor>("picked");
    QTest::addColumn<QString>("stored");
    QTest::newRow("orange") << QColor(0xFF, 0x95, 0x00) << QStringLiteral("#FF9500");
    // Alpha is dropped from what is stored: half opacity still writes six digits.
    QTest::newRow("orange at half opacity") << QColor(0xFF, 0x95, 0x00, 0x80) << QStringLiteral("#FF9500");
    // Green 0.5 of 255 is 127.5; the stored 0x80 shows it rounds up.
    QTest::newRow("half green rounds up") << QColor::fromRgbF(1.0f, 0.5f, 0.0f) << QStringLiteral("#FF8000");
    QTest::newRow("black") << QColor(Qt::black) << QStringLiteral("#000000");
    QTest::newRow("from HSV") << QColor::fromHsv(0, 255, 255) << QStringLiteral("#FF0000");
}

void tst_ColorBubble::pickingStoresSixDigits()
{
    QFETCH(QColor, picked);
    QFETCH(QString, stored);

    Bound bound(QStringLiteral("oops"));
    // One direct pick writes through the setter exactly once, whatever the text was.
    bound.bubble.pickColor(picked);
    QCOMPARE(bound.text, stored);
    QCOMPARE(bound.writes, 1);
    // Shown as stored: opaque.
    QCOMPARE(bound.bubble.pickerColor().alpha(), 255);
    // Afterwards the picker shows the stored, opaque colour with the picked red, green and blue.
    QCOMPARE(bound.bubble.pickerColor().rgb(), picked.rgb());
}

void tst_ColorBubble::dialogChoiceIsStoredAndCancelStoresNothing()
{
    Bound bound(QStringLiteral("oops"));
    // At 120 pixels wide the click at x = 60 lands in the middle of the bubble.
    bound.bubble.resize(120, bound.bubble.sizeHint().height());
    bound.bubble.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bound.bubble));

    // Cancelled: the unreadable text stays as it was.
    QTest::mouseClick(&bound.bubble, Qt::LeftButton, {}, QPoint(60, 30));
    auto* dialog = bound.bubble.findChild<QColorDialog*>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    // The dialog offers alpha, yet the accepted choice below still stores six digits.
    QVERIFY(dialog->testOption(QColorDialog::ShowAlphaChannel));
    // It opens on the colour currently shown; for "oops" that is the label colour.
    QCOMPARE(dialog->currentColor(), bound.bubble.pickerColor());
    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
    dialog->reject();
    QCOMPARE(bound.text, QStringLiteral("oops"));
    QCOMPARE(bound.writes, 0);
    // No colour dialog child remains once it has closed, so the next open finds a new one.
    QTRY_VERIFY(!bound.bubble.findChild<QColorDialog*>());

    // Chosen: stored at once.
    QTest::keyClick(&bound.bubble, Qt::Key_Space);
    dialog = bound.bubble.findChild<QColorDialog*>();
    QVERIFY(dialog);
    // A choice with alpha 0x40 is stored as "#123456".
    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56, 0x40));
    dialog->accept();
    QCOMPARE(bound.text, QStringLiteral("#123456"));
    QCOMPARE(bound.writes, 1);
}

void tst_ColorBubble::pressedThroughAccessibility()
{
    Bound bound(QStringLiteral("#FF9500"));
    bound.bubble.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bound.bubble));
    QAccessibleInterface* swatch = QAccessible::queryAccessibleInterface(&bound.bubble);
    QVERIFY(swatch);
    QCOMPARE(swatch->role(), QAccessible::Button);
    QCOMPARE(swatch->text(QAccessible::Name), QStringLiteral("Warning"));
    QAccessibleActionInterface* actions = swatch->actionInterface();
    QVERIFY(actions);
    // The swatch exposes the standard press action that assistive tools use to activate it.
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));

    // Pressing opens the colour dialog, as a click does; the colour chosen is
    // the new description.
    actions->doAction(QAccessibleActionInterface::pressAction());
    auto* dialog = bound.bubble.findChild<QColorDialog*>();
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->isVisible());
    dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
    dialog->accept();
    QCOMPARE(bound.text, QStringLiteral("#123456"));
    // The description follows the new stored text.
    QCOMPARE(swatch->text(QAccessible::Description), QStringLiteral("#123456"));
}

void tst_ColorBubble::captionKeepsTwoLines_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("elided");
    // At width 110 the caption wraps onto at most two lines; text beyond that is cut with an
    // ellipsis on the second line, and one word too long for a line is cut the same way.
    QTest::newRow("one word") << QStringLiteral("Dump") << 1 << false;
    QTest::newRow("fits on one line") << QStringLiteral("Fatal / Error") << 1 << false;
    QTest::newRow("three lines long") << QStringLiteral(
        "Une légende bien trop longue pour tenir sur deux lignes de texte sous la pastille")
                                      << 2 << true;
    QTest::newRow("one endless word") << QStringLiteral(
        "Abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghij")
                                      << 2 << true;
}

void tst_ColorBubble::captionKeepsTwoLines()
{
    QFETCH(QString, caption);
    QFETCH(int, lines);
    QFETCH(bool, elided);

    ColorBubble bubble(caption, { [] { return QStringLiteral("#FF9500"); }, [](const QString&) {} });
    // The caption lines depend on the width, so the bubble is sized first.
    bubble.resize(110, bubble.sizeHint().height());
    const QStringList shown = bubble.captionLines();
    QCOMPARE(shown.size(), lines);
    QCOMPARE(shown.last().endsWith(QChar(0x2026)), elided);
    if (!elided)
        QCOMPARE(shown.join(QLatin1Char(' ')), caption);
    // Disc, spacing and a caption frame of at least 28 points.
    QVERIFY(bubble.sizeHint().height() >= 60 + 8 + 28);
}

QTEST_MAIN(tst_ColorBubble)
#include "tst_ColorBubble.moc"
