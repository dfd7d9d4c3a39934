/*
 * Exercises the server settings view against a view-model fixture. The view shows the model's
 * remote servers in a four-column table and opens window-modal sheets that edit a copy of one
 * server. It writes additions, edits, deletions and sort orders back into the view model's own
 * list, and from there into the stored preferences. Each test builds its own fixture and view,
 * then drives them through the record table's buttons, header clicks, selection helpers and sheet
 * buttons. It then checks both the table cells and the model's list. Sheets close asynchronously
 * after save or cancel, so those tests poll with QTRY macros.
 */
#include "DefaultSettings.h"
#include "PreferencesFixture.h"
#include "ServerEditView.h"
#include "ServerSettingsView.h"

#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QToolButton>

using Column = ServerSettingsView::Column;

// Each slot is one behaviour; a slot ending in _data feeds rows to the slot of the same name
// without the suffix, as QtTest pairs them.
class tst_ServerSettingsView : public QObject {
    Q_OBJECT

private slots:
    void columnsAndStatusDots();
    void statusOfEachResult_data();
    void statusOfEachResult();
    void enablingFollowsSelection();
    void addSheetStartsANewRecord();
    void addedServerGoesLast();
    void cancelledAddAddsNothing();
    void editWorksOnACopy();
    void editedServerKeepsItsRowUnderSort();
    void testResultReachesTheListOnlyWhenSaved_data();
    void testResultReachesTheListOnlyWhenSaved();
    void doubleClickEditsOneOfTheSelected();
    void editOfUnknownIdOpensNothing();
    void deletesEverySelectedServer();
    void sortingByHostReordersAndSaves();
    void statusHeaderDoesNotSort();

private:
    // Names in the view model's list order. Sorting the table rewrites that order, so several
    // tests compare this list to see both sort results and where edits and additions land.
    static QStringList names(const LogViewModel& viewModel)
    {
        QStringList result;
        for (const RemoteServer& server : viewModel.remoteServers())
            result.append(server.name);
        return result;
    }

    // Hosts b, c, a run out of both name order and host order, so a host sort moves rows. Only web
    // has its own user; the other two take the default username of makeServer, which the username
    // column check below shows to be root.
    static void threeServers(LogViewModel& viewModel)
    {
        viewModel.setRemoteServers(
            { makeServer(QStringLiteral("web"), QStringLiteral("b.example"), QStringLiteral("deploy")),
                makeServer(QStringLiteral("db"), QStringLiteral("c.example")),
                makeServer(QStringLiteral("cache"), QStringLiteral("a.example")) });
    }
};

void tst_ServerSettingsView::columnsAndStatusDots()
{
    ViewModelFixture fixture;
    threeServers(fixture.viewModel);
    ServerSettingsView view(fixture.viewModel);
    view.show();
    QTableView* table = view.table()->view();
    QAbstractItemModel* model = table->model();
    // The header titles are the French labels shown to the user, in column order status, name,
    // host, user.
    QCOMPARE(model->columnCount(), 4);
    const QStringList titles { model->headerData(0, Qt::Horizontal).toString(),
        model->headerData(1, Qt::Horizontal).toString(), model->headerData(2, Qt::Horizontal).toString(),
        model->headerData(3, Qt::Horizontal).toString() };
    QCOMPARE(titles,
        (QStringList {
            QStringLiteral("Statut"), QStringLiteral("Nom"), QStringLiteral("Hôte"), QStringLiteral("Utilisateur") }));
    // The status column is pinned at 40 pixels wide; no other column width is checked.
    QCOMPARE(table->horizontalHeader()->sectionSize(Column::statusColumn), 40);
    // Before any sort, table rows follow the view model's list order one to one.
    QCOMPARE(columnTexts(table, Column::nameColumn), names(fixture.viewModel));
    QCOMPARE(columnTexts(table, Column::hostColumn),
        (QStringList { QStringLiteral("b.example"), QStringLiteral("c.example"), QStringLiteral("a.example") }));
    QCOMPARE(columnTexts(table, Column::usernameColumn),
        (QStringList { QStringLiteral("deploy"), QStringLiteral("root"), QStringLiteral("root") }));
    QCOMPARE(view.table()->actionButton()->text(), QStringLiteral("Modifier"));
    // The add button has no drop-down menu, so a click opens the add sheet directly, as
    // addSheetStartsANewRecord relies on.
    QVERIFY(!view.table()->addButton()->menu());
}

