/*
 * Tests the favorites tab: a RecordTable over the view model's favorites with name, path and type
 * columns, add, remove and rename buttons, and a count label. The view reads and changes favorites
 * only through LogViewModel, which saves them to the PreferenceStore, so tests check three places:
 * the table, the view model's list and, through storedNames, what was saved. Sorting by a header
 * reorders the list itself, so the saved order follows it. Renames go through NamePromptDialog,
 * local additions through a file chooser then a prompt, remote additions through
 * AddRemoteFavoriteView; the last tests check how long paths are cut when drawn.
 */
#include "DefaultSettings.h"
#include "FavoritesSettingsView.h"
#include "NamePromptDialog.h"
#include "PathItemDelegate.h"
#include "PreferencesFixture.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QStyleOptionViewItem>
#include <QToolButton>

using Column = FavoritesSettingsView::Column;

class tst_FavoritesSettingsView : public QObject {
    Q_OBJECT

private slots:
    void columnsAndTypes();
    void countText();
    void enablingFollowsSelection();
    void contextMenuOnlyForOneRow();
    void sortingReordersTheListAndSavesIt();
    void localizedStandardOrder_data();
    void localizedStandardOrder();
    void typeHeaderDoesNotSort();
    void selectionSurvivesSorting();
    void additionAfterSortingIsLast();
    void deletesEverySelectedRowAndSavesOnce();
    void renameThroughPrompt_data();
    void renameThroughPrompt();
    void renameOfUnknownIdAsksNothing();
    void doubleClickRenamesOneOfTheSelected();
    void addLocalFavoriteNamesItAfterTheFile();
    void addLocalFavoriteCancelled();
    void addRemoteFavoriteThroughTheSheet();
    void longPathKeepsItsFileName();
    void elidedPath_data();
    void elidedPath();

private:
    // Names in the view model's current order.
    static QStringList names(const LogViewModel& viewModel)
    {
        QStringList result;
        for (const FavoriteLog& favorite : viewModel.favorites())
            result.append(favorite.name);
        return result;
    }

    // Names as saved: the favorites key decoded from the store; empty when decoding gives nothing.
    static QStringList storedNames(PreferenceStore& preferences)
    {
        QStringList result;
        const auto decoded = FavoriteLog::decodeList(preferences.data(PreferenceKeys::favorites));
        if (decoded) {
            for (const FavoriteLog& favorite : *decoded)
                result.append(favorite.name);
        }
        return result;
    }
};

void tst_FavoritesSettingsView::columnsAndTypes()
{
    ViewModelFixture fixture;
    const QUuid serverId = QUuid::createUuid();
    // One favorite without a server id and one with; the id need not match any configured server
    // for the row to read remote.
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("local"), QStringLiteral("/var/log/a.log")),
        makeFavorite(QStringLiteral("remote"), QStringLiteral("/var/log/b.log"), serverId) });
    FavoritesSettingsView view(fixture.viewModel);
    QTableView* table = view.table()->view();
    QAbstractItemModel* model = table->model();

    QCOMPARE(model->columnCount(), 3);
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Nom"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Chemin"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Type"));
    QCOMPARE(
        columnTexts(table, Column::nameColumn), (QStringList { QStringLiteral("local"), QStringLiteral("remote") }));
    QCOMPARE(columnTexts(table, Column::pathColumn),
        (QStringList { QStringLiteral("/var/log/a.log"), QStringLiteral("/var/log/b.log") }));
    QCOMPARE(
        columnTexts(table, Column::typeColumn), (QStringList { QStringLiteral("Local"), QStringLiteral("Distant") }));

    // Remote rows get a fixed foreground colour; local ones a translucent text colour, which is
    // what tells them apart.
    const QColor local = model->index(0, Column::typeColumn).data(Qt::ForegroundRole).value<QColor>();
    const QColor remote = model->index(1, Column::typeColumn).data(Qt::ForegroundRole).value<QColor>();
    QCOMPARE(remote, QColor(0x00, 0x7A, 0xFF));
    QVERIFY(local.isValid());
    QVERIFY(local != remote);
    QVERIFY(local.alphaF() < 1.0f); // secondary text

    QCOMPARE(view.table()->actionButton()->text(), QStringLiteral("Renommer"));
    // Add opens a menu of two choices instead of acting at once.
    QVERIFY(view.table()->addButton()->menu());
    const QList<QAction*> addActions = view.table()->addButton()->menu()->actions();
    QCOMPARE(addActions.size(), 2);
    QCOMPARE(addActions[0]->text(), QStringLiteral("Fichier Local..."));
    QCOMPARE(addActions[1]->text(), QStringLiteral("Fichier Distant..."));
}

