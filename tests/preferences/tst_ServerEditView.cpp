/*
 * Checks the sheet that edits one `RemoteServer` copy. It covers how fields show and write back
 * the record, when the test and save buttons are enabled, and how an optional password is bound.
 * It also covers reading the port in the default locale, running a connection test against a local
 * listener or a refusing port, and whether result messages fit on screen. Each test builds its own
 * sheet from a server value, and `saveRequested` carries the edited copy out. Some tests change
 * the process-wide default locale, which `cleanup` restores after every test.
 */
#include "PreferencesFixture.h"
#include "ServerEditView.h"
#include "ServerSettingsView.h"
#include "support/ClosedPort.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>

using Status = ServerEditView::TestStatus;

class tst_ServerEditView : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void fieldsShowTheRecord();
    void enabling_data();
    void enabling();
    void passwordBinding_data();
    void passwordBinding();
    void portInTheLocaleFormat_data();
    void portInTheLocaleFormat();
    void typedPortIsWrittenBack();
    void returnInAFieldDoesNothing();
    void successfulTestIsWrittenIntoTheCopy();
    void refusedConnectionFails();
    void portOutsideTheTcpRangeNeverStopsTheProgram_data();
    void portOutsideTheTcpRangeNeverStopsTheProgram();
    void lateResultReachesNoClosedSheet();
    void emptyUserNameStillTests();
    void longMessageIsShownWhole_data();
    void longMessageIsShownWhole();
    void realRefusalIsShownWhole_data();
    void realRefusalIsShownWhole();

private:
    // Builds a server from the new-server template with the loopback host and the given port, so
    // the tests can aim at a listener or refusing port on this machine.
    static RemoteServer localServer(quint16 port)
    {
        RemoteServer server = ServerSettingsView::newServer();
        server.host = QStringLiteral("127.0.0.1");
        server.port = port;
        return server;
    }

    // What keeps the label from showing its whole text, if anything: it must
    // lie inside the sheet, and its text laid out at the label's width
    // (wrapped where it allows) must fit its height.
    static QString cutShort(QDialog& sheet, QLabel* label)
    {
        // A hidden label is reported as such, since its text cannot be seen at all.
        if (!label->isVisible())
            return QStringLiteral("hidden");
        // Maps the label's origin into sheet coordinates, so the label's whole rectangle can be
        // checked against the sheet.
        const QRect inSheet(label->mapTo(&sheet, QPoint(0, 0)), label->size());
        if (!sheet.rect().contains(inSheet))
            return QStringLiteral("outside the sheet");
        // `contentsRect` excludes the label's margins, so this is the space the text actually
        // gets.
        const QRect room = label->contentsRect();
        const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
        // Lays the text out at the label's width with a very tall bound, so the needed height
        // comes only from the text and its wrapping.
        const QRect needed
            = label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
        // Reports the text, needed size and available size, so a failing comparison shows why the
        // text does not fit.
        if (needed.width() > room.width() || needed.height() > room.height())
            return QStringLiteral("\"%1\" needs %2x%3, has %4x%5")
                .arg(label->text())
                .arg(needed.width())
                .arg(needed.height())
                .arg(room.width())
                .arg(room.height());
        // An empty result means the text fits; callers compare it against an empty `QString`.
        return {};
    }
};

void tst_ServerEditView::cleanup()
{
    // `QLocale::setDefault` affects the whole process, so each test's locale change is undone
    // before the next test reads a port.
    QLocale::setDefault(QLocale::system());
}

