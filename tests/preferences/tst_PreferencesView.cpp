/*
 * Checks the preferences window from the outside. One group of tests covers how tab texts map to
 * tabs. Another covers how the window opens on, stores and follows the start tab kept in the
 * preference store. The rest cover the single window that `showWindow` and `current` manage, the
 * close notification, display defaults applied on close, the minimum size, Escape handling and the
 * accessible names of the table buttons. Each test builds its own `ViewModelFixture`, whose
 * `preferences` store the view both reads and writes. Close notifications are counted by spying on
 * the application-wide `AppNotifications::center()`.
 */
#include "AppNotifications.h"
#include "ColorBubble.h"
#include "DefaultSettings.h"
#include "FavoritesSettingsView.h"
#include "GeneralSettingsView.h"
#include "PreferencesFixture.h"
#include "PreferencesView.h"
#include "ServerEditView.h"
#include "ServerSettingsView.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

using Tab = PreferencesView::SettingsTab;
// Registers `std::optional<SettingsTab>` with Qt's meta-type system, so the data-driven rows of
// `tabFromText_data` can store the value in a column and `QFETCH` can read it back.
Q_DECLARE_METATYPE(std::optional<PreferencesView::SettingsTab>)

class tst_PreferencesView : public QObject {
    Q_OBJECT

private slots:
    void tabTexts();
    void tabFromText_data();
    void tabFromText();
    void opensOnStoredTab_data();
    void opensOnStoredTab();
    void pickingATabStoresIt();
    void followsTheStoredTabWhileOpen();
    void showWindowRaisesTheOneWindow();
    void closingPostsOnceAndSwitchingNever();
    void closingAppliesDisplayDefaults();
    void cannotBeResizedBelowMinimum();
    void escapeClosesTheWindow_data();
    void escapeClosesTheWindow();
    void escapeInASheetClosesOnlyTheSheet();
    void barButtonsAreNamedAfterWhatTheyDo();

private:
    // Clicks the centre of the tab's rectangle on the real tab bar, so the switch goes through
    // user input rather than `setCurrentIndex`. `tabRect` only has real geometry once the view is
    // shown and laid out, which is why callers wait for exposure first.
    static void clickTab(PreferencesView& view, int index)
    {
        QTabBar* bar = view.tabWidget()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};

void tst_PreferencesView::tabTexts()
{
    // The raw texts are the lower-case values kept in the store, and they differ from the French
    // labels shown on the tabs below.
    QCOMPARE(PreferencesView::allTabs.size(), size_t(3));
    const QStringList texts { PreferencesView::text(Tab::general), PreferencesView::text(Tab::favorites),
        PreferencesView::text(Tab::servers) };
    QCOMPARE(
        texts, (QStringList { QStringLiteral("general"), QStringLiteral("favorites"), QStringLiteral("servers") }));

    // The tab order fixed here is the index mapping every other test relies on: 0 is general, 1 is
    // favourites, 2 is servers.
    ViewModelFixture fixture;
    PreferencesView view(fixture.viewModel);
    QTabWidget* tabs = view.tabWidget();
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Général"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Favoris"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Serveurs"));
    QCOMPARE(tabs->widget(0), view.generalView());
    QCOMPARE(tabs->widget(1), view.favoritesView());
    QCOMPARE(tabs->widget(2), view.serversView());
}

void tst_PreferencesView::tabFromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<Tab>>("expected");
    // Only the exact lower-case value maps to a tab. The rows that follow show that a different
    // case, surrounding blanks, the shown label and the empty string all give no tab.
    QTest::newRow("general") << QStringLiteral("general") << std::optional(Tab::general);
    QTest::newRow("favorites") << QStringLiteral("favorites") << std::optional(Tab::favorites);
    QTest::newRow("servers") << QStringLiteral("servers") << std::optional(Tab::servers);
    QTest::newRow("capitalised") << QStringLiteral("Servers") << std::optional<Tab>();
    QTest::newRow("upper case") << QStringLiteral("SERVERS") << std::optional<Tab>();
    QTest::newRow("trailing blank") << QStringLiteral("servers ") << std::optional<Tab>();
    QTest::newRow("leading blank") << QStringLiteral(" general") << std::optional<Tab>();
    QTest::newRow("label, not value") << QStringLiteral("Favoris") << std::optional<Tab>();
    QTest::newRow("empty") << QString() << std::optional<Tab>();
}

void tst_PreferencesView::tabFromText()
{
    QFETCH(QString, text);
    QFETCH(std::optional<Tab>, expected);
    QCOMPARE(PreferencesView::tabFromText(text), expected);
}

