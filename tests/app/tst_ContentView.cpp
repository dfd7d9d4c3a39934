/*
 * Tests the main window's ContentView, its toolbar, status bar, favourites menus and open panel,
 * and the glow shown during a remote session. Each test builds one on the LogViewModel of a
 * ViewModelFixture. Changes go both ways: the tests write the view model and read the controls, or
 * act on a control and read the view model. They often use QTRY, since the window shows the
 * model's state a little later. The helpers in the anonymous namespace queue timer callbacks that
 * answer a modal file dialog or walk a popup menu from within the blocking call that shows it.
 */
#include "AppNotifications.h"
#include "AppTestFixture.h"
#include "ContentView.h"
#include "DefaultSettings.h"
#include "ElidedLabel.h"
#include "LogTextView.h"
#include "MainToolbar.h"
#include "PreferencesView.h"
#include "RemoteSessionGlow.h"
#include "SearchField.h"
#include "StatusBar.h"

#include <QAccessible>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QSlider>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <functional>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
using AppTest::ViewModelFixture;

namespace {

// Three lines, one each of Warning, Notice and Fatal error, for the tests that expect exactly
// three lines once a log is opened.
const QByteArray threeLines = "[13-Dec-2025 09:00:01 UTC] PHP Warning:  a in /x.php on line 1\n"
                              "[13-Dec-2025 09:00:02 UTC] PHP Notice:  b in /x.php on line 2\n"
                              "[13-Dec-2025 09:00:03 UTC] PHP Fatal error:  c in /x.php on line 3\n";

// Answers the next open panel: picks `path`, or cancels when it is empty.
void answerOpenPanel(const QString& path, QStringList* filters = nullptr)
{
    // The zero-delay timer fires once the caller has entered the dialog's own event loop. If no
    // QFileDialog is modal yet, the callback re-arms itself every 20 ms until one is, so filters
    // must outlive the answer.
    QTimer::singleShot(0, [path, filters] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel) {
            QTimer::singleShot(20, [path, filters] { answerOpenPanel(path, filters); });
            return;
        }
        // The name filters are read before the dialog is accepted or rejected, while it still
        // exists.
        if (filters)
            *filters = panel->nameFilters();
        if (path.isEmpty()) {
            panel->reject();
            return;
        }
        panel->selectFile(path);
        QMetaObject::invokeMethod(panel, "accept");
    });
}

// Separators come out as "---" so a whole menu can be compared with a plain QStringList.
QStringList menuTexts(QMenu* menu)
{
    QStringList texts;
    for (QAction* action : menu->actions())
        texts.append(action->isSeparator() ? u"---"_s : action->text());
    return texts;
}

void refreshMenu(QMenu* menu)
{
    // What opening the menu does.
    emit menu->aboutToShow();
}

// occurrence counts matches from zero and goes down only on a match. For example, with two actions
// "A", occurrence 1 skips the first and returns the second. If there are fewer matches, the result
// is nullptr.
QAction* actionNamed(QMenu* menu, const QString& text, int occurrence = 0)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text && occurrence-- == 0)
            return action;
    }
    return nullptr;
}

QString rectText(const QRect& rect)
{
    // A rectangle 300 wide and 200 high at (10, 20) gives "300x200+10+20".
    return u"%1x%2+%3+%4"_s.arg(rect.width()).arg(rect.height()).arg(rect.x()).arg(rect.y());
}

// What a user sees of a long favourites menu opened from its button, scrolled
// to its end with the wheel, and the item `text` clicked once it is in sight.
struct LongMenuVisit
{
    // Set when the menu became visible within qWaitFor's timeout.
    bool opened = false;
    // Both geometries are recorded once, as the menu opens, before any scrolling.
    QRect menuGeometry;
    QRect screenGeometry;
    // Whether the target was in full sight before the first wheel notch.
    bool targetInSightAtFirst = false;
    bool targetInSightAtEnd = false;
};

LongMenuVisit scrollToEndAndClick(QToolButton* button, const QString& text)
{
    LongMenuVisit visit;
    QMenu* menu = button->menu();
    // This is queued before showMenu, so it runs while showMenu is still showing the menu. It
    // writes into visit through a reference, so visit is filled by the time showMenu returns and
    // it is copied out.
    QTimer::singleShot(0, menu, [&visit, menu, text] {
        visit.opened = QTest::qWaitFor([menu] { return menu->isVisible(); });
        visit.menuGeometry = menu->geometry();
        visit.screenGeometry = menu->screen()->availableGeometry();
        QAction* target = actionNamed(menu, text);
        // An item is in sight only when its rectangle lies inside the menu and its global
        // rectangle lies inside the screen's available area. An action that is not there is never
        // in sight.
        auto inSight = [&visit, menu, target] {
            if (!target)
                return false;
            const QRect local = menu->actionGeometry(target);
            const QRect global(menu->mapToGlobal(local.topLeft()), local.size());
            return menu->rect().contains(local) && visit.screenGeometry.contains(global);
        };
        visit.targetInSightAtFirst = inSight();
        const QPointF inside = QRectF(menu->rect()).center();
        // previous starts as a null rectangle, so the first notch can never end the loop.
        QRect previous;
        // One wheel notch scrolls by one item; stop once the end is reached.
        for (int notch = 0; target && notch < 2000; ++notch) {
            // An angle delta of -120 is one standard notch towards the end of the menu. The loop
            // stops once a notch leaves the target's geometry unchanged, or after 2000 notches.
            QWheelEvent wheel(inside, menu->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(menu, &wheel);
            const QRect now = menu->actionGeometry(target);
            if (now == previous)
                break;
            previous = now;
        }
        visit.targetInSightAtEnd = inSight();
        if (visit.targetInSightAtEnd) {
            const QPoint centre = menu->actionGeometry(target).center();
            // The pointer moves onto the item before the click, as a user's would.
            QTest::mouseMove(menu, centre);
            QTest::mouseClick(menu, Qt::LeftButton, {}, centre);
        }
        // A click on an item already closes the menu. Otherwise it is closed here so that showMenu
        // returns even when the target never came into sight.
        if (menu->isVisible())
            menu->close();
    });
    button->showMenu();
    return visit;
}

} // namespace