void tst_ServerEditView::fieldsShowTheRecord()
{
    // Arguments are name, host and username; port, password and key path are set below.
    RemoteServer server = makeServer(QStringLiteral("prod"), QStringLiteral("web.example"), QStringLiteral("deploy"));
    server.port = 2222;
    server.password = QStringLiteral("s3cret");
    server.keyPath = QStringLiteral("/home/me/.ssh/id_ed25519");
    ServerEditView sheet(server);
    sheet.show();
    // The sheet has a fixed width of 450.
    QCOMPARE(sheet.width(), 450);
    QCOMPARE(sheet.nameField()->text(), QStringLiteral("prod"));
    QCOMPARE(sheet.hostField()->text(), QStringLiteral("web.example"));
    // The port is shown in the default locale's number format, which may group 2222 with a
    // separator.
    QCOMPARE(sheet.portField()->text(), QLocale().toString(2222));
    QCOMPARE(sheet.usernameField()->text(), QStringLiteral("deploy"));
    QCOMPARE(sheet.passwordField()->text(), QStringLiteral("s3cret"));
    QCOMPARE(sheet.passwordField()->echoMode(), QLineEdit::Password);
    QCOMPARE(sheet.testStatus(), Status::idle);
    // The test icon and message stay hidden until a connection test runs.
    QVERIFY(!sheet.testIcon()->isVisible());
    QVERIFY(!sheet.testMessageLabel()->isVisible());
    QCOMPARE(sheet.testButton()->text(), QStringLiteral("Tester la connexion"));
    QCOMPARE(sheet.saveButton()->text(), QStringLiteral("Enregistrer"));
    QCOMPARE(sheet.cancelButton()->text(), QStringLiteral("Annuler"));

    // Untouched, the copy is the record, fields without a control included.
    QSignalSpy saved(&sheet, &ServerEditView::saveRequested);
    QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.first().first().value<RemoteServer>(), server);
    // Saving only emits the copy; the sheet stays open.
    QVERIFY(sheet.isVisible());
}

void tst_ServerEditView::enabling_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("username");
    QTest::addColumn<bool>("testEnabled");
    QTest::addColumn<bool>("saveEnabled");
    // Test needs a non-empty host; save needs both host and username non-empty. Blanks count as
    // filled. So a host "h" with an emptied username enables test but not save.
    QTest::newRow("new server") << QString() << QStringLiteral("root") << false << false;
    QTest::newRow("host typed") << QStringLiteral("h") << QStringLiteral("root") << true << true;
    QTest::newRow("user cleared") << QStringLiteral("h") << QString() << true << false;
    QTest::newRow("blanks count as filled") << QStringLiteral(" ") << QStringLiteral(" ") << true << true;
    QTest::newRow("nothing") << QString() << QString() << false << false;
}

void tst_ServerEditView::enabling()
{
    QFETCH(QString, host);
    QFETCH(QString, username);
    QFETCH(bool, testEnabled);
    QFETCH(bool, saveEnabled);

    // A new server starts with test and save disabled and only cancel enabled.
    ServerEditView sheet(ServerSettingsView::newServer());
    sheet.show();
    QVERIFY(!sheet.testButton()->isEnabled());
    QVERIFY(!sheet.saveButton()->isEnabled());
    QVERIFY(sheet.cancelButton()->isEnabled());

    QTest::keyClicks(sheet.hostField(), host);
    // Selecting first makes typing replace the current username, and Delete over the selection
    // empties it.
    sheet.usernameField()->selectAll();
    if (username.isEmpty())
        QTest::keyClick(sheet.usernameField(), Qt::Key_Delete);
    else
        QTest::keyClicks(sheet.usernameField(), username);
    // Edits reach the copy as soon as they are typed and are stored exactly as typed, blanks
    // included.
    QCOMPARE(sheet.server().host, host);
    QCOMPARE(sheet.server().username, username);
    QCOMPARE(sheet.testButton()->isEnabled(), testEnabled);
    QCOMPARE(sheet.saveButton()->isEnabled(), saveEnabled);
}

