/*
 * Tests the sheet that asks for a remote favorite: a server picker, a name field and a path field,
 * with Add and Cancel buttons. Each test builds a fresh ViewModelFixture, sets the server list on
 * its view model and builds the sheet over that view model. The picker is filled from that list
 * and follows later setRemoteServers calls while the sheet is open. The checks cover when Add is
 * enabled, that Add only emits saveRequested with the values as typed and leaves saving and
 * closing to its listener, and how the server label and long server names fit inside the 400-pixel
 * sheet.
 */
#include "AddRemoteFavoriteView.h"
#include "PreferencesFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

class tst_AddRemoteFavoriteView : public QObject {
    Q_OBJECT

private slots:
    void startsEmptyWithVarLog();
    void withoutServersOnlyCancelWorks();
    void addEnabling_data();
    void addEnabling();
    void pickerListsServersInOrder();
    void addHandsOnTheValuesAsTyped();
    void cancelHandsOnNothing();
    void returnInAFieldDoesNothing();
    void followsTheServerList();
    void serverLabelShowsBesideThePicker_data();
    void serverLabelShowsBesideThePicker();
    void longServerNameIsCut();

private:
    // Finds the label a QFormLayout pairs with the picker, in the layout of the picker's parent
    // widget; null when that layout is not a form layout or has no label for the picker.
    static QLabel* serverLabel(AddRemoteFavoriteView& sheet)
    {
        auto* form = qobject_cast<QFormLayout*>(sheet.serverPicker()->parentWidget()->layout());
        return form ? qobject_cast<QLabel*>(form->labelForField(sheet.serverPicker())) : nullptr;
    }

    // The widget's rectangle in sheet coordinates: its top-left mapped through its parents, with
    // its own size, so label and picker can be compared with each other and with sheet.rect().
    static QRect inSheet(AddRemoteFavoriteView& sheet, QWidget* widget)
    {
        return { widget->mapTo(&sheet, QPoint(0, 0)), widget->size() };
    }
};

// A 33-character phrase repeated seven times gives 231 characters, of which the first 216 are
// kept: far wider than the sheet.
static const QString longName = QStringLiteral("Serveur de production principal ").repeated(7).left(216);

void tst_AddRemoteFavoriteView::startsEmptyWithVarLog()
{
    ViewModelFixture fixture;
    fixture.viewModel.setRemoteServers({ makeServer(QStringLiteral("prod"), QStringLiteral("10.0.0.5")) });
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    QCOMPARE(sheet.width(), 400);
    QCOMPARE(sheet.name(), QString());
    QCOMPARE(sheet.path(), QStringLiteral("/var/log/"));
    // Nothing is chosen at first: index 0 is the "Choisir..." placeholder, which maps to no server
    // id.
    QVERIFY(!sheet.selectedServerId());
    QCOMPARE(sheet.serverPicker()->currentText(), QStringLiteral("Choisir..."));
    QVERIFY(sheet.serverPicker()->isVisible());
    QVERIFY(!sheet.noServerLabel()->isVisible());
    QVERIFY(!sheet.addButton()->isEnabled());
    QVERIFY(sheet.cancelButton()->isEnabled());
    QCOMPARE(sheet.addButton()->text(), QStringLiteral("Ajouter"));
    QCOMPARE(sheet.cancelButton()->text(), QStringLiteral("Annuler"));
}

