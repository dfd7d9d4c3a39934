/*
 * Qt Test suite for the general settings tab and the adaptive swatch grid it uses. Each test
 * builds a ViewModelFixture, which supplies a PreferenceStore, a view model and a temporary
 * directory. The test constructs a GeneralSettingsView or PreferencesView over that store, drives
 * it with QTest mouse, key and wheel input or through its dialogs, and then reads back the store,
 * the widgets, the accessibility interface or the view model's rendered output. Every `_data` slot
 * feeds rows to the slot of the same name through QFETCH. pickThroughDialog is the shared way a
 * swatch colour is chosen.
 */
#include "AdaptiveGrid.h"
#include "ColorBubble.h"
#include "DefaultSettings.h"
#include "GeneralSettingsView.h"
#include "PreferencesFixture.h"
#include "PreferencesView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QWheelEvent>
#include <cmath>
#include <limits>

// QTest runs the private slots in declaration order, each on a fresh fixture, so no test depends
// on another's state.
class tst_GeneralSettingsView : public QObject {
    Q_OBJECT

private slots:
    void showsTheDefaults();
    void swatchesInOrder();
    void swatchesAreButtonsNamedAfterTheirColour();
    void gridAdaptsToWidth_data();
    void gridAdaptsToWidth();
    void fatalSwatchWritesFatalAndError();
    void infoSwatchWritesInfoOnly();
    void colourReachesTheRender();
    void fontSliderStoresWholePoints();
    void fontSizeText_data();
    void fontSizeText();
    void oddStoredFontSizeIsShownNotRewritten();
    void wrapSwitchStoresAndFollows();
    void folderFieldStoresEveryEdit();
    void folderChooser();
    void restoreWritesEveryDefault();
    void pageFitsItsContent_data();
    void pageFitsItsContent();
    void wheelOverTheSliderScrollsThePage();

private:
    // Clicks the swatch at its horizontal centre, 30 px from the top, and expects that click to
    // open a QColorDialog owned by the bubble. Setting a colour and accepting the dialog is what
    // makes the swatch write to the store. If no dialog is found, QVERIFY returns from this helper
    // only; the test is already marked failed, but the caller goes on.
    static void pickThroughDialog(ColorBubble* bubble, const QColor& colour)
    {
        QTest::mouseClick(bubble, Qt::LeftButton, {}, QPoint(bubble->width() / 2, 30));
        auto* dialog = bubble->findChild<QColorDialog*>();
        QVERIFY(dialog);
        dialog->setCurrentColor(colour);
        dialog->accept();
    }
};

void tst_GeneralSettingsView::showsTheDefaults()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    view.show();

    // There are eight bubbles, in caption order (see swatchesInOrder); the indexes used throughout
    // the file rely on that order.
    const QList<ColorBubble*>& bubbles = view.colorBubbles();
    QCOMPARE(bubbles.size(), 8);
    const QStringList shown { bubbles[0]->colorHex(), bubbles[1]->colorHex(), bubbles[2]->colorHex(),
        bubbles[3]->colorHex(), bubbles[4]->colorHex(), bubbles[5]->colorHex(), bubbles[6]->colorHex(),
        bubbles[7]->colorHex() };
    // Entries 4 (Info) and 6 (Date/Heure) have the same default hex, which
    // infoSwatchWritesInfoOnly relies on.
    QCOMPARE(shown,
        (QStringList { QStringLiteral("#FF3B30"), QStringLiteral("#FF9500"), QStringLiteral("#FFD60A"),
            QStringLiteral("#F4C361"), QStringLiteral("#0A84FF"), QStringLiteral("#8E8E93"), QStringLiteral("#0A84FF"),
            QStringLiteral("#BF5AF2") }));
    QVERIFY(view.wrapSwitch()->isChecked());
    QCOMPARE(view.wrapSwitch()->text(), QStringLiteral("Retour à la ligne automatique"));
    QCOMPARE(view.fontSlider()->value(), 13);
    QCOMPARE(view.fontSlider()->minimum(), 10);
    QCOMPARE(view.fontSlider()->maximum(), 24);
    QCOMPARE(view.fontSlider()->maximumWidth(), 250);
    QCOMPARE(view.fontSizeLabel()->text(), QStringLiteral("13 pt"));
    // The label has a fixed 40 px width, so the slider does not shift as the text goes from "10
    // pt" to "24 pt".
    QCOMPARE(view.fontSizeLabel()->width(), 40);
    QCOMPARE(view.folderField()->text(), QString());
    QCOMPARE(view.folderField()->placeholderText(), QStringLiteral("Chemin du dossier..."));
    QCOMPARE(view.chooseFolderButton()->text(), QStringLiteral("Choisir…"));
    QCOMPARE(view.restoreButton()->text(), QStringLiteral("Restaurer les défauts"));

    // Showing the tab writes nothing.
    for (const QString& key : defaultSettingKeys())
        QVERIFY2(!fixture.preferences.contains(key), qPrintable(key));
}