void tst_ServerEditView::passwordBinding_data()
{
    QTest::addColumn<std::optional<QString>>("initial");
    QTest::addColumn<QStringList>("edits"); // texts the field holds, one after the other
    QTest::addColumn<QString>("shown");
    QTest::addColumn<std::optional<QString>>("expected");
    // Rows cover three rules. A missing and an empty password both show as empty text. Emptying
    // the field stores no password, not an empty string. Any typed text is stored exactly as
    // typed.
    QTest::newRow("new server untouched")
        << std::optional(QString()) << QStringList {} << QString() << std::optional(QString());
    QTest::newRow("absent untouched") << std::optional<QString>() << QStringList {} << QString()
                                      << std::optional<QString>();
    QTest::newRow("typed then deleted") << std::optional(QString()) << QStringList { QStringLiteral("x"), QString() }
                                        << QString() << std::optional<QString>();
    QTest::newRow("typed, kept as is") << std::optional<QString>() << QStringList { QStringLiteral(" pass word ") }
                                       << QString() << std::optional(QStringLiteral(" pass word "));
    QTest::newRow("cleared") << std::optional(QStringLiteral("old")) << QStringList { QString() }
                             << QStringLiteral("old") << std::optional<QString>();
}

void tst_ServerEditView::passwordBinding()
{
    QFETCH(std::optional<QString>, initial);
    QFETCH(QStringList, edits);
    QFETCH(QString, shown);
    QFETCH(std::optional<QString>, expected);

    RemoteServer server = makeServer(QStringLiteral("n"), QStringLiteral("h"));
    server.password = initial;
    // `read` is the conversion from stored optional to field text, so "old" shows as "old" and an
    // absent password as empty text.
    QCOMPARE(ServerEditView::PasswordBinding::read(server), shown);

    ServerEditView sheet(server);
    sheet.show();
    QCOMPARE(sheet.passwordField()->text(), shown);
    for (const QString& text : edits) {
        sheet.passwordField()->selectAll();
        // Backspace over a full selection leaves the field empty, which stands for the empty
        // entries in `edits`.
        if (text.isEmpty())
            QTest::keyClick(sheet.passwordField(), Qt::Key_Backspace);
        else
            QTest::keyClicks(sheet.passwordField(), text);
    }
    QCOMPARE(sheet.server().password, expected);
}

void tst_ServerEditView::portInTheLocaleFormat_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<qint64>>("read");
    const QLocale french(QLocale::French, QLocale::France);
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // `readPort` accepts plain digits and the locale's grouping, so German "2.222" and English
    // "2,222" both read 2222. Out-of-range values such as -1 and 70000 come back unchanged.
    // Letters, fractions, empty text and numbers beyond 64 bits give no value.
    QTest::newRow("fr plain") << french << QStringLiteral("2222") << std::optional<qint64>(2222);
    QTest::newRow("fr as shown") << french << french.toString(2222) << std::optional<qint64>(2222);
    QTest::newRow("de grouped") << german << QStringLiteral("2.222") << std::optional<qint64>(2222);
    QTest::newRow("en grouped") << english << QStringLiteral("2,222") << std::optional<qint64>(2222);
    QTest::newRow("en plain") << english << QStringLiteral("22") << std::optional<qint64>(22);
    QTest::newRow("negative") << english << QStringLiteral("-1") << std::optional<qint64>(-1);
    QTest::newRow("beyond TCP") << english << QStringLiteral("70000") << std::optional<qint64>(70000);
    QTest::newRow("letters") << english << QStringLiteral("abc") << std::optional<qint64>();
    QTest::newRow("digits then letters") << english << QStringLiteral("22a") << std::optional<qint64>();
    QTest::newRow("empty") << english << QString() << std::optional<qint64>();
    QTest::newRow("fraction") << english << QStringLiteral("22.5") << std::optional<qint64>();
    QTest::newRow("beyond 64 bits") << english << QStringLiteral("99999999999999999999") << std::optional<qint64>();
}

