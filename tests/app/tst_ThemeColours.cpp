#include "AppTestFixture.h"
#include "ContentView.h"
#include "MainToolbar.h"
#include "PreferencesView.h"
#include "StatusBar.h"
#include "SystemColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using AppTest::ViewModelFixture;

namespace {

// Colours of a dark desktop theme (GTK's Adwaita dark, as Qt reads it).
QPalette darkPalette()
{
    QPalette palette;
    const auto set = [&palette](QPalette::ColorRole role, const QColor& normal, const QColor& disabled) {
        palette.setColor(QPalette::Active, role, normal);
        palette.setColor(QPalette::Inactive, role, normal);
        palette.setColor(QPalette::Disabled, role, disabled);
    };
    set(QPalette::Window, QColor(0x35, 0x35, 0x35), QColor(0x35, 0x35, 0x35));
    set(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEC), QColor(0x91, 0x91, 0x90));
    set(QPalette::Base, QColor(0x2D, 0x2D, 0x2D), QColor(0x35, 0x35, 0x35));
    set(QPalette::AlternateBase, QColor(0x3A, 0x3A, 0x3A), QColor(0x3A, 0x3A, 0x3A));
    set(QPalette::Text, QColor(0xEE, 0xEE, 0xEC), QColor(0x91, 0x91, 0x90));
    set(QPalette::Button, QColor(0x3A, 0x3A, 0x3A), QColor(0x35, 0x35, 0x35));
    set(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEC), QColor(0x91, 0x91, 0x90));
    set(QPalette::Light, QColor(0x4A, 0x4A, 0x4A), QColor(0x4A, 0x4A, 0x4A));
    set(QPalette::Midlight, QColor(0x42, 0x42, 0x42), QColor(0x42, 0x42, 0x42));
    set(QPalette::Mid, QColor(0x2A, 0x2A, 0x2A), QColor(0x2A, 0x2A, 0x2A));
    set(QPalette::Dark, QColor(0x1B, 0x1B, 0x1B), QColor(0x1B, 0x1B, 0x1B));
    set(QPalette::Shadow, QColor(0x0F, 0x0F, 0x0F), QColor(0x0F, 0x0F, 0x0F));
    set(QPalette::Highlight, QColor(0x15, 0x53, 0x9E), QColor(0x30, 0x30, 0x30));
    set(QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF), QColor(0x91, 0x91, 0x90));
    set(QPalette::PlaceholderText, QColor(0x91, 0x91, 0x90), QColor(0x91, 0x91, 0x90));
    return palette;
}

QPalette lightPalette()
{
    return QApplication::style()->standardPalette();
}

QPalette paletteNamed(const QString& name)
{
    return name == u"dark" ? darkPalette() : lightPalette();
}

int channelDistance(QRgb a, QRgb b)
{
    return std::max({ std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
}

// What a control shows: its most frequent colour (its background) and the
// share of its pixels that stand out clearly from it.
struct Contrast
{
    QRgb background = 0;
    double standingOut = 0;
};

Contrast measure(const QImage& shot)
{
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    Contrast result;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            result.background = it.key();
        }
    }
    int standing = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            standing += channelDistance(image.pixel(x, y), result.background) >= 64 ? 1 : 0;
    }
    result.standingOut = double(standing) / (image.width() * image.height());
    return result;
}

// The part of the window where `widget` (or `area` of it) is, as shown.
QImage shotOf(QWidget* widget, QRect area = {})
{
    if (area.isNull())
        area = widget->rect();
    QWidget* window = widget->window();
    return window->grab(QRect(widget->mapTo(window, area.topLeft()), area.size())).toImage();
}

// "A few per cent" of a control's pixels make its symbol.
constexpr double minimumShare = 0.03;

void verifyStandsOut(QWidget* widget, const QString& what, QRect area = {})
{
    const Contrast contrast = measure(shotOf(widget, area));
    QVERIFY2(contrast.standingOut >= minimumShare,
        qPrintable(u"%1: %2 % of its pixels stand out"_s.arg(what).arg(contrast.standingOut * 100, 0, 'f', 1)));
}

QList<QToolButton*> toolbarButtons(MainToolbar* bar)
{
    return { bar->openButton(), bar->localFavoritesButton(), bar->remoteFavoritesButton(), bar->followButton(),
        bar->wrapButton(), bar->deprecatedButton(), bar->warningButton(), bar->noticeButton(), bar->onlyErrorsButton(),
        bar->clearButton() };
}

QList<QToolButton*> toggles(MainToolbar* bar)
{
    return { bar->followButton(), bar->wrapButton(), bar->deprecatedButton(), bar->warningButton(), bar->noticeButton(),
        bar->onlyErrorsButton() };
}