class TestContentView : public QObject
{
    Q_OBJECT

private slots:
    void startsWithNothingOpen();
    void controlsShowTheirTooltips_data();
    void controlsShowTheirTooltips();
    void switchesWriteTheViewModel_data();
    void switchesWriteTheViewModel();
    void viewModelValuesShowInTheControls();
    void fontSliderMovesInWholePoints();
    void searchFieldWritesEveryEdit();
    void toolbarGivesWayInANarrowWindow_data();
    void toolbarGivesWayInANarrowWindow();
    void toolbarControlsAreNamedForScreenReaders();
    void openedLogEnablesFollowAndClear();
    void followSwitchFollowsTheFile();
    void closingTheWindowStopsFollowing();
    void statusIcon_data();
    void statusIcon();
    void failedOpenShowsTheRedIcon();
    void longPathIsCutInTheMiddle();
    void longStatusIsCutAtItsEndBesideTheWholePath();
    void emptyFavouritesMenus();
    void favouritesMenusOpenTheirFavourite();
    void manageFavouritesOpensTheFavouritesTab();
    void longFavouritesMenusReachEveryItem_data();
    void longFavouritesMenusReachEveryItem();
    void openLogCommandShowsTheOpenPanel();
    void openButtonShowsTheOpenPanel();
    void glowFollowsTheRemoteClient();
    void glowRepaintsOnlyTheEdges();
    void windowBuiltDuringARemoteSessionShowsIt();
};

void TestContentView::startsWithNothingOpen()
{
    ViewModelFixture f;
    ContentView view(f.viewModel);
    // The window keeps at least 520 pixels of height.
    QCOMPARE(view.minimumSize().height(), 520);
    MainToolbar* bar = view.toolbar();
    QVERIFY(!bar->followButton()->isEnabled());
    QVERIFY(!bar->clearButton()->isEnabled());
    for (QWidget* control : std::initializer_list<QWidget*> { bar->openButton(), bar->localFavoritesButton(),
             bar->remoteFavoritesButton(), bar->wrapButton(), bar->fontSizeSlider(), bar->deprecatedButton(),
             bar->warningButton(), bar->noticeButton(), bar->onlyErrorsButton(), bar->searchField() })
        QVERIFY2(control->isEnabled(), qPrintable(control->objectName()));

    QCOMPARE(view.statusBar()->statusText()->text(), u"Aucun fichier ouvert"_s);
    QVERIFY(!view.statusBar()->showsErrorIcon());
    QVERIFY(view.statusBar()->pathLabel()->isHidden());
    QVERIFY(!view.glow()->isActive());
    // The first render of the view model brings the empty-view status.
    QTRY_COMPARE(view.statusBar()->statusText()->text(), u"Lignes: 0 • Affichées: 0"_s);
    QVERIFY(!view.statusBar()->showsErrorIcon());
}

void TestContentView::toolbarControlsAreNamedForScreenReaders()
{
    ViewModelFixture f;
    ContentView view(f.viewModel);
    MainToolbar* bar = view.toolbar();
    for (QWidget* control : std::initializer_list<QWidget*> { bar->openButton(), bar->localFavoritesButton(),
             bar->remoteFavoritesButton(), bar->followButton(), bar->wrapButton(), bar->fontSizeSlider(),
             bar->deprecatedButton(), bar->warningButton(), bar->noticeButton(), bar->onlyErrorsButton(),
             static_cast<QWidget*>(bar->searchField()->lineEdit()), bar->clearButton() }) {
        QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(control);
        QVERIFY(readable);
        QVERIFY2(!readable->text(QAccessible::Name).isEmpty(), control->metaObject()->className());
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(bar->searchField()->lineEdit())->text(QAccessible::Name),
        u"Recherche… (regex ok)"_s);
}

void TestContentView::controlsShowTheirTooltips_data()
{
    // Each row holds a function that picks its control from a new toolbar, since every run builds
    // its own ContentView.
    QTest::addColumn<std::function<QWidget*(MainToolbar*)>>("control");
    QTest::addColumn<QString>("toolTip");
    using Pick = std::function<QWidget*(MainToolbar*)>;
    QTest::newRow("open") << Pick([](MainToolbar* b) { return b->openButton(); }) << u"Ouvrir un fichier de log"_s;
    QTest::newRow("local favourites") << Pick([](MainToolbar* b) { return b->localFavoritesButton(); })
                                      << u"Favoris Locaux"_s;
    QTest::newRow("remote favourites") << Pick([](MainToolbar* b) { return b->remoteFavoritesButton(); })
                                       << u"Favoris Distants"_s;
    QTest::newRow("follow") << Pick([](MainToolbar* b) { return b->followButton(); }) << u"Suivre en direct (tail)"_s;
    QTest::newRow("wrap") << Pick([](MainToolbar* b) { return b->wrapButton(); }) << u"Activer le retour à la ligne"_s;
    // The font size row reads the tooltip from fontSizeControl, not from the slider, and is not a
    // tool button, so the icon checks below skip it.
    QTest::newRow("font size") << Pick([](MainToolbar* b) { return b->fontSizeControl(); }) << u"Taille du texte"_s;
    QTest::newRow("deprecated") << Pick([](MainToolbar* b) { return b->deprecatedButton(); })
                                << u"Afficher les lignes PHP Deprecated"_s;
    QTest::newRow("warning") << Pick([](MainToolbar* b) { return b->warningButton(); })
                             << u"Afficher les lignes PHP Warning"_s;
    QTest::newRow("notice") << Pick([](MainToolbar* b) { return b->noticeButton(); })
                            << u"Afficher les lignes PHP Notice"_s;
    QTest::newRow("only errors") << Pick([](MainToolbar* b) { return b->onlyErrorsButton(); })
                                 << u"Afficher uniquement Fatal/Error"_s;
    QTest::newRow("clear") << Pick([](MainToolbar* b) { return b->clearButton(); }) << u"Vider le contenu"_s;
}