void tst_FavoritesSettingsView::countText()
{
    ViewModelFixture fixture;
    FavoritesSettingsView view(fixture.viewModel);
    // The text uses "favoris" for every count, 0 and 1 included.
    QCOMPARE(view.countLabel()->text(), QStringLiteral("0 favoris"));
    fixture.viewModel.addFavorite(QStringLiteral("a"), QStringLiteral("/a"));
    QCOMPARE(view.countLabel()->text(), QStringLiteral("1 favoris"));
    fixture.viewModel.addFavorite(QStringLiteral("b"), QStringLiteral("/b"), QUuid::createUuid());
    QCOMPARE(view.countLabel()->text(), QStringLiteral("2 favoris"));
    // Favorites added through the view model after the view exists appear in its table.
    QCOMPARE(view.table()->view()->model()->rowCount(), 2);
}

void tst_FavoritesSettingsView::enablingFollowsSelection()
{
    ViewModelFixture fixture;
    FavoritesSettingsView view(fixture.viewModel);
    RecordTable* table = view.table();
    QVERIFY(table->addButton()->isEnabled());
    QVERIFY(!table->removeButton()->isEnabled());
    QVERIFY(!table->actionButton()->isEnabled());

    for (int i = 0; i < 3; ++i)
        fixture.viewModel.addFavorite(QStringLiteral("log %1").arg(i), QStringLiteral("/l%1").arg(i));
    // Adding rows selects none of them.
    QVERIFY(!table->removeButton()->isEnabled());

    selectRows(table, { 1 });
    QVERIFY(table->removeButton()->isEnabled());
    QVERIFY(table->actionButton()->isEnabled());

    // Rename works on one row only, so two selected rows turn it off while remove stays on.
    selectRows(table, { 0, 2 });
    QVERIFY(table->removeButton()->isEnabled());
    QVERIFY(!table->actionButton()->isEnabled());

    selectRows(table, {});
    QVERIFY(!table->removeButton()->isEnabled());
    QVERIFY(!table->actionButton()->isEnabled());
}

void tst_FavoritesSettingsView::contextMenuOnlyForOneRow()
{
    ViewModelFixture fixture;
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("a"), QStringLiteral("/a")),
        makeFavorite(QStringLiteral("b"), QStringLiteral("/b")) });
    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    RecordTable* table = view.table();
    const QUuid first = fixture.viewModel.favorites().at(0).id;
    const QUuid second = fixture.viewModel.favorites().at(1).id;

    // contextMenu takes the ids of the rows it is for; it has an entry only when there is exactly
    // one.
    QVERIFY(table->contextMenu({})->isEmpty());
    QVERIFY(table->contextMenu({ first, second })->isEmpty());
    QMenu* menu = table->contextMenu({ second });
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Renommer..."));

    // Triggering the entry starts a rename prompt filled with that row's name.
    menu->actions().first()->trigger();
    auto* prompt = waitForDialog<NamePromptDialog>(&view);
    QVERIFY(prompt);
    QCOMPARE(prompt->field()->text(), QStringLiteral("b"));
    prompt->reject();
}

