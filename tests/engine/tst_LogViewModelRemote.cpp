// The view model's remote stream against the private OpenSSH server of
// scripts/test-sshd.sh: statuses, pause and resume, the client's presence,
// late reports, and the quoting of the remote path.

#include "LogViewModelTestFixture.h"
#include "SSHClient.h"
#include "TextLines.h"
#include "remote/RemoteTestSupport.h"
#include "remote/StallingRelay.h"
#include "support/LoopbackServer.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <pwd.h>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;
using namespace RemoteTestSupport;
using namespace std::chrono_literals;

namespace {

constexpr int streamTimeout = 15000;

QStringList texts(const LogLines& lines)
{
    QStringList result;
    for (const LogLine& line : lines)
        result.append(line.text());
    return result;
}

QStringList lineTexts(int first, int last, const QString& prefix = u"line "_s)
{
    QStringList result;
    for (int i = first; i <= last; ++i)
        result.append(prefix + QString::number(i));
    return result;
}

QString homeOf(const QString& user)
{
    const passwd* entry = ::getpwnam(user.toUtf8().constData());
    return entry ? QString::fromLocal8Bit(entry->pw_dir) : QString();
}

} // namespace

class tst_LogViewModelRemote : public QObject
{
    Q_OBJECT

    std::unique_ptr<Environment> m_env;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_shared;

    // A model that knows `server` and a favourite of `path` on it.
    LogViewModel& modelWith(const RemoteServer& server, const QString& path)
    {
        LogViewModel& model = m_env->makeModel();
        model.setRemoteServers({ server });
        model.setFavorites({ FavoriteLog { QUuid::createUuid(), u"Remote log"_s, path, server.id } });
        // Let the lists' write-back and the full render that follows it pass.
        QTest::qWait(1000);
        return model;
    }

    static RemoteServer serverFor(const SshServer& ssh, const QString& name = QString(),
        std::optional<qint64> port = std::nullopt, std::optional<QString> password = std::nullopt)
    {
        RemoteServer server;
        server.id = QUuid::createUuid();
        server.name = name;
        server.host = ssh.host;
        server.port = port.value_or(ssh.port);
        server.username = ssh.user;
        server.password = password ? *password : ssh.password;
        return server;
    }

private slots:
    void init()
    {
        m_env = std::make_unique<Environment>();
        m_data = TestSupport::makeTempDir();
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
        if (const auto ssh = SshServer::fromEnvironment())
            m_shared = makeSharedDir(*ssh);
    }
    void cleanup()
    {
        m_env.reset();
        m_shared.reset();
        QLocale::setDefault(QLocale::c());
    }

    void streamsTheLastLinesWithoutFollowing();
    void followsAndCountsInPlainDigits();
    void linesCutAnywhereByTheStreamStayWhole();
    void streamGivesTheLinesOfTheLocalFile();
    void pathReachesTailAsOneArgument();
    void pauseAndResumeWithTheFollowSwitch();
    void errorEndsTheStream();
    void connectionFailureShowsTheError_data();
    void connectionFailureShowsTheError();
    void reportsOfAStoppedClientAreIgnored();
    void reportsOfAPausedClientAreIgnored();
    void serverThatNeverSpeaksEndsTheStreamWithinTheLimit();
    void lostConnectionEndsTheStream();
    void silentServerEndsTheStreamWithinThirtySeconds();
};