void TestContentView::controlsShowTheirTooltips()
{
    QFETCH(std::function<QWidget*(MainToolbar*)>, control);
    QFETCH(QString, toolTip);
    ViewModelFixture f;
    ContentView view(f.viewModel);
    QWidget* widget = control(view.toolbar());
    QCOMPARE(widget->toolTip(), toolTip);
    if (auto* button = qobject_cast<QToolButton*>(widget)) {
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QVERIFY(!button->icon().isNull());
    }
}

void TestContentView::switchesWriteTheViewModel_data()
{
    using Pick = std::function<QToolButton*(MainToolbar*)>;
    using Read = std::function<bool(const LogViewModel&)>;
    using Flip = std::function<void(QToolButton*)>;
    QTest::addColumn<Pick>("button");
    QTest::addColumn<Read>("value");
    QTest::addColumn<Flip>("flip");
    // Six switches times the four ways below give 24 rows, named for example "wrap, click".
    const std::vector<std::tuple<const char*, Pick, Read>> switches {
        { "follow", [](MainToolbar* b) { return b->followButton(); },
            [](const LogViewModel& m) { return m.followTail(); } },
        { "wrap", [](MainToolbar* b) { return b->wrapButton(); }, [](const LogViewModel& m) { return m.wrapLines(); } },
        { "deprecated", [](MainToolbar* b) { return b->deprecatedButton(); },
            [](const LogViewModel& m) { return m.showDeprecated(); } },
        { "warning", [](MainToolbar* b) { return b->warningButton(); },
            [](const LogViewModel& m) { return m.showWarning(); } },
        { "notice", [](MainToolbar* b) { return b->noticeButton(); },
            [](const LogViewModel& m) { return m.showNotice(); } },
        { "only errors", [](MainToolbar* b) { return b->onlyErrorsButton(); },
            [](const LogViewModel& m) { return m.onlyErrors(); } },
    };
    // A click, the "Toggle" action of assistive technology, the space key and
    // a change made by the program all write the view model.
    const std::vector<std::pair<const char*, Flip>> ways {
        { "click", [](QToolButton* b) { b->click(); } },
        { "accessibility toggle",
            [](QToolButton* b) {
                QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(b)->actionInterface();
                QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
                actions->doAction(QAccessibleActionInterface::toggleAction());
            } },
        { "space key", [](QToolButton* b) { QTest::keyClick(b, Qt::Key_Space); } },
        { "set checked", [](QToolButton* b) { b->setChecked(!b->isChecked()); } },
    };
    for (const auto& [name, pick, read] : switches) {
        for (const auto& [way, flip] : ways)
            QTest::addRow("%s, %s", name, way) << pick << read << flip;
    }
}

void TestContentView::switchesWriteTheViewModel()
{
    QFETCH(std::function<QToolButton*(MainToolbar*)>, button);
    QFETCH(std::function<bool(const LogViewModel&)>, value);
    QFETCH(std::function<void(QToolButton*)>, flip);
    ViewModelFixture f;
    ContentView view(f.viewModel);
    // The window is shown, since the space key and the accessibility action act on a visible
    // button.
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The follow switch works once a log is open.
    f.viewModel.openPath(f.writeLog(u"switch.log"_s, threeLines));
    QToolButton* control = button(view.toolbar());
    QTRY_VERIFY(control->isEnabled());
    QVERIFY(control->isCheckable());
    const bool before = value(f.viewModel);
    // The button must already agree with the model before the first flip.
    QCOMPARE(control->isChecked(), before);

    flip(control);
    // The model changes at once, with no QTRY; the button's checked state may catch up later.
    QCOMPARE(value(f.viewModel), !before);
    QTRY_COMPARE(control->isChecked(), !before); // stays highlighted while on
    flip(control);
    QCOMPARE(value(f.viewModel), before);
    QTRY_COMPARE(control->isChecked(), before);
}

void TestContentView::viewModelValuesShowInTheControls()
{
    ViewModelFixture f;
    ContentView view(f.viewModel);
    MainToolbar* bar = view.toolbar();
    f.viewModel.setShowWarning(false);
    f.viewModel.setOnlyErrors(true);
    f.viewModel.setWrapLines(false);
    f.viewModel.setQuery(u"/fatal/"_s);
    // 30 is past the slider's maximum of 24. The slider clamps to 24, but the model keeps 30, so
    // the clamped value is never written back.
    f.viewModel.setFontSize(30); // from the preferences, beyond the slider
    QTRY_VERIFY(!bar->warningButton()->isChecked());
    QVERIFY(bar->onlyErrorsButton()->isChecked());
    QVERIFY(!bar->wrapButton()->isChecked());
    QCOMPARE(bar->searchField()->lineEdit()->text(), u"/fatal/"_s);
    QCOMPARE(bar->fontSizeSlider()->value(), 24);
    // Showing the value wrote nothing back.
    QCOMPARE(f.viewModel.fontSize(), 30.0);
    // The text view's wrapping follows the model's setting after a render, hence QTRY.
    QTRY_COMPARE(view.textView()->isWrapped(), false);
}

