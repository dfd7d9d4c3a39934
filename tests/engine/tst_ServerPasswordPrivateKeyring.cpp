// The credential store on a session bus of this test's own, where the Secret
// Service (gnome-keyring) comes and goes and its keyring is locked: nothing
// on that bus can start it or show a prompt, so every unlock prompt is
// dismissed at once, as when the user cancels it.

#include "LogViewModelTestFixture.h"
#include "support/LoopbackServer.h"

#include "DefaultSettings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

const QString secretsService = u"org.freedesktop.secrets"_s;
constexpr std::chrono::milliseconds storeTimeout(2000);
constexpr int saveWaitMs = 1200; // the 500 ms debounce and the store's answers

// A dbus-daemon with no activatable service, and gnome-keyring started and
// stopped on it at will. Its keyring files stay between runs of the daemon.
class PrivateKeyring
{
public:
    explicit PrivateKeyring(const QString& root)
        : m_root(root)
    {
        for (const char* dir : { "home", "data", "config", "runtime", "services" })
            QDir(root).mkpath(QString::fromLatin1(dir));
        QFile::setPermissions(root + u"/runtime"_s, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_address = u"unix:path="_s + root + u"/bus"_s;
        TestSupport::writeFile(root + u"/bus.conf"_s,
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>"
                + m_address.toUtf8() + "</listen><servicedir>" + (root + u"/services"_s).toUtf8()
                + "</servicedir><auth>EXTERNAL</auth><policy context=\"default\">"
                  "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                  "<allow own=\"*\"/></policy></busconfig>\n");
        m_bus.start(u"dbus-daemon"_s, { u"--nofork"_s, u"--config-file="_s + root + u"/bus.conf"_s });
        for (int i = 0; i < 100 && !QFile::exists(root + u"/bus"_s); ++i)
            QTest::qWait(50);
    }
    ~PrivateKeyring()
    {
        stopKeyring();
        stop(m_monitor);
        stop(m_bus);
    }

    const QString& address() const { return m_address; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_address);
        environment.insert(u"HOME"_s, m_root + u"/home"_s);
        environment.insert(u"XDG_DATA_HOME"_s, m_root + u"/data"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, m_root + u"/config"_s);
        environment.insert(u"XDG_RUNTIME_DIR"_s, m_root + u"/runtime"_s);
        environment.remove(u"GNOME_KEYRING_CONTROL"_s);
        environment.remove(u"DISPLAY"_s);
        return environment;
    }