// Every symbol shown as a picture: the text-size marks, the search glass,
// the status icon, the path's folder, the section titles' symbols.
QList<QLabel*> symbolLabels(QWidget* root)
{
    QList<QLabel*> result;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // Wholly in sight: not scrolled away.
        if (!label->pixmap().isNull() && label->visibleRegion().boundingRect() == label->rect())
            result.append(label);
    }
    return result;
}

// The square of every check box in sight under `root`, shown unchecked.
void verifyCheckBoxSquaresStandOut(QWidget* root)
{
    const QList<QCheckBox*> boxes = root->findChildren<QCheckBox*>();
    QVERIFY(!boxes.isEmpty());
    for (QCheckBox* box : boxes) {
        const bool checked = box->isChecked();
        box->setChecked(false);
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        verifyStandsOut(box, box->text(), square);
        box->setChecked(checked);
    }
}

// The icon's end of a tab: the padding before it and the icon itself.
QRect tabIconArea(QTabBar* tabs, int index)
{
    const QRect tab = tabs->tabRect(index);
    const int padding = tabs->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, tabs) / 2;
    return QRect(tab.left(), tab.top(), padding + tabs->iconSize().width() + 2, tab.height());
}

// The main window on a log of `bytes`, shown once the open is rendered.
struct ShownMainWindow
{
    ViewModelFixture f;
    ContentView view { f.viewModel };

    explicit ShownMainWindow(const QByteArray& bytes)
    {
        f.viewModel.openPath(f.writeLog(u"a.log"_s, bytes));
        view.resize(1200, 600);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)
            || !QTest::qWaitFor([this] { return view.toolbar()->clearButton()->isEnabled(); }))
            qWarning("the main window did not show its log");
    }
};

} // namespace

class TestThemeColours : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void mainWindowSymbolsStandOut_data();
    void mainWindowSymbolsStandOut();
    void togglesShowTheirState_data();
    void togglesShowTheirState();
    void preferencesSymbolsStandOut_data();
    void preferencesSymbolsStandOut();
    void openWindowsFollowAPaletteChange_data();
    void openWindowsFollowAPaletteChange();
    void logTextFollowsAPaletteChange_data();
    void logTextFollowsAPaletteChange();

private:
    static void addPaletteRows();
};

void TestThemeColours::cleanup()
{
    QApplication::setPalette(lightPalette());
}

void TestThemeColours::addPaletteRows()
{
    QTest::addColumn<QString>("palette");
    QTest::newRow("light") << u"light"_s;
    QTest::newRow("dark") << u"dark"_s;
}

void TestThemeColours::mainWindowSymbolsStandOut_data()
{
    addPaletteRows();
}

void TestThemeColours::mainWindowSymbolsStandOut()
{
    QFETCH(QString, palette);
    QApplication::setPalette(paletteNamed(palette));
    ShownMainWindow shown("[13-Dec-2025 09:00:01 UTC] PHP Warning:  a in /x.php on line 1\n");
    ContentView& view = shown.view;

    for (QToolButton* button : toolbarButtons(view.toolbar())) {
        QVERIFY(button->isEnabled());
        verifyStandsOut(button, button->objectName());
    }
    const QList<QLabel*> labels = symbolLabels(&view);
    QCOMPARE(labels.size(), 5); // two text sizes, the glass, the status icon, the folder
    for (QLabel* label : labels)
        verifyStandsOut(label, label->objectName().isEmpty() ? u"label"_s : label->objectName());
}

void TestThemeColours::togglesShowTheirState_data()
{
    addPaletteRows();
}

void TestThemeColours::togglesShowTheirState()
{
    // On and off read at a glance: the button's own colour changes clearly,
    // and the symbol stands out in both states.
    QFETCH(QString, palette);
    QApplication::setPalette(paletteNamed(palette));
    ShownMainWindow shown("x\n");
    ContentView& view = shown.view;

    for (QToolButton* toggle : toggles(view.toolbar())) {
        toggle->setChecked(false);
        const Contrast off = measure(shotOf(toggle));
        toggle->setChecked(true);
        const Contrast on = measure(shotOf(toggle));
        const QString name = toggle->objectName();
        QVERIFY2(off.standingOut >= minimumShare, qPrintable(name + u" off"_s));
        QVERIFY2(on.standingOut >= minimumShare, qPrintable(name + u" on"_s));
        QVERIFY2(channelDistance(on.background, off.background) >= 64,
            qPrintable(u"%1: %2 on, %3 off"_s.arg(name, QColor(on.background).name(), QColor(off.background).name())));
    }
}