void TestContentView::fontSliderMovesInWholePoints()
{
    ViewModelFixture f;
    ContentView view(f.viewModel);
    QSlider* slider = view.toolbar()->fontSizeSlider();
    QCOMPARE(slider->minimum(), 10);
    QCOMPARE(slider->maximum(), 24);
    QCOMPARE(slider->singleStep(), 1);
    QCOMPARE(slider->value(), 13); // the default sits on a step

    // Each action writes the model: one step from 13 gives 14, then the minimum gives 10 and the
    // maximum gives 24, always whole points.
    slider->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(f.viewModel.fontSize(), 14.0);
    slider->triggerAction(QAbstractSlider::SliderToMinimum);
    QCOMPARE(f.viewModel.fontSize(), 10.0);
    slider->triggerAction(QAbstractSlider::SliderToMaximum);
    QCOMPARE(f.viewModel.fontSize(), 24.0);
}

void TestContentView::searchFieldWritesEveryEdit()
{
    ViewModelFixture f;
    ContentView view(f.viewModel);
    QLineEdit* field = view.toolbar()->searchField()->lineEdit();
    QCOMPARE(field->placeholderText(), u"Recherche… (regex ok)"_s);
    // Every keystroke writes the query: "err", then "er" after Backspace. Return leaves it as it
    // is.
    QTest::keyClicks(field, u"err"_s);
    QCOMPARE(f.viewModel.query(), u"err"_s);
    QTest::keyClick(field, Qt::Key_Backspace);
    QCOMPARE(f.viewModel.query(), u"er"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(f.viewModel.query(), u"er"_s);
}

void TestContentView::toolbarGivesWayInANarrowWindow_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("the usual width") << 1100;
    // A width of 0 is raised by std::max to the minimum size hint, the narrowest the window gets.
    QTest::newRow("the narrowest") << 0;
}

