// SSHClient against the private OpenSSH server of scripts/test-sshd.sh.

#include "KnownHostKeyStore.h"
#include "SSHClient.h"
#include "remote/RemoteTestSupport.h"
#include "remote/StallingRelay.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

using namespace RemoteTestSupport;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Builds the login from the server's host, user and password. A given port replaces the server's
// own and is widened to qint64, the type the login's port holds, so other tests can also pass
// values no quint16 could carry.
SshLogin loginFor(const SshServer& server, std::optional<quint16> port = std::nullopt)
{
    return { server.host, port ? qint64(*port) : server.port, server.user, server.password };
}

// A client whose output and errors go to the recorder, which must outlive it.
class RecordingClient : public SSHClient
{
public:
    // The lambdas keep only a reference to the recorder. In every test the recorder is declared
    // before the client, so it is destroyed after it.
    explicit RecordingClient(Recorder& recorder)
    {
        // The tests expect these callbacks to run on a thread other than the test's own, as
        // anyCallOn checks.
        onOutput = [&recorder](const QString& text) { recorder.output(text); };
        onError = [&recorder](const QString& message) { recorder.error(message); };
    }
};

// Keepalive settings that find a silent server within a second.
constexpr SshKeepAlive closeWatch { 200ms, 3 };

// What a test kills on the server while a command streams.
enum class Killed { WholeServer, SessionServer, Command };

// Counts newline characters, so a last line without '\n' is not counted: "a\nb" gives 1.
int lineCount(const QString& text)
{
    return int(text.count(QLatin1Char('\n')));
}

} // namespace

// Each test function builds its own client and recorder. Most of them need the OpenSSH server, and
// all of them share only the data directory and the closed port.
class tst_SSHClient : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs this before every test function and every data row, so each gets a data
    // directory of its own.
    void init();

    void newClientStopsHarmlessly();
    void streamsLastLinesWithoutFollowing();
    void followsAppendedLines();
    void passesStandardErrorAndDecodesUtf8();
    void decodesAsLocalFilesAreDecoded_data();
    void decodesAsLocalFilesAreDecoded();
    void startAgainReplacesTheStream();
    void leavesNothingRunningAfterStop_data();
    void leavesNothingRunningAfterStop();
    void wrongPasswordIsOfferedOnce();
    void connectionFailures_data();
    void connectionFailures();
    void silentHostTimesOutAfterTenSeconds();
    void sshExchangeHasTheSameTimeLimit_data();
    void sshExchangeHasTheSameTimeLimit();
    void stopDuringTheSshExchange();
    void stopDuringTheTcpConnection();
    void changedHostKeyIsRefused_data();
    void changedHostKeyIsRefused();
    void lostConnectionIsReported_data();
    void lostConnectionIsReported();
    void silentServerIsFoundByKeepalive();
    void failingCommandIsNotReported();
    void quietServerThatAnswersStays();

private:
    // Kept until the next init, so the directory exists for the whole of the test that uses it.
    std::unique_ptr<QTemporaryDir> m_data;
    // Built with the test object, before connectionFailures_data reads its port. A port held only
    // while the data function ran could be free again, or taken, by the time the row runs.
    const ClosedPort m_closedPort; // for the whole run: the data rows name it
};

void tst_SSHClient::init()
{
    // A known_hosts file of this test's own.
    m_data = TestSupport::makeTempDir();
    // Must be set before any client or KnownHostKeyStore is made. changedHostKeyIsRefused checks
    // that the store's file lies under this directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
}

// A client that was never started is not connected, and stop, even called twice, leaves it that
// way.
void tst_SSHClient::newClientStopsHarmlessly()
{
    SSHClient client;
    QVERIFY(!client.isConnected());
    client.stop();
    client.stop();
    QVERIFY(!client.isConnected());
}