void tst_AddRemoteFavoriteView::withoutServersOnlyCancelWorks()
{
    ViewModelFixture fixture;
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    // With no server at all, the picker is hidden and this label takes its place.
    QVERIFY(sheet.noServerLabel()->isVisible());
    QCOMPARE(sheet.noServerLabel()->text(), QStringLiteral("Aucun serveur configuré."));
    QCOMPARE(sheet.noServerLabel()->palette().color(QPalette::WindowText), QColor(0xFF, 0x3B, 0x30));
    QVERIFY(!sheet.serverPicker()->isVisible());

    QTest::keyClicks(sheet.nameField(), QStringLiteral("nginx"));
    QTest::keyClicks(sheet.pathField(), QStringLiteral("nginx/error.log"));
    QVERIFY(!sheet.addButton()->isEnabled());
    QSignalSpy saved(&sheet, &AddRemoteFavoriteView::saveRequested);
    // add() is called directly, past the disabled button, and still emits nothing, so the sheet
    // checks its own state before emitting.
    sheet.add();
    QCOMPARE(saved.count(), 0);
}

void tst_AddRemoteFavoriteView::addEnabling_data()
{
    QTest::addColumn<bool>("serverChosen");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("enabled");
    // A server must be chosen and both texts non-empty; a name of blanks and a relative path both
    // enable Add, so no trimming or path check is made here.
    QTest::newRow("all set") << true << QStringLiteral("nginx") << QStringLiteral("/var/log/") << true;
    QTest::newRow("Choisir... selected") << false << QStringLiteral("nginx") << QStringLiteral("/var/log/") << false;
    QTest::newRow("no name") << true << QString() << QStringLiteral("/var/log/") << false;
    QTest::newRow("path cleared") << true << QStringLiteral("nginx") << QString() << false;
    QTest::newRow("name of blanks") << true << QStringLiteral("   ") << QStringLiteral("/var/log/") << true;
    QTest::newRow("relative path") << true << QStringLiteral("x") << QStringLiteral("x") << true;
}

void tst_AddRemoteFavoriteView::addEnabling()
{
    QFETCH(bool, serverChosen);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(bool, enabled);

    ViewModelFixture fixture;
    const RemoteServer server = makeServer(QStringLiteral("prod"), QStringLiteral("10.0.0.5"));
    fixture.viewModel.setRemoteServers({ server });
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    // Index 1 is the first real server, after the placeholder.
    if (serverChosen)
        sheet.serverPicker()->setCurrentIndex(1);
    // selectAll makes the typed keys replace the field's text; the path starts as "/var/log/", so
    // an empty path needs Delete over the selection.
    sheet.nameField()->selectAll();
    QTest::keyClicks(sheet.nameField(), name);
    sheet.pathField()->selectAll();
    if (path.isEmpty())
        QTest::keyClick(sheet.pathField(), Qt::Key_Delete);
    else
        QTest::keyClicks(sheet.pathField(), path);
    QCOMPARE(sheet.addButton()->isEnabled(), enabled);

    QSignalSpy saved(&sheet, &AddRemoteFavoriteView::saveRequested);
    // The click is made even when the button is disabled; a disabled button takes no click, so the
    // signal count must follow `enabled`.
    QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), enabled ? 1 : 0);
}

void tst_AddRemoteFavoriteView::pickerListsServersInOrder()
{
    ViewModelFixture fixture;
    const RemoteServer unnamed = makeServer(QString(), QStringLiteral("192.168.1.20"));
    const RemoteServer first = makeServer(QStringLiteral("web"), QStringLiteral("a.example"));
    const RemoteServer second = makeServer(QStringLiteral("web"), QStringLiteral("b.example"));
    fixture.viewModel.setRemoteServers({ unnamed, first, second });
    AddRemoteFavoriteView sheet(fixture.viewModel);
    QComboBox* picker = sheet.serverPicker();
    // Placeholder plus three servers. The unnamed server shows its host instead, and the two "web"
    // entries share a label, so choosing by index must still give each its own id.
    QCOMPARE(picker->count(), 4);
    QCOMPARE(picker->itemText(0), QStringLiteral("Choisir..."));
    QCOMPARE(picker->itemText(1), QStringLiteral("192.168.1.20"));
    QCOMPARE(picker->itemText(2), QStringLiteral("web"));
    QCOMPARE(picker->itemText(3), QStringLiteral("web"));
    // Same label, own id.
    picker->setCurrentIndex(2);
    QCOMPARE(sheet.selectedServerId(), std::optional(first.id));
    picker->setCurrentIndex(3);
    QCOMPARE(sheet.selectedServerId(), std::optional(second.id));
}