void tst_FavoritesSettingsView::sortingReordersTheListAndSavesIt()
{
    ViewModelFixture fixture;
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("b"), QStringLiteral("/3")),
        makeFavorite(QStringLiteral("c"), QStringLiteral("/1")),
        makeFavorite(QStringLiteral("a"), QStringLiteral("/2")) });
    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTableView* table = view.table()->view();
    // The initial sort order is shown but not applied.
    QCOMPARE(table->horizontalHeader()->sortIndicatorSection(), int(Column::nameColumn));
    // Though the header shows sorting by name, the list keeps its given order b, c, a until a
    // header is clicked.
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a") }));

    QSignalSpy written(&fixture.viewModel, &LogViewModel::favoritesWritten);
    // Paths are /3, /1, /2, so ascending by path gives c, a, b, with one write of the favorites.
    clickHeader(table, Column::pathColumn);
    QCOMPARE(written.count(), 1);
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b") }));
    QCOMPARE(columnTexts(table, Column::nameColumn), names(fixture.viewModel));
    // Clicking the same header again flips to descending: b (/3), a (/2), c (/1).
    clickHeader(table, Column::pathColumn);
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c") }));
    // A different column starts ascending again.
    clickHeader(table, Column::nameColumn);
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));

    // The new order is the stored order.
    QTRY_COMPARE_WITH_TIMEOUT(storedNames(fixture.preferences),
        (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }), 3000);
}

void tst_FavoritesSettingsView::localizedStandardOrder_data()
{
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("sorted");
    // Name order: digit runs compare by value, letter case is ignored, and names equal apart from
    // case keep their given order, so the sort is stable.
    QTest::newRow("digits by value") << QStringList {
        QStringLiteral("log 10"), QStringLiteral("log 2"), QStringLiteral("log 1")
    } << QStringList { QStringLiteral("log 1"), QStringLiteral("log 2"), QStringLiteral("log 10") };
    QTest::newRow("case ignored") << QStringList { QStringLiteral("beta"), QStringLiteral("Alpha"),
        QStringLiteral("alpha2"), QStringLiteral("Gamma") }
                                  << QStringList { QStringLiteral("Alpha"), QStringLiteral("alpha2"),
                                         QStringLiteral("beta"), QStringLiteral("Gamma") };
    QTest::newRow("both") << QStringList { QStringLiteral("File10"), QStringLiteral("file2") }
                          << QStringList { QStringLiteral("file2"), QStringLiteral("File10") };
    QTest::newRow("equal names keep their order")
        << QStringList { QStringLiteral("Same"), QStringLiteral("same"), QStringLiteral("SAME") }
        << QStringList { QStringLiteral("Same"), QStringLiteral("same"), QStringLiteral("SAME") };
}

void tst_FavoritesSettingsView::localizedStandardOrder()
{
    QFETCH(QStringList, given);
    QFETCH(QStringList, sorted);
    ViewModelFixture fixture;
    QList<FavoriteLog> favorites;
    for (const QString& name : given)
        favorites.append(makeFavorite(name, QStringLiteral("/x")));
    fixture.viewModel.setFavorites(favorites);
    FavoritesSettingsView view(fixture.viewModel);

    // Sorting through the model directly, without the header, reorders the view model's list at
    // once.
    view.table()->model()->sort(Column::nameColumn, Qt::AscendingOrder);
    QCOMPARE(names(fixture.viewModel), sorted);
    // All paths are "/x", so a stable sort keeps the name order even when descending.
    view.table()->model()->sort(Column::pathColumn, Qt::DescendingOrder); // all equal: nothing moves
    QCOMPARE(names(fixture.viewModel), sorted);
}

void tst_FavoritesSettingsView::typeHeaderDoesNotSort()
{
    ViewModelFixture fixture;
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("r"), QStringLiteral("/r"), QUuid::createUuid()),
        makeFavorite(QStringLiteral("l"), QStringLiteral("/l")) });
    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy written(&fixture.viewModel, &LogViewModel::favoritesWritten);
    // Clicked twice to try both directions; the type column does not sort, so nothing is written
    // and the indicator stays on the name column.
    clickHeader(view.table()->view(), Column::typeColumn);
    clickHeader(view.table()->view(), Column::typeColumn);
    QCOMPARE(written.count(), 0);
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("r"), QStringLiteral("l") }));
    QCOMPARE(view.table()->view()->horizontalHeader()->sortIndicatorSection(), int(Column::nameColumn));
}