    // Starts gnome-keyring with its login keyring unlocked (empty password).
    bool startKeyring()
    {
        m_keyring.setProcessEnvironment(environment());
        m_keyring.start(u"gnome-keyring-daemon"_s, { u"--foreground"_s, u"--unlock"_s, u"--components=secrets"_s });
        if (!m_keyring.waitForStarted())
            return false;
        m_keyring.write("\n");
        m_keyring.closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        while (!isServiceRegistered() && clock.elapsed() < 10'000)
            QTest::qWait(50);
        return isServiceRegistered();
    }

    void stopKeyring()
    {
        stop(m_keyring);
        QElapsedTimer clock;
        clock.start();
        while (isServiceRegistered() && clock.elapsed() < 10'000)
            QTest::qWait(50);
    }

    static bool isServiceRegistered()
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(secretsService);
    }

    // Locks the login keyring through the Secret Service.
    static bool lockKeyring()
    {
        QDBusMessage lock = QDBusMessage::createMethodCall(
            secretsService, u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s, u"Lock"_s);
        lock << QVariant::fromValue(
            QList<QDBusObjectPath> { QDBusObjectPath(u"/org/freedesktop/secrets/aliases/default"_s) });
        return QDBusConnection::sessionBus().call(lock).type() == QDBusMessage::ReplyMessage;
    }

    // Counts the prompts shown from now on (calls of Prompt.Prompt on the bus).
    void watchPrompts()
    {
        m_monitor.start(u"dbus-monitor"_s,
            { u"--address"_s, m_address, u"type='method_call',interface='org.freedesktop.Secret.Prompt'"_s });
        m_monitor.waitForStarted();
        QTest::qWait(300);
    }
    int promptsShown()
    {
        m_prompts += QString::fromUtf8(m_monitor.readAllStandardOutput());
        return static_cast<int>(m_prompts.count(u"member=Prompt"_s));
    }

    // Files an entry as Ferrowick does, from another client (secret-tool).
    bool store(const QString& service, const QUuid& id, const QString& password) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(u"secret-tool"_s,
            { u"store"_s, u"--label=seed"_s, u"xdg:schema"_s, u"org.qt.keychain"_s, u"server"_s, service, u"user"_s,
                id.toString(QUuid::WithoutBraces).toUpper(), u"type"_s, u"plaintext"_s });
        tool.write(password.toUtf8());
        tool.closeWriteChannel();
        return tool.waitForFinished(10'000) && tool.exitCode() == 0;
    }

    // What another client of the Secret Service reads (secret-tool).
    std::optional<QString> lookup(const QString& service, const QUuid& id) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start(u"secret-tool"_s,
            { u"lookup"_s, u"server"_s, service, u"user"_s, id.toString(QUuid::WithoutBraces).toUpper() });
        if (!tool.waitForFinished(10'000) || tool.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

private:
    static void stop(QProcess& process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }

    QString m_root;
    QString m_address;
    QProcess m_bus;
    QProcess m_keyring;
    QProcess m_monitor;
    QString m_prompts;
};

QList<QUuid> idsOf(const QList<RemoteServer>& servers)
{
    QList<QUuid> ids;
    for (const RemoteServer& server : servers)
        ids.append(server.id);
    return ids;
}

} // namespace

class tst_ServerPasswordPrivateKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Before anything in this process reaches a session bus.
        m_dir = TestSupport::makeTempDir();
        m_keyring = std::make_unique<PrivateKeyring>(m_dir->path());
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_keyring->address().toUtf8());
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "no private bus");
        QVERIFY(!PrivateKeyring::isServiceRegistered());
    }

    void cleanup() { m_keyring->stopKeyring(); }
    void cleanupTestCase() { m_keyring.reset(); }

    void lockedKeyringAsksOnce()
    {
        QVERIFY(m_keyring->startKeyring());
        Environment env;
        const QString service = uniqueServiceName();
        env.passwords = std::make_unique<ServerPasswordStore>(service, storeTimeout);
        QList<RemoteServer> servers;
        for (int i = 0; i < 3; ++i) {
            servers.append(loopbackServer(22, u"server %1"_s.arg(i), std::nullopt));
            QVERIFY(env.passwords->setPassword(servers.last().id, u"secret-%1"_s.arg(i)));
        }
        env.preferences->setValue(PreferenceKeys::remoteServers, RemoteServer::encodeList(servers));
        QVERIFY(PrivateKeyring::lockKeyring());
        m_keyring->watchPrompts();

        // Launch: the prompt is dismissed, the servers go on without passwords.
        LogViewModel& model = env.makeModel();
        QTest::qWait(saveWaitMs);
        QCOMPARE(model.remoteServers().size(), 3);
        for (const RemoteServer& server : model.remoteServers())
            QCOMPARE(server.password, std::nullopt);

        // Saves of the list (a rename, a deletion) ask nothing more and
        // touch no entry.
        RemoteServer renamed = model.remoteServers().first();
        renamed.name = u"renamed"_s;
        model.updateServer(renamed);
        model.setRemoteServers({ model.remoteServers().at(0), model.remoteServers().at(1) });
        QTest::qWait(3 * saveWaitMs);
        QCOMPARE(m_keyring->promptsShown(), 1);

        // The keyring unlocked at a new login (the daemon restarted): all
        // three secrets are as they were, and the servers still listed get
        // theirs, with no prompt.
        m_keyring->stopKeyring();
        QVERIFY(m_keyring->startKeyring());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(m_keyring->lookup(service, servers.at(i).id), std::optional<QString>(u"secret-%1"_s.arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(model.remoteServers().at(0).password, std::optional<QString>(u"secret-0"_s), 10'000);
        QCOMPARE(model.remoteServers().at(1).password, std::optional<QString>(u"secret-1"_s));
        // The deleted server's entry goes now that it can.
        QTRY_COMPARE_WITH_TIMEOUT(m_keyring->lookup(service, servers.at(2).id), std::nullopt, 10'000);
        QCOMPARE(m_keyring->promptsShown(), 1);
        for (const QUuid& id : idsOf(servers))
            env.passwords->removePassword(id);
        m_keyring->stopKeyring();
    }

    void secretServiceThatComesBackIsUsed()
    {
        // Alpha and Gamma are stored; the Secret Service is gone at launch.
        const QString service = uniqueServiceName();
        const RemoteServer alpha = loopbackServer(22, u"Alpha"_s, std::nullopt);
        const RemoteServer gamma = loopbackServer(22, u"Gamma"_s, std::nullopt);
        Environment env;
        storeWhileTheServiceIsAway(env, service, { { alpha, u"alpha-old"_s }, { gamma, u"gamma-pw"_s } });
        if (QTest::currentTestFailed())
            return;
        LogViewModel& model = env.makeModel();
        QSignalSpy unsaved(&model, &LogViewModel::passwordsNotSaved);
        RemoteServer edited = model.remoteServers().first();
        edited.password = u"alpha-new"_s;
        model.updateServer(edited);
        model.setRemoteServers({ model.remoteServers().first() });
        QTRY_COMPARE_WITH_TIMEOUT(unsaved.size(), 1, 10'000);

        // The Secret Service comes back: both changes are made, unasked.
        QVERIFY(m_keyring->startKeyring());
        QTRY_COMPARE_WITH_TIMEOUT(m_keyring->lookup(service, alpha.id), std::optional<QString>(u"alpha-new"_s), 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(m_keyring->lookup(service, gamma.id), std::nullopt, 30'000);
        QCOMPARE(model.remoteServers().first().password, std::optional<QString>(u"alpha-new"_s));
        env.passwords->removePassword(alpha.id);
        m_keyring->stopKeyring();
    }

    void removalOwedAtQuitIsDoneAtALaterLaunch()
    {
        const QString service = uniqueServiceName();
        const RemoteServer alpha = loopbackServer(22, u"Alpha"_s, std::nullopt);
        const RemoteServer gamma = loopbackServer(22, u"Gamma"_s, std::nullopt);
        Environment env;
        storeWhileTheServiceIsAway(env, service, { { alpha, u"alpha-pw"_s }, { gamma, u"gamma-pw"_s } });
        if (QTest::currentTestFailed())
            return;
        {
            // Gamma deleted while the Secret Service is away, then quit.
            LogViewModel& model = env.makeModel();
            model.setRemoteServers({ model.remoteServers().first() });
            QTest::qWait(saveWaitMs);
            env.model.reset();
        }

        // A later launch with the Secret Service back: Gamma's entry goes,
        // Alpha's stays.
        QVERIFY(m_keyring->startKeyring());
        env.passwords = std::make_unique<ServerPasswordStore>(service, storeTimeout);
        LogViewModel& model = env.makeModel();
        QCOMPARE(model.remoteServers().first().password, std::optional<QString>(u"alpha-pw"_s));
        QTRY_COMPARE_WITH_TIMEOUT(m_keyring->lookup(service, gamma.id), std::nullopt, 10'000);
        QCOMPARE(m_keyring->lookup(service, alpha.id), std::optional<QString>(u"alpha-pw"_s));
        // Nothing is owed any more: the launch after that has nothing to do.
        QTRY_VERIFY_WITH_TIMEOUT(!env.preferences->contains(PreferenceKeys::serverPasswordsToRemove), 10'000);
        env.passwords->removePassword(alpha.id);
        m_keyring->stopKeyring();
    }

private:
    // Stores the servers and their entries, then stops the Secret Service.
    void storeWhileTheServiceIsAway(
        Environment& env, const QString& service, const QList<QPair<RemoteServer, QString>>& entries)
    {
        QVERIFY(m_keyring->startKeyring());
        QList<RemoteServer> servers;
        for (const auto& [server, password] : entries) {
            QVERIFY(m_keyring->store(service, server.id, password));
            servers.append(server);
        }
        m_keyring->stopKeyring();
        env.passwords = std::make_unique<ServerPasswordStore>(service, storeTimeout);
        env.preferences->setValue(PreferenceKeys::remoteServers, RemoteServer::encodeList(servers));
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PrivateKeyring> m_keyring;
};

QTEST_GUILESS_MAIN(tst_ServerPasswordPrivateKeyring)
#include "tst_ServerPasswordPrivateKeyring.moc"
