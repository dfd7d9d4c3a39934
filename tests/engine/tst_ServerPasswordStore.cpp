/*
 * Tests ServerPasswordStore against the Secret Service on the session bus. It covers writing,
 * replacing and removing entries, empty and non-ASCII passwords, batch reads with duplicates and
 * absent ids, and lookup by an independent client. Two tests run this same executable again as a
 * child in probe mode. The child's bus address points at a socket that accepts but never answers,
 * or at a path where nothing listens. The parent parses the one line the child prints and checks
 * that reads stay within the store's timeout. main picks the mode from probeVariable before QTest
 * starts, so the child never runs the test slots.
 */
#include "ServerPasswordStore.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaObject>
#include <QProcess>
#include <QTest>

#include <cstdio>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// runProbeWithBus sets this to "1" in the child's environment, and main then runs runProbe instead
// of the test slots.
constexpr auto probeVariable = "FERROWICK_PASSWORD_PROBE";
// The parent's bounds are twice this, 3000 ms. If each of the five reads waited the full timeout,
// the batch would take 7500 ms and fail the check.
constexpr std::chrono::milliseconds probeTimeout(1500);

// Child mode: reads five entries and writes one with whatever bus it was given,
// and prints how long each took. Never prints a password.
int runProbe()
{
    ServerPasswordStore store(u"FerrowickProbe"_s, probeTimeout);
    QList<QUuid> ids;
    for (int i = 0; i < 5; ++i)
        ids.append(QUuid::createUuid());
    QElapsedTimer timer;
    timer.start();
    // The ids are fresh random ones, so no store holds them and found must be 0 whatever the bus
    // does. readMs measures only how long the batch takes to give up.
    const QHash<QUuid, QString> found = store.read(ids).found;
    const qint64 readMs = timer.restart();
    // This is asked after the batch read, so it reports what the store concluded from that read.
    const bool answering = store.isAnswering();
    // Whether the write waits: its wait would run this queued call.
    bool waited = false;
    // The queued lambda runs only if something processes this thread's events before the printf.
    // So waited=1 means setPassword ran an event loop while waiting.
    QMetaObject::invokeMethod(
        &store, [&waited] { waited = true; }, Qt::QueuedConnection);
    const bool stored = store.setPassword(ids.first(), u"probe"_s);
    // timer.restart() above reset the start, so writeMs covers isAnswering and setPassword only,
    // not the read.
    const qint64 writeMs = timer.elapsed();
    // The field order and names must match the sscanf in runProbeWithBus; a mismatch leaves later
    // fields at -1 in the parent.
    std::printf("read=%lld found=%lld write=%lld stored=%d answering=%d waited=%d\n", static_cast<long long>(readMs),
        static_cast<long long>(found.size()), static_cast<long long>(writeMs), stored ? 1 : 0, answering ? 1 : 0,
        waited ? 1 : 0);
    // The output must reach the pipe before exit: the parent may kill a child that never finishes
    // and still parse what it printed.
    std::fflush(stdout);
    return 0;
}

// A Unix socket that takes connections (the kernel's backlog) and never answers.
class SilentSocket
{
public:
    explicit SilentSocket(const QString& path)
    {
        // SOCK_CLOEXEC keeps this listening descriptor out of the child process that QProcess
        // starts later.
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        // snprintf cuts a path longer than sun_path and always ends it with a null. A cut path
        // would bind somewhere else than the address handed to the child.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", encoded.constData());
        // listen lets the kernel complete connections into the backlog of 64 without any accept.
        // The child's client connects and then waits for a reply that never comes.
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(m_fd, 64) == 0;
    }
    ~SilentSocket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isListening() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// Each field stays -1 unless the child printed it. For example, a hung child that prints nothing
// leaves readMs at -1, which the tests report as "the child hung".
struct ProbeResult
{
    qint64 readMs = -1;
    qint64 found = -1;
    qint64 writeMs = -1;
    int stored = -1;
    int answering = -1;
    int waited = -1;
};

// Reruns this test binary with probe mode on and the given bus address, then parses the child's
// single output line into a ProbeResult.
ProbeResult runProbeWithBus(const QString& busAddress)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeVariable), u"1"_s);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    environment.remove(u"DISPLAY"_s);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ProbeResult result;
    // What counts is what the child printed: the session bus connection of
    // Qt may hold the child's exit on a bus that never answers.
    if (!child.waitForFinished(30'000)) {
        // After 30 s the child is killed, but the flushed line it already printed is still read
        // and parsed below.
        child.kill();
        child.waitForFinished();
    }
    const QByteArray output = child.readAllStandardOutput();
    // sscanf stops at the first field that does not match, leaving the rest of result at their -1
    // defaults.
    std::sscanf(output.constData(), "read=%lld found=%lld write=%lld stored=%d answering=%d waited=%d", &result.readMs,
        &result.found, &result.writeMs, &result.stored, &result.answering, &result.waited);
    return result;
}

} // namespace