void tst_PreferencesView::opensOnStoredTab_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expectedIndex");
    // Every value that is not one of the three exact strings opens on index 0, including
    // non-string variants such as the number 2 or a one-element list holding "servers".
    QTest::newRow("nothing stored") << QVariant() << 0;
    QTest::newRow("general") << QVariant(QStringLiteral("general")) << 0;
    QTest::newRow("favorites") << QVariant(QStringLiteral("favorites")) << 1;
    QTest::newRow("servers") << QVariant(QStringLiteral("servers")) << 2;
    QTest::newRow("Servers") << QVariant(QStringLiteral("Servers")) << 0;
    QTest::newRow("servers with a blank") << QVariant(QStringLiteral("servers ")) << 0;
    QTest::newRow("SERVERS") << QVariant(QStringLiteral("SERVERS")) << 0;
    QTest::newRow("a number") << QVariant(2) << 0;
    QTest::newRow("a list") << QVariant(QStringList { QStringLiteral("servers") }) << 0;
}

void tst_PreferencesView::opensOnStoredTab()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expectedIndex);
    ViewModelFixture fixture;
    // Only valid values are written, so the "nothing stored" row leaves the key absent and the
    // test can check that it stays absent.
    if (stored.isValid())
        fixture.preferences.setValue(PreferenceKeys::startTab, stored);

    PreferencesView view(fixture.viewModel);
    view.show();
    QCOMPARE(view.tabWidget()->currentIndex(), expectedIndex);
    // The window title follows the label of the current tab.
    QCOMPARE(view.windowTitle(), view.tabWidget()->tabText(expectedIndex));
    // Showing the window never rewrites what is stored.
    QCOMPARE(fixture.preferences.contains(PreferenceKeys::startTab), stored.isValid());
    // A value the view could not use, such as "Servers", is still stored exactly as it was after
    // the window opens on index 0.
    if (stored.isValid())
        QCOMPARE(fixture.preferences.value(PreferenceKeys::startTab), stored);
}

void tst_PreferencesView::pickingATabStoresIt()
{
    ViewModelFixture fixture;
    // Starts from an unusable value, to show that a click replaces it with the lower-case text of
    // the clicked tab.
    fixture.preferences.setValue(PreferenceKeys::startTab, QStringLiteral("SERVERS"));
    {
        PreferencesView view(fixture.viewModel);
        view.show();
        // Waits for the window to be exposed so `clickTab` hits real tab geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        clickTab(view, 1);
        QCOMPARE(view.tabWidget()->currentIndex(), 1);
        QCOMPARE(fixture.preferences.string(PreferenceKeys::startTab), QStringLiteral("favorites"));
        clickTab(view, 2);
        QCOMPARE(fixture.preferences.string(PreferenceKeys::startTab), QStringLiteral("servers"));
        clickTab(view, 1);
        // The last click picks favourites, so that is the value expected to outlive the window.
        view.close();
    }
    // Flushes the store to its file before a second store reads the same file.
    fixture.preferences.sync();

    // Another store on the same file stands for the next launch.
    PreferenceStore relaunched(fixture.dir->filePath(QStringLiteral("settings.ini")));
    QCOMPARE(relaunched.string(PreferenceKeys::startTab), QStringLiteral("favorites"));
    // Just constructing the view, without showing it, already selects the stored tab (index 1).
    PreferencesView reopened(fixture.viewModel);
    QCOMPARE(reopened.tabWidget()->currentIndex(), 1);
}

void tst_PreferencesView::followsTheStoredTabWhileOpen()
{
    ViewModelFixture fixture;
    PreferencesView view(fixture.viewModel);
    view.show();
    QCOMPARE(view.tabWidget()->currentIndex(), 0);

    // Writing the store while the window is open moves the current tab and the title at once. The
    // assertion follows immediately, with no event-loop spin in between.
    fixture.preferences.setValue(PreferenceKeys::startTab, QStringLiteral("favorites"));
    QCOMPARE(view.tabWidget()->currentIndex(), 1);
    QCOMPARE(view.windowTitle(), QStringLiteral("Favoris"));
    fixture.preferences.setValue(PreferenceKeys::startTab, QStringLiteral("servers"));
    QCOMPARE(view.tabWidget()->currentIndex(), 2);
    // A text that names no tab shows "Général" and stays as stored.
    fixture.preferences.setValue(PreferenceKeys::startTab, QStringLiteral("nothing"));
    // A text that names no tab falls back to index 0, and the view writes nothing back over it.
    QCOMPARE(view.tabWidget()->currentIndex(), 0);
    QCOMPARE(fixture.preferences.string(PreferenceKeys::startTab), QStringLiteral("nothing"));
}