void tst_FavoritesSettingsView::selectionSurvivesSorting()
{
    ViewModelFixture fixture;
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("c"), QStringLiteral("/c")),
        makeFavorite(QStringLiteral("a"), QStringLiteral("/a")),
        makeFavorite(QStringLiteral("b"), QStringLiteral("/b")) });
    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QUuid c = fixture.viewModel.favorites().at(0).id;
    const QUuid b = fixture.viewModel.favorites().at(2).id;
    // The selection is held by id, so it must follow the rows when they move.
    view.table()->setSelection({ c, b });

    clickHeader(view.table()->view(), Column::pathColumn);
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
    // After sorting, b and c sit in rows 1 and 2; the selection reads in row order, b then c.
    QCOMPARE(view.table()->selection(), (QList<QUuid> { b, c }));
    QVERIFY(view.table()->removeButton()->isEnabled());
}

void tst_FavoritesSettingsView::additionAfterSortingIsLast()
{
    ViewModelFixture fixture;
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("a"), QStringLiteral("/a")),
        makeFavorite(QStringLiteral("b"), QStringLiteral("/b")) });
    FavoritesSettingsView view(fixture.viewModel);
    // Descending by path turns a, b into b, a.
    view.table()->model()->sort(Column::pathColumn, Qt::DescendingOrder);
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("b"), QStringLiteral("a") }));

    // A new favorite goes at the end, not where the current sort would put it.
    fixture.viewModel.addFavorite(QStringLiteral("z"), QStringLiteral("/z"));
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("z") }));
    QCOMPARE(columnTexts(view.table()->view(), Column::nameColumn), names(fixture.viewModel));
}

void tst_FavoritesSettingsView::deletesEverySelectedRowAndSavesOnce()
{
    ViewModelFixture fixture;
    QList<FavoriteLog> favorites;
    for (const char* name : { "zero", "one", "two", "three", "four" })
        favorites.append(
            makeFavorite(QString::fromLatin1(name), QStringLiteral("/var/log/%1").arg(QLatin1String(name))));
    fixture.viewModel.setFavorites(favorites);
    // Let the launch-time save pass first.
    QTRY_COMPARE_WITH_TIMEOUT(storedNames(fixture.preferences).size(), 5, 3000);

    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Rows 0, 2 and 4 hold zero, two and four; one and three remain.
    selectRows(view.table(), { 0, 2, 4 });

    // Counts store changes from here on, to show that removing three rows makes one write.
    QSignalSpy stored(&fixture.preferences, &PreferenceStore::changed);
    QTest::mouseClick(view.table()->removeButton(), Qt::LeftButton);
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("one"), QStringLiteral("three") }));
    QVERIFY(view.table()->selection().isEmpty());
    QVERIFY(!view.table()->removeButton()->isEnabled());
    QCOMPARE(view.countLabel()->text(), QStringLiteral("2 favoris"));

    // Spins the event loop for 900 ms, so any write still pending is made before counting.
    TestSupport::spin(std::chrono::milliseconds(900));
    int favouriteWrites = 0;
    // Each change signal carries the key first; only writes of the favorites key count.
    for (const QList<QVariant>& change : std::as_const(stored))
        favouriteWrites += change.first().toString() == PreferenceKeys::favorites ? 1 : 0;
    QCOMPARE(favouriteWrites, 1);
    QCOMPARE(storedNames(fixture.preferences), (QStringList { QStringLiteral("one"), QStringLiteral("three") }));
}

void tst_FavoritesSettingsView::renameThroughPrompt_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("expected");
    QTest::newRow("new name") << QStringLiteral("Production") << true << QStringLiteral("Production");
    // An empty confirmed name keeps the old name, blanks are kept untrimmed, and Cancel changes
    // nothing.
    QTest::newRow("empty keeps the old name") << QString() << true << QStringLiteral("old name");
    QTest::newRow("blanks kept as typed") << QStringLiteral("  ") << true << QStringLiteral("  ");
    QTest::newRow("cancelled") << QStringLiteral("Production") << false << QStringLiteral("old name");
}

