/*
 * Drives the Ferrowick application object through its main window, menus, help and about panels,
 * updater, preferences, argument parsing and Qt translations under Qt Test. initTestCase points
 * the XDG config, data and cache variables at a temporary folder and then builds one FerrowickApp,
 * which every slot shares until cleanupTestCase destroys it. Qt Test runs the private slots in
 * declaration order, so the no-window check must stay first, the quit test hides the window near
 * the end, and the translation test runs last. Small helpers find menus and items by their exact
 * French text, and ModalPanelCloser rejects modal dialogs on a timer so they cannot stall a slot.
 */
#include "AboutPanel.h"
#include "AppDelegate.h"
#include "AppInfo.h"
#include "AppNotifications.h"
#include "ContentView.h"
#include "DefaultSettings.h"
#include "FerrowickApp.h"
#include "HelpView.h"
#include "HelpWindow.h"
#include "IniDataValues.h"
#include "LogTextView.h"
#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "PreferencesView.h"
#include "SupportLink.h"
#include "Updater.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Compares the whole action text exactly, so changed wording or an added ampersand mnemonic makes
// it return null.
QMenu* menuTitled(QMainWindow* window, const QString& title)
{
    for (QAction* action : window->menuBar()->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

// Lists entries in menu order and writes each separator as "---", so expected lists also pin where
// the separators fall.
QStringList itemTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? u"---"_s : action->text());
    return texts;
}

// Returns the first action whose text matches exactly, or null when none does.
QAction* item(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Closes every modal panel that shows up while it lives, and counts them, so
// that a panel nobody expected fails the test instead of blocking it.
class ModalPanelCloser
{
public:
    // A modal exec() spins a nested event loop that still delivers this timer's timeouts, so the
    // panel is rejected from inside it and the triggering call can return.
    ModalPanelCloser()
    {
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (QWidget* panel = QApplication::activeModalWidget()) {
                ++m_closed;
                // The count is bumped before rejecting, so a test can tell that a panel appeared
                // even though it never waits for one.
                QMetaObject::invokeMethod(panel, "reject");
            }
        });
        m_timer.start(10);
    }
    int closed() const { return m_closed; }

private:
    // Held by value and used as the connection's context, so polling and the lambda both end when
    // the closer goes out of scope.
    QTimer m_timer;
    int m_closed = 0;
};

// topLevelWidgets includes hidden widgets, so this counts every help window that exists: a second
// instance created instead of reused makes it 2.
int visibleHelpWindows()
{
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"helpWindow"_s)
            ++count;
    }
    return count;
}

} // namespace

class TestFerrowickApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Declared first so it runs before any other slot shows the main window, which its opening
    // check requires.
    void openLogCommandWithoutWindowDoesNothing();
    void keysGoToTheLogAtLaunch();
    void mainWindowOpensWithinItsScreen();
    void menusHoldTheirItems();
    void shortcuts();
    void openLogCommandIsPostedForTheWindow();
    void creditsShowInTheAboutPanel();
    void helpWindowIsShownOnceAndReused();
    void helpTexts();
    void helpNamesTheMenuShortcuts();
    void footnoteYearIsPlainDigits();
    void supportAddressIsAWebAddress();
    void updateCommandAsksTheUpdater();
    void preferencesCommandOpensThePreferences();
    void filesFromArguments();
    // Closes the windows.
    void quitFromTheMenuWritesWhatIsUnsaved();
    // Last: it changes the texts of Qt's own widgets for the whole process.
    void qtDialogsSpeakFrench();

private:
    // Holds the XDG folders and the settings file; it must outlive the app, which cleanupTestCase
    // resets first.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<FerrowickApp> m_app;
};