void TestThemeColours::preferencesSymbolsStandOut_data()
{
    addPaletteRows();
}

void TestThemeColours::preferencesSymbolsStandOut()
{
    QFETCH(QString, palette);
    QApplication::setPalette(paletteNamed(palette));
    ViewModelFixture f;
    PreferencesView view(f.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QTabBar* tabs = view.tabWidget()->tabBar();
    QCOMPARE(tabs->count(), 3);
    for (int index = 0; index < tabs->count(); ++index)
        verifyStandsOut(tabs, tabs->tabText(index), tabIconArea(tabs, index));
    const QList<QLabel*> labels = symbolLabels(view.tabWidget()->currentWidget());
    QVERIFY(labels.size() >= 2); // the symbols of the section titles
    for (QLabel* label : labels)
        verifyStandsOut(label, u"section symbol"_s);
    verifyCheckBoxSquaresStandOut(view.tabWidget()->currentWidget());
}

void TestThemeColours::openWindowsFollowAPaletteChange_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::newRow("light to dark") << u"light"_s << u"dark"_s;
    QTest::newRow("dark to light") << u"dark"_s << u"light"_s;
}

void TestThemeColours::openWindowsFollowAPaletteChange()
{
    // Both windows open while the desktop's appearance changes: every symbol
    // is drawn again in the new colours.
    QFETCH(QString, from);
    QFETCH(QString, to);
    QApplication::setPalette(paletteNamed(from));
    ShownMainWindow shown("x\n");
    ContentView& main = shown.view;
    PreferencesView preferences(shown.f.viewModel);
    preferences.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preferences));

    QApplication::setPalette(paletteNamed(to));
    QCoreApplication::processEvents();

    const QColor text = QApplication::palette().color(QPalette::ButtonText);
    for (QToolButton* button : toolbarButtons(main.toolbar())) {
        if (button->isChecked())
            continue; // the toggles that are on are the previous test's
        verifyStandsOut(button, button->objectName());
        // Drawn in the new text colour, not only standing out.
        const QImage shot = shotOf(button);
        int near = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x)
                near += channelDistance(shot.pixel(x, y), text.rgb()) < 24 ? 1 : 0;
        }
        QVERIFY2(near > 10, qPrintable(button->objectName()));
    }
    for (QLabel* label : symbolLabels(&main))
        verifyStandsOut(label, u"label"_s);
    QTabBar* tabs = preferences.tabWidget()->tabBar();
    for (int index = 0; index < tabs->count(); ++index)
        verifyStandsOut(tabs, tabs->tabText(index), tabIconArea(tabs, index));
    for (QLabel* label : symbolLabels(preferences.tabWidget()->currentWidget()))
        verifyStandsOut(label, u"section symbol"_s);
    verifyCheckBoxSquaresStandOut(preferences.tabWidget()->currentWidget());
}

void TestThemeColours::logTextFollowsAPaletteChange_data()
{
    openWindowsFollowAPaletteChange_data();
}

void TestThemeColours::logTextFollowsAPaletteChange()
{
    // Lines of no severity are drawn in the palette's text colour, light on
    // a dark theme: a theme chosen while a log is shown renders it again.
    QFETCH(QString, from);
    QFETCH(QString, to);
    QApplication::setPalette(paletteNamed(from));
    ViewModelFixture f;
    ContentView view(f.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    f.viewModel.openPath(f.writeLog(u"plain.log"_s, "Stack trace: élan, Ёж, İ, 🐘\n"));
    // The line's text and its number, in the palette's current colours.
    const auto inCurrentColours = [&f] {
        if (f.viewModel.attributedOutput().lineCount() != 1)
            return false;
        QList<QColor> colours;
        for (const TextRun& run : f.viewModel.attributedOutput().line(0).runs)
            colours.append(run.foreground);
        return colours.contains(SystemColors::text()) && colours.contains(SystemColors::secondaryLabel());
    };
    QTRY_VERIFY(inCurrentColours());
    // Let the renders that the open and the start-up saves scheduled (the
    // longest after 620 ms) run out first.
    QSignalSpy renders(&f.viewModel, &LogViewModel::attributedOutputWritten);
    for (qsizetype seen = -1; seen != renders.count();) {
        seen = renders.count();
        QTest::qWait(1000);
    }
    const QColor before = SystemColors::text();

    QApplication::setPalette(paletteNamed(to));
    QVERIFY(SystemColors::text() != before);
    QTRY_VERIFY(inCurrentColours());
    QVERIFY(f.viewModel.attributedOutput().toPlainText().contains(u"Stack trace: élan, Ёж, İ, 🐘"_s));
}

QTEST_MAIN(TestThemeColours)
#include "tst_ThemeColours.moc"