class tst_ServerPasswordStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void setReadReplaceRemove();
    void emptyAndUnicodePasswords();
    void entryIsInTheSecretService();
    void readsSeveralAtOnce();
    void missingEntryIsNone();
    void boundedWhenTheStoreNeverAnswers();
    void quickWhenNoBusRuns();

private:
    // Every store here gets a 10 s timeout, long enough for the real service on the private bus.
    ServerPasswordStore makeStore() const { return ServerPasswordStore(m_service, std::chrono::seconds(10)); }
    QString m_service;
};

void tst_ServerPasswordStore::initTestCase()
{
    // Stops the whole run at once when no bus is set, rather than letting each test fail on its
    // own.
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"),
        "run inside scripts/test.sh: it starts a private bus with an unlocked keyring");
    // A service name unique to this run, so entries never collide with those of other runs or of
    // the user.
    m_service = u"FerrowickTest-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void tst_ServerPasswordStore::setReadReplaceRemove()
{
    ServerPasswordStore store = makeStore();
    const QUuid id = QUuid::createUuid();
    QVERIFY(store.setPassword(id, u"first"_s));
    QCOMPARE(store.password(id), std::optional<QString>(u"first"_s));
    QVERIFY(store.setPassword(id, u"second"_s));
    QCOMPARE(store.password(id), std::optional<QString>(u"second"_s));
    QVERIFY(store.removePassword(id));
    QCOMPARE(store.password(id), std::nullopt);
    // Removing an id that has no entry still reports success.
    QVERIFY(store.removePassword(id)); // nothing left to remove is fine
}

void tst_ServerPasswordStore::emptyAndUnicodePasswords()
{
    ServerPasswordStore store = makeStore();
    const QUuid empty = QUuid::createUuid();
    const QUuid unicode = QUuid::createUuid();
    // An empty QString must read back as a present but empty value, which differs from
    // std::nullopt (no entry).
    QVERIFY(store.setPassword(empty, QString()));
    QVERIFY(store.setPassword(unicode, u"pässwörd ✓ \"'\\ 日本"_s));
    const std::optional<QString> emptyRead = store.password(empty);
    QVERIFY(emptyRead.has_value());
    QVERIFY(emptyRead->isEmpty());
    QCOMPARE(store.password(unicode), std::optional<QString>(u"pässwörd ✓ \"'\\ 日本"_s));
    store.removePassword(empty);
    store.removePassword(unicode);
}