void tst_ServerEditView::portInTheLocaleFormat()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, typed);
    QFETCH(std::optional<qint64>, read);
    QLocale::setDefault(locale);
    QCOMPARE(ServerEditView::readPort(typed), read);
    // A round trip through `portText` returns the same number under every locale, even above the
    // TCP range.
    QCOMPARE(ServerEditView::readPort(ServerEditView::portText(123456)), std::optional<qint64>(123456));
}

void tst_ServerEditView::typedPortIsWrittenBack()
{
    // German grouping uses a dot, so the reformatted field below is expected to read "2.222".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RemoteServer server = makeServer(QStringLiteral("n"), QStringLiteral("h"));
    server.port = 22;
    ServerEditView sheet(server);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));

    sheet.portField()->setFocus();
    sheet.portField()->selectAll();
    QTest::keyClicks(sheet.portField(), QStringLiteral("2222"));
    // The typed port reaches the copy immediately, before focus leaves the field.
    QCOMPARE(sheet.server().port, 2222);
    // Once edited, the field shows the locale's form of the number.
    sheet.nameField()->setFocus();
    // Moving focus away reformats the field from "2222" to the locale's "2.222".
    QCOMPARE(sheet.portField()->text(), QStringLiteral("2.222"));

    // Unreadable text leaves the port as it was.
    sheet.portField()->setFocus();
    sheet.portField()->selectAll();
    // "ssh" cannot be read as a number, so the copy keeps 2222 and the field is reformatted back
    // to "2.222" when focus leaves.
    QTest::keyClicks(sheet.portField(), QStringLiteral("ssh"));
    QCOMPARE(sheet.server().port, 2222);
    sheet.nameField()->setFocus();
    QCOMPARE(sheet.portField()->text(), QStringLiteral("2.222"));
}

void tst_ServerEditView::returnInAFieldDoesNothing()
{
    ServerEditView sheet(localServer(22));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QSignalSpy saved(&sheet, &ServerEditView::saveRequested);
    // Presses Return in every line edit in turn.
    for (QLineEdit* field :
        { sheet.nameField(), sheet.hostField(), sheet.portField(), sheet.usernameField(), sheet.passwordField() }) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
    }
    // Return neither saves nor starts a test, and the sheet stays open.
    QCOMPARE(saved.count(), 0);
    QCOMPARE(sheet.testStatus(), Status::idle);
    QVERIFY(sheet.isVisible());
}

void tst_ServerEditView::successfulTestIsWrittenIntoTheCopy()
{
    QTcpServer listener;
    // Listening on port 0 lets the system pick a free port, read back through `serverPort`. An
    // accepting listener makes the connection succeed.
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    RemoteServer server = localServer(listener.serverPort());
    server.name = QStringLiteral("before");
    ServerEditView sheet(server);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));

    // Taken one second early so the recorded connection date can be compared with `>=` even if
    // time is stored at whole-second precision.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
    QTest::mouseClick(sheet.testButton(), Qt::LeftButton);
    // The click moves the state to testing and shows the progress message synchronously.
    QCOMPARE(sheet.testStatus(), Status::testing);
    QCOMPARE(sheet.testMessage(), QStringLiteral("Connexion en cours..."));
    QCOMPARE(sheet.testMessageLabel()->text(), QStringLiteral("Connexion en cours..."));
    QVERIFY(sheet.testIcon()->isVisible());
    QVERIFY(!sheet.testButton()->isEnabled());
    // Only the test button is disabled while a test runs; save stays available.
    QVERIFY(sheet.saveButton()->isEnabled());
    // The form stays usable while the test runs; edits survive its result.
    QTest::keyClicks(sheet.nameField(), QStringLiteral(" after"));

    // The result arrives asynchronously, so the test waits for up to 10 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(sheet.testStatus(), Status::success, 10000);
    QCOMPARE(sheet.testMessage(), QStringLiteral("Connexion réussie !"));
    QCOMPARE(sheet.testMessageLabel()->text(), QStringLiteral("Connexion réussie !"));
    // The success message is drawn in the colour the test expects for success.
    QCOMPARE(sheet.testMessageLabel()->palette().color(QPalette::WindowText), QColor(0x34, 0xC7, 0x59));
    QVERIFY(sheet.testButton()->isEnabled());
    QCOMPARE(sheet.server().lastConnectionSuccess, std::optional(true));
    QVERIFY(sheet.server().lastConnectionDate);
    QVERIFY(*sheet.server().lastConnectionDate >= started);
    // The name typed during the test survives, so the result only writes the connection fields
    // into the copy.
    QCOMPARE(sheet.server().name, QStringLiteral("before after"));

    // A changed host keeps the result shown and recorded.
    QTest::keyClicks(sheet.hostField(), QStringLiteral("9"));
    // Editing the host afterwards resets neither the shown status nor the recorded success.
    QCOMPARE(sheet.testStatus(), Status::success);
    QCOMPARE(sheet.server().lastConnectionSuccess, std::optional(true));
}