void tst_SSHClient::streamsLastLinesWithoutFollowing()
{
    REQUIRE_SSH_SERVER(server);
    const auto dir = makeSharedDir(server);
    const QString path = writeSharedFile(*dir, u"app.log"_s, numberedLines(1, 150));

    Recorder recorder;
    RecordingClient client(recorder);
    // Watched closely: the end of the command is no lost connection.
    client.keepAlive = closeWatch;
    client.start(loginFor(server), u"tail -n 100 "_s + shellQuoted(path));
    QVERIFY(client.isConnected());
    QVERIFY(recorder.waitForText(u"line 150\n"_s));
    // Then nothing more, and no report of the end.
    QTest::qWait(1000);
    const QString text = recorder.plainText();
    QCOMPARE(lineCount(text), 100);
    QVERIFY(text.startsWith(u"line 51\n"_s));
    QVERIFY(recorder.errors().isEmpty());
    // No callback ran on the test thread: output and errors come from the client's own thread.
    QVERIFY(!recorder.anyCallOn(std::this_thread::get_id()));
    // The command has ended, yet the client still counts as connected until stop.
    QVERIFY(client.isConnected());
    client.stop();
    QVERIFY(!client.isConnected());
    // Stop adds no output.
    QCOMPARE(lineCount(recorder.plainText()), 100);
}

void tst_SSHClient::followsAppendedLines()
{
    REQUIRE_SSH_SERVER(server);
    const auto dir = makeSharedDir(server);
    const QString path = writeSharedFile(*dir, u"follow.log"_s, numberedLines(1, 3));

    Recorder recorder;
    RecordingClient client(recorder);
    client.start(loginFor(server), u"tail -n 100 -f "_s + shellQuoted(path));
    QVERIFY(recorder.waitForText(u"line 3\n"_s));
    // Appends lines "new 4" to "new 6" while tail -f runs. They must arrive without a new start.
    TestSupport::appendFile(path, numberedLines(4, 6, "new "));
    QVERIFY(recorder.waitForText(u"new 6\n"_s));
    // A write with no newline is passed on as it comes, not held back until its line is complete.
    TestSupport::appendFile(path, "partial");
    QVERIFY(recorder.waitForText(u"partial"_s));
    // The whole text must be exactly the three writes in order, with nothing doubled or lost.
    QCOMPARE(recorder.plainText(), QString::fromLatin1(numberedLines(1, 3) + numberedLines(4, 6, "new ") + "partial"));
    QVERIFY(recorder.errors().isEmpty());
    client.stop();
}

void tst_SSHClient::passesStandardErrorAndDecodesUtf8()
{
    REQUIRE_SSH_SERVER(server);
    Recorder recorder;
    RecordingClient client(recorder);
    // "é" split over two writes, an invalid byte, and a line on standard error
    // (its own stream: the pause keeps the arrival order certain).
    client.start(loginFor(server),
        u"printf 'caf\\303'; sleep 0.3; printf '\\251\\n'; printf 'bad\\377byte\\n'; sleep 0.3; echo 'on stderr' >&2; sleep 0.3; echo end"_s);
    // "end" is written last, after standard error, so once it arrives every earlier piece has
    // come.
    QVERIFY(recorder.waitForText(u"end\n"_s));
    // The two halves of "é", sent 0.3 s apart, come back as one character, and the invalid byte
    // comes back as one U+FFFD.
    QCOMPARE(recorder.plainText(), u"café\nbad\uFFFDbyte\non stderr\nend\n"_s);
    // Fewer than two calls would mean the pause did not split the character, and the check above
    // would then prove nothing about carrying bytes over.
    QVERIFY2(recorder.outputCalls() >= 2, "the split character came in one message");
    client.stop();
}