// Checks the caption order. The first swatch stands for two levels, which matches
// fatalSwatchWritesFatalAndError.
void tst_GeneralSettingsView::swatchesInOrder()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    QStringList captions;
    for (const ColorBubble* bubble : view.colorBubbles())
        captions.append(bubble->label());
    QCOMPARE(captions,
        (QStringList { QStringLiteral("Fatal / Error"), QStringLiteral("Warning"), QStringLiteral("Notice"),
            QStringLiteral("Deprecated"), QStringLiteral("Info"), QStringLiteral("Debug"), QStringLiteral("Date/Heure"),
            QStringLiteral("Dump") }));
}

// Each swatch must expose the Button role to accessibility, with the caption as its Name and the
// current colour as its Description.
void tst_GeneralSettingsView::swatchesAreButtonsNamedAfterTheirColour()
{
    ViewModelFixture fixture;
    // A stored value that is not a colour makes that swatch describe itself as "Aucune couleur"
    // instead of a hex.
    fixture.preferences.setValue(PreferenceKeys::colorNotice, QStringLiteral("oops"));
    GeneralSettingsView view(fixture.preferences);
    QStringList names;
    QStringList descriptions;
    for (ColorBubble* bubble : view.colorBubbles()) {
        QAccessibleInterface* swatch = QAccessible::queryAccessibleInterface(bubble);
        QVERIFY(swatch);
        QCOMPARE(swatch->role(), QAccessible::Button);
        names.append(swatch->text(QAccessible::Name));
        descriptions.append(swatch->text(QAccessible::Description));
    }
    // Named as the captions read.
    QCOMPARE(names,
        (QStringList { QStringLiteral("Fatal / Error"), QStringLiteral("Warning"), QStringLiteral("Notice"),
            QStringLiteral("Deprecated"), QStringLiteral("Info"), QStringLiteral("Debug"), QStringLiteral("Date/Heure"),
            QStringLiteral("Dump") }));
    QCOMPARE(descriptions,
        (QStringList { QStringLiteral("#FF3B30"), QStringLiteral("#FF9500"), QStringLiteral("Aucune couleur"),
            QStringLiteral("#F4C361"), QStringLiteral("#0A84FF"), QStringLiteral("#8E8E93"), QStringLiteral("#0A84FF"),
            QStringLiteral("#BF5AF2") }));

    // A colour changed elsewhere (here: restored) is what the swatch describes next.
    QTest::mouseClick(view.restoreButton(), Qt::LeftButton);
    // The interface is queried again after restore, so this checks that the Description follows
    // the current store value rather than the value seen at construction.
    QCOMPARE(QAccessible::queryAccessibleInterface(view.colorBubbles()[2])->text(QAccessible::Description),
        QStringLiteral("#FFD60A"));
}

// Each row gives a total width with the column count and column width expected from the default
// Metrics. Rows 235 and 236 sit on either side of the switch from one column to two. Across these
// rows a column is never narrower than 110 (even at width 100) and never wider than 140.
void tst_GeneralSettingsView::gridAdaptsToWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("columnWidth");
    QTest::newRow("narrow") << 100 << 1 << 110;
    QTest::newRow("one column") << 235 << 1 << 140;
    QTest::newRow("two columns") << 236 << 2 << 110;
    QTest::newRow("two columns, capped") << 300 << 2 << 140;
    QTest::newRow("five columns") << 700 << 5 << 127;
    QTest::newRow("wide") << 1200 << 9 << 119;
}