void TestFerrowickApp::initTestCase()
{
    // The shared view model and the standard settings live in a throwaway home.
    m_home = TestSupport::makeTempDir();
    // The variables are set before the app object is created below, so the settings and the view
    // model it builds find their folders inside the temporary home.
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" }) {
        const QString folder = m_home->filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    m_app = std::make_unique<FerrowickApp>();
    // Set once on the shared updater, before any slot can start a check.
    m_app->appDelegate().updaterController().setPresentsResults(false);
    // The icon must already be set by the app's construction, with no window shown yet.
    QVERIFY(!QApplication::windowIcon().isNull());
}

void TestFerrowickApp::cleanupTestCase()
{
    m_app.reset();
}

// The window as launched with a log: Page Up and Page Down scroll it without a click.
void TestFerrowickApp::keysGoToTheLogAtLaunch()
{
    // 400 lines is more than the offscreen window can show at once, so Page Up from the end of the
    // log has room to move.
    QByteArray bytes;
    for (int i = 1; i <= 400; ++i)
        bytes += "[13-Dec-2025 09:00:00 UTC] PHP Notice:  ligne " + QByteArray::number(i) + "\n";
    const QString path = m_home->filePath(u"launch.log"_s);
    TestSupport::writeFile(path, bytes);
    QMainWindow* window = m_app->showMainWindow();
    // The file is handed over after the window exists, the way a launch with a log argument
    // delivers it.
    m_app->handOver({ path });
    QVERIFY(QTest::qWaitForWindowActive(window));
    LogTextView* log = m_app->contentView()->textView();
    // Loading is asynchronous, so the count is polled until it reaches 400 or the default timeout
    // passes.
    QTRY_COMPARE(log->shownText().lineCount(), 400);
    // Flushing pending text first means focus and scroll positions below reflect the loaded log.
    log->applyPendingText();
    // Keys are then sent to the window handle, not the log widget, so this focus check is what
    // makes them reach the log without a click.
    QCOMPARE(QApplication::focusWidget(), log);

    // A render of the launch (the start-up write-back) may still bring a new
    // text, which scrolls to the end: a key is pressed again after it.
    qsizetype pageUp = -1;
    bool movedUp = false;
    for (QDeadlineTimer deadline(5000); !movedUp && !deadline.hasExpired(); QTest::qWait(50)) {
        const qsizetype before = log->firstLineInView();
        QTest::keyClick(window->windowHandle(), Qt::Key_PageUp);
        pageUp = log->firstLineInView();
        movedUp = pageUp < before;
    }
    QVERIFY(movedUp);
    // Page Down must then land below the line Page Up reached.
    QTest::keyClick(window->windowHandle(), Qt::Key_PageDown);
    QVERIFY(log->firstLineInView() > pageUp);
}

void TestFerrowickApp::mainWindowOpensWithinItsScreen()
{
    // The offscreen screen (800 × 600) is smaller than the usual opening size.
    QMainWindow* window = m_app->showMainWindow();
    // Available geometry leaves out space the platform reserves, such as panels.
    const QRect available = window->screen()->availableGeometry();
    // Guards the premise: on a screen wider than 1100 the size would never need to give way, and
    // the checks below would prove nothing.
    QVERIFY(available.width() < 1100);
    // The effective minimum is the larger of the hint and any explicit minimum, so this first
    // bound still holds when the minimum itself exceeds the screen.
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    QVERIFY(window->width() <= std::max(available.width(), minimum.width()));
    QVERIFY(window->height() <= std::max(available.height(), minimum.height()));
    // The window gives way to a screen 800 pixels wide.
    QVERIFY(window->width() <= available.width());
    // Giving way to the screen must not shrink the height below the content view's minimum.
    QVERIFY(window->height() >= ContentView::minimumHeight);
}