void tst_SSHClient::decodesAsLocalFilesAreDecoded_data()
{
    // One U+FFFD per ill-formed sequence, also when messages cut it.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("expected");
    const QString r(QChar(0xFFFD));
    // The cut-off sequence counts as one ill-formed sequence, so both of its bytes give a single
    // U+FFFD.
    QTest::newRow("truncated sequence") << u"printf 'a\\342\\202y\\n'"_s << u"a"_s + r + u"y\n"_s;
    QTest::newRow("truncated sequence over two messages")
        << u"printf 'a\\342'; sleep 0.3; printf '\\202y\\n'"_s << u"a"_s + r + u"y\n"_s;
    // A four-byte character spread over three messages must come back whole, with no U+FFFD.
    QTest::newRow("character over three messages")
        << u"printf '\\360\\237'; sleep 0.3; printf '\\230'; sleep 0.3; printf '\\200\\n'"_s << u"\U0001F600\n"_s;
    // An encoded surrogate is not valid UTF-8, and each of its three bytes becomes its own U+FFFD.
    QTest::newRow("surrogate") << u"printf '\\355\\240\\200A\\n'"_s << r + r + r + u"A\n"_s;
    // Output that ends inside a character still yields one U+FFFD for the unfinished bytes; they
    // are not dropped.
    QTest::newRow("output ends inside a character") << u"printf 'end\\342\\202'"_s << u"end"_s + r;
}

void tst_SSHClient::decodesAsLocalFilesAreDecoded()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);
    REQUIRE_SSH_SERVER(server);
    Recorder recorder;
    RecordingClient client(recorder);
    client.start(loginFor(server), command);
    // On failure, the message shows what did arrive.
    QVERIFY2(recorder.waitForText(expected), qPrintable(recorder.text()));
    QTest::qWait(300); // nothing more comes
    // The text must be equal, not merely contain the expected value, so an extra U+FFFD after it
    // fails the test.
    QCOMPARE(recorder.plainText(), expected);
    client.stop();
}

void tst_SSHClient::startAgainReplacesTheStream()
{
    REQUIRE_SSH_SERVER(server);
    const auto dir = makeSharedDir(server);
    const QString first = writeSharedFile(*dir, u"first.log"_s, "first stream\n");
    const QString second = writeSharedFile(*dir, u"second.log"_s, "second stream\n");

    Recorder recorder;
    RecordingClient client(recorder);
    client.start(loginFor(server), u"tail -f "_s + shellQuoted(first));
    QVERIFY(recorder.waitForText(u"first stream\n"_s));
    // A second start while the first stream runs. The client stays connected and must drop the
    // first command.
    client.start(loginFor(server), u"tail -f "_s + shellQuoted(second));
    QVERIFY(client.isConnected());
    QVERIFY(recorder.waitForText(u"second stream\n"_s));
    // The first stream is gone: what is appended to its file never arrives.
    TestSupport::appendFile(first, "late first\n");
    // Both files are appended to after the switch; only the second file's line may arrive.
    TestSupport::appendFile(second, "more second\n");
    QVERIFY(recorder.waitForText(u"more second\n"_s));
    // Leaves time for a late line from the first stream to come, if it were still open.
    QTest::qWait(300);
    QVERIFY(!recorder.plainText().contains(u"late first"_s));
    // The first tail must also end on the server, not merely be ignored: within 5 s no process may
    // name its file.
    QVERIFY(waitUntil([&] { return processesMentioning(first).isEmpty(); }, 5s));
    client.stop();
}

void tst_SSHClient::leavesNothingRunningAfterStop_data()
{
    QTest::addColumn<QString>("commandFormat"); // %1: the quoted path
    QTest::addColumn<bool>("givesOutput");
    // tail prints the file, so the test can wait for its line before checking the processes.
    QTest::newRow("tail -f of a quiet file") << u"tail -n 100 -f %1"_s << true;
    // GNU tail notices a closed output by itself; a command that never looks
    // at its output shows that the server ends it.
    QTest::newRow("command that ignores its output") << u"exec -a %1 sleep 600"_s << false;
}