void tst_GeneralSettingsView::gridAdaptsToWidth()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(int, columnWidth);
    // A default-constructed Metrics, so the expected numbers above depend on its default values.
    AdaptiveGrid grid(AdaptiveGrid::Metrics {});
    QCOMPARE(grid.columnCount(width), columns);
    QCOMPARE(grid.columnWidth(width), columnWidth);

    for (int i = 0; i < 8; ++i)
        grid.addCell(new ColorBubble(QString::number(i), { [] { return QString(); }, [](const QString&) {} }));
    // Resizing to heightForWidth before showing makes the layout run at the width under test.
    grid.resize(width, grid.heightForWidth(width));
    grid.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Ceiling division: 8 cells in 5 columns give 2 rows, in 9 columns 1 row, in 1 column 8 rows.
    const int rows = (8 + columns - 1) / columns;
    const int cellHeight = grid.cells().first()->height();
    // Rows are separated by a 24 px gap, so n rows take n cell heights plus n−1 gaps. For example,
    // 2 rows take 2·h + 24, and a single row adds no gap.
    QCOMPARE(grid.heightForWidth(width), rows * cellHeight + (rows - 1) * 24);
    // Filled row by row from the leading edge.
    QCOMPARE(grid.cells().at(0)->y(), 0);
    // Cells fill a row first: with two or more columns the second cell shares the first row to its
    // right. With one column it starts the next row, one cell height plus the gap lower.
    if (columns > 1) {
        QCOMPARE(grid.cells().at(1)->y(), 0);
        QVERIFY(grid.cells().at(1)->x() > grid.cells().at(0)->x());
    } else {
        QCOMPARE(grid.cells().at(1)->y(), cellHeight + 24);
    }
}

// The first swatch writes the same hex to both the fatal and error keys, and touches no other
// colour key.
void tst_GeneralSettingsView::fatalSwatchWritesFatalAndError()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    pickThroughDialog(view.colorBubbles().at(0), QColor(0x12, 0x34, 0x56));
    QCOMPARE(fixture.preferences.value(PreferenceKeys::colorFatal).toString(), QStringLiteral("#123456"));
    QCOMPARE(fixture.preferences.value(PreferenceKeys::colorError).toString(), QStringLiteral("#123456"));
    QVERIFY(!fixture.preferences.contains(PreferenceKeys::colorWarning));

    // The swatch shows the fatal key only.
    fixture.preferences.setValue(PreferenceKeys::colorError, QStringLiteral("#000000"));
    // Writing the error key alone leaves the swatch unchanged, so the swatch displays only the
    // fatal key.
    QCOMPARE(view.colorBubbles().at(0)->colorHex(), QStringLiteral("#123456"));
}

// The Info swatch writes only its own key. The date key stays unwritten, and its swatch keeps its
// default even though the two defaults are equal.
void tst_GeneralSettingsView::infoSwatchWritesInfoOnly()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    pickThroughDialog(view.colorBubbles().at(4), QColor(0x00, 0xFF, 0x00));
    QCOMPARE(fixture.preferences.value(PreferenceKeys::colorInfo).toString(), QStringLiteral("#00FF00"));
    // The date stamps keep their own colour, although both defaults are the same.
    QVERIFY(!fixture.preferences.contains(PreferenceKeys::colorDate));
    QCOMPARE(view.colorBubbles().at(6)->colorHex(), QStringLiteral("#0A84FF"));
}

