/*
 * Tests the single-instance hand-over. The first launch binds a local socket under the runtime
 * folder and becomes primary, and later launches send their files to it and exit with code 0. A
 * message is an 8-byte header (magic, then body length, both big-endian) followed by
 * NUL-terminated encoded paths; message() builds it. Home lays out a throwaway home with XDG
 * folders and a private runtime folder, and Program runs the built binary offscreen in that home
 * and reads its stderr. Files that arrive before setReady() are acknowledged and held, then
 * emitted in arrival order once ready is set.
 */
#include "DefaultSettings.h"
#include "PreferenceStore.h"
#include "RemoteServer.h"
#include "SingleInstance.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Leaves a socket file that nobody listens on, as a crashed program does.
bool leaveStaleSocket(const QString& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The zeroed address supplies the terminator after the copied bytes, so a name of exactly
    // sizeof sun_path bytes would be left unterminated and is refused with the shorter ones.
    if (static_cast<size_t>(name.size()) >= sizeof address.sun_path) {
        ::close(fd);
        return false;
    }
    // Copies only the name's bytes; the `{}` initialisation has already zeroed the rest of
    // sun_path.
    std::copy(name.begin(), name.end(), address.sun_path);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd); // no listen, no unlink: connections are refused
    // Requires both the bind and the file on disk, so a test that relies on a stale socket fails
    // here rather than passing with no file at all.
    return bound && QFile::exists(path);
}