void tst_AddRemoteFavoriteView::addHandsOnTheValuesAsTyped()
{
    ViewModelFixture fixture;
    const RemoteServer server = makeServer(QStringLiteral("prod"), QStringLiteral("10.0.0.5"));
    fixture.viewModel.setRemoteServers({ makeServer(QStringLiteral("other"), QStringLiteral("h")), server });
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    sheet.selectServer(server.id);
    // The name is typed with blanks around it, to show it is handed on untrimmed.
    QTest::keyClicks(sheet.nameField(), QStringLiteral(" PHP errors "));
    QVERIFY(sheet.addButton()->isEnabled()); // the path already holds "/var/log/"

    QSignalSpy saved(&sheet, &AddRemoteFavoriteView::saveRequested);
    QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    // Signal arguments in order: name, path, server id.
    QCOMPARE(saved.first().at(0).toString(), QStringLiteral(" PHP errors "));
    QCOMPARE(saved.first().at(1).toString(), QStringLiteral("/var/log/"));
    QCOMPARE(saved.first().at(2).toUuid(), server.id);
    // The sheet does not close itself: its presenter does.
    QVERIFY(sheet.isVisible());
    // The view model is untouched: adding the favorite is left to whoever handles saveRequested.
    QVERIFY(fixture.viewModel.favorites().isEmpty());
}

void tst_AddRemoteFavoriteView::cancelHandsOnNothing()
{
    ViewModelFixture fixture;
    fixture.viewModel.setRemoteServers({ makeServer(QStringLiteral("prod"), QStringLiteral("10.0.0.5")) });
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    QSignalSpy saved(&sheet, &AddRemoteFavoriteView::saveRequested);
    QSignalSpy rejected(&sheet, &QDialog::rejected);
    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    // Cancel rejects the dialog, which also hides it, and emits no save.
    QCOMPARE(rejected.count(), 1);
    QCOMPARE(saved.count(), 0);
    QVERIFY(!sheet.isVisible());
}

void tst_AddRemoteFavoriteView::returnInAFieldDoesNothing()
{
    ViewModelFixture fixture;
    fixture.viewModel.setRemoteServers({ makeServer(QStringLiteral("prod"), QStringLiteral("10.0.0.5")) });
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    sheet.serverPicker()->setCurrentIndex(1);
    QTest::keyClicks(sheet.nameField(), QStringLiteral("nginx"));
    QSignalSpy saved(&sheet, &AddRemoteFavoriteView::saveRequested);
    // Return and keypad Enter are tried in the two fields; neither acts as a press of Add nor
    // closes the sheet.
    QTest::keyClick(sheet.nameField(), Qt::Key_Return);
    QTest::keyClick(sheet.pathField(), Qt::Key_Enter);
    QCOMPARE(saved.count(), 0);
    QVERIFY(sheet.isVisible());
}

void tst_AddRemoteFavoriteView::followsTheServerList()
{
    ViewModelFixture fixture;
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    QVERIFY(sheet.noServerLabel()->isVisible());
    const RemoteServer server = makeServer(QStringLiteral("prod"), QStringLiteral("10.0.0.5"));
    fixture.viewModel.setRemoteServers({ server });
    QVERIFY(!sheet.noServerLabel()->isVisible());
    QVERIFY(sheet.serverPicker()->isVisible());
    sheet.selectServer(server.id);
    // A new server is put before the chosen one; the selection stays on the same id although its
    // index moves from 1 to 2.
    fixture.viewModel.setRemoteServers({ makeServer(QStringLiteral("new"), QStringLiteral("h")), server });
    QCOMPARE(sheet.selectedServerId(), std::optional(server.id));
    // When the chosen server disappears the selection clears and Add turns off again.
    fixture.viewModel.setRemoteServers({});
    QVERIFY(!sheet.selectedServerId());
    QVERIFY(!sheet.addButton()->isEnabled());
}