void tst_ServerSettingsView::statusOfEachResult_data()
{
    QTest::addColumn<std::optional<bool>>("result");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("tooltip");
    QColor grey(0x8E, 0x8E, 0x93);
    // The never-tested colour is translucent, so the dot check below compares alpha as well as the
    // RGB channels.
    grey.setAlphaF(0.3f);
    QTest::newRow("never tested") << std::optional<bool>() << grey << QStringLiteral("Non testé");
    QTest::newRow("succeeded") << std::optional(true) << QColor(0x34, 0xC7, 0x59) << QStringLiteral("Connexion OK");
    QTest::newRow("failed") << std::optional(false) << QColor(0xFF, 0x3B, 0x30) << QStringLiteral("Échec connexion");
}

void tst_ServerSettingsView::statusOfEachResult()
{
    QFETCH(std::optional<bool>, result);
    QFETCH(QColor, colour);
    QFETCH(QString, tooltip);
    // The static helpers are checked first; the same result is then traced through a real model
    // cell to show that the cell uses them.
    QCOMPARE(ServerSettingsView::statusColor(result), colour);
    QCOMPARE(ServerSettingsView::statusToolTip(result), tooltip);

    ViewModelFixture fixture;
    RemoteServer server = makeServer(QStringLiteral("n"), QStringLiteral("h"));
    server.lastConnectionSuccess = result;
    fixture.viewModel.setRemoteServers({ server });
    ServerSettingsView view(fixture.viewModel);
    const QModelIndex cell = view.table()->model()->index(0, Column::statusColumn);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), tooltip);
    // The decoration is read back as an image; its size is compared in device-independent pixels,
    // so 8x8 holds on high-DPI screens too.
    const QImage dot = cell.data(Qt::DecorationRole).value<QPixmap>().toImage();
    QVERIFY(!dot.isNull());
    QCOMPARE(dot.deviceIndependentSize(), QSizeF(8, 8));
    // The centre pixel is sampled because the disc's edges are antialiased and its corners are
    // transparent.
    const QColor centre = dot.pixelColor(dot.width() / 2, dot.height() / 2);
    // Premultiplied pixels round by one unit at most.
    QVERIFY(qAbs(centre.red() - colour.red()) <= 1);
    QVERIFY(qAbs(centre.green() - colour.green()) <= 1);
    QVERIFY(qAbs(centre.blue() - colour.blue()) <= 1);
    QVERIFY(qAbs(centre.alphaF() - colour.alphaF()) < 0.01f);
    QCOMPARE(dot.pixelColor(0, 0).alpha(), 0); // a disc, not a square
}

void tst_ServerSettingsView::enablingFollowsSelection()
{
    ViewModelFixture fixture;
    ServerSettingsView view(fixture.viewModel);
    RecordTable* table = view.table();
    QVERIFY(table->addButton()->isEnabled());
    QVERIFY(!table->removeButton()->isEnabled());
    QVERIFY(!table->actionButton()->isEnabled());
    // An empty selection still yields a menu object, just one without actions.
    QVERIFY(table->contextMenu({})->isEmpty());

    // Servers set after the view exists still reach the table, so the view follows later changes
    // to the model's list.
    threeServers(fixture.viewModel);
    selectRows(table, { 2 });
    QVERIFY(table->removeButton()->isEnabled());
    QVERIFY(table->actionButton()->isEnabled());
    QMenu* menu = table->contextMenu(table->selection());
    // With exactly one row selected, remove and edit are enabled and the context menu holds a
    // single edit entry.
    QCOMPARE(menu->actions().size(), 1);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("Modifier..."));

    selectRows(table, { 0, 1 });
    QVERIFY(table->removeButton()->isEnabled());
    // Two selected rows keep remove enabled, but edit needs exactly one row, so the action button
    // is disabled and the menu is empty.
    QVERIFY(!table->actionButton()->isEnabled());
    QVERIFY(table->contextMenu(table->selection())->isEmpty());
}

void tst_ServerSettingsView::addSheetStartsANewRecord()
{
    ViewModelFixture fixture;
    ServerSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    QTest::mouseClick(view.table()->addButton(), Qt::LeftButton);
    auto* sheet = waitForDialog<ServerEditView>(&view);
    QVERIFY(sheet);
    QCOMPARE(sheet, view.addSheet());
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    const RemoteServer first = sheet->server();
    // A new record has a fresh non-null id, port 22, username root, an engaged but empty password,
    // and no key path, test result or test date.
    QVERIFY(!first.id.isNull());
    QCOMPARE(first.name, QString());
    QCOMPARE(first.host, QString());
    QCOMPARE(first.port, 22);
    QCOMPARE(first.username, QStringLiteral("root"));
    // The password is optional; an engaged empty string differs from std::nullopt, and the engaged
    // form is what a new record carries.
    QCOMPARE(first.password, std::optional(QString()));
    QVERIFY(!first.keyPath);
    QVERIFY(!first.lastConnectionSuccess);
    QVERIFY(!first.lastConnectionDate);
    QCOMPARE(sheet->usernameField()->text(), QStringLiteral("root"));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // Cancel closes the sheet asynchronously, so QTRY polls until addSheet() is null again.
    QTRY_VERIFY(!view.addSheet());

    ServerEditView* second = view.showAddSheet();
    // A second add sheet gets a different id, so each opening makes a new record instead of
    // reusing the first.
    QVERIFY(second->server().id != first.id);
    second->reject();
    QVERIFY(fixture.viewModel.remoteServers().isEmpty());
}

