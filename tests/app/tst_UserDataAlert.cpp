// What the view model could not read or keep of the user's data is told in
// the main window: unreadable stored entries once, a password the keyring did
// not take once per failure. Runs without any Secret Service (see main).

#include "DefaultSettings.h"
#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "ServerPasswordStore.h"
#include "UserDataAlert.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int saveWaitMs = 800; // the 500 ms debounce and some

// A real store on a temporary file, the keyring store of this process (whose
// bus leads nowhere), a shown main window.
struct Fixture
{
    std::unique_ptr<QTemporaryDir> dir = TestSupport::makeTempDir();
    QString iniPath = dir->filePath(u"settings.ini"_s);
    PreferenceStore preferences { iniPath };
    ServerPasswordStore passwords { u"FerrowickAlertTest"_s, std::chrono::seconds(2) };
    std::unique_ptr<LogViewModel> model;
    QMainWindow window;
    std::unique_ptr<UserDataAlert> alert;

    void start()
    {
        model = std::make_unique<LogViewModel>(preferences, passwords);
        window.show();
        alert = std::make_unique<UserDataAlert>(*model, [this]() -> QWidget* { return &window; });
    }
    ~Fixture()
    {
        alert.reset();
        model.reset();
    }
};

// Closes the box shown, and waits until it is gone.
bool closeBox(UserDataAlert& alert)
{
    if (!alert.box())
        return false;
    alert.box()->close();
    return QTest::qWaitFor([&] { return alert.box() == nullptr; }, 5000);
}

} // namespace

class tst_UserDataAlert : public QObject
{
    Q_OBJECT

private slots:
    void unreadableEntriesAreToldOnce()
    {
        Fixture fixture;
        fixture.preferences.setValue(PreferenceKeys::favorites,
            R"([{"id":"6A4E3C86-1B2F-4C8D-9E0A-1F2E3D4C5B6A","name":"a","path":"\/a"},{"name":"b"},"c"])"_ba);
        fixture.preferences.setValue(PreferenceKeys::remoteServers, "[{\"id\":"_ba);
        fixture.start();
        QCOMPARE(fixture.alert->box(), nullptr); // once the window is there
        QTRY_VERIFY(fixture.alert->box() && fixture.alert->box()->isVisible());
        QMessageBox* box = fixture.alert->box();
        QCOMPARE(box->parentWidget(), &fixture.window);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->windowTitle(), u"Entrées illisibles"_s);
        QCOMPARE(box->text(),
            u"Des entrées enregistrées dans « "_s + fixture.iniPath
                + u" » n’ont pas pu être lues : 2 favoris, 1 serveur. Elles ne sont pas affichées et restent telles quelles dans le fichier."_s);

        // Said once: later saves of the lists bring no other box.
        QVERIFY(closeBox(*fixture.alert));
        fixture.model->addFavorite(u"new"_s, u"/new"_s);
        fixture.model->setRemoteServers({ loopbackServer(22, u"s"_s, std::nullopt) });
        QTest::qWait(saveWaitMs);
        QCOMPARE(fixture.alert->box(), nullptr);
    }

    void nothingToTellNoBox()
    {
        Fixture fixture;
        fixture.start();
        QTest::qWait(saveWaitMs);
        QCOMPARE(fixture.alert->box(), nullptr);
    }

    void unsavedPasswordIsToldOncePerFailure()
    {
        Fixture fixture;
        fixture.start();
        RemoteServer server = loopbackServer(22, u"Production"_s, u"first"_s);
        fixture.model->setRemoteServers({ server });
        QTRY_VERIFY_WITH_TIMEOUT(fixture.alert->box() && fixture.alert->box()->isVisible(), 5000);
        QMessageBox* box = fixture.alert->box();
        QCOMPARE(box->parentWidget(), &fixture.window);
        QCOMPARE(box->windowTitle(), u"Mot de passe non enregistré"_s);
        QCOMPARE(box->text(),
            u"Mot de passe du serveur « Production » non enregistré dans le trousseau : il reste en mémoire pour cette session."_s);
        QCOMPARE(fixture.model->remoteServers().first().password, std::optional<QString>(u"first"_s));

        // The same password saved again: the same failure, not told again.
        QVERIFY(closeBox(*fixture.alert));
        server.name = u"Production web"_s;
        fixture.model->updateServer(server);
        QTest::qWait(saveWaitMs);
        QCOMPARE(fixture.alert->box(), nullptr);

        // A new password that the keyring does not take either: told again,
        // with every server of that save in one box.
        server.password = u"second"_s;
        RemoteServer other = loopbackServer(22, u"Staging"_s, u"third"_s);
        fixture.model->setRemoteServers({ server, other });
        QTRY_VERIFY_WITH_TIMEOUT(fixture.alert->box() && fixture.alert->box()->isVisible(), 5000);
        QCOMPARE(fixture.alert->box()->text(),
            u"Mots de passe des serveurs « Production web », « Staging » non enregistrés dans le trousseau : ils restent en mémoire pour cette session."_s);
    }
};

int main(int argc, char** argv)
{
    // No Secret Service: a session bus address that leads nowhere.
    qputenv("DBUS_SESSION_BUS_ADDRESS",
        QByteArray("unix:path=") + QFile::encodeName(QDir::tempPath()) + "/ferrowick-no-bus-"
            + QByteArray::number(QCoreApplication::applicationPid()));
    QApplication app(argc, argv);
    tst_UserDataAlert test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_UserDataAlert.moc"