void tst_SSHClient::leavesNothingRunningAfterStop()
{
    QFETCH(QString, commandFormat);
    QFETCH(bool, givesOutput);
    REQUIRE_SSH_SERVER(server);
    const auto dir = makeSharedDir(server);
    const QString path = writeSharedFile(*dir, u"quiet.log"_s, "one line\n");

    Recorder recorder;
    RecordingClient client(recorder);
    // The quoted path goes into the format. With exec -a it becomes the name of the sleep process,
    // which is how processesMentioning finds a command that never opens the file.
    client.start(loginFor(server), commandFormat.arg(shellQuoted(path)));
    // Only tail prints anything; sleep has no output to wait for.
    if (givesOutput)
        QVERIFY(recorder.waitForText(u"one line\n"_s));
    // The command must be seen running first, or the check after stop could pass before it ever
    // started.
    QVERIFY(waitUntil([&] { return !processesMentioning(path).isEmpty(); }, 10s));
    client.stop();
    // The file never changes again, so only the end of the session can end it.
    QVERIFY2(
        waitUntil([&] { return processesMentioning(path).isEmpty(); }, 5s), "the command still runs on the server");
    // Stop is not a failure and reports nothing.
    QVERIFY(recorder.errors().isEmpty());
}

void tst_SSHClient::wrongPasswordIsOfferedOnce()
{
    REQUIRE_SSH_SERVER(server);
    // A server instance of its own, named by the process id, so that its log can be read for this
    // test's attempt.
    SshInstance instance(server, u"wrongpw-%1"_s.arg(::getpid()));
    QVERIFY(instance.start(u"ed25519"_s));

    // The process id in the password makes it a string that no log or message could hold by
    // chance.
    const QString wrongPassword = u"Wr0ng-p4ss-%1"_s.arg(::getpid());
    Recorder recorder;
    // Captures the process's standard error until restore, so the test can check what the client
    // writes to the console.
    StderrCapture console;
    RecordingClient client(recorder);
    client.start({ server.host, instance.port(), server.user, wrongPassword }, u"echo never"_s);
    QVERIFY(recorder.waitForError());
    const QString error = recorder.errors().constFirst();
    QVERIFY2(error.startsWith(u"Erreur channel session: "_s), qPrintable(error));
    QVERIFY2(error.contains(u"authentification refusée"_s), qPrintable(error));
    // Neither the error nor the console may contain the password.
    QVERIFY(!error.contains(wrongPassword));
    client.stop();
    const QByteArray consoleText = console.restore();
    // The console shows the connection attempt but never the password.
    QVERIFY(consoleText.contains("Connecting to"));
    QVERIFY(!consoleText.contains(wrongPassword.toUtf8()));
    // One error and no output, since the command never ran.
    QCOMPARE(recorder.errors().size(), 1);
    QVERIFY(recorder.text().isEmpty());

    // The server saw exactly one password attempt.
    QVERIFY(waitUntil(
        [&] {
            return instance.log().contains("Connection closed by authenticating user")
                || instance.log().contains("Disconnected from authenticating user");
        },
        5s));
    // Exactly one "Failed password" line: the client does not offer the same password again.
    QCOMPARE(instance.log().count("Failed password"), 1);
}

void tst_SSHClient::connectionFailures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("expected");

    // The bound but non-listening port, where a connection is refused at once.
    QTest::newRow("nothing listens") << u"127.0.0.1"_s << qint64(m_closedPort.port()) << u"refusée"_s;
    QTest::newRow("port 0") << u"127.0.0.1"_s << qint64(0) << u"Port invalide"_s;
    // 70000 cut to 16 bits would be 4464, a usable port. The client must reject the value instead,
    // as it does 0, -1 and the largest qint64.
    QTest::newRow("port 70000") << u"127.0.0.1"_s << qint64(70000) << u"Port invalide"_s;
    QTest::newRow("negative port") << u"127.0.0.1"_s << qint64(-1) << u"Port invalide"_s;
    QTest::newRow("huge port") << u"127.0.0.1"_s << std::numeric_limits<qint64>::max() << u"Port invalide"_s;
    // An empty host has a message of its own.
    QTest::newRow("empty host") << QString() << qint64(22) << u"Aucun hôte"_s;
}