void tst_ServerSettingsView::addedServerGoesLast()
{
    ViewModelFixture fixture;
    threeServers(fixture.viewModel);
    ServerSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // A descending host sort reorders the model's own list: hosts c, b, a give db, web, cache.
    view.table()->model()->sort(Column::hostColumn, Qt::DescendingOrder);
    QCOMPARE(names(fixture.viewModel),
        (QStringList { QStringLiteral("db"), QStringLiteral("web"), QStringLiteral("cache") }));

    ServerEditView* sheet = view.showAddSheet();
    QTest::keyClicks(sheet->hostField(), QStringLiteral("z.example"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!view.addSheet());

    // The new server is appended last and not sorted into place, although host z would come first
    // in descending order.
    QCOMPARE(fixture.viewModel.remoteServers().size(), 4);
    const RemoteServer& added = fixture.viewModel.remoteServers().last();
    QCOMPARE(added.name, QString()); // an empty "Nom" cell, otherwise a normal row
    QCOMPARE(added.host, QStringLiteral("z.example"));
    QCOMPARE(added.port, 22);
    QCOMPARE(added.username, QStringLiteral("root"));
    QCOMPARE(columnTexts(view.table()->view(), Column::hostColumn).last(), QStringLiteral("z.example"));
    QCOMPARE(view.table()->model()->index(3, Column::statusColumn).data(Qt::ToolTipRole).toString(),
        QStringLiteral("Non testé"));
}

void tst_ServerSettingsView::cancelledAddAddsNothing()
{
    ViewModelFixture fixture;
    ServerSettingsView view(fixture.viewModel);
    view.show();
    ServerEditView* sheet = view.showAddSheet();
    QTest::keyClicks(sheet->hostField(), QStringLiteral("z.example"));
    // The spy starts after the typing, so it counts only what the cancel causes, which must be
    // nothing.
    QSignalSpy written(&fixture.viewModel, &LogViewModel::remoteServersWritten);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!view.addSheet());
    QCOMPARE(written.count(), 0);
    QVERIFY(fixture.viewModel.remoteServers().isEmpty());
}

void tst_ServerSettingsView::editWorksOnACopy()
{
    ViewModelFixture fixture;
    threeServers(fixture.viewModel);
    const QList<RemoteServer> before = fixture.viewModel.remoteServers();
    ServerSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    selectRows(view.table(), { 1 });
    QTest::mouseClick(view.table()->actionButton(), Qt::LeftButton);
    auto* sheet = waitForDialog<ServerEditView>(&view);
    QVERIFY(sheet);
    QCOMPARE(sheet, view.editSheet());
    QCOMPARE(sheet->server(), before.at(1));
    sheet->nameField()->selectAll();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("database"));
    // Typing into the sheet leaves the model untouched, because the sheet edits its own copy until
    // it is saved.
    QCOMPARE(fixture.viewModel.remoteServers(), before);
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!view.editSheet());
    QCOMPARE(fixture.viewModel.remoteServers(), before);

    // Opening by id, without the action button, yields the same kind of sheet, and the earlier
    // cancelled text is gone.
    sheet = view.beginEditServer(before.at(1).id);
    QVERIFY(sheet);
    QCOMPARE(sheet->nameField()->text(), QStringLiteral("db"));
    sheet->nameField()->selectAll();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("database"));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTRY_VERIFY(!view.editSheet());
    // Saving replaces the server by id in place: the count stays three, and index 1 keeps its id
    // with the new name.
    QCOMPARE(fixture.viewModel.remoteServers().size(), 3);
    QCOMPARE(fixture.viewModel.remoteServers().at(1).id, before.at(1).id);
    QCOMPARE(fixture.viewModel.remoteServers().at(1).name, QStringLiteral("database"));
    // After the save, the edited server is selected again by its id.
    QCOMPARE(view.table()->selection(), QList<QUuid> { before.at(1).id });
}