void tst_FavoritesSettingsView::renameThroughPrompt()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirm);
    QFETCH(QString, expected);

    ViewModelFixture fixture;
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("other"), QStringLiteral("/o")),
        makeFavorite(QStringLiteral("old name"), QStringLiteral("/p")) });
    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Row 1 holds "old name"; row 0 is there to show the rename touches only the selected id.
    selectRows(view.table(), { 1 });
    QTest::mouseClick(view.table()->actionButton(), Qt::LeftButton);

    auto* prompt = waitForDialog<NamePromptDialog>(&view);
    QVERIFY(prompt);
    QCOMPARE(prompt->windowTitle(), QStringLiteral("Renommer le favori"));
    QCOMPARE(prompt->field()->text(), QStringLiteral("old name"));
    QCOMPARE(prompt->field()->width(), 250);
    QCOMPARE(prompt->okButton()->text(), QStringLiteral("OK"));
    QCOMPARE(prompt->cancelButton()->text(), QStringLiteral("Annuler"));
    QVERIFY(prompt->findChild<QLabel*>() != nullptr);

    // Typing replaces the default at once.
    if (typed.isEmpty())
        QTest::keyClick(prompt->field(), Qt::Key_Backspace);
    else
        QTest::keyClicks(prompt->field(), typed);
    // The spy starts after typing, so only the confirming click can be counted.
    QSignalSpy written(&fixture.viewModel, &LogViewModel::favoritesWritten);
    QTest::mouseClick(confirm ? prompt->okButton() : prompt->cancelButton(), Qt::LeftButton);

    QCOMPARE(fixture.viewModel.favorites().at(1).name, expected);
    QCOMPARE(fixture.viewModel.favorites().at(0).name, QStringLiteral("other"));
    // Only a confirm writes, and the empty-name case still writes once although the name stays the
    // same.
    QCOMPARE(written.count(), confirm ? 1 : 0);
    // The renamed row stays selected.
    QCOMPARE(view.table()->selection().size(), 1);
}

void tst_FavoritesSettingsView::renameOfUnknownIdAsksNothing()
{
    ViewModelFixture fixture;
    FavoritesSettingsView view(fixture.viewModel);
    // beginRename returns false for an id not in the list and opens no prompt.
    QVERIFY(!view.beginRename(QUuid::createUuid()));
    QVERIFY(!view.findChild<NamePromptDialog*>());
}

void tst_FavoritesSettingsView::doubleClickRenamesOneOfTheSelected()
{
    ViewModelFixture fixture;
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("a"), QStringLiteral("/a")),
        makeFavorite(QStringLiteral("b"), QStringLiteral("/b")),
        makeFavorite(QStringLiteral("c"), QStringLiteral("/c")) });
    FavoritesSettingsView view(fixture.viewModel);
    view.resize(800, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTableView* table = view.table()->view();
    selectRows(view.table(), { 0, 2 });
    QVERIFY(!view.table()->actionButton()->isEnabled());

    // Row 2 holds "c": with two rows selected and the button off, a double-click still renames the
    // row it lands on.
    doubleClickCell(table, table->model()->index(2, 0));
    auto* prompt = waitForDialog<NamePromptDialog>(&view);
    QVERIFY(prompt);
    QCOMPARE(prompt->field()->text(), QStringLiteral("c"));
    prompt->reject();
}

void tst_FavoritesSettingsView::addLocalFavoriteNamesItAfterTheFile()
{
    ViewModelFixture fixture;
    const QString file = fixture.dir->filePath(QStringLiteral("debug.log"));
    // The file must exist, as the chooser asks for an existing file.
    TestSupport::writeFile(file, "[12-Mar-2024 10:00:00 UTC] PHP Notice:  x\n");
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("b"), QStringLiteral("/b")),
        makeFavorite(QStringLiteral("a"), QStringLiteral("/a")) });
    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Sorted by name first, to show the new favorite is still added last.
    view.table()->model()->sort(Column::nameColumn, Qt::AscendingOrder);

    view.table()->addButton()->menu()->actions().at(0)->trigger();
    auto* chooser = waitForDialog<QFileDialog>(&view);
    QVERIFY(chooser);
    QCOMPARE(chooser->windowTitle(), QStringLiteral("Choisir un log"));
    QCOMPARE(chooser->fileMode(), QFileDialog::ExistingFile);
    chooser->setDirectory(fixture.dir->path());
    chooser->selectFile(file);
    // Accepting this way takes the chosen file as a user's confirm would.
    QMetaObject::invokeMethod(chooser, "accept");

    auto* prompt = waitForDialog<NamePromptDialog>(&view);
    QVERIFY(prompt);
    QCOMPARE(prompt->windowTitle(), QStringLiteral("Ajouter un favori local"));
    QCOMPARE(prompt->field()->text(), QStringLiteral("debug.log"));
    // With the name cleared, OK falls back to the file name, "debug.log".
    prompt->field()->clear();
    QTest::mouseClick(prompt->okButton(), Qt::LeftButton);

    QCOMPARE(fixture.viewModel.favorites().size(), 3);
    const FavoriteLog& added = fixture.viewModel.favorites().last();
    QCOMPARE(added.name, QStringLiteral("debug.log"));
    QCOMPARE(added.path, file);
    // A local favorite carries no server id.
    QVERIFY(!added.serverId);
    QCOMPARE(columnTexts(view.table()->view(), Column::typeColumn).last(), QStringLiteral("Local"));
}