// End-to-end check. A log with a fatal line and a warning line is opened, and after a colour is
// picked the fatal line must turn that colour through the store alone.
void tst_GeneralSettingsView::colourReachesTheRender()
{
    ViewModelFixture fixture;
    const QString log = fixture.dir->filePath(QStringLiteral("php_errors.log"));
    TestSupport::writeFile(log,
        "[12-Mar-2024 10:00:00 UTC] PHP Fatal error:  Uncaught Error in /var/www/a.php\n"
        "[12-Mar-2024 10:00:01 UTC] PHP Warning:  Undefined variable $x\n");
    fixture.viewModel.openPath(log);
    // Rendering is asynchronous, so the test waits until both lines exist before reading their
    // runs.
    QTRY_COMPARE(fixture.viewModel.attributedOutput().lineCount(), qsizetype(2));

    // Looks for a run in the line whose valid foreground matches `colour` by rgb(). rgb() reports
    // alpha as opaque, so only the red, green and blue channels are compared.
    auto hasForeground = [&](qsizetype line, const QColor& colour) {
        for (const TextRun& run : fixture.viewModel.attributedOutput().line(line).runs) {
            if (run.foreground.isValid() && run.foreground.rgb() == colour.rgb())
                return true;
        }
        return false;
    };
    const QColor picked(0x12, 0x34, 0x56);
    // Checking first that the picked colour is absent makes the later pass prove a change rather
    // than a coincidence.
    QVERIFY(!hasForeground(0, picked));

    GeneralSettingsView view(fixture.preferences);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The view shares fixture.preferences with the view model; the view model is never called
    // directly.
    pickThroughDialog(view.colorBubbles().at(0), picked);

    // The preference pipeline re-renders a moment later, with no other call.
    QTRY_VERIFY_WITH_TIMEOUT(hasForeground(0, picked), 2000);
    // The warning line must keep its own colour, because only the fatal/error colour changed.
    QVERIFY(!hasForeground(1, picked));
}

// Three Right presses move the slider from 13 to 16, and each step is stored as a whole number of
// points. The view model's live font size stays 13 because the tab writes only the default key.
void tst_GeneralSettingsView::fontSliderStoresWholePoints()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    view.fontSlider()->setFocus();
    QTest::keyClick(view.fontSlider(), Qt::Key_Right);
    QTest::keyClick(view.fontSlider(), Qt::Key_Right);
    QTest::keyClick(view.fontSlider(), Qt::Key_Right);
    const QVariant stored = fixture.preferences.value(PreferenceKeys::fontDefault);
    QCOMPARE(stored.toDouble(), 16.0);
    QCOMPARE(view.fontSizeLabel()->text(), QStringLiteral("16 pt"));
    QCOMPARE(fixture.viewModel.fontSize(), 13.0);

    // End and Home jump to the slider's range ends, 24 and 10, and each is written as well.
    QTest::keyClick(view.fontSlider(), Qt::Key_End);
    QCOMPARE(fixture.preferences.doubleValue(PreferenceKeys::fontDefault), 24.0);
    QCOMPARE(view.fontSizeLabel()->text(), QStringLiteral("24 pt"));
    QTest::keyClick(view.fontSlider(), Qt::Key_Home);
    QCOMPARE(fixture.preferences.doubleValue(PreferenceKeys::fontDefault), 10.0);
}

// The rows pin down the formatting. Fractions are truncated toward zero (13.9 → 13, −3.5 → −3),
// and there is no digit grouping. NaN gives 0, while +∞ and −1e300 saturate to the 64-bit integer
// maximum and minimum.
void tst_GeneralSettingsView::fontSizeText_data()
{
    QTest::addColumn<double>("points");
    QTest::addColumn<QString>("text");
    QTest::newRow("13") << 13.0 << QStringLiteral("13 pt");
    QTest::newRow("fraction dropped") << 13.9 << QStringLiteral("13 pt");
    QTest::newRow("negative toward zero") << -3.5 << QStringLiteral("-3 pt");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0 pt");
    QTest::newRow("large, no grouping") << 123456.0 << QStringLiteral("123456 pt");
    QTest::newRow("not a number") << std::nan("") << QStringLiteral("0 pt");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << QStringLiteral("9223372036854775807 pt");
    QTest::newRow("beyond 64 bits") << -1e300 << QStringLiteral("-9223372036854775808 pt");
}

void tst_GeneralSettingsView::fontSizeText()
{
    QFETCH(double, points);
    QFETCH(QString, text);
    QCOMPARE(GeneralSettingsView::fontSizeText(points), text);
}