void tst_ServerPasswordStore::entryIsInTheSecretService()
{
    // Read back with an independent client of the Secret Service: the entry
    // is filed under the upper-case id, not in some file of ours.
    ServerPasswordStore store = makeStore();
    const QUuid id = QUuid::createUuid();
    QVERIFY(store.setPassword(id, u"via-secret-tool"_s));
    QProcess tool;
    // secret-tool finds the entry by its attributes: server is the service name, and user is the
    // id without braces, in upper case.
    tool.start(u"secret-tool"_s,
        { u"lookup"_s, u"server"_s, m_service, u"user"_s, id.toString(QUuid::WithoutBraces).toUpper() });
    QVERIFY(tool.waitForFinished(10'000));
    QCOMPARE(tool.readAllStandardOutput(), QByteArray("via-secret-tool"));
    store.removePassword(id);
}

void tst_ServerPasswordStore::readsSeveralAtOnce()
{
    ServerPasswordStore store = makeStore();
    QList<QUuid> ids;
    for (int i = 0; i < 6; ++i) {
        ids.append(QUuid::createUuid());
        if (i < 5)
            QVERIFY(store.setPassword(ids.last(), u"pw%1"_s.arg(i)));
    }
    // The duplicated id makes seven requests for six distinct ids. found is keyed by id, so it
    // still holds 5 entries.
    ids.append(ids.first()); // asked twice
    const ServerPasswordStore::Reads reads = store.read(ids);
    const QHash<QUuid, QString>& found = reads.found;
    QCOMPARE(found.size(), 5);
    // absent lists only the ids the store answered as having no entry. Here that is the sixth id,
    // which was never written.
    QCOMPARE(reads.absent, QSet<QUuid>({ ids.at(5) })); // answered: no entry
    for (int i = 0; i < 5; ++i)
        QCOMPARE(found.value(ids.at(i)), u"pw%1"_s.arg(i));
    QVERIFY(!found.contains(ids.at(5)));
    for (const QUuid& id : ids)
        store.removePassword(id);
    // An empty id list returns nothing found.
    QVERIFY(store.read({}).found.isEmpty());
}

void tst_ServerPasswordStore::missingEntryIsNone()
{
    ServerPasswordStore store = makeStore();
    QCOMPARE(store.password(QUuid::createUuid()), std::nullopt);
    // Another service's entry is not ours.
    const QUuid id = QUuid::createUuid();
    QVERIFY(store.setPassword(id, u"x"_s));
    // Same id, different service name: lookups are scoped by service, so this store sees no entry.
    ServerPasswordStore other(m_service + u"-other"_s, std::chrono::seconds(10));
    QCOMPARE(other.password(id), std::nullopt);
    store.removePassword(id);
}

void tst_ServerPasswordStore::boundedWhenTheStoreNeverAnswers()
{
    const auto dir = TestSupport::makeTempDir();
    const QString path = dir->filePath(u"silent-bus"_s);
    SilentSocket bus(path);
    // bind needs the path to be free, which the fresh temporary directory ensures.
    QVERIFY(bus.isListening());
    const ProbeResult result = runProbeWithBus(u"unix:path="_s + path);
    QVERIFY2(result.readMs >= 0, "the child hung");
    QCOMPARE(result.found, 0);
    QCOMPARE(result.stored, 0);
    // Five reads share one wait: well under five timeouts.
    QVERIFY2(result.readMs < 2 * probeTimeout.count(), qPrintable(QString::number(result.readMs)));
    // Then the store counts as silent, and the write does not wait at all.
    QCOMPARE(result.answering, 0);
    // The queued call never ran, so setPassword did not enter an event loop to wait on a store
    // already judged silent.
    QCOMPARE(result.waited, 0);
}

void tst_ServerPasswordStore::quickWhenNoBusRuns()
{
    const auto dir = TestSupport::makeTempDir();
    const ProbeResult result = runProbeWithBus(u"unix:path="_s + dir->filePath(u"no-such-socket"_s));
    QVERIFY2(result.readMs >= 0, "the child hung");
    QCOMPARE(result.found, 0);
    QCOMPARE(result.stored, 0);
    QVERIFY(result.readMs < 2 * probeTimeout.count());
    // Connecting to a path with no socket fails at once, so the store is not marked silent, unlike
    // the never-answering socket above.
    QCOMPARE(result.answering, 1); // a store that fails at once is no silent one
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Probe mode returns before QTest::qExec, so the child prints its line and exits.
    if (qEnvironmentVariableIsSet(probeVariable))
        return runProbe();
    tst_ServerPasswordStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ServerPasswordStore.moc"