void tst_LogViewModelRemote::streamsTheLastLinesWithoutFollowing()
{
    REQUIRE_SSH_SERVER(ssh);
    const QString path = writeSharedFile(*m_shared, u"app.log"_s, numberedLines(1, 150));
    const RemoteServer server = serverFor(ssh); // no name: the host is shown
    LogViewModel& model = modelWith(server, path);
    QSignalSpy clientSpy(&model, &LogViewModel::sshClientChanged);

    model.openPath(path, server.id);
    QCOMPARE(model.statusLine(), u"Connexion SSH à 127.0.0.1..."_s);
    QVERIFY(model.sshClient());
    QCOMPARE(clientSpy.size(), 1);
    QCOMPARE(clientSpy.first().first().toBool(), true);
    QVERIFY(model.lines().isEmpty());

    QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), 100, streamTimeout);
    QCOMPARE(numbered(model.lines()), numbered(1, lineTexts(51, 150)));
    QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 100"_s);
    QVERIFY(model.attributedOutput().toPlainText().contains(u"line 150"_s));

    // Without following, what is appended once tail has ended never comes
    // (appended while it still reads, it would be shown: tail reads to the end).
    QVERIFY(waitUntil([&] { return processesMentioning(path).isEmpty(); }, 10s));
    TestSupport::appendFile(path, "line 151\n");
    QTest::qWait(1000);
    QCOMPARE(model.lines().size(), 100);
    QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 100"_s);
    QVERIFY(model.sshClient()); // the end of the command is not signalled

    // Opening a local file drops the client (the window's glow goes).
    const QString local = m_env->filePath(u"local.log"_s);
    TestSupport::writeFile(local, "local\n");
    model.openPath(local);
    QVERIFY(!model.sshClient());
    QCOMPARE(clientSpy.size(), 2);
    QCOMPARE(clientSpy.last().first().toBool(), false);
}

void tst_LogViewModelRemote::followsAndCountsInPlainDigits()
{
    REQUIRE_SSH_SERVER(ssh);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); // would write 1,234
    const QString path = writeSharedFile(*m_shared, u"follow.log"_s, numberedLines(1, 5));
    const RemoteServer server = serverFor(ssh, u"Production"_s);
    LogViewModel& model = modelWith(server, path);
    model.setFollowTail(true);
    QTest::qWait(50);

    model.openPath(path, server.id);
    QCOMPARE(model.statusLine(), u"Connexion SSH à Production..."_s);
    QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), 5, streamTimeout);
    // Small appends, each read whole: a line cut between two chunks would
    // become two lines.
    for (int first = 6; first <= 1234; first += 100) {
        const int last = std::min(first + 99, 1234);
        TestSupport::appendFile(path, numberedLines(first, last));
        QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), last, streamTimeout);
    }
    QCOMPARE(numbered(model.lines()), numbered(1, lineTexts(1, 1234)));
    QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 1234"_s);
    // Carriage returns never reach the lines.
    for (const LogLine& line : model.lines())
        QVERIFY(!line.text().contains(u'\r'));
}

void tst_LogViewModelRemote::linesCutAnywhereByTheStreamStayWhole()
{
    // Lines of 1 to 900 characters (accents, Cyrillic, emoji, some CR LF, some lone CR)
    // appended in large blocks: tail and the channel cut them anywhere.
    REQUIRE_SSH_SERVER(ssh);
    QRandomGenerator random(60);
    const QList<QByteArray> words { "PHP", "Warning:", "d\xC3\xA9j\xC3\xA0", "\xD0\x96\xD1\x83\xD0\xBA",
        "\xF0\x9F\x98\x80", "x" };
    QList<QByteArray> blocks;
    QByteArray all;
    for (int block = 0; block < 10; ++block) {
        QByteArray bytes;
        for (int i = 0; i < 2'000; ++i) {
            const int length = random.bounded(1, 901);
            QByteArray line = QByteArray::number(block * 2'000 + i);
            while (line.size() < length)
                line += ' ' + words.at(random.bounded(words.size()));
            bytes += line + (i % 5 == 0 ? "\r\n" : i % 7 == 3 ? "\r" : "\n");
        }
        blocks.append(bytes);
        all += bytes;
    }
    // The last line has no terminator: it shows once nothing more comes.
    blocks.append("the end, without terminator");
    all += blocks.last();
    QStringList expected { u"start"_s };
    TextLines::forEachLine(QString::fromUtf8(all), [&](QStringView line) { expected << line.toString(); });

    const QString path = writeSharedFile(*m_shared, u"cut.log"_s, "start\n");
    const RemoteServer server = serverFor(ssh);
    LogViewModel& model = modelWith(server, path);
    model.setFollowTail(true);
    QTest::qWait(50);
    model.openPath(path, server.id);
    QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), 1, streamTimeout);
    for (const QByteArray& block : std::as_const(blocks))
        TestSupport::appendFile(path, block);
    QTRY_VERIFY_WITH_TIMEOUT(model.lines().size() >= expected.size(), 60'000);
    QTest::qWait(500);
    QCOMPARE(numbered(model.lines()), numbered(1, expected));
    QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: "_s + QString::number(expected.size()));
}

