// The credential store stops answering (its daemon stopped with SIGSTOP, then
// resumed): at start-up, a read that got no answer must not count as "no
// password"; while saving, a silent store costs one wait, not one per server
// and per save. Runs alone (RUN_SERIAL): no other test may meet the stopped daemon.

#include "LogViewModelTestFixture.h"
#include "support/LoopbackServer.h"
#include "support/StderrCapture.h"

#include "DefaultSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

constexpr int saveWaitMs = 800; // the 500 ms debounce and some
constexpr std::chrono::milliseconds storeTimeout(1500);

// The process that owns the Secret Service on this session bus, or 0.
pid_t secretServicePid()
{
    QProcess query;
    query.start(u"dbus-send"_s,
        { u"--session"_s, u"--print-reply"_s, u"--dest=org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
            u"org.freedesktop.DBus.GetConnectionUnixProcessID"_s, u"string:org.freedesktop.secrets"_s });
    if (!query.waitForFinished(10'000))
        return 0;
    const QRegularExpressionMatch match
        = QRegularExpression(u"uint32 (\\d+)"_s).match(QString::fromUtf8(query.readAllStandardOutput()));
    return match.hasMatch() ? static_cast<pid_t>(match.captured(1).toLongLong()) : 0;
}

// Stops a process for the life of the object. A watchdog child resumes it when
// this test process ends in any way (its end of a pipe closes), so a failing or
// crashing test never leaves the daemon stopped.
class StoppedProcess
{
public:
    explicit StoppedProcess(pid_t pid)
        : m_pid(pid)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return;
        m_watchdog = ::fork();
        if (m_watchdog == 0) {
            ::close(ends[1]);
            char byte = 0;
            while (::read(ends[0], &byte, 1) < 0 && errno == EINTR) { }
            ::kill(pid, SIGCONT);
            ::_exit(0);
        }
        ::close(ends[0]);
        m_pipe = ends[1];
        m_stopped = m_watchdog > 0 && ::kill(pid, SIGSTOP) == 0;
    }
    ~StoppedProcess() { resume(); }
    StoppedProcess(const StoppedProcess&) = delete;
    StoppedProcess& operator=(const StoppedProcess&) = delete;

    bool isStopped() const { return m_stopped; }

    void resume()
    {
        if (m_pipe < 0)
            return;
        ::kill(m_pid, SIGCONT);
        ::close(m_pipe);
        m_pipe = -1;
        if (m_watchdog > 0)
            ::waitpid(m_watchdog, nullptr, 0);
        m_stopped = false;
    }

private:
    pid_t m_pid;
    pid_t m_watchdog = -1;
    int m_pipe = -1;
    bool m_stopped = false;
};

QByteArray serversJson(const QList<RemoteServer>& servers)
{
    return RemoteServer::encodeList(servers);
}

} // namespace