void TestContentView::toolbarGivesWayInANarrowWindow()
{
    // A screen 800 pixels wide holds the window with its frame; at any width
    // every control shows whole, side by side, and the search field its whole
    // placeholder.
    QFETCH(int, width);
    ViewModelFixture f;
    ContentView view(f.viewModel);
    // A minimum width of at most 790 pixels leaves ten pixels of an 800-pixel screen for the
    // window frame.
    QVERIFY2(view.minimumSizeHint().width() <= 790, qPrintable(QString::number(view.minimumSizeHint().width())));
    view.resize(std::max(width, view.minimumSizeHint().width()), 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    MainToolbar* bar = view.toolbar();
    const std::vector<QWidget*> controls { bar->openButton(), bar->localFavoritesButton(), bar->remoteFavoritesButton(),
        bar->followButton(), bar->wrapButton(), bar->fontSizeControl(), bar->deprecatedButton(), bar->warningButton(),
        bar->noticeButton(), bar->onlyErrorsButton(), bar->searchField(), bar->clearButton() };
    // Starting at -1 lets the first control begin at x 0. Each next control must start right of
    // the previous one's right edge, so the controls stay in order and never overlap.
    int right = -1;
    for (QWidget* control : controls) {
        const QRect box(control->mapTo(bar, QPoint(0, 0)), control->size());
        const QString name = control->objectName();
        QVERIFY2(control->isVisible(), qPrintable(name));
        QVERIFY2(bar->rect().contains(box), qPrintable(name));
        QVERIFY2(box.left() > right, qPrintable(name));
        // No control is squeezed below the width its minimum size hint asks for.
        QVERIFY2(control->width() >= control->minimumSizeHint().width(), qPrintable(name));
        right = box.right();
    }
    QVERIFY(bar->width() <= view.width());
    QLineEdit* field = bar->searchField()->lineEdit();
    // Only at the usual width must the field reach its usual width; narrower windows may shrink
    // it.
    if (width >= 1100)
        QVERIFY(field->width() >= SearchField::usualFieldWidth);

    // The same field with room to spare draws the same placeholder.
    SearchField roomy;
    roomy.resize(600, bar->searchField()->height());
    roomy.show();
    QVERIFY(QTest::qWaitForWindowExposed(&roomy));
    QCOMPARE(roomy.lineEdit()->height(), field->height());
    // Without focus there is no blinking caret, so the two grabs can match pixel for pixel.
    roomy.lineEdit()->clearFocus(); // no caret
    const QImage shown = field->grab().toImage();
    const QImage whole = roomy.lineEdit()->grab().toImage().copy(QRect(QPoint(0, 0), shown.size()));
    QCOMPARE(shown, whole);
}

void TestContentView::openedLogEnablesFollowAndClear()
{
    ViewModelFixture f;
    const QString path = f.writeLog(u"site.log"_s, threeLines);
    ContentView view(f.viewModel);
    // The view is built before the open, so it has to pick up the new path and lines through the
    // model's changes.
    f.viewModel.openPath(path);

    QTRY_COMPARE(view.statusBar()->statusText()->text(), u"Lignes: 3"_s);
    QVERIFY(view.toolbar()->followButton()->isEnabled());
    QVERIFY(view.toolbar()->clearButton()->isEnabled());
    QVERIFY(!view.statusBar()->pathLabel()->isHidden());
    QCOMPARE(view.statusBar()->pathText()->text(), path);
    QTRY_COMPARE(view.textView()->shownText().lineCount(), 3);
    // Each shown line starts with its number and a tab.
    QVERIFY(view.textView()->shownText().toPlainText().startsWith(u"1\t[13-Dec-2025 09:00:01 UTC] PHP Warning"_s));

    // Clearing empties the lines but keeps the path. The status becomes "Vide", Clear turns off,
    // and Follow stays on because a path is still set.
    view.toolbar()->clearButton()->click();
    QVERIFY(f.viewModel.lines().isEmpty());
    QTRY_COMPARE(view.statusBar()->statusText()->text(), u"Vide"_s);
    QVERIFY(!view.toolbar()->clearButton()->isEnabled());
    QVERIFY(view.toolbar()->followButton()->isEnabled()); // the path stays
    QCOMPARE(view.statusBar()->pathText()->text(), path);
    QTRY_VERIFY(view.textView()->shownText().toPlainText().isEmpty());
}

void TestContentView::followSwitchFollowsTheFile()
{
    ViewModelFixture f;
    const QString path = f.writeLog(u"follow.log"_s, threeLines);
    ContentView view(f.viewModel);
    f.viewModel.openPath(path);
    QTRY_VERIFY(view.toolbar()->followButton()->isEnabled());

    view.toolbar()->followButton()->click();
    QVERIFY(f.viewModel.followTail());
    // The event loop runs for 100 ms before the file grows. The fourth line must then reach both
    // the model and the text view.
    TestSupport::spin(std::chrono::milliseconds(100));
    TestSupport::appendFile(path, "[13-Dec-2025 09:00:04 UTC] PHP Notice:  d\n");
    QTRY_COMPARE(f.viewModel.lines().size(), 4);
    QTRY_COMPARE(view.textView()->shownText().lineCount(), 4);
    QVERIFY(view.textView()->shownText().toPlainText().contains(u"4\t[13-Dec-2025 09:00:04 UTC] PHP Notice:  d"_s));

    // A second click turns following off again.
    view.toolbar()->followButton()->click();
    QVERIFY(!f.viewModel.followTail());
}

void TestContentView::closingTheWindowStopsFollowing()
{
    ViewModelFixture f;
    const QString path = f.writeLog(u"closing.log"_s, threeLines);
    ContentView view(f.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Following is switched on before the open, so the file is followed as soon as it is read.
    f.viewModel.setFollowTail(true);
    f.viewModel.openPath(path);
    QTRY_COMPARE(f.viewModel.lines().size(), 3);
    TestSupport::spin(std::chrono::milliseconds(100));
    TestSupport::appendFile(path, "grown while shown\n");
    QTRY_COMPARE(f.viewModel.lines().size(), 4);

    // Once the window is closed, growth of the file is no longer read, even though followTail
    // stays true.
    view.close();
    TestSupport::appendFile(path, "grown after closing\n");
    // 500 ms of event loop without a fifth line shows that following really stopped.
    TestSupport::spin(std::chrono::milliseconds(500));
    QCOMPARE(f.viewModel.lines().size(), 4);
    // Lines, status, path and the switch keep their values.
    QVERIFY(f.viewModel.followTail());
    QCOMPARE(f.viewModel.path(), std::optional<QString>(path));
}

void TestContentView::statusIcon_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("error");
    QTest::newRow("nothing open") << u"Aucun fichier ouvert"_s << false;
    QTest::newRow("loading") << u"Chargement…"_s << false;
    QTest::newRow("counts") << u"Lignes: 1 234 • Affichées: 0 (filtrées)"_s << false;
    QTest::newRow("paused stream") << u"Pause (SSH déconnecté)"_s << false;
    QTest::newRow("empty") << u"Vide"_s << false;
    QTest::newRow("open error") << u"Erreur d’ouverture: Aucun fichier ou dossier de ce type"_s << true;
    QTest::newRow("tail error") << u"Erreur lecture tail: x"_s << true;
    QTest::newRow("ssh error") << u"Erreur SSH: refusé"_s << true;
    // Per these rows, the error test ignores case and finds "erreur" even inside another word such
    // as "terreurs", while the English "error" does not count.
    QTest::newRow("capitals") << u"ERREUR"_s << true;
    QTest::newRow("mixed case") << u"eRrEuR"_s << true;
    QTest::newRow("inside a word") << u"Remote Streaming • terreurs"_s << true;
    QTest::newRow("English error") << u"error"_s << false;
}

void TestContentView::statusIcon()
{
    QFETCH(QString, status);
    QFETCH(bool, error);
    QCOMPARE(StatusBar::isErrorStatus(status), error);
    StatusBar bar;
    bar.setStatus(status);
    QCOMPARE(bar.statusText()->text(), status);
    QCOMPARE(bar.showsErrorIcon(), error);
    QCOMPARE(bar.statusIcon()->objectName(), error ? u"exclamationmark.triangle.fill"_s : u"info.circle.fill"_s);
    QVERIFY(!bar.statusIcon()->pixmap().isNull());
    // The icon's colour: red for an error, blue otherwise.
    const QImage image = bar.statusIcon()->pixmap().toImage();
    // The rows are scanned from the top. The first pixel with an alpha above 200 is taken as the
    // icon's colour, and both loops stop there.
    QColor strongest;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 200) {
                strongest = pixel;
                break;
            }
        }
        if (strongest.isValid())
            break;
    }
    QVERIFY(strongest.isValid());
    // An error icon must be mainly red, any other icon mainly blue.
    if (error)
        QVERIFY(strongest.red() > 200 && strongest.blue() < 100);
    else
        QVERIFY(strongest.blue() > 200 && strongest.red() < 100);
}

void TestContentView::failedOpenShowsTheRedIcon()
{
    ViewModelFixture f;
    ContentView view(f.viewModel);
    f.viewModel.openPath(f.dir->filePath(u"missing.log"_s));
    QTRY_VERIFY(view.statusBar()->statusText()->text().startsWith(u"Erreur d’ouverture: "_s));
    // A failed open still sets the path, so it shows beside the error.
    QVERIFY(view.statusBar()->showsErrorIcon());
    QCOMPARE(view.statusBar()->pathText()->text(), f.dir->filePath(u"missing.log"_s));
}