void tst_LogViewModelRemote::streamGivesTheLinesOfTheLocalFile()
{
    // The same bytes streamed and read locally give the same lines: lone CRs,
    // CR LF (also cut between two messages), accents, Cyrillic, İ, emoji,
    // characters cut between two messages, lines shown before their end.
    REQUIRE_SSH_SERVER(ssh);
    const QString path = writeSharedFile(*m_shared, u"same.log"_s,
        "#1 un\r#2 deux\r#3 trois\r\n#4 avant\rapres\n"
        "d\xC3\xA9j\xC3\xA0 \xD0\x96\xD1\x83\xD0\xBA \xC4\xB0 \xF0\x9F\x98\x80\r\n");
    const auto localOpen = [&path] {
        Environment env;
        LogViewModel& model = env.makeModel();
        model.openPath(path);
        return numbered(model.lines());
    };
    QCOMPARE(localOpen(),
        numbered(1,
            { u"#1 un"_s, u"#2 deux"_s, u"#3 trois"_s, u"#4 avant"_s, u"apres"_s,
                u"d\u00E9j\u00E0 \u0416\u0443\u043A \u0130 \U0001F600"_s }));

    const RemoteServer server = serverFor(ssh);
    LogViewModel& remote = modelWith(server, path);
    remote.setFollowTail(true);
    QTest::qWait(50);
    remote.openPath(path, server.id);
    Environment localEnv;
    LogViewModel& local = localEnv.makeModel();
    local.setFollowTail(true);
    QTest::qWait(50);
    local.openPath(path);
    QTRY_COMPARE_WITH_TIMEOUT(numbered(remote.lines()), localOpen(), streamTimeout);

    // Each write is followed by a quiet well past a line's wait for its end:
    // the server sends it in a message of its own.
    const auto write = [&path](const QList<QByteArray>& pieces) {
        for (const QByteArray& bytes : pieces) {
            TestSupport::appendFile(path, bytes);
            QTest::qWait(1000);
        }
    };
    // Cut after line ends only: the lines of an open of the whole file.
    write({ "avant CR\r", "\nCR LF coup\xC3\xA9 \xD0\xB6\r", "\n", "lone CR at the end\r", "next\n" });
    QTRY_COMPARE_WITH_TIMEOUT(numbered(remote.lines()), localOpen(), streamTimeout);
    QCOMPARE(numbered(local.lines()), localOpen());
    QCOMPARE(remote.lines().size(), 10);

    // Cut inside lines and characters: shown lines stay, characters whole.
    write({ "prix 5 \xE2", "\x82\xAC TTC\r", "\nemoji \xF0\x9F", "\x98\x80 end\r\n", "last without end" });
    const QStringList shown { u"prix 5 "_s, u"\u20AC TTC"_s, u"emoji "_s, u"\U0001F600 end"_s, u"last without end"_s };
    QTRY_COMPARE_WITH_TIMEOUT(texts(remote.lines()).mid(10), shown, streamTimeout);
    QCOMPARE(numbered(remote.lines()), numbered(local.lines()));
    QCOMPARE(remote.statusLine(), u"Remote Streaming • Lignes: 15"_s);
    QCOMPARE(local.statusLine(), u"Lignes: 15"_s);
}