void tst_FavoritesSettingsView::addLocalFavoriteCancelled()
{
    ViewModelFixture fixture;
    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.addLocalFavorite();
    auto* chooser = waitForDialog<QFileDialog>(&view);
    QVERIFY(chooser);
    chooser->reject();
    TestSupport::spin(std::chrono::milliseconds(50));
    QVERIFY(!view.findChild<NamePromptDialog*>());
    QVERIFY(fixture.viewModel.favorites().isEmpty());
}

void tst_FavoritesSettingsView::addRemoteFavoriteThroughTheSheet()
{
    ViewModelFixture fixture;
    const RemoteServer server = makeServer(QStringLiteral("prod"), QStringLiteral("10.0.0.5"));
    fixture.viewModel.setRemoteServers({ server });
    FavoritesSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    view.table()->addButton()->menu()->actions().at(1)->trigger();
    auto* sheet = waitForDialog<AddRemoteFavoriteView>(&view);
    QVERIFY(sheet);
    // The sheet blocks only the window it belongs to.
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    sheet->selectServer(server.id);
    QTest::keyClicks(sheet->nameField(), QStringLiteral("nginx"));
    // Typed after the "/var/log/" already in the field, giving "/var/log/nginx/error.log".
    QTest::keyClicks(sheet->pathField(), QStringLiteral("nginx/error.log"));
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);

    // After handling saveRequested the view closes the sheet and stops holding it; QTRY waits for
    // that.
    QTRY_VERIFY(!view.addRemoteSheet());
    QCOMPARE(fixture.viewModel.favorites().size(), 1);
    const FavoriteLog& added = fixture.viewModel.favorites().last();
    QCOMPARE(added.name, QStringLiteral("nginx"));
    QCOMPARE(added.path, QStringLiteral("/var/log/nginx/error.log"));
    QCOMPARE(added.serverId, std::optional(server.id));
    QCOMPARE(columnTexts(view.table()->view(), Column::typeColumn).last(), QStringLiteral("Distant"));

    // The next showing starts afresh.
    sheet = view.showAddRemote();
    QCOMPARE(sheet->name(), QString());
    QCOMPARE(sheet->path(), QStringLiteral("/var/log/"));
    QVERIFY(!sheet->selectedServerId());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!view.addRemoteSheet());
    QCOMPARE(fixture.viewModel.favorites().size(), 1);
}

namespace {

// The application's style, noting how each cell of one column is asked to be drawn.
class CellRecordingStyle final : public QProxyStyle {
public:
    // Wraps a new instance of the current application style, found by name, so cells draw as in
    // the rest of the application while the proxy records them.
    explicit CellRecordingStyle(int column)
        : QProxyStyle(QStyleFactory::create(QApplication::style()->name()))
        , m_column(column)
    { }