void tst_PreferencesView::showWindowRaisesTheOneWindow()
{
    ViewModelFixture fixture;
    // No window exists before `showWindow`, so `current()` is null at this point.
    QVERIFY(!PreferencesView::current());
    // A `QPointer` is used so the test can see the window become null once closing deletes it.
    QPointer<PreferencesView> window = PreferencesView::showWindow(fixture.viewModel);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(PreferencesView::current(), window.data());
    QCOMPARE(window->tabWidget()->currentIndex(), 0);

    clickTab(*window, 2);
    // The favourites link of the main window: stored first, then raised.
    QCOMPARE(PreferencesView::showWindow(fixture.viewModel, Tab::favorites), window.data());
    QCOMPARE(window->tabWidget()->currentIndex(), 1);
    QCOMPARE(fixture.preferences.string(PreferenceKeys::startTab), QStringLiteral("favorites"));

    window->close();
    // Closing deletes the window, since the `QPointer` turns null, and `current()` goes back to
    // null.
    QTRY_VERIFY(!window);
    QVERIFY(!PreferencesView::current());

    // With "Serveurs" last shown, the link opens the window on "Favoris".
    fixture.preferences.setValue(PreferenceKeys::startTab, QStringLiteral("servers"));
    // On a fresh window, the tab passed to `showWindow` wins over the stored "servers" value.
    window = PreferencesView::showWindow(fixture.viewModel, Tab::favorites);
    QCOMPARE(window->tabWidget()->currentIndex(), 1);
    window->close();
    QTRY_VERIFY(!window);
}

void tst_PreferencesView::closingPostsOnceAndSwitchingNever()
{
    ViewModelFixture fixture;
    // The spy is attached before the view exists, so every post the view makes is counted.
    QSignalSpy posted(&AppNotifications::center(), &AppNotifications::prefsDidClose);
    PreferencesView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    clickTab(view, 1);
    clickTab(view, 2);
    clickTab(view, 0);
    // Switching tabs, in any order, posts nothing.
    QCOMPARE(posted.count(), 0);

    view.close();
    QCOMPARE(posted.count(), 1);
    // Closing a window that is already closed posts no second notification.
    view.close();
    QCOMPARE(posted.count(), 1);

    // Reopening the same view and closing it again posts again, so each close of a visible window
    // counts once.
    view.show();
    clickTab(view, 1);
    QCOMPARE(posted.count(), 1);
    view.close();
    QCOMPARE(posted.count(), 2);
}

void tst_PreferencesView::closingAppliesDisplayDefaults()
{
    ViewModelFixture fixture;
    // These are the starting display values: wrapping on and a font size of 13.0.
    QCOMPARE(fixture.viewModel.wrapLines(), true);
    QCOMPARE(fixture.viewModel.fontSize(), 13.0);

    QPointer<PreferencesView> window = PreferencesView::showWindow(fixture.viewModel, Tab::general);
    GeneralSettingsView* general = window->generalView();
    general->wrapSwitch()->click();
    // Slider value 16 becomes the stored font default 16.0, and both settings reach the store at
    // once, before any close.
    general->fontSlider()->setValue(16);
    QCOMPARE(fixture.preferences.value(PreferenceKeys::wrapDefault).toBool(), false);
    QCOMPARE(fixture.preferences.doubleValue(PreferenceKeys::fontDefault), 16.0);

    // The main window keeps its values while the preferences are open...
    TestSupport::spin(std::chrono::milliseconds(300));
    QCOMPARE(fixture.viewModel.wrapLines(), true);
    QCOMPARE(fixture.viewModel.fontSize(), 13.0);

    // ...and takes the defaults when the window closes.
    window->close();
    // The defaults are applied during `close()` itself, before the `QPointer` goes null.
    QCOMPARE(fixture.viewModel.wrapLines(), false);
    QCOMPARE(fixture.viewModel.fontSize(), 16.0);
    QTRY_VERIFY(!window);
}

void tst_PreferencesView::cannotBeResizedBelowMinimum()
{
    ViewModelFixture fixture;
    PreferencesView view(fixture.viewModel);
    // The minimum size is 650x500. `QTRY_COMPARE` is used because the window system applies a
    // resize asynchronously.
    QCOMPARE(view.minimumSize(), QSize(650, 500));
    view.show();
    view.resize(300, 200);
    QTRY_COMPARE(view.size(), QSize(650, 500));
    view.resize(1200, 900);
    QTRY_COMPARE(view.size(), QSize(1200, 900));
}