void tst_ServerEditView::refusedConnectionFails()
{
    // Provides a local port the test expects to refuse connections.
    const ClosedPort closed;
    ServerEditView sheet(localServer(closed.port()));
    sheet.show();
    // `testConnection` is called directly, without the button.
    sheet.testConnection();
    QTRY_COMPARE_WITH_TIMEOUT(sheet.testStatus(), Status::failure, 10000);
    QVERIFY2(sheet.testMessage().startsWith(QStringLiteral("Erreur : ")), qPrintable(sheet.testMessage()));
    // The message must be longer than the 9-character "Erreur : " prefix, so some detail follows
    // it.
    QVERIFY(sheet.testMessage().size() > 9);
    QCOMPARE(sheet.testMessageLabel()->palette().color(QPalette::WindowText), QColor(0xFF, 0x3B, 0x30));
    // A failure is recorded as false, together with a date.
    QCOMPARE(sheet.server().lastConnectionSuccess, std::optional(false));
    QVERIFY(sheet.server().lastConnectionDate);

    // Again: back to testing, then the new result.
    sheet.testConnection();
    // A second run returns to testing synchronously before the new result arrives.
    QCOMPARE(sheet.testStatus(), Status::testing);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.testStatus(), Status::failure, 10000);
}

void tst_ServerEditView::portOutsideTheTcpRangeNeverStopsTheProgram_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("70000") << QStringLiteral("70000");
    QTest::newRow("-1") << QStringLiteral("-1");
    QTest::newRow("largest 64-bit") << QStringLiteral("9223372036854775807");
}

void tst_ServerEditView::portOutsideTheTcpRangeNeverStopsTheProgram()
{
    QFETCH(QString, typed);
    // The C locale makes the field text and `QString::number` agree character for character.
    QLocale::setDefault(QLocale::c());
    ServerEditView sheet(localServer(22));
    sheet.show();
    sheet.portField()->selectAll();
    QTest::keyClicks(sheet.portField(), typed);
    // The port keeps out-of-range values exactly as typed, up to the largest 64-bit value, without
    // clamping.
    QCOMPARE(QString::number(sheet.server().port), typed);

    sheet.testConnection();
    // Testing such a port ends in an ordinary failure message.
    QTRY_COMPARE_WITH_TIMEOUT(sheet.testStatus(), Status::failure, 10000);
    QVERIFY(sheet.testMessage().startsWith(QStringLiteral("Erreur : ")));

    QSignalSpy saved(&sheet, &ServerEditView::saveRequested);
    // Save still emits the copy, with the out-of-range port unchanged.
    sheet.save();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(QString::number(saved.first().first().value<RemoteServer>().port), typed);
}