// A stored 13.7 shows as "13 pt" (truncated) while the integer slider sits at 14. The store keeps
// 13.7, so displaying a value never writes it back.
void tst_GeneralSettingsView::oddStoredFontSizeIsShownNotRewritten()
{
    ViewModelFixture fixture;
    fixture.preferences.setValue(PreferenceKeys::fontDefault, 13.7);
    GeneralSettingsView view(fixture.preferences);
    QCOMPARE(view.fontSizeLabel()->text(), QStringLiteral("13 pt"));
    QCOMPARE(view.fontSlider()->value(), 14);
    QCOMPARE(fixture.preferences.doubleValue(PreferenceKeys::fontDefault), 13.7);

    // The view follows later store writes. At 99 the label shows the raw value, while the slider
    // is clamped to its maximum of 24.
    fixture.preferences.setValue(PreferenceKeys::fontDefault, 99.0);
    QCOMPARE(view.fontSizeLabel()->text(), QStringLiteral("99 pt"));
    QCOMPARE(view.fontSlider()->value(), 24);
    QCOMPARE(fixture.preferences.doubleValue(PreferenceKeys::fontDefault), 99.0);
}

// The click lands 8 px from the left edge, at mid-height, and must toggle the switch.
void tst_GeneralSettingsView::wrapSwitchStoresAndFollows()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QTest::mouseClick(view.wrapSwitch(), Qt::LeftButton, {}, QPoint(8, view.wrapSwitch()->height() / 2));
    QVERIFY(!view.wrapSwitch()->isChecked());
    // contains() checks that false was written explicitly rather than read back as a fallback. The
    // view model's wrapLines stays true because only the default key changes.
    QVERIFY(fixture.preferences.contains(PreferenceKeys::wrapDefault));
    QCOMPARE(fixture.preferences.boolValue(PreferenceKeys::wrapDefault), false);
    QCOMPARE(fixture.viewModel.wrapLines(), true);

    // Another writer of the key moves the switch.
    fixture.preferences.setValue(PreferenceKeys::wrapDefault, true);
    QVERIFY(view.wrapSwitch()->isChecked());
}

// The spy starts after the view is shown, so it counts only typing. Each of the eight characters
// of "/no/such" causes one write, and Return adds none.
void tst_GeneralSettingsView::folderFieldStoresEveryEdit()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QSignalSpy changes(&fixture.preferences, &PreferenceStore::changed);
    view.folderField()->setFocus();
    QTest::keyClicks(view.folderField(), QStringLiteral("/no/such"));
    QCOMPARE(fixture.preferences.string(PreferenceKeys::defaultFolder), QStringLiteral("/no/such"));
    QCOMPARE(changes.count(), 8);
    QTest::keyClick(view.folderField(), Qt::Key_Return);
    QCOMPARE(changes.count(), 8);
}

// The preset "/before" lets the test check that cancelling the chooser changes neither the store
// nor the field.
void tst_GeneralSettingsView::folderChooser()
{
    ViewModelFixture fixture;
    fixture.preferences.setValue(PreferenceKeys::defaultFolder, QStringLiteral("/before"));
    const auto folder = TestSupport::makeTempDir();
    GeneralSettingsView view(fixture.preferences);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.folderField()->text(), QStringLiteral("/before"));

    view.chooseFolderButton()->click();
    auto* dialog = waitForDialog<QFileDialog>(&view);
    QVERIFY(dialog);
    // The chooser must be a directory picker.
    QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
    dialog->reject();
    QCOMPARE(fixture.preferences.string(PreferenceKeys::defaultFolder), QStringLiteral("/before"));
    QCOMPARE(view.folderField()->text(), QStringLiteral("/before"));

    view.chooseFolderButton()->click();
    dialog = waitForDialog<QFileDialog>(&view);
    QVERIFY(dialog);
    dialog->setDirectory(folder->path());
    dialog->selectFile(folder->path());
    // Accepting with the temporary folder selected writes its path to the store and also shows it
    // in the field.
    QMetaObject::invokeMethod(dialog, "accept");
    QCOMPARE(fixture.preferences.string(PreferenceKeys::defaultFolder), folder->path());
    QCOMPARE(view.folderField()->text(), folder->path());
}