// One run of the real program, offscreen, in a throwaway home.
class Program
{
public:
    explicit Program(const QTemporaryDir& home)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"HOME"_s, home.path());
        // Each variable points at a subfolder named after itself, e.g. XDG_CONFIG_HOME becomes
        // <home>/XDG_CONFIG_HOME, which Home creates and into which the start-up test writes
        // settings.
        for (const QString& name : { u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s })
            environment.insert(name, home.filePath(name));
        // The program's socket lands at runtime/ferrowick.socket, the same path Home::socketPath()
        // gives, so raw clients and later launches reach the running program.
        environment.insert(u"XDG_RUNTIME_DIR"_s, home.filePath(u"runtime"_s));
        m_process.setProcessEnvironment(environment);
        // Resolved from the test executable's own folder, so the test must run from a build folder
        // two levels below the one holding src/app.
        m_process.setProgram(QCoreApplication::applicationDirPath() + u"/../../src/app/ferrowick"_s);
    }
    ~Program()
    {
        // Asks politely first; kill comes only after 5 s, and the second wait reaps the killed
        // process so no child outlives the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments, const QString& folder = QString())
    {
        m_process.setArguments(arguments);
        // An empty folder keeps the inherited working directory; the relative-name test sets one
        // to check how names are resolved.
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
        m_process.start();
    }

    // Reads the program's console until `line` shows up.
    bool waitForLine(const QString& line, int milliseconds = 15000)
    {
        const QDeadlineTimer deadline(milliseconds);
        // All output read so far is split into lines and compared whole, so `line` must match an
        // entire line, not a prefix.
        while (!console().split(u'\n').contains(line)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            // At most 100 ms per wait, so the deadline and the process's end are checked often.
            m_process.waitForReadyRead(100);
        }
        return true;
    }
    QString console()
    {
        // readAllStandardError drains the pipe, so output accumulates in m_output and earlier
        // lines stay searchable on later calls.
        m_output += m_process.readAllStandardError();
        return QString::fromUtf8(m_output);
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_output;
};

struct Home
{
    // Created during member initialisation, before the constructor body makes the subfolders.
    std::unique_ptr<QTemporaryDir> dir = TestSupport::makeTempDir();
    Home()
    {
        for (const QString& name : { u"XDG_CONFIG_HOME"_s, u"XDG_DATA_HOME"_s, u"XDG_CACHE_HOME"_s, u"runtime"_s })
            QDir().mkpath(dir->filePath(name));
        // Owner-only access, as the XDG spec asks of a runtime folder.
        QFile::setPermissions(
            dir->filePath(u"runtime"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QString log(const QString& name, const QByteArray& bytes = "one line\n") const
    {
        const QString path = dir->filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }
    QString socketPath() const { return dir->filePath(u"runtime/ferrowick.socket"_s); }
};

QByteArray message(quint32 magic, const QByteArray& body)
{
    // magic 0x46525701: a hand-over of protocol 1
    QByteArray header(8, Qt::Uninitialized);
    // Bytes 0–3 hold the magic and bytes 4–7 the body length; a 12-byte body gives length bytes 00
    // 00 00 0C.
    qToBigEndian<quint32>(magic, header.data());
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), header.data() + 4);
    return header + body;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void firstLaunchListens();
    void staleSocketDoesNotStopTheLaunch();
    void messagesAreReadWhole();
    void foreignMessagesAreIgnored();
    void secondLaunchHandsItsFilesOver();
    void launchAfterACrashStillHandsOver();
    void filesWaitUntilTheProgramIsReady();
    void handOverDuringStartUpIsOpenedAfterTheLaunchFiles();
};

void TestSingleInstance::firstLaunchListens()
{
    Home home;
    SingleInstance first(home.socketPath());
    // Nothing listens yet, so this launch is primary, and the socket file exists as soon as
    // start() returns.
    QCOMPARE(first.start({}), SingleInstance::Role::primary);
    QVERIFY(QFile::exists(home.socketPath()));
}

void TestSingleInstance::staleSocketDoesNotStopTheLaunch()
{
    Home home;
    // A bound but never-listening socket file must be replaced rather than taken for a running
    // instance; the connection below proves a live listener now owns the path.
    QVERIFY(leaveStaleSocket(home.socketPath()));
    SingleInstance instance(home.socketPath());
    QCOMPARE(instance.start({ u"/tmp/x.log"_s }), SingleInstance::Role::primary);
    QLocalSocket client;
    client.connectToServer(home.socketPath());
    QVERIFY(client.waitForConnected(2000));
}

void TestSingleInstance::messagesAreReadWhole()
{
    Home home;
    SingleInstance instance(home.socketPath());
    QCOMPARE(instance.start({}), SingleInstance::Role::primary);
    instance.setReady();
    QSignalSpy received(&instance, &SingleInstance::filesReceived);

    // Sent in two pieces, with a path that holds a line feed.
    const QByteArray full = message(
        0x46525701, QFile::encodeName(u"/tmp/a b.log"_s) + '\0' + QFile::encodeName(u"/tmp/é\nf.log"_s) + '\0');
    QLocalSocket client;
    client.connectToServer(home.socketPath());
    QVERIFY(client.waitForConnected(2000));
    // Five bytes stop inside the 8-byte header, so the server must keep the partial header and
    // emit nothing until the rest comes.
    client.write(full.left(5));
    client.flush();
    QTest::qWait(100);
    QCOMPARE(received.size(), 0);
    client.write(full.mid(5));
    client.flush();
    QTRY_COMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toStringList(), (QStringList { u"/tmp/a b.log"_s, u"/tmp/é\nf.log"_s }));
    // Any reply after the whole message counts as the server's acknowledgement.
    QTRY_VERIFY(client.bytesAvailable() > 0 || client.waitForReadyRead(100)); // acknowledged
}

void TestSingleInstance::foreignMessagesAreIgnored()
{
    Home home;
    SingleInstance instance(home.socketPath());
    QCOMPARE(instance.start({}), SingleInstance::Role::primary);
    instance.setReady();
    QSignalSpy received(&instance, &SingleInstance::filesReceived);

    QLocalSocket wrongMagic;
    wrongMagic.connectToServer(home.socketPath());
    QVERIFY(wrongMagic.waitForConnected(2000));
    wrongMagic.write(message(0x12345678, "/tmp/x.log\0"));
    wrongMagic.flush();
    // An unknown magic makes the server drop the connection.
    QTRY_COMPARE(wrongMagic.state(), QLocalSocket::UnconnectedState);

    QLocalSocket tooLong;
    tooLong.connectToServer(home.socketPath());
    QVERIFY(tooLong.waitForConnected(2000));
    QByteArray header(8, Qt::Uninitialized);
    qToBigEndian<quint32>(0x46525701, header.data());
    // Announces a 64 MiB body (64 << 20); the server disconnects on the header alone, without
    // waiting for any body.
    qToBigEndian<quint32>(64u << 20, header.data() + 4);
    tooLong.write(header);
    tooLong.flush();
    QTRY_COMPARE(tooLong.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(received.size(), 0);
}

void TestSingleInstance::secondLaunchHandsItsFilesOver()
{
    Home home;
    const QString first = home.log(u"first.log"_s);
    const QString second = home.log(u"second.log"_s);
    const QString third = home.log(u"third.log"_s);
    home.log(u"relative.log"_s);

    Program running(*home.dir);
    running.start({ first });
    QVERIFY2(running.waitForLine(u"📂 Ouverture du fichier: "_s + first), qPrintable(running.console()));

    // Several files: handed over, the second launch ends at once.
    Program later(*home.dir);
    later.start({ second, third });
    // Having handed its two files over, the later launch must finish normally with code 0 instead
    // of staying up.
    QVERIFY(later.process().waitForFinished(15000));
    QCOMPARE(later.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.process().exitCode(), 0);
    QVERIFY2(running.waitForLine(u"📂 Ouverture de 2 fichier(s)"_s), qPrintable(running.console()));
    QVERIFY(running.waitForLine(u"📂 Fichier: second.log"_s));
    QVERIFY(running.waitForLine(u"📂 Fichier: third.log"_s));
    const QString console = running.console();
    // The files are opened in the order the later launch listed them.
    QVERIFY(console.indexOf(u"second.log"_s) < console.indexOf(u"third.log"_s));

    // One file, named relative to the later launch's own folder.
    Program relative(*home.dir);
    // A relative name is resolved against the later launch's working directory, and the running
    // program logs the absolute path.
    relative.start({ u"relative.log"_s }, home.dir->path());
    QVERIFY(relative.process().waitForFinished(15000));
    QCOMPARE(relative.process().exitCode(), 0);
    QVERIFY2(running.waitForLine(u"📂 Ouverture du fichier: "_s + home.dir->filePath(u"relative.log"_s)),
        qPrintable(running.console()));

    // The running program is still the only one.
    QCOMPARE(running.process().state(), QProcess::Running);
}

void TestSingleInstance::launchAfterACrashStillHandsOver()
{
    Home home;
    const QString first = home.log(u"first.log"_s);
    const QString later = home.log(u"later.log"_s);
    // The stale file sits there before the first real launch, which must still become the listener
    // that later launches reach.
    QVERIFY(leaveStaleSocket(home.socketPath()));

    Program running(*home.dir);
    running.start({ first });
    QVERIFY2(running.waitForLine(u"📂 Ouverture du fichier: "_s + first), qPrintable(running.console()));
    Program second(*home.dir);
    second.start({ later });
    QVERIFY(second.process().waitForFinished(15000));
    QCOMPARE(second.process().exitCode(), 0);
    QVERIFY2(running.waitForLine(u"📂 Ouverture du fichier: "_s + later), qPrintable(running.console()));
}

void TestSingleInstance::filesWaitUntilTheProgramIsReady()
{
    Home home;
    SingleInstance instance(home.socketPath());
    QCOMPARE(instance.start({}), SingleInstance::Role::primary);
    QSignalSpy received(&instance, &SingleInstance::filesReceived);

    // Two launches while the program still starts: taken (acknowledged), kept.
    for (const QByteArray& name : { QByteArray("/tmp/early-1.log"), QByteArray("/tmp/early-2.log") }) {
        QLocalSocket client;
        client.connectToServer(home.socketPath());
        QVERIFY(client.waitForConnected(2000));
        client.write(message(0x46525701, name + '\0'));
        client.flush();
        // A reply means the file was taken, yet nothing is emitted while the instance is not
        // ready.
        QTRY_VERIFY(client.bytesAvailable() > 0 || client.waitForReadyRead(50));
    }
    QCOMPARE(received.size(), 0);

    // Ready: delivered in their order, and later ones at once.
    instance.setReady();
    QCOMPARE(received.size(), 2);
    QCOMPARE(received.at(0).first().toStringList(), QStringList { u"/tmp/early-1.log"_s });
    QCOMPARE(received.at(1).first().toStringList(), QStringList { u"/tmp/early-2.log"_s });
    QLocalSocket client;
    client.connectToServer(home.socketPath());
    QVERIFY(client.waitForConnected(2000));
    client.write(message(0x46525701, "/tmp/late.log\0"));
    client.flush();
    QTRY_COMPARE(received.size(), 3);
    QCOMPARE(received.at(2).first().toStringList(), QStringList { u"/tmp/late.log"_s });
    // A second setReady() must not replay files already delivered.
    instance.setReady(); // again: nothing more
    QCOMPARE(received.size(), 3);
}

void TestSingleInstance::handOverDuringStartUpIsOpenedAfterTheLaunchFiles()
{
    Home home;
    const QString own = home.log(u"own.log"_s);
    const QString handed = home.log(u"handed.log"_s);
    // Stored servers: building the view model reads their passwords from the
    // credential store, and the event loop runs while it waits for them.
    {
        QList<RemoteServer> servers;
        // Eight servers lengthen the password wait described above, widening the time in which the
        // hand-over arrives during start-up.
        for (int i = 0; i < 8; ++i)
            servers.append(loopbackServer(22, u"server %1"_s.arg(i), std::nullopt));
        PreferenceStore settings(home.dir->filePath(u"XDG_CONFIG_HOME/Ferrowick/Ferrowick.conf"_s));
        settings.setValue(PreferenceKeys::remoteServers, RemoteServer::encodeList(servers));
        // Written to disk before the child starts, so the program finds the servers when it builds
        // its view model.
        settings.sync();
    }

    Program running(*home.dir);
    running.start({ own });
    // A later launch's files, written as soon as the program listens: it
    // reads them while it is still starting.
    const QDeadlineTimer deadline(15000);
    QLocalSocket client;
    // Retries until the program listens, pausing 500 µs after each refused attempt, and fails with
    // the console output if the deadline passes or the program exits.
    while (client.state() != QLocalSocket::ConnectedState) {
        QVERIFY2(!deadline.hasExpired() && running.process().state() != QProcess::NotRunning,
            qPrintable(running.console()));
        client.connectToServer(home.socketPath());
        if (!client.waitForConnected(100))
            QThread::usleep(500);
    }
    client.write(message(0x46525701, QFile::encodeName(handed) + '\0'));
    QVERIFY(client.waitForBytesWritten(2000));
    // A reply here means the program took the files while still starting.
    QVERIFY(client.waitForReadyRead(15000)); // taken

    QVERIFY2(running.waitForLine(u"📂 Ouverture du fichier: "_s + handed), qPrintable(running.console()));
    const QString console = running.console();
    const qsizetype ownAt = console.indexOf(u"📂 Ouverture du fichier: "_s + own);
    // The launch's own file is opened before the handed-over one, even though the hand-over
    // arrived during start-up.
    QVERIFY2(ownAt >= 0 && ownAt < console.indexOf(u"📂 Ouverture du fichier: "_s + handed), qPrintable(console));
    QCOMPARE(running.process().state(), QProcess::Running);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_SingleInstance.moc"