void tst_AddRemoteFavoriteView::serverLabelShowsBesideThePicker_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("serversLater");
    QTest::newRow("short name") << QStringLiteral("prod") << false;
    QTest::newRow("216-character name") << longName << false;
    // serversLater covers the picker and its label appearing after the sheet is already shown, so
    // the label must be laid out again then.
    QTest::newRow("servers saved while the sheet is open") << QStringLiteral("prod") << true;
    QTest::newRow("long name saved while the sheet is open") << longName << true;
}

void tst_AddRemoteFavoriteView::serverLabelShowsBesideThePicker()
{
    QFETCH(QString, name);
    QFETCH(bool, serversLater);
    ViewModelFixture fixture;
    const QList<RemoteServer> servers { makeServer(name, QStringLiteral("10.0.0.5")) };
    if (!serversLater)
        fixture.viewModel.setRemoteServers(servers);
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    // Waiting for the window to be exposed lets the first layout finish before servers arrive in
    // the later cases.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    if (serversLater)
        fixture.viewModel.setRemoteServers(servers);
    // Handles posted layout requests now, so the geometry checked below is current.
    QCoreApplication::sendPostedEvents();

    QLabel* label = serverLabel(sheet);
    QVERIFY(label);
    QCOMPARE(label->text(), QStringLiteral("Serveur"));
    QVERIFY(label->isVisible());
    // Its whole text has room, inside the sheet, left of the picker.
    QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(label->text()));
    const QRect labelRect = inSheet(sheet, label);
    const QRect pickerRect = inSheet(sheet, sheet.serverPicker());
    QVERIFY(sheet.rect().contains(labelRect));
    QVERIFY(sheet.rect().contains(pickerRect));
    // The label ends strictly left of where the picker begins, so they do not overlap.
    QVERIFY(labelRect.right() < pickerRect.left());
    // Even a 216-character server name leaves the sheet at its fixed width.
    QCOMPARE(sheet.width(), 400);
}

void tst_AddRemoteFavoriteView::longServerNameIsCut()
{
    ViewModelFixture fixture;
    const RemoteServer server = makeServer(longName, QStringLiteral("10.0.0.5"));
    fixture.viewModel.setRemoteServers({ makeServer(QStringLiteral("prod"), QStringLiteral("h")), server });
    AddRemoteFavoriteView sheet(fixture.viewModel);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QComboBox* picker = sheet.serverPicker();

    // The long name is cut at its end, the whole name in its tooltip; a short
    // one stays as it is.
    QCOMPARE(picker->itemText(1), QStringLiteral("prod"));
    // The cut text ends in an ellipsis, U+2026; with that chopped, what remains must be the start
    // of the full name.
    const QString shown = picker->itemText(2);
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(longName.startsWith(shown.chopped(1)));
    QCOMPARE(picker->itemData(2, Qt::ToolTipRole).toString(), longName);
    sheet.selectServer(server.id);
    QCOMPARE(sheet.selectedServerId(), std::optional(server.id));
    // Once the long server is chosen the picker itself carries the full name as its tooltip.
    QCOMPARE(picker->toolTip(), longName);

    // The open list is no wider than the sheet.
    picker->showPopup();
    // The popup list lives in a top-level window of its own; that window's width is what must stay
    // within the sheet.
    QWidget* list = picker->view()->window();
    // Retried, as the popup may become visible only after showPopup returns.
    QTRY_VERIFY(list->isVisible());
    QVERIFY2(list->width() <= sheet.width(), qPrintable(QString::number(list->width())));
    picker->hidePopup();
}

QTEST_MAIN(tst_AddRemoteFavoriteView)
#include "tst_AddRemoteFavoriteView.moc"