class tst_LogViewModelStalledKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariable("FERROWICK_TEST_SECRET_SERVICE") == u"0"_s)
            QSKIP("no Secret Service in this run");
        m_daemon = secretServicePid();
        QVERIFY2(m_daemon > 0, "run inside scripts/test.sh: it starts gnome-keyring on a private bus");
        QFile comm(u"/proc/%1/comm"_s.arg(m_daemon));
        QVERIFY(comm.open(QIODevice::ReadOnly));
        QVERIFY2(comm.readAll().startsWith("gnome-keyring"), "the Secret Service is not gnome-keyring");
    }

    void unreadPasswordIsKeptWhenTheStoreStallsAtStartUp()
    {
        const auto dir = TestSupport::makeTempDir();
        PreferenceStore preferences(dir->filePath(u"settings.ini"_s));
        const QString service = uniqueServiceName();
        ServerPasswordStore passwords(service, storeTimeout);
        const RemoteServer withPassword = loopbackServer(22, u"kept"_s, std::nullopt);
        const RemoteServer withoutEntry = loopbackServer(22, u"none"_s, std::nullopt);
        QVERIFY(passwords.setPassword(withPassword.id, u"s3cret"_s));
        preferences.setValue(PreferenceKeys::remoteServers, serversJson({ withPassword, withoutEntry }));

        std::unique_ptr<LogViewModel> model;
        {
            StoppedProcess stopped(m_daemon);
            QVERIFY(stopped.isStopped());
            model = std::make_unique<LogViewModel>(preferences, passwords);
            // The read got no answer: the password is not known, but not gone.
            QCOMPARE(model->remoteServers().size(), 2);
            QCOMPARE(model->remoteServers().at(0).password, std::nullopt);
        }

        // The start-up write-back leaves the entry alone.
        QTest::qWait(saveWaitMs);
        ServerPasswordStore reader(service, std::chrono::seconds(10));
        QCOMPARE(reader.password(withPassword.id), std::optional<QString>(u"s3cret"_s));

        // The store answers again: what it could not tell is read now.
        QTRY_COMPARE_WITH_TIMEOUT(model->remoteServers().at(0).password, std::optional<QString>(u"s3cret"_s), 30'000);
        QCOMPARE(model->remoteServers().at(1).password, std::nullopt);
        QTest::qWait(saveWaitMs);
        QCOMPARE(reader.password(withPassword.id), std::optional<QString>(u"s3cret"_s));
        const QByteArray stored = preferences.data(PreferenceKeys::remoteServers);
        QVERIFY2(!stored.contains("s3cret"), stored.constData());
        passwords.removePassword(withPassword.id);
    }

    void passwordSetWhileUnreadIsSaved()
    {
        // The user sets a password for a server whose entry could not be read:
        // that change is the user's, and it is saved.
        const auto dir = TestSupport::makeTempDir();
        PreferenceStore preferences(dir->filePath(u"settings.ini"_s));
        ServerPasswordStore passwords(uniqueServiceName(), storeTimeout);
        const RemoteServer server = loopbackServer(22, u"edited"_s, std::nullopt);
        QVERIFY(passwords.setPassword(server.id, u"old"_s));
        preferences.setValue(PreferenceKeys::remoteServers, serversJson({ server }));

        std::unique_ptr<LogViewModel> model;
        {
            StoppedProcess stopped(m_daemon);
            QVERIFY(stopped.isStopped());
            model = std::make_unique<LogViewModel>(preferences, passwords);
            RemoteServer edited = model->remoteServers().first();
            edited.password = u"new"_s;
            model->updateServer(edited);
        }
        QTRY_COMPARE_WITH_TIMEOUT(passwords.password(server.id), std::optional<QString>(u"new"_s), 30'000);
        QTest::qWait(saveWaitMs);
        QCOMPARE(model->remoteServers().first().password, std::optional<QString>(u"new"_s));
        QCOMPARE(passwords.password(server.id), std::optional<QString>(u"new"_s));
        passwords.removePassword(server.id);
    }

    void silentStoreCostsOneWaitPerSilence()
    {
        const auto dir = TestSupport::makeTempDir();
        PreferenceStore preferences(dir->filePath(u"settings.ini"_s));
        ServerPasswordStore passwords(uniqueServiceName(), storeTimeout);
        LogViewModel model(preferences, passwords);
        QTest::qWait(saveWaitMs); // the start-up write-back
        QList<RemoteServer> servers;
        for (int i = 0; i < 3; ++i)
            servers.append(loopbackServer(22, u"server %1"_s.arg(i), u"pw-%1"_s.arg(i)));

        TestSupport::StderrCapture console;
        {
            StoppedProcess stopped(m_daemon);
            QVERIFY(stopped.isStopped());
            model.setRemoteServers(servers);

            // Three passwords, one wait: not one per server.
            QElapsedTimer clock;
            clock.start();
            model.saveServers(servers);
            const qint64 blockedMs = clock.elapsed();
            QVERIFY2(blockedMs < 2 * storeTimeout.count(), qPrintable(QString::number(blockedMs)));
            QVERIFY(!passwords.isAnswering());

            // Later saves do not wait for the silent store: the event loop
            // does not even run inside them.
            bool loopRan = false;
            QMetaObject::invokeMethod(
                this, [&loopRan] { loopRan = true; }, Qt::QueuedConnection);
            servers[0].name = u"renamed"_s;
            model.updateServer(servers[0]);
            model.saveServers(servers);
            QVERIFY(!loopRan);
            QTest::qWait(saveWaitMs); // the pipeline's own save, no wait either
            QVERIFY(loopRan);

            // The passwords stay in memory, reported once, together.
            QCOMPARE(model.remoteServers().at(2).password, std::optional<QString>(u"pw-2"_s));
            QCOMPARE(console.text().count(u"non enregistré"_s), 1);
            QVERIFY2(
                console.text().contains(u"« server 0 », « server 1 », « server 2 »"_s), qPrintable(console.text()));
            QVERIFY(!console.text().contains(u"pw-"_s));
        }

        // Answering again: what could not be saved is saved now.
        for (const RemoteServer& server : std::as_const(servers)) {
            QTRY_COMPARE_WITH_TIMEOUT(passwords.password(server.id), std::optional<QString>(server.password), 30'000);
        }
        QTest::qWait(saveWaitMs);
        QVERIFY(passwords.isAnswering());
        QVERIFY(!preferences.data(PreferenceKeys::remoteServers).contains("pw-"));
        QCOMPARE(console.text().count(u"non enregistré"_s), 1);
        for (const RemoteServer& server : std::as_const(servers))
            passwords.removePassword(server.id);
    }

    void serverDeletedWhileTheStoreIsSilent()
    {
        // The store has fallen silent when the server is deleted, so that the
        // removal is not even asked for: it is asked again once the store
        // answers, and the entry goes; the other server's entry stays.
        const auto dir = TestSupport::makeTempDir();
        PreferenceStore preferences(dir->filePath(u"settings.ini"_s));
        const QString service = uniqueServiceName();
        ServerPasswordStore passwords(service, storeTimeout);
        const RemoteServer deleted = loopbackServer(22, u"deleted"_s, std::nullopt);
        const RemoteServer kept = loopbackServer(22, u"kept"_s, std::nullopt);
        QVERIFY(passwords.setPassword(deleted.id, u"gone"_s));
        QVERIFY(passwords.setPassword(kept.id, u"stays"_s));
        preferences.setValue(PreferenceKeys::remoteServers, serversJson({ deleted, kept }));
        LogViewModel model(preferences, passwords);
        QCOMPARE(model.remoteServers().size(), 2);
        QTest::qWait(saveWaitMs);
        {
            StoppedProcess stopped(m_daemon);
            QVERIFY(stopped.isStopped());
            // A read meets the silence first.
            QCOMPARE(passwords.password(kept.id), std::nullopt);
            QTRY_VERIFY_WITH_TIMEOUT(!passwords.isAnswering(), 10'000);
            model.setRemoteServers({ model.remoteServers().at(1) });
            QTest::qWait(saveWaitMs);
            QVERIFY(!passwords.isAnswering());
        }
        ServerPasswordStore reader(service, std::chrono::seconds(10));
        QTRY_COMPARE_WITH_TIMEOUT(reader.password(deleted.id), std::nullopt, 30'000);
        QCOMPARE(reader.password(kept.id), std::optional<QString>(u"stays"_s));
        passwords.removePassword(kept.id);
    }

private:
    pid_t m_daemon = 0;
};

QTEST_GUILESS_MAIN(tst_LogViewModelStalledKeyring)
#include "tst_LogViewModelStalledKeyring.moc"