void tst_SSHClient::connectionFailures()
{
    QFETCH(QString, host);
    QFETCH(qint64, port);
    QFETCH(QString, expected);

    Recorder recorder;
    RecordingClient client(recorder);
    // The command is never reached, because each row fails while connecting.
    client.start({ host, port, u"nobody"_s, u"secret"_s }, u"true"_s);
    // Refusal and validation both come well within 5 s.
    QVERIFY(recorder.waitForError(5s));
    const QStringList errors = recorder.errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(u"Échec connexion : "_s), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(expected), qPrintable(errors.first()));
    // The failed client keeps its thread until stop, which ends it at once.
    QVERIFY(client.isConnected());
    client.stop();
    // Stop adds no second report.
    QCOMPARE(recorder.errors().size(), 1);
}

void tst_SSHClient::silentHostTimesOutAfterTenSeconds()
{
    Listener silent(0);
    // With the accept queue filled, the new connection gets no answer, so only the client's own
    // time limit ends the wait.
    silent.fillAcceptQueue();

    Recorder recorder;
    RecordingClient client(recorder);
    QElapsedTimer timer;
    timer.start();
    client.start({ u"127.0.0.1"_s, silent.port(), u"nobody"_s, u"secret"_s }, u"true"_s);
    // 20 s leaves room beyond the 10-second limit.
    QVERIFY(recorder.waitForError(20s));
    const qint64 elapsed = timer.elapsed();
    const QString error = recorder.errors().constFirst();
    QVERIFY2(error.startsWith(u"Échec connexion : "_s), qPrintable(error));
    QVERIFY2(error.contains(u"10 secondes"_s), qPrintable(error));
    // At least 9.5 s shows the client waited out the limit rather than failing early.
    QVERIFY2(elapsed >= 9500, qPrintable(QString::number(elapsed)));
    client.stop();
}

void tst_SSHClient::sshExchangeHasTheSameTimeLimit_data()
{
    QTest::addColumn<QByteArray>("greeting"); // sent once the connection is accepted
    QTest::newRow("accepts and stays silent") << QByteArray();
    // The start of an identification line that never ends.
    QTest::newRow("half an identification line") << QByteArray("SSH-2.0-");
    // Lines from other protocols, none of which begins an SSH identification.
    QTest::newRow("lines that are not SSH") << QByteArray("220 mail.example ESMTP ready\r\n* OK IMAP4rev1\r\n");
}

void tst_SSHClient::sshExchangeHasTheSameTimeLimit()
{
    QFETCH(QByteArray, greeting);
    Listener server;
    Recorder recorder;
    RecordingClient client(recorder);
    client.start({ u"127.0.0.1"_s, server.port(), u"nobody"_s, u"secret"_s }, u"true"_s);
    // The TCP connection is accepted, so the limit reached below belongs to the SSH exchange, not
    // to the connect.
    QVERIFY(server.acceptOne());
    if (!greeting.isEmpty())
        QVERIFY(server.sendToLast(greeting));
    // Given up within the limit, reported once, and the connection closed.
    QVERIFY(recorder.waitForError(20s));
    const QStringList errors = recorder.errors();
    QCOMPARE(errors.size(), 1);
    // The same 10-second limit as for the TCP connection, reported as a timeout.
    QVERIFY2(errors.first().startsWith(u"Échec connexion : Délai dépassé"_s), qPrintable(errors.first()));
    QVERIFY2(errors.first().contains(u"10 secondes"_s), qPrintable(errors.first()));
    // The client closed its side of the socket when it gave up.
    QVERIFY(server.lastPeerClosed());
    // No output callback ran.
    QVERIFY(recorder.text().isEmpty());
    // The failed client keeps its thread until stop, which ends it at once.
    QVERIFY(client.isConnected());
    client.stop();
    // Stop adds no second error.
    QCOMPARE(recorder.errors().size(), 1);
}