void tst_LogViewModelRemote::pathReachesTailAsOneArgument()
{
    REQUIRE_SSH_SERVER(ssh);
    const QString home = homeOf(ssh.user);
    QVERIFY(!home.isEmpty());
    const QString tag = QString::number(::getpid());
    // Each marker is a command that the remote shell would run if it read the
    // name; they run in the user's home, where they would leave a file.
    const QStringList markers { u"pwned-dollar-"_s + tag, u"pwned-backquote-"_s + tag, u"pwned-semicolon-"_s + tag,
        u"pwned-newline-"_s + tag };
    const QString name = u"odd name 'quoted' $(touch %1) `touch %2`; touch %3 \\ &\ntouch %4 #.log"_s.arg(
        markers[0], markers[1], markers[2], markers[3]);
    const QString path = writeSharedFile(*m_shared, name, "the odd file\n");

    const RemoteServer server = serverFor(ssh);
    LogViewModel& model = modelWith(server, path);
    model.openPath(path, server.id);
    QTRY_COMPARE_WITH_TIMEOUT(texts(model.lines()), QStringList { u"the odd file"_s }, streamTimeout);
    QTest::qWait(500);
    QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 1"_s);
    for (const QString& marker : markers)
        QVERIFY2(!QFile::exists(home + u'/' + marker), qPrintable(marker));

    // Control: the same name unquoted does run those commands.
    Recorder recorder;
    SSHClient client;
    client.onOutput = [&](const QString& text) { recorder.output(text); };
    client.onError = [&](const QString& text) { recorder.error(text); };
    client.start({ ssh.host, ssh.port, ssh.user, ssh.password }, u"tail -n 100 "_s + path);
    QVERIFY(waitUntil([&] { return QFile::exists(home + u'/' + markers[0]); }, 10s));
    client.stop();
    for (const QString& marker : markers)
        QFile::remove(home + u'/' + marker);
}

void tst_LogViewModelRemote::pauseAndResumeWithTheFollowSwitch()
{
    REQUIRE_SSH_SERVER(ssh);
    const QString path = writeSharedFile(*m_shared, u"pause.log"_s, numberedLines(1, 3));
    const RemoteServer server = serverFor(ssh);
    LogViewModel& model = modelWith(server, path);
    model.setFollowTail(true);
    QTest::qWait(50);
    model.openPath(path, server.id);
    QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), 3, streamTimeout);
    QSignalSpy clientSpy(&model, &LogViewModel::sshClientChanged);

    // Off: paused, the lines stay, the client stays (and so does the glow).
    model.setFollowTail(false);
    QTRY_COMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
    SSHClient* paused = model.sshClient();
    QVERIFY(paused);
    QVERIFY(!paused->isConnected());
    QCOMPARE(clientSpy.size(), 0);
    TestSupport::appendFile(path, numberedLines(4, 6));
    QTest::qWait(1000);
    QCOMPARE(numbered(model.lines()), numbered(1, lineTexts(1, 3)));
    QCOMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
    QVERIFY(waitUntil([&] { return processesMentioning(path).isEmpty(); }, 5s));

    // On: the favourite is opened again from its last lines, now following.
    model.setFollowTail(true);
    QTRY_VERIFY(model.statusLine().startsWith(u"Connexion SSH à "_s) || model.lines().size() == 6);
    QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), 6, streamTimeout);
    QCOMPARE(numbered(model.lines()), numbered(1, lineTexts(1, 6)));
    QVERIFY(model.sshClient() && model.sshClient()->isConnected());
    TestSupport::appendFile(path, "line 7\n");
    QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), 7, streamTimeout);
    QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 7"_s);

    // A favourite deleted meanwhile: switching on again after a pause changes nothing.
    model.setFollowTail(false);
    QTRY_COMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
    model.setFavorites({});
    model.setFollowTail(true);
    QTest::qWait(500);
    QCOMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
    QCOMPARE(model.lines().size(), 7);
    QVERIFY(model.sshClient());
}