void tst_ServerSettingsView::editedServerKeepsItsRowUnderSort()
{
    ViewModelFixture fixture;
    threeServers(fixture.viewModel);
    ServerSettingsView view(fixture.viewModel);
    view.show();
    // The ascending name sort gives cache, db, web; renaming cache to zzz would sort it last.
    view.table()->model()->sort(Column::nameColumn, Qt::AscendingOrder);
    QCOMPARE(names(fixture.viewModel),
        (QStringList { QStringLiteral("cache"), QStringLiteral("db"), QStringLiteral("web") }));

    ServerEditView* sheet = view.beginEditServer(fixture.viewModel.remoteServers().at(0).id);
    sheet->nameField()->selectAll();
    QTest::keyClicks(sheet->nameField(), QStringLiteral("zzz"));
    // The row stays first after the save, so saving an edit does not re-sort the list.
    sheet->save();
    QCOMPARE(
        names(fixture.viewModel), (QStringList { QStringLiteral("zzz"), QStringLiteral("db"), QStringLiteral("web") }));
}

void tst_ServerSettingsView::testResultReachesTheListOnlyWhenSaved_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("save");
    QTest::newRow("success, saved") << true << true;
    QTest::newRow("success, cancelled") << true << false;
    // A failed test is checked only on the save path.
    QTest::newRow("failure, saved") << false << true;
}

void tst_ServerSettingsView::testResultReachesTheListOnlyWhenSaved()
{
    QFETCH(bool, reachable);
    QFETCH(bool, save);

    QTcpServer listener;
    // Port 0 lets the OS choose a free loopback port. In the unreachable case the listener is
    // closed after its port is read, so nothing listens there any more.
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();
    if (!reachable)
        listener.close();

    ViewModelFixture fixture;
    RemoteServer server = makeServer(QStringLiteral("local"), QStringLiteral("127.0.0.1"));
    server.port = port;
    fixture.viewModel.setRemoteServers({ server });
    ServerSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    ServerEditView* sheet = view.beginEditServer(server.id);
    QTest::mouseClick(sheet->testButton(), Qt::LeftButton);
    // The connection test runs asynchronously; the wait lasts up to 10 seconds for the sheet to
    // leave the testing status.
    QTRY_VERIFY_WITH_TIMEOUT(sheet->testStatus() != ServerEditView::TestStatus::testing, 10000);
    // The result lands in the sheet's copy as soon as the test ends, for success and for failure
    // alike.
    QCOMPARE(sheet->server().lastConnectionSuccess, std::optional(reachable));
    // Nothing reached the list yet.
    QCOMPARE(fixture.viewModel.remoteServers().first(), server);

    QTest::mouseClick(save ? sheet->saveButton() : sheet->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!view.editSheet());
    const RemoteServer& stored = fixture.viewModel.remoteServers().first();
    const QString tooltip = view.table()->model()->index(0, Column::statusColumn).data(Qt::ToolTipRole).toString();
    // Only a saved sheet brings the result and a connection date into the list. A cancelled sheet
    // leaves the stored server equal to the original, still shown as never tested.
    if (save) {
        QCOMPARE(stored.lastConnectionSuccess, std::optional(reachable));
        QVERIFY(stored.lastConnectionDate);
        QCOMPARE(tooltip, reachable ? QStringLiteral("Connexion OK") : QStringLiteral("Échec connexion"));
    } else {
        QCOMPARE(stored, server);
        QCOMPARE(tooltip, QStringLiteral("Non testé"));
    }
}

void tst_ServerSettingsView::doubleClickEditsOneOfTheSelected()
{
    ViewModelFixture fixture;
    threeServers(fixture.viewModel);
    ServerSettingsView view(fixture.viewModel);
    view.resize(800, 500);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTableView* table = view.table()->view();
    // Rows 0 and 1 are both selected, and the double-click lands on row 1. The sheet must then
    // show db, the row under the mouse, not the first selected row.
    selectRows(view.table(), { 0, 1 });
    doubleClickCell(table, table->model()->index(1, Column::hostColumn));
    auto* sheet = waitForDialog<ServerEditView>(&view);
    QVERIFY(sheet);
    QCOMPARE(sheet->server().name, QStringLiteral("db"));
    sheet->reject();
}