// Every swatch is set to black, and the error, wrap, font and folder keys are overwritten, so
// every key differs from its default before restore.
void tst_GeneralSettingsView::restoreWritesEveryDefault()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (ColorBubble* bubble : view.colorBubbles())
        bubble->pickColor(Qt::black);
    fixture.preferences.setValue(PreferenceKeys::colorError, QStringLiteral("oops"));
    fixture.preferences.setValue(PreferenceKeys::wrapDefault, false);
    fixture.preferences.setValue(PreferenceKeys::fontDefault, 20.0);
    fixture.preferences.setValue(PreferenceKeys::defaultFolder, QStringLiteral("/var/log"));

    // The spy is attached only after the setup writes, so it records restore's writes alone.
    QSignalSpy changes(&fixture.preferences, &PreferenceStore::changed);
    QTest::mouseClick(view.restoreButton(), Qt::LeftButton);

    QStringList written;
    // The first argument of each `changed` emission is the key that was written.
    for (const QList<QVariant>& change : std::as_const(changes))
        written.append(change.first().toString());
    written.sort();
    QStringList keys = defaultSettingKeys();
    keys.sort();
    QCOMPARE(written, keys); // each of the twelve exactly once

    // After sync(), a second store opened on the fixture's settings.ini checks the values that
    // were actually persisted.
    fixture.preferences.sync();
    PreferenceStore reread(fixture.dir->filePath(QStringLiteral("settings.ini")));
    const QHash<QString, QVariant>& defaults = defaultSettings();
    for (const QString& key : defaultSettingKeys()) {
        QVERIFY2(reread.contains(key), qPrintable(key)); // a user value, not only the registered default
        const QVariant expected = defaults.value(key);
        // Each key is compared through the accessor that matches its default value's type.
        if (expected.typeId() == QMetaType::Bool)
            QCOMPARE(reread.boolValue(key), expected.toBool());
        else if (expected.typeId() == QMetaType::Double)
            QCOMPARE(reread.doubleValue(key), expected.toDouble());
        else
            QCOMPARE(reread.string(key), expected.toString());
    }

    // Restore also refreshes every control from the restored values.
    QCOMPARE(view.colorBubbles().at(0)->colorHex(), QStringLiteral("#FF3B30"));
    QCOMPARE(view.colorBubbles().at(7)->colorHex(), QStringLiteral("#BF5AF2"));
    QVERIFY(view.wrapSwitch()->isChecked());
    QCOMPARE(view.fontSlider()->value(), 13);
    QCOMPARE(view.fontSizeLabel()->text(), QStringLiteral("13 pt"));
    QCOMPARE(view.folderField()->text(), QString());
}

// scrollInPages is the largest allowed scroll range, as a fraction of the viewport height. An
// invalid QSize keeps the window's opening size, and 0.0 means 1000×880 must need no scrolling at
// all.
void tst_GeneralSettingsView::pageFitsItsContent_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<double>("scrollInPages"); // at most, in heights of the view
    QTest::newRow("opening size") << QSize() << 0.5;
    QTest::newRow("smallest") << QSize(650, 500) << 1.0;
    QTest::newRow("1000x880") << QSize(1000, 880) << 0.0;
    QTest::newRow("wide and low") << QSize(1400, 500) << 0.5;
}