void tst_LogViewModelRemote::errorEndsTheStream()
{
    REQUIRE_SSH_SERVER(ssh);
    const QString path = writeSharedFile(*m_shared, u"denied.log"_s, "never shown\n");
    const QString wrong = u"not-the-password-"_s + QString::number(::getpid());
    const RemoteServer server = serverFor(ssh, u"Staging"_s, std::nullopt, wrong);
    LogViewModel& model = modelWith(server, path);
    QSignalSpy clientSpy(&model, &LogViewModel::sshClientChanged);
    model.openPath(path, server.id);
    QTRY_VERIFY_WITH_TIMEOUT(model.statusLine().startsWith(u"Erreur SSH: "_s), streamTimeout);
    QVERIFY2(model.statusLine().startsWith(u"Erreur SSH: Erreur channel session: authentification refusée"_s),
        qPrintable(model.statusLine()));
    QVERIFY(!model.statusLine().contains(wrong));
    QVERIFY(!model.sshClient());
    QCOMPARE(clientSpy.size(), 2);
    QCOMPARE(clientSpy.last().first().toBool(), false);
    QVERIFY(model.lines().isEmpty());
}

void tst_LogViewModelRemote::connectionFailureShowsTheError_data()
{
    QTest::addColumn<int>("before"); // how the same favourite was opened before
    QTest::newRow("first opening") << 0;
    QTest::newRow("again after its error") << 1;
    QTest::newRow("again after stopAll") << 2;
    QTest::newRow("again at once") << 3;
}

void tst_LogViewModelRemote::connectionFailureShowsTheError()
{
    QFETCH(int, before);
    const ClosedPort closed;
    const RemoteServer server = loopbackServer(closed.port(), u"Closed"_s);
    const QString path = u"/var/log/syslog"_s;
    LogViewModel& model = modelWith(server, path);
    const auto failed = [&model] { return model.statusLine().startsWith(u"Erreur SSH: Échec connexion : "_s); };

    if (before > 0)
        model.openPath(path, server.id);
    if (before == 1)
        QTRY_VERIFY_WITH_TIMEOUT(failed(), streamTimeout);
    if (before == 2)
        model.stopAll(); // its report, maybe made already, is stale now
    model.openPath(path, server.id);
    QCOMPARE(model.statusLine(), u"Connexion SSH à Closed..."_s);
    QVERIFY(model.sshClient());
    QTRY_VERIFY2_WITH_TIMEOUT(failed(), qPrintable(model.statusLine()), streamTimeout);
    QVERIFY2(model.statusLine().contains(u"refusée"_s), qPrintable(model.statusLine()));
    QVERIFY(!model.sshClient());
}

void tst_LogViewModelRemote::reportsOfAStoppedClientAreIgnored()
{
    // A "server" that accepts and never speaks: a client stopped during the SSH
    // exchange reports its session failure while it stops.
    Listener mute;
    const RemoteServer server = loopbackServer(mute.port(), QString(), std::nullopt);
    LogViewModel& model = modelWith(server, u"/var/log/remote.log"_s);
    model.openPath(u"/var/log/remote.log"_s, server.id);
    QVERIFY(mute.acceptOne());

    const QString local = m_env->filePath(u"local.log"_s);
    TestSupport::writeFile(local, "local one\nlocal two\n");
    model.openPath(local);
    QVERIFY(!model.sshClient());
    QTest::qWait(300);
    QCOMPARE(texts(model.lines()), (QStringList { u"local one"_s, u"local two"_s }));
    QVERIFY2(!model.statusLine().contains(u"Erreur"_s), qPrintable(model.statusLine()));
    QCOMPARE(model.path(), std::optional<QString>(local));
}

void tst_LogViewModelRemote::reportsOfAPausedClientAreIgnored()
{
    Listener mute;
    const RemoteServer server = loopbackServer(mute.port(), QString(), std::nullopt);
    LogViewModel& model = modelWith(server, u"/var/log/remote.log"_s);
    model.setFollowTail(true);
    QTest::qWait(50);
    model.openPath(u"/var/log/remote.log"_s, server.id);
    QVERIFY(mute.acceptOne());

    model.setFollowTail(false);
    QTRY_COMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
    QTest::qWait(300);
    // The paused client's failure neither shows nor drops it.
    QCOMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
    QVERIFY(model.sshClient());
}