void tst_PreferencesView::escapeClosesTheWindow_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("control");
    // Each row gives the start tab that holds the control and a name that the test method turns
    // into a widget.
    QTest::newRow("tab bar") << 0 << QStringLiteral("tab bar");
    QTest::newRow("colour swatch") << 0 << QStringLiteral("swatch");
    QTest::newRow("folder field") << 0 << QStringLiteral("folder");
    QTest::newRow("favourites table") << 1 << QStringLiteral("favourites");
    QTest::newRow("servers table") << 2 << QStringLiteral("servers");
    QTest::newRow("add server button") << 2 << QStringLiteral("add server");
}

void tst_PreferencesView::escapeClosesTheWindow()
{
    QFETCH(int, tab);
    QFETCH(QString, control);
    ViewModelFixture fixture;
    // One favourite and one server are added so the tables have a row to select.
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("Site"), QStringLiteral("/var/log/site.log")) });
    fixture.viewModel.setRemoteServers({ makeServer(QStringLiteral("Prod"), QStringLiteral("127.0.0.1")) });
    // Stores the tab's text so the view opens on the tab holding the target control.
    fixture.preferences.setValue(
        PreferenceKeys::startTab, PreferencesView::text(PreferencesView::allTabs[size_t(tab)]));
    QSignalSpy posted(&AppNotifications::center(), &AppNotifications::prefsDidClose);
    PreferencesView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Makes this the active window so focus and the key press below reach it.
    QApplication::setActiveWindow(&view);

    QWidget* target = nullptr;
    if (control == QStringLiteral("tab bar"))
        target = view.tabWidget()->tabBar();
    else if (control == QStringLiteral("swatch"))
        target = view.generalView()->colorBubbles().first();
    else if (control == QStringLiteral("folder"))
        target = view.generalView()->folderField();
    else if (control == QStringLiteral("favourites"))
        target = view.favoritesView()->table()->view();
    else if (control == QStringLiteral("servers"))
        target = view.serversView()->table()->view();
    else if (control == QStringLiteral("add server"))
        target = view.serversView()->table()->addButton();
    QVERIFY(target);
    // Table targets get a selected row, so Escape is pressed on a table that has a selection.
    if (auto* table = qobject_cast<QTableView*>(target))
        table->selectRow(0);
    target->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(target->hasFocus());

    // The key goes to whatever widget holds focus, which may be a child that took focus from the
    // target.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!view.isVisible());
    // Escape from any of these controls closes the window and posts exactly one notification.
    QCOMPARE(posted.count(), 1);
}

void tst_PreferencesView::escapeInASheetClosesOnlyTheSheet()
{
    ViewModelFixture fixture;
    fixture.preferences.setValue(PreferenceKeys::startTab, PreferencesView::text(Tab::servers));
    QSignalSpy posted(&AppNotifications::center(), &AppNotifications::prefsDidClose);
    PreferencesView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // The add button opens a `ServerEditView` sheet over the view, and `waitForDialog` polls until
    // it appears.
    QTest::mouseClick(view.serversView()->table()->addButton(), Qt::LeftButton);
    auto* sheet = waitForDialog<ServerEditView>(&view);
    QVERIFY(sheet);
    // Waits until focus is inside the sheet, so the Escape below lands there and not in the
    // preferences window.
    QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == sheet);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!sheet->isVisible());
    QVERIFY(view.isVisible());
    QCOMPARE(posted.count(), 0);
    // Dismissing the sheet adds no server and leaves the window open with no close posted.
    QVERIFY(fixture.viewModel.remoteServers().isEmpty());
}

void tst_PreferencesView::barButtonsAreNamedAfterWhatTheyDo()
{
    ViewModelFixture fixture;
    PreferencesView view(fixture.viewModel);
    const QList<std::pair<QToolButton*, QString>> buttons {
        { view.favoritesView()->table()->addButton(), QStringLiteral("Ajouter un favori") },
        { view.favoritesView()->table()->removeButton(), QStringLiteral("Supprimer le favori") },
        { view.serversView()->table()->addButton(), QStringLiteral("Ajouter un serveur") },
        { view.serversView()->table()->removeButton(), QStringLiteral("Supprimer le serveur") },
    };
    for (const auto& [button, name] : buttons) {
        // Each button's accessible interface must exist and carry the French name listed above.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        // The favourites' "plus" opens its menu of two kinds of favourite.
        const QAccessible::Role role = button->menu() ? QAccessible::ButtonMenu : QAccessible::Button;
        QCOMPARE(accessible->role(), role);
    }
}

// `QTEST_MAIN` builds the application and runs every private slot. The moc include is needed
// because the `Q_OBJECT` class is declared in this source file.
QTEST_MAIN(tst_PreferencesView)
#include "tst_PreferencesView.moc"