void TestContentView::longPathIsCutInTheMiddle()
{
    StatusBar bar;
    bar.resize(900, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // The path is long enough that the label must cut it, here with 200 x characters between the
    // start and the file name.
    const QString longPath = u"/var/www/html/wp-content/"_s + QString(200, u'x') + u"/debug.log"_s;
    bar.setPath(longPath);
    bar.setStatus(u"Lignes: 3"_s);
    // The label never grows past pathMaximumWidth. The cut keeps the start and the end of the path
    // and puts an ellipsis in the middle, while the tooltip holds the whole path.
    QTRY_VERIFY(bar.pathLabel()->width() <= StatusBar::pathMaximumWidth);
    const QString shown = bar.pathText()->shownText();
    QVERIFY(shown.contains(u'…'));
    QVERIFY(shown.startsWith(u"/var/www"_s));
    QVERIFY(shown.endsWith(u"debug.log"_s));
    QCOMPARE(bar.pathText()->toolTip(), longPath);

    // A short path is shown whole, at the right end of the bar.
    bar.setPath(u"/tmp/a.log"_s);
    QTRY_COMPARE(bar.pathText()->shownText(), u"/tmp/a.log"_s);
    QTRY_VERIFY(bar.pathLabel()->geometry().right() >= bar.width() - 12 - 1);
    // With no path the label is hidden, not left empty.
    bar.setPath(std::nullopt);
    QVERIFY(bar.pathLabel()->isHidden());
}

void TestContentView::longStatusIsCutAtItsEndBesideTheWholePath()
{
    // The bar at the width of the main window as it opens.
    StatusBar bar;
    bar.resize(1100, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QString status = u"Erreur d’ouverture: Le fichier « debug.log » ne peut pas être ouvert car il "
                           u"n’existe pas, ni dans ce dossier ni dans aucun autre que l’on pourrait imaginer."_s;
    const QString path = u"/var/www/html/wp-content/uploads/sites/12/private/logs/2026/archive/debug.log"_s;
    bar.setStatus(status);
    bar.setPath(path);
    // The wait lasts until the status is narrower than its size hint, which means it has been cut.
    QTRY_VERIFY(bar.statusText()->width() > 0 && bar.statusText()->width() < bar.statusText()->sizeHint().width());

    // The status ends in an ellipsis after whole characters of its start.
    const QString shownStatus = bar.statusText()->shownText();
    QVERIFY2(shownStatus.endsWith(u'…'), qPrintable(shownStatus));
    // chopped(1) drops the ellipsis, and what remains must be a prefix of the whole status, so the
    // status is cut only at its end.
    QVERIFY(status.startsWith(shownStatus.chopped(1)));
    QVERIFY(shownStatus.size() > 20);
    QCOMPARE(bar.statusText()->toolTip(), status);
    // The path keeps a useful width, cut in the middle, whole in its tooltip.
    QVERIFY2(bar.pathText()->width() >= StatusBar::pathMinimumTextWidth,
        qPrintable(QString::number(bar.pathText()->width())));
    const QString shownPath = bar.pathText()->shownText();
    QVERIFY2(shownPath.startsWith(u"/var/www"_s) && shownPath.endsWith(u"debug.log"_s), qPrintable(shownPath));
    QCOMPARE(bar.pathText()->toolTip(), path);
    // Neither covers the other.
    const QRect text = bar.statusText()->geometry();
    const QRect pathGroup = bar.pathLabel()->geometry();
    // The status ends left of the path group's start, so the two never overlap.
    QVERIFY(text.right() < pathGroup.left());

    // A short status is shown whole.
    bar.setStatus(u"Lignes: 3"_s);
    QTRY_COMPARE(bar.statusText()->shownText(), u"Lignes: 3"_s);
}

void TestContentView::emptyFavouritesMenus()
{
    ViewModelFixture f;
    ContentView view(f.viewModel);
    QMenu* local = view.toolbar()->localFavoritesButton()->menu();
    QMenu* remote = view.toolbar()->remoteFavoritesButton()->menu();
    refreshMenu(local);
    refreshMenu(remote);
    // An empty menu has a disabled placeholder, a separator and an enabled "Gérer les favoris..."
    // entry.
    QCOMPARE(menuTexts(local), (QStringList { u"Aucun favori local"_s, u"---"_s, u"Gérer les favoris..."_s }));
    QCOMPARE(menuTexts(remote), (QStringList { u"Aucun favori distant"_s, u"---"_s, u"Gérer les favoris..."_s }));
    QVERIFY(!local->actions().first()->isEnabled());
    QVERIFY(!remote->actions().first()->isEnabled());
    QVERIFY(local->actions().last()->isEnabled());
}

void TestContentView::favouritesMenusOpenTheirFavourite()
{
    ViewModelFixture f;
    const QString first = f.writeLog(u"first.log"_s, "first\n");
    const QString second = f.writeLog(u"second.log"_s, "second\nsecond\n");
    const QUuid unknownServer = QUuid::createUuid();
    // Two local favourites share a name, and the second path ends in "/". The remote one names a
    // server id that is not in the server list.
    f.viewModel.setFavorites({
        { QUuid::createUuid(), u"Site & co"_s, first, std::nullopt },
        { QUuid::createUuid(), u"Site & co"_s, second + u'/', std::nullopt },
        { QUuid::createUuid(), u"Prod"_s, second, unknownServer },
    });
    ContentView view(f.viewModel);
    QMenu* local = view.toolbar()->localFavoritesButton()->menu();
    QMenu* remote = view.toolbar()->remoteFavoritesButton()->menu();
    refreshMenu(local);
    refreshMenu(remote);
    // "&" is shown as itself, not as a shortcut marker.
    QCOMPARE(menuTexts(local), (QStringList { u"Site && co"_s, u"Site && co"_s, u"---"_s, u"Gérer les favoris..."_s }));
    QCOMPARE(menuTexts(remote), (QStringList { u"Prod"_s, u"---"_s, u"Gérer les favoris..."_s }));
    QVERIFY(!local->actions().first()->icon().isNull());

    // Two favourites with the same name: each opens its own file; a trailing
    // "/" goes away as in a file URL.
    actionNamed(local, u"Site && co"_s, 1)->trigger();
    QCOMPARE(f.viewModel.path(), std::optional<QString>(second));
    QCOMPARE(f.viewModel.lines().size(), 2);
    actionNamed(local, u"Site && co"_s, 0)->trigger();
    QCOMPARE(f.viewModel.path(), std::optional<QString>(first));

    // A remote favourite whose server no longer exists opens its path locally.
    actionNamed(remote, u"Prod"_s)->trigger();
    QCOMPARE(f.viewModel.path(), std::optional<QString>(second));
    // No SSH client is made for a server that is not known.
    QVERIFY(f.viewModel.sshClient() == nullptr);

    // A favourite added later is listed at the next opening.
    f.viewModel.addFavorite(u"Nouveau"_s, first);
    refreshMenu(local);
    QVERIFY(menuTexts(local).contains(u"Nouveau"_s));
}

void TestContentView::manageFavouritesOpensTheFavouritesTab()
{
    ViewModelFixture f;
    // The start tab is set to something else first, so the change to "favorites" can be seen.
    f.preferences.setValue(PreferenceKeys::startTab, u"servers"_s);
    ContentView view(f.viewModel);
    QMenu* local = view.toolbar()->localFavoritesButton()->menu();
    refreshMenu(local);
    actionNamed(local, u"Gérer les favoris..."_s)->trigger();
    QCOMPARE(f.preferences.string(PreferenceKeys::startTab), u"favorites"_s);
    PreferencesView* window = PreferencesView::current();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->selectedTab(), PreferencesView::SettingsTab::favorites);
    window->close();
}

void TestContentView::longFavouritesMenusReachEveryItem_data()
{
    QTest::addColumn<bool>("remote");
    QTest::newRow("local") << false;
    QTest::newRow("remote") << true;
}

void TestContentView::longFavouritesMenusReachEveryItem()
{
    QFETCH(bool, remote);
    ViewModelFixture f;
    const QString other = f.writeLog(u"other.log"_s, "other\n");
    const QString last = f.writeLog(u"last.log"_s, "last\nlast\n");
    // A server that no longer exists: the favourite opens its path locally.
    const std::optional<QUuid> server = remote ? std::optional(QUuid::createUuid()) : std::nullopt;
    QList<FavoriteLog> favorites;
    // 499 numbered favourites plus "Dernier favori" make 500. With the separator and the manage
    // entry, the menu holds 502 actions.
    for (int number = 1; number < 500; ++number)
        favorites.append({ QUuid::createUuid(), u"Favori %1"_s.arg(number), other, server });
    favorites.append({ QUuid::createUuid(), u"Dernier favori"_s, last, server });
    f.viewModel.setFavorites(favorites);
    ContentView view(f.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QToolButton* button = remote ? view.toolbar()->remoteFavoritesButton() : view.toolbar()->localFavoritesButton();

    // The menu fits the screen; its last favourite lies below its end until
    // the wheel scrolls there, and a click then opens it.
    const LongMenuVisit toLast = scrollToEndAndClick(button, u"Dernier favori"_s);
    QVERIFY(toLast.opened);
    QVERIFY2(toLast.screenGeometry.contains(toLast.menuGeometry),
        qPrintable(u"menu %1 on screen %2"_s.arg(rectText(toLast.menuGeometry), rectText(toLast.screenGeometry))));
    // The last favourite starts out of sight, so the menu really had to scroll. Once scrolled
    // there, a click opens last.log.
    QVERIFY(!toLast.targetInSightAtFirst);
    QVERIFY(toLast.targetInSightAtEnd);
    QCOMPARE(f.viewModel.path(), std::optional<QString>(last));
    QCOMPARE(button->menu()->actions().size(), 502);

    // The manage entry sits at the very end, after the separator, and still has to be reached by
    // scrolling and clicked.
    const LongMenuVisit toManage = scrollToEndAndClick(button, u"Gérer les favoris..."_s);
    QVERIFY(toManage.targetInSightAtEnd);
    PreferencesView* window = PreferencesView::current();
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->selectedTab(), PreferencesView::SettingsTab::favorites);
    window->close();
}

void TestContentView::openLogCommandShowsTheOpenPanel()
{
    ViewModelFixture f;
    const QString path = f.writeLog(u"chosen.log"_s, threeLines);
    ContentView view(f.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Cancelling changes nothing.
    answerOpenPanel(QString());
    AppNotifications::center().postCmdOpenLog();
    QVERIFY(!f.viewModel.path());

    QStringList filters;
    answerOpenPanel(path, &filters);
    AppNotifications::center().postCmdOpenLog();
    QCOMPARE(f.viewModel.path(), std::optional<QString>(path));
    QCOMPARE(f.viewModel.lines().size(), 3);
    // The panel offers one filter entry for the three extensions.
    QCOMPARE(filters, QStringList { u"*.log *.txt *.out"_s });
}

void TestContentView::openButtonShowsTheOpenPanel()
{
    ViewModelFixture f;
    const QString path = f.writeLog(u"button.txt"_s, "one line\n");
    ContentView view(f.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    answerOpenPanel(path);
    view.toolbar()->openButton()->click();
    QCOMPARE(f.viewModel.path(), std::optional<QString>(path));
}

void TestContentView::glowFollowsTheRemoteClient()
{
    ViewModelFixture f;
    ContentView view(f.viewModel);
    view.resize(900, 600);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    RemoteSessionGlow* glow = view.glow();
    QVERIFY(!glow->isActive());
    // The glow lets mouse events pass, so it never steals clicks from the log text.
    QVERIFY(glow->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The signal is emitted directly, with no client behind it; the glow follows the signal alone.
    emit f.viewModel.sshClientChanged(true);
    QVERIFY(glow->isActive());
    QVERIFY(glow->isVisible());
    QVERIFY(glow->isAnimating());
    // It surrounds the log area, reaching over the gaps around it.
    QCOMPARE(glow->area(), view.logArea()->geometry());
    QVERIFY(glow->geometry().contains(view.logArea()->geometry()));
    // The pulse swells, then shrinks again.
    QTRY_VERIFY_WITH_TIMEOUT(glow->intensity() > 0.9, 3000);
    QTRY_VERIFY_WITH_TIMEOUT(glow->intensity() < 0.1, 3000);
    // Clicks reach the text below it.
    const QPoint middle = view.logArea()->geometry().center();
    QWidget* under = view.childAt(middle);
    QVERIFY(under == view.textView()->viewport());

    emit f.viewModel.sshClientChanged(false);
    QVERIFY(!glow->isActive());
    QVERIFY(!glow->isVisible());
    QVERIFY(!glow->isAnimating());
    // Turning the glow off also resets its intensity to zero.
    QCOMPARE(glow->intensity(), 0.0);
}

void TestContentView::glowRepaintsOnlyTheEdges()
{
    // A window with an area under the glow, as the log area lies under it.
    QWidget window;
    window.resize(1100, 700);
    auto* area = new QWidget(&window);
    area->setAutoFillBackground(true);
    area->setGeometry(0, 60, 1100, 580);
    auto* glow = new RemoteSessionGlow(&window);
    glow->setArea(area->geometry());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    struct PaintRecorder : QObject
    {
        QList<QRegion> regions;
        // Records the region of every paint the area receives. It returns false, so painting goes
        // on as usual.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                regions.append(static_cast<QPaintEvent*>(event)->region());
            return false;
        }
    } recorder;

    // Showing the glow paints it whole once; then only the steps follow.
    glow->setActive(true);
    // Events are processed before the recorder is installed, so the glow's first whole paint is
    // not recorded and only the pulse steps are.
    QApplication::processEvents();
    QApplication::processEvents();
    area->installEventFilter(&recorder);
    const QPoint middle = area->rect().center();
    // The glow's band covers a point two pixels inside the area's top-left corner but not the
    // area's centre.
    QVERIFY(!glow->band().contains(glow->mapFromParent(area->mapToParent(middle))));
    QVERIFY(glow->band().contains(glow->mapFromParent(area->mapToParent(QPoint(2, 2)))));
    // Steps of the pulse repaint what lies under the glow near the edges only.
    QTRY_VERIFY_WITH_TIMEOUT(glow->intensity() > 0.9, 3000);
    // At least three pulse steps are recorded, and none of them repaints the centre.
    QVERIFY(recorder.regions.size() >= 3);
    for (const QRegion& region : std::as_const(recorder.regions))
        QVERIFY(!region.contains(middle));

    // The glow drawn at full width: blue on the edge, nothing in the middle.
    const QImage shot = window.grab().toImage();
    // One pixel inside the left edge, at mid height, blue must exceed red by more than 40. The
    // centre must keep exactly the area's palette colour.
    const QColor onEdge = shot.pixelColor(area->geometry().left() + 1, area->geometry().center().y());
    const QColor inMiddle = shot.pixelColor(area->geometry().center());
    QVERIFY2(onEdge.blue() > onEdge.red() + 40, qPrintable(onEdge.name()));
    QCOMPARE(inMiddle, area->palette().color(QPalette::Window));
    glow->setActive(false);
}

void TestContentView::windowBuiltDuringARemoteSessionShowsIt()
{
    ViewModelFixture f;
    // A server that accepts and never answers holds the client in its
    // connection.
    QTcpServer silent;
    // Port 0 takes any free port. The server accepts and never answers, so the client stays at
    // connecting.
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    RemoteServer server;
    server.id = QUuid::createUuid();
    server.name = u"Muet"_s;
    server.host = u"127.0.0.1"_s;
    server.port = silent.serverPort();
    server.username = u"personne"_s;
    server.password = u"x"_s;
    f.viewModel.setRemoteServers({ server });
    // Opening with a server id makes the SSH client before any window exists.
    f.viewModel.openPath(u"/var/log/php/distant.log"_s, server.id);
    QVERIFY(f.viewModel.sshClient());

    // The window comes after the client, as when a remote favourite is
    // handed over at launch.
    ContentView view(f.viewModel);
    view.resize(1100, 700);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    RemoteSessionGlow* glow = view.glow();
    QVERIFY(glow->isActive());
    QVERIFY(glow->isVisible());
    QVERIFY(glow->isAnimating());
    // The area is set after layout, so QTRY waits for it to match the log area.
    QTRY_COMPARE(glow->area(), view.logArea()->geometry());
    QVERIFY(view.statusBar()->statusText()->text().startsWith(u"Connexion SSH à Muet"_s));
    QVERIFY(!view.statusBar()->showsErrorIcon());
    QVERIFY(!view.statusBar()->pathLabel()->isHidden());
    QCOMPARE(view.statusBar()->pathText()->text(), u"/var/log/php/distant.log"_s);

    // Stopping everything ends the client, and the glow turns off at once, with no QTRY.
    f.viewModel.stopAll();
    QVERIFY(!glow->isActive());
}

QTEST_MAIN(TestContentView)
#include "tst_ContentView.moc"