void TestFerrowickApp::menusHoldTheirItems()
{
    QMainWindow* window = m_app->showMainWindow();
    QVERIFY(qobject_cast<ContentView*>(window->centralWidget()));
    // A second show returns the same pointer rather than a new window.
    QCOMPARE(m_app->showMainWindow(), window); // one main window
    QStringList titles;
    for (QAction* action : window->menuBar()->actions())
        titles.append(action->text());
    QCOMPARE(titles, (QStringList { u"Ferrowick"_s, u"Fichier"_s, u"Aide"_s }));
    QCOMPARE(itemTexts(menuTitled(window, u"Ferrowick"_s)),
        (QStringList { u"À propos de Ferrowick"_s, u"Vérifier les mises à jour..."_s, u"---"_s, u"Préférences…"_s,
            u"---"_s, u"Quitter Ferrowick"_s }));
    QCOMPARE(itemTexts(menuTitled(window, u"Fichier"_s)), QStringList { u"Ouvrir un log…"_s });
    QCOMPARE(itemTexts(menuTitled(window, u"Aide"_s)),
        (QStringList { u"Aide Ferrowick…"_s, u"Site de support…"_s, u"---"_s, u"Crédits…"_s }));
    // The update item is enabled even though no feed is configured.
    QVERIFY(item(menuTitled(window, u"Ferrowick"_s), u"Vérifier les mises à jour..."_s)->isEnabled());
}

void TestFerrowickApp::shortcuts()
{
    QMainWindow* window = m_app->showMainWindow();
    // findChildren searches recursively, so actions in every menu of the window are checked, not
    // only those on the menu bar.
    const QList<QAction*> all = window->findChildren<QAction*>();
    const QKeySequence ctrlN(Qt::CTRL | Qt::Key_N);
    for (QAction* action : all)
        QVERIFY2(!action->shortcuts().contains(ctrlN), qPrintable(action->text())); // no New
    QVERIFY(item(menuTitled(window, u"Fichier"_s), u"Ouvrir un log…"_s)
                ->shortcuts()
                .contains(QKeySequence(Qt::CTRL | Qt::Key_O)));
    QVERIFY(item(menuTitled(window, u"Aide"_s), u"Aide Ferrowick…"_s)
                ->shortcuts()
                .contains(QKeySequence(Qt::CTRL | Qt::Key_Question)));
    QVERIFY(item(menuTitled(window, u"Ferrowick"_s), u"Préférences…"_s)
                ->shortcuts()
                .contains(QKeySequence(Qt::CTRL | Qt::Key_Comma)));
}