void tst_SSHClient::stopDuringTheSshExchange()
{
    // Accepts the TCP connection and never says a word of SSH.
    Listener mute;
    Recorder recorder;
    RecordingClient client(recorder);
    client.start({ u"127.0.0.1"_s, mute.port(), u"nobody"_s, u"secret"_s }, u"true"_s);
    QVERIFY(mute.acceptOne());
    // Long enough for the client to be inside the exchange, and far short of any limit.
    QTest::qWait(200);
    // No error yet: the client is still waiting.
    QVERIFY(recorder.errors().isEmpty());
    client.stop();
    // The session that was being set up failed as the connection closed,
    // reported before stop returned.
    const QStringList errors = recorder.errors();
    // Unlike a stop during the TCP connection, this stop produces exactly one error.
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.first().startsWith(u"Erreur channel session: "_s), qPrintable(errors.first()));
    // After stop the client is no longer connected, whereas a failed connection stays connected
    // until stop.
    QVERIFY(!client.isConnected());
    // No descriptor of the connection is left open.
    QVERIFY(mute.lastPeerClosed());
}

void tst_SSHClient::stopDuringTheTcpConnection()
{
    Listener silent(0);
    silent.fillAcceptQueue();
    Recorder recorder;
    RecordingClient client(recorder);
    client.start({ u"127.0.0.1"_s, silent.port(), u"nobody"_s, u"secret"_s }, u"true"_s);
    // The client is waiting on the unanswered TCP connection.
    QTest::qWait(200);
    QElapsedTimer timer;
    timer.start();
    client.stop();
    // Woken at once rather than after the 10-second timeout; nothing reported.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    // A stop while connecting reports nothing, unlike a stop during the SSH exchange.
    QVERIFY(recorder.errors().isEmpty());
}

void tst_SSHClient::changedHostKeyIsRefused_data()
{
    QTest::addColumn<QString>("firstType");
    QTest::addColumn<QString>("secondType");
    // Both rows restart the server at the same host and port with a new key; the second row also
    // changes the key's type.
    QTest::newRow("new key of the same type") << u"ed25519"_s << u"ed25519"_s;
    QTest::newRow("key of another type") << u"ed25519"_s << u"ecdsa"_s;
}

void tst_SSHClient::changedHostKeyIsRefused()
{
    QFETCH(QString, firstType);
    QFETCH(QString, secondType);
    REQUIRE_SSH_SERVER(server);
    // The data tag, with its spaces turned into dashes, keeps each row's instance name apart.
    SshInstance instance(server,
        u"hostkey-%1-%2"_s.arg(::getpid()).arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
    QVERIFY(instance.start(firstType));
    const quint16 port = instance.port();
    // The store reads the file under the XDG_DATA_HOME set by init, which is empty at the start of
    // each row.
    const KnownHostKeyStore store;
    QVERIFY(store.recordedKeys(server.host, port).isEmpty());

    // First use: recorded, and the command runs.
    {
        Recorder recorder;
        RecordingClient client(recorder);
        client.start(loginFor(server, port), u"echo first"_s);
        QVERIFY(recorder.waitForText(u"first\n"_s));
        client.stop();
        QVERIFY(recorder.errors().isEmpty());
    }
    // After first use, one key is recorded, and it is the server's public key.
    const QList<KnownHostKeyStore::Key> recorded = store.recordedKeys(server.host, port);
    QCOMPARE(recorded.size(), 1);
    QVERIFY(instance.hostPublicKey().contains(recorded.first().base64));
    QFile file(store.filePath());
    // The known-hosts file must give no read or write access to group or others.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        QFile::Permissions());
    // Stored under this test's directory, not the user's real data.
    QVERIFY(store.filePath().startsWith(m_data->path()));

    // The same key again: accepted.
    {
        Recorder recorder;
        RecordingClient client(recorder);
        client.start(loginFor(server, port), u"echo again"_s);
        QVERIFY(recorder.waitForText(u"again\n"_s));
        client.stop();
    }

    // Same host and port, another key: refused, twice, and the record stays.
    instance.stop();
    // The log size before the restart, so only the refused attempts are read below.
    const qsizetype logStart = instance.log().size();
    QVERIFY(instance.start(secondType));
    QCOMPARE(instance.port(), port);
    // Two attempts: had the first refusal replaced the record, the second would pass.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Recorder recorder;
        RecordingClient client(recorder);
        client.start(loginFor(server, port), u"echo never"_s);
        QVERIFY(recorder.waitForError());
        const QString error = recorder.errors().constFirst();
        // Said as what it is: no session was asked for.
        QVERIFY2(error.startsWith(u"la clé d’hôte de %1 (port %2) ne correspond pas à celle enregistrée"_s.arg(
                     server.host, QString::number(port))),
            qPrintable(error));
        client.stop();
        // No output, since the command never ran.
        QVERIFY(recorder.text().isEmpty());
        // The recorded keys are unchanged after each refusal.
        QCOMPARE(store.recordedKeys(server.host, port), recorded);
    }
    // Nothing was asked of the login: the key was refused first.
    const QByteArray log = instance.log().mid(logStart);
    // No password was tried at all, because the host key check comes before authentication.
    QCOMPARE(log.count("Failed password"), 0);
    QCOMPARE(log.count("Accepted password"), 0);
}