void tst_ServerEditView::lateResultReachesNoClosedSheet()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    QWidget presenter;
    presenter.show();
    // The sheet is parented to a shown presenter and deletes itself on close, so `reject` destroys
    // it while the test is still pending.
    QPointer<ServerEditView> sheet = new ServerEditView(localServer(listener.serverPort()), &presenter);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    sheet->testConnection();
    sheet->reject();
    // Waits until the sheet is actually deleted before letting the result arrive.
    QTRY_VERIFY(!sheet);
    // The result arrives with nothing left to act on.
    TestSupport::spin(std::chrono::milliseconds(500));

    ServerEditView again(localServer(listener.serverPort()), &presenter);
    QCOMPARE(again.testStatus(), Status::idle);
    // A new sheet for the same server starts idle, with no recorded result.
    QVERIFY(!again.server().lastConnectionSuccess);
}

void tst_ServerEditView::emptyUserNameStillTests()
{
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
    RemoteServer server = localServer(listener.serverPort());
    // Empties the username and removes the password, to show that testing depends only on the
    // host.
    server.username.clear();
    server.password.reset();
    ServerEditView sheet(server);
    sheet.show();
    QVERIFY(sheet.testButton()->isEnabled());
    // With no username, save stays disabled while test is enabled.
    QVERIFY(!sheet.saveButton()->isEnabled());
    QTest::mouseClick(sheet.testButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.testStatus(), Status::success, 10000);
}

void tst_ServerEditView::longMessageIsShownWhole_data()
{
    QTest::addColumn<QString>("message");
    // Each message is long enough to need wrapping at the sheet's width of 450.
    QTest::newRow("refused") << QStringLiteral("Erreur : Connexion refusée par 127.0.0.1, port 1808");
    QTest::newRow("invalid port") << QStringLiteral(
        "Erreur : Port invalide : 0 (il doit être compris entre 1 et 65535)");
    QTest::newRow("long host") << QStringLiteral(
        "Erreur : Connexion refusée par un-serveur-au-nom-bien-trop-long-pour-une-ligne.example.com, "
        "port 2222");
}

void tst_ServerEditView::longMessageIsShownWhole()
{
    QFETCH(QString, message);
    ServerEditView sheet(localServer(22));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    // Records the opening height, to check later that the sheet never shrinks below it.
    const int heightBefore = sheet.height();

    // `applyTestResult` shows a result directly, with no network involved.
    sheet.applyTestResult(false, message);
    // Flushes posted layout requests before the label's geometry is checked.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(sheet.testMessageLabel()->text(), message);
    QCOMPARE(sheet.width(), 450);
    // `QTRY_COMPARE` is used because the layout may take several events to settle around the
    // wrapped text.
    QTRY_COMPARE(cutShort(sheet, sheet.testMessageLabel()), QString());
    QVERIFY(sheet.testIcon()->isVisible());

    // A short message after a long one is still shown, and the sheet never
    // ends up shorter than it opened.
    sheet.applyTestResult(true, QStringLiteral("Connexion réussie !"));
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(cutShort(sheet, sheet.testMessageLabel()), QString());
    // After the shorter message the sheet may keep its grown height, but it never drops below its
    // opening height.
    QVERIFY(sheet.height() >= heightBefore);
}

void tst_ServerEditView::realRefusalIsShownWhole_data()
{
    QTest::addColumn<bool>("invalidPort");
    QTest::newRow("refused") << false;
    QTest::newRow("port 0") << true;
}

void tst_ServerEditView::realRefusalIsShownWhole()
{
    QFETCH(bool, invalidPort);
    const ClosedPort closed;
    // Port 0 gives the invalid-port failure, while the closed port gives a real refusal; both
    // messages must fit.
    ServerEditView sheet(localServer(invalidPort ? 0 : closed.port()));
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseClick(sheet.testButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(sheet.testStatus(), Status::failure, 10000);
    // Flushes layout before `cutShort` measures the label.
    QCoreApplication::sendPostedEvents();
    QTRY_COMPARE(cutShort(sheet, sheet.testMessageLabel()), QString());
}

// `QTEST_MAIN` runs every private slot, calling `cleanup` after each one.
QTEST_MAIN(tst_ServerEditView)
#include "tst_ServerEditView.moc"