void tst_GeneralSettingsView::pageFitsItsContent()
{
    QFETCH(QSize, size);
    QFETCH(double, scrollInPages);
    ViewModelFixture fixture;
    QPointer<PreferencesView> window
        = PreferencesView::showWindow(fixture.viewModel, PreferencesView::SettingsTab::general);
    if (size.isValid())
        window->resize(size);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The test waits until the window manager has actually applied the requested size.
    if (size.isValid())
        QTRY_COMPARE(window->size(), size);
    // Posted layout requests are delivered first, so the geometry is measured after relayout.
    QCoreApplication::sendPostedEvents();

    GeneralSettingsView* view = window->generalView();
    auto* scroll = view->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QWidget* content = scroll->widget();
    auto* grid = view->findChild<AdaptiveGrid*>();
    QVERIFY(grid);
    // The grid asks for no more height than its rows take at its width.
    QVERIFY(grid->minimumSizeHint().height() <= grid->heightForWidth(grid->width()));
    QCOMPARE(grid->height(), grid->heightForWidth(grid->width()));

    // The page is no taller than its content or the view.
    const int contentHeight = content->layout()->totalHeightForWidth(content->width());
    // The content may be as tall as the viewport when it is shorter than the viewport, because the
    // scroll area can stretch it; otherwise it must not exceed its layout's height.
    QVERIFY2(content->height() <= std::max(contentHeight, scroll->viewport()->height()),
        qPrintable(QStringLiteral("%1 > %2").arg(content->height()).arg(contentHeight)));

    // "Restaurer les défauts" follows the last section by the spacing alone.
    QWidget* filesBox = view->folderField()->parentWidget();
    // The bottom of the files section and the top of the button are mapped into content
    // coordinates, so the gap between them is measured in one frame.
    const int filesBottom = filesBox->mapTo(content, QPoint(0, filesBox->height())).y();
    const int buttonTop = view->restoreButton()->mapTo(content, QPoint(0, 0)).y();
    // The button must sit below the section, with a gap of at most 32 px.
    QVERIFY2(buttonTop >= filesBottom && buttonTop - filesBottom <= 32,
        qPrintable(QStringLiteral("blank band of %1 px").arg(buttonTop - filesBottom)));

    // Everything is on the page; scrolling is short or not needed at all.
    const int scrollRange = scroll->verticalScrollBar()->maximum();
    QVERIFY2(scrollRange <= scrollInPages * scroll->viewport()->height(),
        qPrintable(QStringLiteral("%1 px to scroll in a view %2 px high").arg(scrollRange).arg(scroll->viewport()->height())));
    // Scrolled fully down, the restore button must lie entirely inside the viewport.
    scroll->verticalScrollBar()->setValue(scrollRange);
    const QRect button(view->restoreButton()->mapTo(scroll->viewport(), QPoint(0, 0)), view->restoreButton()->size());
    QVERIFY(scroll->viewport()->rect().contains(button));

    // QPointer turns null once the window is deleted, and QTRY waits for that deletion.
    window->close();
    QTRY_VERIFY(!window);
}

// A 650×400 window forces a scroll range, and the slider starts without focus.
void tst_GeneralSettingsView::wheelOverTheSliderScrollsThePage()
{
    ViewModelFixture fixture;
    GeneralSettingsView view(fixture.preferences);
    view.resize(650, 400);
    view.show();
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    auto* scroll = view.findChild<QScrollArea*>();
    QScrollBar* bar = scroll->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QSlider* slider = view.fontSlider();
    scroll->ensureWidgetVisible(slider);
    QVERIFY(!slider->hasFocus());

    // Towards the end of the page that is further away.
    const int delta = bar->value() > bar->maximum() / 2 ? 120 : -120;
    // Sends one 120-unit vertical wheel step at the slider's centre, with no buttons or modifiers
    // held.
    auto wheel = [slider, delta] {
        const QPoint centre = slider->rect().center();
        QWheelEvent event(QPointF(centre), QPointF(slider->mapToGlobal(centre)), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    };

    // Passing over the slider: the page scrolls, the size stays.
    const int pageBefore = bar->value();
    wheel();
    // An unfocused slider passes the wheel to the page: its value stays 13, nothing is written,
    // and the scroll bar moves.
    QCOMPARE(slider->value(), 13);
    QVERIFY(!fixture.preferences.contains(PreferenceKeys::fontDefault));
    QVERIFY(bar->value() != pageBefore);
    QVERIFY(!slider->hasFocus());

    // Once the user has picked the slider, the wheel is its own.
    scroll->ensureWidgetVisible(slider);
    slider->setFocus(Qt::MouseFocusReason);
    QVERIFY(slider->hasFocus());
    const int pageNow = bar->value();
    wheel();
    // With focus, the wheel changes the slider, the new whole value is stored, and the page stays
    // where it was.
    QVERIFY(slider->value() != 13);
    QCOMPARE(fixture.preferences.doubleValue(PreferenceKeys::fontDefault), double(slider->value()));
    QCOMPARE(bar->value(), pageNow);
}

// QTEST_MAIN supplies main() with an application object and runs every slot. The moc include is
// required because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_GeneralSettingsView)
#include "tst_GeneralSettingsView.moc"