    // Keeps a copy of the options of each item cell of the watched column, then draws as usual, so
    // tests see the exact text handed to the style after the delegate shortens it.
    void drawControl(
        ControlElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override
    {
        if (element == CE_ItemViewItem) {
            const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option);
            if (item && item->index.column() == m_column)
                cells.append(*item);
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    // Mutable because drawControl is const.
    mutable QList<QStyleOptionViewItem> cells;

private:
    int m_column;
};

} // namespace

void tst_FavoritesSettingsView::longPathKeepsItsFileName()
{
    ViewModelFixture fixture;
    const QString path = QStringLiteral("/home/deploy/sites/boutique-en-ligne.example.com/releases/2026-12-01/"
                                        "wp-content/uploads/wc-logs/fatal-errors-2026-12-14.log");
    fixture.viewModel.setFavorites({ makeFavorite(QStringLiteral("Boutique"), path) });
    CellRecordingStyle style(Column::pathColumn); // outlives the table that draws with it
    FavoritesSettingsView view(fixture.viewModel);
    QTableView* table = view.table()->view();
    table->setStyle(&style);
    view.resize(650, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    const QModelIndex cell = table->model()->index(0, Column::pathColumn);
    // The model keeps the whole path, in the text and the tooltip; only drawing shortens it.
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), path);
    QCOMPARE(cell.data().toString(), path);

    // The column is far narrower than the path: the cell shows its start and
    // its whole file name, the folders between cut, and all of it fits.
    QVERIFY(table->fontMetrics().horizontalAdvance(path) > table->columnWidth(Column::pathColumn));
    style.cells.clear();
    // repaint paints at once, so cells holds what was just drawn.
    table->viewport()->repaint();
    QVERIFY(!style.cells.isEmpty());
    // The newest draw of the path cell is the one checked.
    const QStyleOptionViewItem drawn = style.cells.last();
    QVERIFY2(drawn.text.startsWith(QStringLiteral("/home/")) && drawn.text.contains(QChar(0x2026))
            && drawn.text.endsWith(QStringLiteral("/fatal-errors-2026-12-14.log")),
        qPrintable(drawn.text));
    QVERIFY(drawn.fontMetrics.horizontalAdvance(drawn.text) <= table->columnWidth(Column::pathColumn));

    // A window wide enough shows the whole path.
    view.resize(table->fontMetrics().horizontalAdvance(path) + 600, 300);
    // QTRY waits for the column to widen after the resize; the 40 extra pixels leave room for the
    // cell's padding.
    QTRY_VERIFY(table->columnWidth(Column::pathColumn) > table->fontMetrics().horizontalAdvance(path) + 40);
    style.cells.clear();
    table->viewport()->repaint();
    QVERIFY(!style.cells.isEmpty());
    QCOMPARE(style.cells.last().text, path);
}

void tst_FavoritesSettingsView::elidedPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("widthInChars");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("ends");
    // A 64-character path used by the rows that must be cut.
    const QString longPath = QStringLiteral("/var/www/clients/client42/web117/private/logs/php-fpm-error.log");
    QTest::newRow("fits") << QStringLiteral("/var/log/a.log") << 40 << QStringLiteral("/var/log/a.log")
                          << QStringLiteral("/var/log/a.log");
    QTest::newRow("folders cut") << longPath << 40 << QStringLiteral("/var/") << QStringLiteral("/php-fpm-error.log");
    // At 10 character widths even the file name does not fit, so it too is cut at its start,
    // keeping its end.
    QTest::newRow("file name alone too wide") << longPath << 10 << QStringLiteral("…") << QStringLiteral("error.log");
    // A name with no slash is cut at its start as well.
    QTest::newRow("no folder") << QStringLiteral("a-very-long-file-name-without-any-folder.log") << 20
                               << QStringLiteral("…") << QStringLiteral("folder.log");
}

void tst_FavoritesSettingsView::elidedPath()
{
    QFETCH(QString, path);
    QFETCH(int, widthInChars);
    QFETCH(QString, starts);
    QFETCH(QString, ends);
    const QFontMetrics metrics(QApplication::font());
    // The width is a multiple of the width of 'x', so the rows hold for any application font.
    const int width = metrics.horizontalAdvance(QLatin1Char('x')) * widthInChars;
    const QString shown = PathItemDelegate::elidedPath(path, metrics, width);
    QVERIFY2(shown.startsWith(starts) && shown.endsWith(ends), qPrintable(shown));
    // The shortened text fits the given width.
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
}

QTEST_MAIN(tst_FavoritesSettingsView)
#include "tst_FavoritesSettingsView.moc"