void tst_ServerSettingsView::editOfUnknownIdOpensNothing()
{
    ViewModelFixture fixture;
    ServerSettingsView view(fixture.viewModel);
    // An unknown id returns null and creates no sheet child of the view.
    QVERIFY(!view.beginEditServer(QUuid::createUuid()));
    QVERIFY(!view.findChild<ServerEditView*>());

    // A saved edit whose server has gone meanwhile changes nothing and closes.
    threeServers(fixture.viewModel);
    const QList<RemoteServer> before = fixture.viewModel.remoteServers();
    view.show();
    ServerEditView* sheet = view.beginEditServer(before.at(0).id);
    // The edited server, at index 0, is removed while its sheet is open. The two remaining servers
    // must come back unchanged and in the same order.
    fixture.viewModel.setRemoteServers({ before.at(1), before.at(2) });
    sheet->save();
    QTRY_VERIFY(!view.editSheet());
    QCOMPARE(fixture.viewModel.remoteServers(), (QList<RemoteServer> { before.at(1), before.at(2) }));
}

void tst_ServerSettingsView::deletesEverySelectedServer()
{
    ViewModelFixture fixture;
    QList<RemoteServer> servers;
    for (int i = 0; i < 5; ++i)
        servers.append(makeServer(QStringLiteral("s%1").arg(i), QStringLiteral("h%1").arg(i)));
    fixture.viewModel.setRemoteServers(servers);
    ServerSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Rows 1, 2 and 4 of five are not adjacent; deleting them must leave s0 and s3 in their
    // original order.
    selectRows(view.table(), { 1, 2, 4 });

    QSignalSpy written(&fixture.viewModel, &LogViewModel::remoteServersWritten);
    QTest::mouseClick(view.table()->removeButton(), Qt::LeftButton);
    QCOMPARE(written.count(), 3); // one change per id
    QCOMPARE(names(fixture.viewModel), (QStringList { QStringLiteral("s0"), QStringLiteral("s3") }));
    // Deletion clears the selection, which disables remove and edit again.
    QVERIFY(view.table()->selection().isEmpty());
    QVERIFY(!view.table()->removeButton()->isEnabled());
    QVERIFY(!view.table()->actionButton()->isEnabled());

    // The preferences are written after the model, so the stored list is polled for up to 3
    // seconds. The decoded optional is checked for a value before it is used.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto stored = RemoteServer::decodeList(fixture.preferences.data(PreferenceKeys::remoteServers));
            return stored && stored->servers.size() == 2 && stored->servers.at(1).name == QStringLiteral("s3");
        }(),
        3000);
}

void tst_ServerSettingsView::sortingByHostReordersAndSaves()
{
    ViewModelFixture fixture;
    threeServers(fixture.viewModel);
    ServerSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QUuid web = fixture.viewModel.remoteServers().at(0).id;
    // The selection is set by id, so it can be followed across reorders.
    view.table()->setSelection({ web });

    // The first click sorts ascending by host (a, b, c gives cache, web, db); the second click
    // reverses it.
    clickHeader(view.table()->view(), Column::hostColumn);
    QCOMPARE(names(fixture.viewModel),
        (QStringList { QStringLiteral("cache"), QStringLiteral("web"), QStringLiteral("db") }));
    clickHeader(view.table()->view(), Column::hostColumn);
    QCOMPARE(names(fixture.viewModel),
        (QStringList { QStringLiteral("db"), QStringLiteral("web"), QStringLiteral("cache") }));
    // In ascending username order, deploy comes before root, so web moves first. The two root
    // rows, db and cache, keep their previous relative order.
    clickHeader(view.table()->view(), Column::usernameColumn);
    QCOMPARE(names(fixture.viewModel),
        (QStringList { QStringLiteral("web"), QStringLiteral("db"), QStringLiteral("cache") }));
    // The selection stays on web by id, even though its row index changed with every sort.
    QCOMPARE(view.table()->selection(), QList<QUuid> { web });

    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const auto stored = RemoteServer::decodeList(fixture.preferences.data(PreferenceKeys::remoteServers));
            // The stored order matches the last sort: web, first after the username sort, is first
            // in the saved list.
            return stored && stored->servers.size() == 3 && stored->servers.at(0).id == web;
        }(),
        3000);
}

void tst_ServerSettingsView::statusHeaderDoesNotSort()
{
    ViewModelFixture fixture;
    threeServers(fixture.viewModel);
    ServerSettingsView view(fixture.viewModel);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const QStringList before = names(fixture.viewModel);
    QSignalSpy written(&fixture.viewModel, &LogViewModel::remoteServersWritten);
    // A click on the status header neither reorders the list nor emits a write.
    clickHeader(view.table()->view(), Column::statusColumn);
    QCOMPARE(written.count(), 0);
    QCOMPARE(names(fixture.viewModel), before);
}

// QTEST_MAIN creates the application object these widget tests need, then runs every slot in
// declaration order.
QTEST_MAIN(tst_ServerSettingsView)
#include "tst_ServerSettingsView.moc"