void tst_SSHClient::lostConnectionIsReported_data()
{
    // The Killed value is carried in the rows as an int.
    QTest::addColumn<int>("killed");
    QTest::addColumn<QString>("message"); // %1: host and port
    // Losing the whole server or the session's server processes gives the same message. A command
    // killed by a signal is reported with the signal's name.
    const QString cut = u"Connexion perdue avec %1"_s;
    QTest::newRow("server and its sessions") << int(Killed::WholeServer) << cut;
    QTest::newRow("server processes of the session") << int(Killed::SessionServer) << cut;
    QTest::newRow("remote command") << int(Killed::Command) << u"Commande arrêtée sur %1 par le signal KILL"_s;
}

void tst_SSHClient::lostConnectionIsReported()
{
    QFETCH(int, killed);
    QFETCH(QString, message);
    REQUIRE_SSH_SERVER(server);
    SshInstance instance(server, u"killed-%1"_s.arg(::getpid()));
    QVERIFY(instance.start(u"ed25519"_s));
    const auto dir = makeSharedDir(server);
    const QString path = writeSharedFile(*dir, u"killed.log"_s, "before\n");

    Recorder recorder;
    RecordingClient client(recorder);
    client.start(loginFor(server, instance.port()), u"tail -n 100 -f "_s + shellQuoted(path));
    QVERIFY(recorder.waitForText(u"before\n"_s));
    // The tail's pids, taken before any kill, so the session case can spare them.
    const QList<qint64> command = processesMentioning(path);
    QVERIFY(!command.isEmpty());
    switch (Killed(killed)) {
    case Killed::WholeServer:
        instance.killAll();
        break;
    case Killed::SessionServer:
        // The listener and tail stay.
        for (const qint64 pid : descendantsOf(instance.pid())) {
            // Every descendant of the listener except the tail, that is, the server processes of
            // the session.
            if (!command.contains(pid))
                ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        break;
    case Killed::Command:
        // Only the tail dies, so the session stays up and reports how its command ended.
        for (const qint64 pid : command)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        break;
    }
    // Written after the kill, so it must never arrive.
    TestSupport::appendFile(path, "after\n");

    QVERIFY(recorder.waitForError());
    QCOMPARE(recorder.errors(), QStringList { message.arg(u"127.0.0.1, port %1"_s.arg(instance.port())) });
    QCOMPARE(recorder.plainText(), u"before\n"_s);
    // The loss, too, is reported from the client's thread.
    QVERIFY(!recorder.anyCallOn(std::this_thread::get_id()));
    // Then the network thread waits quietly for stop.
    QTest::qWait(300);
    // The CPU time used over one second of waiting. Under 300 ms shows the thread is not spinning
    // after the loss.
    const auto cpuBefore = processCpuTime();
    QTest::qWait(1000);
    const auto cpuUsed = processCpuTime() - cpuBefore;
    QVERIFY2(cpuUsed < 300ms, qPrintable(QString::number(cpuUsed.count())));
    // The client still counts as connected until stop, as after a failed connection.
    QVERIFY(client.isConnected());
    client.stop();
    QCOMPARE(recorder.errors().size(), 1);
    QVERIFY(!recorder.plainText().contains(u"after"_s));
    // An orphaned tail ends at its next write into the closed connection.
    TestSupport::appendFile(path, "more\n");
    // The orphaned tail must be gone from the server within 5 s.
    QVERIFY(waitUntil([&] { return processesMentioning(path).isEmpty(); }, 5s));
}

void tst_SSHClient::silentServerIsFoundByKeepalive()
{
    REQUIRE_SSH_SERVER(server);
    const auto dir = makeSharedDir(server);
    const QString path = writeSharedFile(*dir, u"cut.log"_s, "before\n");
    // The client reaches the server through this relay, whose stall below makes the server fall
    // silent.
    StallingRelay relay(quint16(server.port));

    Recorder recorder;
    RecordingClient client(recorder);
    client.keepAlive = closeWatch;
    // Connects to the relay's port, not the server's.
    client.start(loginFor(server, relay.port()), u"tail -n 100 -f "_s + shellQuoted(path));
    QVERIFY(recorder.waitForText(u"before\n"_s));
    // From here on, the server's answers stop reaching the client.
    relay.stall();
    TestSupport::appendFile(path, "after\n");

    // Within the limit (0.6 s of silence, found at the next request), with room
    // for a loaded machine.
    QVERIFY(recorder.waitForError(5s));
    QCOMPARE(recorder.errors(),
        QStringList { u"Connexion perdue avec 127.0.0.1, port %1 : le serveur ne répond plus"_s.arg(relay.port()) });
    // "after" never arrives.
    QCOMPARE(recorder.plainText(), u"before\n"_s);
    client.stop();
    QCOMPARE(recorder.errors().size(), 1);
}

void tst_SSHClient::failingCommandIsNotReported()
{
    REQUIRE_SSH_SERVER(server);
    const auto dir = makeSharedDir(server);
    // A path in the shared directory that was never written.
    const QString missing = dir->filePath(u"missing.log"_s);

    Recorder recorder;
    RecordingClient client(recorder);
    client.keepAlive = closeWatch;
    // tail says why on its standard error and exits with status 1: an end of
    // the command, told by its output, not a lost connection.
    client.start(loginFor(server), u"tail -n 100 -f "_s + shellQuoted(missing));
    // tail's own message, written on standard error, reaches the output callback.
    QVERIFY(recorder.waitForText(u"no files remaining"_s));
    // Enough time, with closeWatch, for an end taken as a lost connection to have been reported.
    QTest::qWait(1000);
    QVERIFY2(recorder.errors().isEmpty(), qPrintable(recorder.errors().join(u'\n')));
    client.stop();
}

void tst_SSHClient::quietServerThatAnswersStays()
{
    REQUIRE_SSH_SERVER(server);
    const auto dir = makeSharedDir(server);
    const QString path = writeSharedFile(*dir, u"quiet.log"_s, "first\n");
    // Through the relay too, as the silent server above.
    StallingRelay relay(quint16(server.port));

    Recorder recorder;
    RecordingClient client(recorder);
    client.keepAlive = closeWatch;
    client.start(loginFor(server, relay.port()), u"tail -n 100 -f "_s + shellQuoted(path));
    QVERIFY(recorder.waitForText(u"first\n"_s));
    // Many times the limit without a line: the answers to the keepalive
    // requests keep the stream.
    QTest::qWait(3000);
    QVERIFY2(recorder.errors().isEmpty(), qPrintable(recorder.errors().join(u'\n')));
    TestSupport::appendFile(path, "second\n");
    // The stream still works after the quiet spell.
    QVERIFY(recorder.waitForText(u"second\n"_s));
    QVERIFY(recorder.errors().isEmpty());
    client.stop();
}

QTEST_GUILESS_MAIN(tst_SSHClient)
#include "tst_SSHClient.moc"