void TestFerrowickApp::openLogCommandIsPostedForTheWindow()
{
    QMainWindow* window = m_app->showMainWindow();
    // Exposed first so the open command has a shown window to act on.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QSignalSpy posted(&AppNotifications::center(), &AppNotifications::cmdOpenLog);
    const ModalPanelCloser closer; // answers the panel whenever it shows
    item(menuTitled(window, u"Fichier"_s), u"Ouvrir un log…"_s)->trigger();
    // Both counts are read right after trigger without waiting, so the notification and the panel
    // both happen inside trigger; it returns only because the closer rejected the panel.
    QCOMPARE(posted.size(), 1);
    QCOMPARE(closer.closed(), 1);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestFerrowickApp::openLogCommandWithoutWindowDoesNothing()
{
    // Before any main window: a notification nobody answers, no panel (one
    // that showed would be closed, and counted, rather than wait for a user).
    QVERIFY(!m_app->mainWindow());
    // Created before posting so the spy sees the emission made inside postOpenLogCommand.
    QSignalSpy posted(&AppNotifications::center(), &AppNotifications::cmdOpenLog);
    const ModalPanelCloser closer;
    FerrowickApp::postOpenLogCommand();
    QCOMPARE(posted.size(), 1);
    // 50 ms lets the closer tick about five times, so a panel shown late would still be counted.
    QTest::qWait(50);
    QCOMPARE(closer.closed(), 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

void TestFerrowickApp::creditsShowInTheAboutPanel()
{
    // The credits are built from AppInfo parts: makers, a blank line, the product line, then the
    // support address.
    QCOMPARE(FerrowickApp::creditsText(),
        u"Développé par "_s + AppInfo::makerName() + u" / "_s + AppInfo::developerName()
            + u"\n\nFerrowick — Lecteur de logs WordPress\n"_s + AppInfo::supportUrl());
    QMainWindow* window = m_app->showMainWindow();
    item(menuTitled(window, u"Aide"_s), u"Crédits…"_s)->trigger();
    AboutPanel* panel = AboutPanel::current();
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->credits(), FerrowickApp::creditsText());
    // The plain About item shows the same panel without credits.
    item(menuTitled(window, u"Ferrowick"_s), u"À propos de Ferrowick"_s)->trigger();
    // The About item reuses the same panel and clears the credits it showed.
    QCOMPARE(AboutPanel::current(), panel);
    QVERIFY(panel->credits().isEmpty());
    // Closed so a later slot does not find the panel still open.
    panel->close();
}

void TestFerrowickApp::helpWindowIsShownOnceAndReused()
{
    QMainWindow* window = m_app->showMainWindow();
    QAction* help = item(menuTitled(window, u"Aide"_s), u"Aide Ferrowick…"_s);
    help->trigger();
    QWidget* first = HelpWindow::window();
    QVERIFY(first);
    QVERIFY(QTest::qWaitForWindowExposed(first));
    QCOMPARE(first->windowTitle(), u"Aide Ferrowick"_s);
    // A new help window opens at the declared default size.
    QCOMPARE(first->size(), QSize(HelpWindow::width, HelpWindow::height));
    QVERIFY(first->minimumSizeHint().width() >= 560);

    // Triggering again while it is shown must reuse the window, not add one.
    help->trigger();
    QCOMPARE(HelpWindow::window(), first);
    QCOMPARE(visibleHelpWindows(), 1);

    // Closing hides it; the next showing brings back the same window as the
    // user left it.
    first->resize(700, 500);
    first->move(40, 30);
    // Geometry is captured after the user-style resize and move, to compare after it is shown
    // again.
    const QRect left = first->geometry();
    first->close();
    // Polled because hiding on close may not be immediate; closing must hide rather than delete,
    // since the same pointer is used again.
    QTRY_VERIFY(!first->isVisible());
    help->trigger();
    QCOMPARE(HelpWindow::window(), first);
    QVERIFY(first->isVisible());
    QCOMPARE(first->geometry(), left);
    QCOMPARE(visibleHelpWindows(), 1);
    first->close();
}

void TestFerrowickApp::helpTexts()
{
    QCOMPARE(HelpView::title(), u"Aide — Ferrowick"_s);
    // The two strings stand for the Open and Preferences shortcuts; they appear substituted in the
    // Open bullet and in the bullet about preferences.
    const HelpView::Shortcuts shortcuts { u"Ctrl+O"_s, u"Ctrl+,"_s };
    const QStringList lines = HelpView::helpText(shortcuts).split(u'\n');
    QCOMPARE(lines,
        (QStringList {
            u"Ferrowick est un lecteur de logs WordPress (et PHP) :"_s,
            u"• Ouvrez un fichier de log avec Ctrl+O (ou le bouton dossier)."_s,
            u"• Activez \u201cSuivre (tail)\u201d pour voir les nouvelles lignes en direct."_s,
            u"• Utilisez la recherche (regex possible : /pattern/)."_s,
            u"• Les icônes de la barre permettent de masquer Deprecated, Warning, Notice ou d\u2019afficher uniquement les erreurs."_s,
            u"• Ajustez la taille et le retour à la ligne dans la barre, ou définissez des préférences dans Ctrl+,."_s,
            QString(),
            u"Couleurs :"_s,
            u"• Les couleurs par niveau (Fatal, Warning, Notice, Deprecated, Dump, Horodatage\u2026) sont personnalisables dans Préférences."_s,
        }));
    QVERIFY(!HelpView::helpText(shortcuts).endsWith(u'\n'));

    HelpView view(shortcuts);
    QStringList shown;
    // Collects every label's text; the whole help text must sit in one label rather than be split
    // across several.
    for (QLabel* label : view.findChildren<QLabel*>())
        shown.append(label->text());
    QVERIFY(shown.contains(HelpView::helpText(shortcuts)));
    QVERIFY(shown.contains(u"Développé par"_s));
    QVERIFY(shown.contains(AppInfo::developerLine()));
    QVERIFY(view.linkLabel()->text().contains(u">Site de support<"_s));
    QVERIFY(view.linkLabel()->text().contains(SupportLink::url().toString()));
}

void TestFerrowickApp::helpNamesTheMenuShortcuts()
{
    // The help window shows the shortcuts of the real menu items, written as
    // this platform writes them.
    QMainWindow* window = m_app->showMainWindow();
    // NativeText renders the sequence as this platform writes it, which is what the help window
    // must show.
    const QString open = m_app->openLogAction()->shortcut().toString(QKeySequence::NativeText);
    const QString preferences = m_app->preferencesAction()->shortcut().toString(QKeySequence::NativeText);
    QCOMPARE(open, u"Ctrl+O"_s);
    QCOMPARE(preferences, u"Ctrl+,"_s);
    item(menuTitled(window, u"Aide"_s), u"Aide Ferrowick…"_s)->trigger();
    QWidget* help = HelpWindow::window();
    QVERIFY(help);
    auto* text = help->findChild<QLabel*>(u"helpText"_s);
    QVERIFY(text);
    QVERIFY(text->text().contains(u"• Ouvrez un fichier de log avec Ctrl+O (ou le bouton dossier)."_s));
    QVERIFY(text->text().contains(u"des préférences dans Ctrl+,."_s));
    // No macOS command symbol may appear, since the shortcuts are written the way this platform
    // writes them.
    QVERIFY(!text->text().contains(u'⌘'));
    help->close();
}

void TestFerrowickApp::footnoteYearIsPlainDigits()
{
    QVERIFY(HelpView::footnote(QDate(2026, 3, 1)).contains(u"2026"_s));
    // A five-digit year must appear as plain digits; a locale-formatted number could insert a
    // group separator and break the match.
    QVERIFY(HelpView::footnote(QDate(12345, 1, 1)).contains(u"12345"_s));
    HelpView view({ u"Ctrl+O"_s, u"Ctrl+,"_s });
    // A live view's footnote uses the current year.
    QVERIFY(view.footnoteLabel()->text().contains(QString::number(QDate::currentDate().year())));
}

void TestFerrowickApp::supportAddressIsAWebAddress()
{
    const QUrl address = SupportLink::url();
    QVERIFY(address.isValid());
    QCOMPARE(address.scheme(), u"https"_s);
    // The URL round-trips to exactly the string AppInfo gives.
    QCOMPARE(address.toString(), AppInfo::supportUrl());
}

void TestFerrowickApp::updateCommandAsksTheUpdater()
{
    QMainWindow* window = m_app->showMainWindow();
    QSignalSpy finished(&m_app->appDelegate().updaterController(), &Updater::checkFinished);
    item(menuTitled(window, u"Ferrowick"_s), u"Vérifier les mises à jour..."_s)->trigger();
    // The check finishes asynchronously, so the spy is polled until one result arrives.
    QTRY_COMPARE(finished.size(), 1);
    // No feed is configured: the user is told so.
    QCOMPARE(finished.first().at(0).value<Updater::Result>().outcome, Updater::Outcome::noFeed);
    // checkFinished carries the result first and a flag second; from the menu the flag is true.
    QCOMPARE(finished.first().at(1).toBool(), true);
}

void TestFerrowickApp::preferencesCommandOpensThePreferences()
{
    QMainWindow* window = m_app->showMainWindow();
    item(menuTitled(window, u"Ferrowick"_s), u"Préférences…"_s)->trigger();
    QVERIFY(PreferencesView::current());
    // Polled because the preferences window may become visible only after the event loop runs.
    QTRY_VERIFY(PreferencesView::current()->isVisible());
    PreferencesView::current()->close();
}

void TestFerrowickApp::filesFromArguments()
{
    const QString here = QDir::currentPath();
    // Index 0 is the program name and is always dropped, so no further arguments give an empty
    // list.
    QCOMPARE(FerrowickApp::filesFromArguments({ u"ferrowick"_s }), QStringList {});
    // Absolute paths are kept as given; relative ones are resolved against the current folder, so
    // "b.log" becomes the current folder plus "/b.log".
    QCOMPARE(FerrowickApp::filesFromArguments({ u"ferrowick"_s, u"/var/log/a.log"_s, u"b.log"_s }),
        (QStringList { u"/var/log/a.log"_s, here + u"/b.log"_s }));
    // After "--" a leading dash no longer marks an option, so "-odd.log" is taken as a file and
    // "--" itself is not listed.
    QCOMPARE(FerrowickApp::filesFromArguments({ u"ferrowick"_s, u"--"_s, u"-odd.log"_s }),
        QStringList { here + u"/-odd.log"_s });
}

void TestFerrowickApp::qtDialogsSpeakFrench()
{
    // Before: Qt's own English texts.
    {
        // Scoped so this box, built before translations are installed, is gone before the French
        // one is made.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // Ampersands are removed because button texts may carry a mnemonic marker.
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Cancel"_s);
    }
    // What the program's start does, in any locale.
    QVERIFY(FerrowickApp::installQtTranslations());
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text().remove(u'&'), u"Annuler"_s);

    QFileDialog panel(nullptr, u"Ouvrir un log…"_s);
    // A non-native dialog builds real Qt child widgets, so its labels and buttons can be found and
    // read.
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    QStringList labels;
    for (QLabel* label : panel.findChildren<QLabel*>())
        labels.append(label->text().remove(u'&'));
    QVERIFY2(labels.contains(u"Voir dans :"_s), qPrintable(labels.join(u" | "_s)));
    QVERIFY(!labels.contains(u"Look in:"_s));
    QStringList buttonTexts;
    for (QPushButton* button : panel.findChildren<QPushButton*>())
        buttonTexts.append(button->text().remove(u'&'));
    QVERIFY2(buttonTexts.contains(u"Annuler"_s), qPrintable(buttonTexts.join(u" | "_s)));
    QVERIFY2(buttonTexts.contains(u"Ouvrir"_s), qPrintable(buttonTexts.join(u" | "_s)));
}

// A rename made just before quitting (its save still waiting for the
// debounce) is in the file once the window has gone.
void TestFerrowickApp::quitFromTheMenuWritesWhatIsUnsaved()
{
    QMainWindow* window = m_app->showMainWindow();
    LogViewModel& model = m_app->vm();
    model.addFavorite(u"avant"_s, u"/var/log/quit.log"_s);
    const QString path = PreferenceStore::standard().fileName();
    // Re-reads and parses the settings file on every call and decodes the stored favorites value
    // as UTF-8, so each check sees what is on disk.
    const auto stored = [&path] { // on disk
        return QString::fromUtf8(
            IniDataValues::read(TestSupport::readFile(path)).value(PreferenceKeys::favorites).asTyped);
    };
    // Waits for the debounced save of the added favorite to reach the file.
    QTRY_VERIFY(stored().contains(u"avant"_s));

    // The rename's save is still waiting for the debounce when Quit is triggered just after.
    model.renameFavorite(model.favorites().last().id, u"après"_s);
    // Otherwise hiding the last window would end the event loop and stop the remaining slots.
    QApplication::setQuitOnLastWindowClosed(false); // the test goes on
    item(menuTitled(window, u"Ferrowick"_s), u"Quitter Ferrowick"_s)->trigger();
    QVERIFY(!window->isVisible());
    // Read at once, with no retry: the quit path itself must have written the rename.
    QVERIFY2(stored().contains(u"après"_s), qPrintable(stored()));
    QApplication::setQuitOnLastWindowClosed(true);
}

// Creates the QApplication the tests need, runs every private slot in order and returns the
// failure count.
QTEST_MAIN(TestFerrowickApp)
#include "tst_FerrowickApp.moc"