void tst_LogViewModelRemote::serverThatNeverSpeaksEndsTheStreamWithinTheLimit()
{
    // Accepts the connection and never says a word of SSH.
    Listener mute;
    const RemoteServer server = loopbackServer(mute.port(), u"Muet"_s);
    LogViewModel& model = modelWith(server, u"/var/log/remote.log"_s);
    QSignalSpy clientSpy(&model, &LogViewModel::sshClientChanged);
    model.openPath(u"/var/log/remote.log"_s, server.id);
    QVERIFY(mute.acceptOne());
    QCOMPARE(model.statusLine(), u"Connexion SSH à Muet..."_s);
    QTRY_VERIFY2_WITH_TIMEOUT(model.statusLine().startsWith(u"Erreur SSH: Échec connexion : Délai dépassé"_s),
        qPrintable(model.statusLine()), 20000);
    // The client is gone, and with it the glow.
    QVERIFY(!model.sshClient());
    QCOMPARE(clientSpy.size(), 2);
    QCOMPARE(clientSpy.last().first().toBool(), false);
    QVERIFY(mute.lastPeerClosed());
}

void tst_LogViewModelRemote::lostConnectionEndsTheStream()
{
    REQUIRE_SSH_SERVER(ssh);
    SshInstance instance(ssh, u"lost-%1"_s.arg(::getpid()));
    QVERIFY(instance.start(u"ed25519"_s));
    const QString path = writeSharedFile(*m_shared, u"lost.log"_s, numberedLines(1, 3));
    const RemoteServer server = serverFor(ssh, u"Production"_s, instance.port());
    LogViewModel& model = modelWith(server, path);
    model.setFollowTail(true);
    QTest::qWait(50);
    QSignalSpy clientSpy(&model, &LogViewModel::sshClientChanged);
    model.openPath(path, server.id);
    QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), 3, streamTimeout);
    QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 3"_s);

    instance.killAll();
    QTRY_VERIFY_WITH_TIMEOUT(model.statusLine().startsWith(u"Erreur SSH: "_s), streamTimeout);
    QCOMPARE(model.statusLine(), u"Erreur SSH: Connexion perdue avec 127.0.0.1, port %1"_s.arg(instance.port()));
    // The client is gone, and with it the glow; the lines stay.
    QVERIFY(!model.sshClient());
    QCOMPARE(clientSpy.size(), 2);
    QCOMPARE(clientSpy.last().first().toBool(), false);
    QCOMPARE(numbered(model.lines()), numbered(1, lineTexts(1, 3)));
    QVERIFY(model.attributedOutput().toPlainText().contains(u"line 3"_s));
}

void tst_LogViewModelRemote::silentServerEndsTheStreamWithinThirtySeconds()
{
    REQUIRE_SSH_SERVER(ssh);
    const QString path = writeSharedFile(*m_shared, u"cut.log"_s, numberedLines(1, 2));
    // The network between the two goes silent; neither end closes.
    StallingRelay relay(quint16(ssh.port));
    const RemoteServer server = serverFor(ssh, u"Distant"_s, relay.port());
    LogViewModel& model = modelWith(server, path);
    model.setFollowTail(true);
    QTest::qWait(50);
    model.openPath(path, server.id);
    QTRY_COMPARE_WITH_TIMEOUT(model.lines().size(), 2, streamTimeout);

    relay.stall();
    TestSupport::appendFile(path, "line 3\n");
    // The client's own keepalive settings, as the program has them.
    QTRY_VERIFY2_WITH_TIMEOUT(model.statusLine().startsWith(u"Erreur SSH: "_s), qPrintable(model.statusLine()), 30000);
    QCOMPARE(model.statusLine(),
        u"Erreur SSH: Connexion perdue avec 127.0.0.1, port %1 : le serveur ne répond plus"_s.arg(relay.port()));
    QVERIFY(!model.sshClient());
    QCOMPARE(numbered(model.lines()), numbered(1, lineTexts(1, 2)));
}

QTEST_MAIN(tst_LogViewModelRemote)
#include "tst_LogViewModelRemote.moc"
