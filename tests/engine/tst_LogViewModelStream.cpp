// The view model's side of a remote stream that needs no SSH server: chunks
// into lines, statuses, the remote command run by a real POSIX shell, and the
// life of the client against loopback ports that never give an SSH session.

#include "LogViewModelTestFixture.h"
#include "remote/RemoteTestSupport.h"
#include "support/ClosedPort.h"
#include "support/LoopbackServer.h"

#include "DefaultSettings.h"
#include "TextLines.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

// Listens on 127.0.0.1 and never answers: connections complete in the kernel
// and then wait for an SSH banner that never comes.
using SilentListener = RemoteTestSupport::Listener;

// Gives the model one loopback server at this port and a favourite for
// /var/log/remote.log on it; returns the server.
RemoteServer serverWithFavourite(LogViewModel& model, quint16 port, const QString& name = u"loopback"_s)
{
    const RemoteServer server = loopbackServer(port, name);
    model.setRemoteServers({ server });
    model.addFavorite(u"remote"_s, u"/var/log/remote.log"_s, server.id);
    return server;
}

} // namespace

class tst_LogViewModelStream : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the chunks handed to the model in order and the numbered lines they must
    // give. A CR at the end of one chunk and an LF at the start of the next count as one
    // terminator, not two.
    void chunksBecomeNumberedLines_data()
    {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("CR LF as LF") << QStringList { u"a\r\nb\r\n"_s } << QStringList { u"a"_s, u"b"_s };
        QTest::newRow("line cut between chunks")
            << QStringList { u"first\nhal"_s, u"f\nlast\n"_s } << QStringList { u"first"_s, u"half"_s, u"last"_s };
        // Traced: "a\r" and "\nb" join into one CR LF, which ends "a". Then "b", "c" and "d" build
        // "bcd", and the CR LF split over the last two chunks ends it once, so there is no empty
        // third line.
        QTest::newRow("line cut in three, CR LF cut")
            << QStringList { u"a\r"_s, u"\nb"_s, u"c"_s, u"d\r"_s, u"\n"_s } << QStringList { u"a"_s, u"bcd"_s };
        // A lone LF ends one empty line, while an empty chunk (the next row) gives no line at all.
        QTest::newRow("lone LF") << QStringList { u"\n"_s } << QStringList { QString() };
        QTest::newRow("empty chunk") << QStringList { QString() } << QStringList {};
        QTest::newRow("unicode terminators")
            << QStringList { u"a\u0085b\u2028c\u2029d"_s } << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
        QTest::newRow("lone CR") << QStringList { u"a\rb\n"_s } << QStringList { u"a"_s, u"b"_s };
        QTest::newRow("lone CRs and CR LF")
            << QStringList { u"#1 un\r#2 deux\r#3 trois\r\n#4 avant\rapres\n"_s }
            << QStringList { u"#1 un"_s, u"#2 deux"_s, u"#3 trois"_s, u"#4 avant"_s, u"apres"_s };
        QTest::newRow("lone CR ending a chunk") << QStringList { u"a\r"_s, u"b\n"_s } << QStringList { u"a"_s, u"b"_s };
        // The first CR ends "déjà". The second CR joins the LF at the start of the third chunk
        // into one terminator that ends an empty line. The trailing CR ends "Ж" without any LF
        // coming after it.
        QTest::newRow("CR, then CR LF cut") << QStringList { u"d\u00E9j\u00E0\r"_s, u"\r"_s, u"\n\u0416\r"_s }
                                            << QStringList { u"d\u00E9j\u00E0"_s, QString(), u"\u0416"_s };
        // The split CR LF ends "a" once, and the extra LF ends an empty line, so there are two
        // lines rather than three.
        QTest::newRow("CR LF, then LF") << QStringList { u"a\r"_s, u"\n"_s, u"\n"_s }
                                        << QStringList { u"a"_s, QString() };
    }

    // The lines are checked twice: against the expected list, and against what
    // TextLines::forEachLine gives for the joined text. The stream must split the same way as a
    // local file, wherever the chunks are cut.
    void chunksBecomeNumberedLines()
    {
        QFETCH(QStringList, chunks);
        QFETCH(QStringList, lines);
        Environment env;
        LogViewModel& model = env.makeModel();
        QSignalSpy statuses(&model, &LogViewModel::statusLineWritten);
        for (const QString& chunk : chunks)
            model.handleRemoteOutput(chunk);
        // A last line without terminator shows once nothing more came for a while.
        QTRY_COMPARE(numbered(model.lines()), numbered(1, lines));
        // The lines of a local file that holds the same text.
        QStringList local;
        TextLines::forEachLine(chunks.join(QString()), [&](QStringView line) { local << line.toString(); });
        QCOMPARE(numbered(model.lines()), numbered(1, local));
        QVERIFY(!statuses.isEmpty()); // even an empty chunk writes the status
        // The count in the status is the number of lines shown, so the "empty chunk" row shows
        // "Lignes: 0".
        QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: "_s + QString::number(lines.size()));
        // The styled output holds one row per line shown, held text excluded.
        QCOMPARE(model.attributedOutput().lineCount(), lines.size());
    }

    void lineWithoutTerminatorWaitsForItsRest()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        // "PHP Warning: first" ends with LF and shows at once. "PHP Fatal err" has no terminator
        // and is held.
        model.handleRemoteOutput(u"PHP Warning: first\nPHP Fatal err"_s);
        QCOMPARE(numbered(model.lines()), numbered(1, { u"PHP Warning: first"_s }));
        model.handleRemoteOutput(u"or: second\nPHP Notice: th"_s);
        // Severity is read from the joined text, so the held prefix plus "or: second" classify as
        // fatal.
        QCOMPARE(model.lines().last().severity(), LogSeverity::fatal);
        // The count is 2: the held "PHP Notice: th" is not yet counted.
        QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 2"_s);
        // Nothing more: shown after a short while, and counted.
        QTRY_COMPARE(model.lines().size(), 3);
        QCOMPARE(model.lines().last().text(), u"PHP Notice: th"_s);
        QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 3"_s);
        QCOMPARE(model.attributedOutput().lineCount(), 3);
        // What comes later is a line of its own; the terminator it starts with
        // ends the line shown.
        model.handleRemoteOutput(u"\nird\n"_s);
        // There are four lines, not five with an empty one: the leading LF does not start a new
        // empty line after the flushed text.
        QCOMPARE(numbered(model.lines()),
            numbered(1, { u"PHP Warning: first"_s, u"PHP Fatal error: second"_s, u"PHP Notice: th"_s, u"ird"_s }));
    }

    void lineThatNeverEndsIsShownInParts()
    {
        // Text without a terminator, in chunks closer together than the wait:
        // once it passes the limit, what has come is shown, and the rest waits again.
        Environment env;
        LogViewModel& model = env.makeModel();
        // Each chunk is just over half the limit. One alone stays held, while two together pass
        // the limit by two characters.
        const QString chunk(LogViewModel::heldRestLimit / 2 + 1, u'.');
        model.handleRemoteOutput(chunk);
        QVERIFY(model.lines().isEmpty());
        model.handleRemoteOutput(chunk);
        // The second chunk flushes both chunks as one line right away, without the timer: plain
        // QCOMPARE, no QTRY.
        QCOMPARE(model.lines().size(), 1);
        QCOMPARE(model.lines().first().text(), chunk + chunk);
        // "..end" does not join the flushed text; it starts a line of its own.
        model.handleRemoteOutput(u"..end\nnext\n"_s);
        QCOMPARE(numbered(model.lines()), numbered(1, { chunk + chunk, u"..end"_s, u"next"_s }));
    }

    void heldLineShowsWhenTheStreamEnds_data()
    {
        // 0, 1 and 2 select error, pause and stop in the branch chain of the test below.
        QTest::addColumn<int>("end");
        QTest::newRow("error") << 0;
        QTest::newRow("pause") << 1;
        QTest::newRow("stop") << 2;
    }

    void heldLineShowsWhenTheStreamEnds()
    {
        QFETCH(int, end);
        Environment env;
        LogViewModel& model = env.makeModel();
        SilentListener silent;
        serverWithFavourite(model, silent.port());
        // The event loop turns once after follow is switched on and before the open, so the stream
        // is opened with follow in effect.
        model.setFollowTail(true);
        QTest::qWait(0);
        model.openPath(u"/var/log/remote.log"_s, model.remoteServers().constFirst().id);
        // The silent listener keeps the client alive and connecting, so the chunks fed by hand
        // arrive while a client exists.
        QVERIFY(model.sshClient());
        model.handleRemoteOutput(u"whole\nunfinished"_s);
        // "unfinished" is held; only "whole" is shown.
        QCOMPARE(model.lines().size(), 1);
        if (end == 0) {
            model.handleRemoteError(u"connexion perdue"_s);
            QCOMPARE(model.statusLine(), u"Erreur SSH: connexion perdue"_s);
        } else if (end == 1) {
            model.setFollowTail(false);
            QTRY_COMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
        } else {
            model.stopAll();
        }
        // Each of the three endings flushes the held rest as a last line, without waiting for the
        // timer.
        QCOMPARE(numbered(model.lines()), numbered(1, { u"whole"_s, u"unfinished"_s }));
    }

    void chunkLinesAreRenderedWithCurrentColours()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        model.handleRemoteOutput(u"PHP Warning: one\nPHP Notice: two\n"_s);
        // The warning colour changes between the first and second chunks.
        model.preferences().setValue(PreferenceKeys::colorWarning, u"#123456"_s);
        model.handleRemoteOutput(u"PHP Warning: three\n"_s);
        const StyledText& text = model.attributedOutput();
        QCOMPARE(text.lineCount(), 3);
        // Each styled row carries its line number and a tab before the text, and a newline after
        // it.
        QCOMPARE(text.line(2).text, u"3\tPHP Warning: three\n"_s);
        // The severity layer of the line that came after the change.
        QCOMPARE(text.line(2).runs.first().foreground, QColor(0x12, 0x34, 0x56));
        // The line rendered before the change keeps its old colour: lines already rendered are not
        // redone.
        QVERIFY(text.line(0).runs.first().foreground != QColor(0x12, 0x34, 0x56));
        QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 3"_s);
    }

    void remoteCountIsPlainDigits()
    {
        const QLocale previous;
        // Under a French default locale, a count such as 1234 could be written with a group
        // separator. The status and line numbers must stay plain digits.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        Environment env;
        LogViewModel& model = env.makeModel();
        model.handleRemoteOutput(u"x\n"_s.repeated(1234));
        QCOMPARE(model.statusLine(), u"Remote Streaming • Lignes: 1234"_s);
        QCOMPARE(model.lines().last().number(), 1234);
        QLocale::setDefault(previous);
    }

    void remoteCommandReachesTailAsOneArgument_data()
    {
        QTest::addColumn<QString>("name");
        // The name holds spaces, quotes, command substitutions, backquotes, a backslash, a newline
        // and a variable. If the shell read any of them, extra files would appear or tail would
        // miss the file.
        QTest::newRow("shell characters") << u"a b'c$(touch PWNED);`touch PWNED2`\\d\ne \"f\" $HOME"_s;
        // Without the "--" in the command, tail would read this name as an option.
        QTest::newRow("leading dash") << u"-n 1"_s;
        // A name made only of single quotes checks how single quotes inside the quoted argument
        // are handled.
        QTest::newRow("only quotes") << u"'''"_s;
    }

    void remoteCommandReachesTailAsOneArgument()
    {
        QFETCH(QString, name);
        const std::unique_ptr<QTemporaryDir> dir = TestSupport::makeTempDir();
        QByteArray content;
        for (int i = 1; i <= 150; ++i)
            content += "line " + QByteArray::number(i) + '\n';
        TestSupport::writeFile(dir->filePath(name), content);

        QProcess shell;
        shell.setWorkingDirectory(dir->path());
        // A real /bin/sh runs the command in the temporary directory, so the relative name
        // resolves there. Follow is off, so tail exits.
        shell.start(u"/bin/sh"_s, { u"-c"_s, LogViewModel::remoteTailCommand(name, false) });
        QVERIFY(shell.waitForFinished(10'000));
        QCOMPARE(shell.exitCode(), 0);
        QCOMPARE(shell.readAllStandardOutput(), content.mid(content.indexOf("line 51\n")));
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList { name }); // nothing else ran
    }

    void remoteCommandFollowsOnlyWhenAsked()
    {
        // The path comes single-quoted after "--", and "-f" is added only when following.
        QCOMPARE(LogViewModel::remoteTailCommand(u"/var/log/a.log"_s, false), u"tail -n 100 -- '/var/log/a.log'"_s);
        QCOMPARE(LogViewModel::remoteTailCommand(u"/var/log/a.log"_s, true), u"tail -n 100 -f -- '/var/log/a.log'"_s);
    }

    void connectionFailureEndsTheStream()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        const ClosedPort closed;
        // The empty name makes the status fall back to the host address.
        const RemoteServer server = serverWithFavourite(model, closed.port(), QString());
        QSignalSpy clientChanges(&model, &LogViewModel::sshClientChanged);

        // The favourite's path handed over as a URL opens it remotely.
        model.openURL(QUrl::fromLocalFile(u"/var/log/remote.log"_s));
        QVERIFY(model.sshClient());
        QCOMPARE(model.statusLine(), u"Connexion SSH à 127.0.0.1..."_s); // no name: the host
        QCOMPARE(model.path(), std::optional<QString>(u"/var/log/remote.log"_s));
        // The refused connection may take up to 15 seconds to be reported as an SSH error.
        QTRY_VERIFY2_WITH_TIMEOUT(
            model.statusLine().startsWith(u"Erreur SSH: "_s), qPrintable(model.statusLine()), 15'000);
        QVERIFY(!model.statusLine().contains(u"not-a-real-password"_s));
        QVERIFY(!model.sshClient());
        // The client signal fires exactly twice: true when the client is created and false when
        // the failure drops it.
        QCOMPARE(clientChanges.size(), 2);
        QCOMPARE(clientChanges.at(0).first().toBool(), true);
        QCOMPARE(clientChanges.at(1).first().toBool(), false);
        // A stream that never connected adds no lines.
        QVERIFY(model.lines().isEmpty());
    }

    void lateReportsOfAReplacedClientActOnNothing()
    {
        Environment env;
        const QString log = env.writeLog(u"local.log"_s, "local\n");
        LogViewModel& model = env.makeModel();
        // The renders scheduled at construction are let pass so they cannot overwrite the status
        // checked at the end.
        QTest::qWait(800); // the construction's renders have passed
        const ClosedPort closed;
        const RemoteServer server = loopbackServer(closed.port());
        model.setRemoteServers({ server });
        model.openPath(u"/var/log/remote.log"_s, server.id);
        QVERIFY(model.sshClient());
        // One turn of the event loop lets the client start connecting to the closed port before it
        // is replaced.
        QTest::qWait(0);
        model.openPath(log); // stops and drops the client, whatever it reports later
        QVERIFY(!model.sshClient());
        // This gives the dropped client time to report its refused connection. The status and
        // lines must still be those of the local file.
        QTest::qWait(500);
        QCOMPARE(model.statusLine(), u"Lignes: 1"_s);
        QCOMPARE(numbered(model.lines()), numbered(1, { u"local"_s }));
    }

    void pauseAndResumeThroughTheFavourite()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        const SilentListener listener;
        const RemoteServer server = serverWithFavourite(model, listener.port());
        model.setFollowTail(true);
        QTest::qWait(0);
        model.openPath(u"/var/log/remote.log"_s, server.id);
        QVERIFY(model.sshClient());
        model.handleRemoteOutput(u"already here\n"_s);

        model.setFollowTail(false);
        QTRY_COMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
        QVERIFY(model.sshClient()); // kept while paused: the glow stays
        QCOMPARE(numbered(model.lines()), numbered(1, { u"already here"_s }));

        model.setFollowTail(true);
        // Resuming reopens through the favourite, so the status names the server "loopback" and
        // not its address.
        QTRY_COMPARE(model.statusLine(), u"Connexion SSH à loopback..."_s);
        // Lines are cleared by the reopen, not kept from before the pause.
        QVERIFY(model.lines().isEmpty()); // started again from scratch
        QVERIFY(model.sshClient());
        model.stopAll();
        QVERIFY(!model.sshClient());
    }

    void remoteLinesAfterTheOpenTakeTheCurrentAttributes()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        // Font size and wrapping are set before the open. The open clears the output, and the
        // lines appended later must carry these values, not defaults.
        model.setFontSize(21.0);
        model.setWrapLines(false);
        const SilentListener listener;
        const RemoteServer server = serverWithFavourite(model, listener.port());
        model.openPath(u"/var/log/remote.log"_s, server.id); // clears, then the stream appends
        model.handleRemoteOutput(u"PHP Warning: first\n"_s);
        QCOMPARE(model.attributedOutput().lineCount(), 1);
        QCOMPARE(model.attributedOutput().fontSize(), 21.0);
        QVERIFY(!model.attributedOutput().wrapLines());
        model.stopAll();
    }

    void connectingStatusOutlivesRendersWithoutLines()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        const SilentListener listener;
        const RemoteServer server = serverWithFavourite(model, listener.port());
        model.openPath(u"/var/log/remote.log"_s, server.id); // at launch: before the first render
        QCOMPARE(model.statusLine(), u"Connexion SSH à loopback..."_s);

        // The first render and the one after the lists' write-back.
        QSignalSpy renders(&model, &LogViewModel::attributedOutputWritten);
        // The test waits up to 5 seconds for at least two renders.
        QTRY_VERIFY_WITH_TIMEOUT(renders.size() >= 2, 5000);
        // Renders with no lines leave the connecting status in place instead of replacing it with
        // counts.
        QCOMPARE(model.statusLine(), u"Connexion SSH à loopback..."_s);
        QVERIFY(model.sshClient());

        // Once lines are there, a full render shows their counts.
        model.handleRemoteOutput(u"first\n"_s);
        model.render();
        // With lines present, a full render writes the local-style count status, with shown lines,
        // in place of the stream status.
        QCOMPARE(model.statusLine(), u"Lignes: 1 • Affichées: 1"_s);
        model.stopAll();
    }

    void pausedStatusOutlivesRendersWithoutLines()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        const SilentListener listener;
        const RemoteServer server = serverWithFavourite(model, listener.port());
        model.setFollowTail(true);
        QTest::qWait(0);
        model.openPath(u"/var/log/remote.log"_s, server.id);
        model.setFollowTail(false);
        QTRY_COMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
        model.render();
        // A render with no lines keeps the pause status, as the connecting status was kept above.
        QCOMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
        QVERIFY(model.sshClient());
        model.stopAll();
    }

    void remoteLogOpenedAtLaunchIsNotPaused()
    {
        Environment env;
        const SilentListener listener;
        const RemoteServer server = loopbackServer(listener.port());
        // The server is stored in preferences before the model is built, so the model gets it at
        // construction and not through setRemoteServers.
        env.preferences->setValue(PreferenceKeys::remoteServers, RemoteServer::encodeList({ server }));
        LogViewModel& model = env.makeModel();
        // Before the first turn of the event loop, as a file handed over at launch.
        model.openPath(u"/var/log/remote.log"_s, server.id);
        QStringList statuses;
        // Only statuses written after the open are recorded.
        connect(&model, &LogViewModel::statusLineWritten, this, [&](const QString& status) { statuses << status; });
        QTest::qWait(100);
        // Within 100 ms, no pause status may appear for a stream opened before the first turn of
        // the event loop.
        QVERIFY2(!statuses.contains(u"Pause (SSH déconnecté)"_s), qPrintable(statuses.join(u" | "_s)));
        QVERIFY(model.sshClient());
    }

    void followSwitchDeliversEachValueInOrder()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        const SilentListener listener;
        const RemoteServer server = serverWithFavourite(model, listener.port());
        model.openPath(u"/var/log/remote.log"_s, server.id);
        QTest::qWait(0);

        QStringList statuses;
        connect(&model, &LogViewModel::statusLineWritten, this, [&](const QString& status) { statuses << status; });
        // Both switches happen in one turn of the event loop, and each must take effect, not only
        // the last one.
        model.setFollowTail(true);
        model.setFollowTail(false); // both before the event loop turns
        QTRY_COMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
        // true reconnected (clear, then connecting), false paused: in that order.
        QCOMPARE(statuses, QStringList({ u"Vide"_s, u"Connexion SSH à loopback..."_s, u"Pause (SSH déconnecté)"_s }));
    }

    void resumeWithoutARemoteFavouriteDoesNothing()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        const SilentListener listener;
        const RemoteServer server = loopbackServer(listener.port());
        model.setRemoteServers({ server });
        model.openPath(u"/var/log/remote.log"_s, server.id); // no favourite names this path
        model.setFollowTail(true);
        QTest::qWait(0);
        model.setFollowTail(false);
        QTRY_COMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
        model.setFollowTail(true);
        // With no favourite, resuming has nothing to reopen. After 50 ms the status is still
        // paused and the client is kept.
        QTest::qWait(50);
        QCOMPARE(model.statusLine(), u"Pause (SSH déconnecté)"_s);
        QVERIFY(model.sshClient());
    }

    void aFailedRemoteLogIsNotFollowedLocally()
    {
        Environment env;
        const QString log = env.writeLog(u"local.log"_s, "local\n");
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        const ClosedPort closed;
        const RemoteServer server = loopbackServer(closed.port());
        model.setRemoteServers({ server });
        model.openPath(u"/var/log/remote.log"_s, server.id);
        QTRY_VERIFY_WITH_TIMEOUT(model.statusLine().startsWith(u"Erreur SSH: "_s), 15'000);
        // Switching follow on after the failure must not fall back to watching the local file
        // opened earlier.
        model.setFollowTail(true);
        QTest::qWait(0);
        QVERIFY(!model.isWatchingFile());
        // Text appended to that local file must not reach the view.
        TestSupport::appendFile(log, "not for this view\n");
        QTest::qWait(200);
        QVERIFY(model.lines().isEmpty());
    }
};

// The slots run in a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_LogViewModelStream)
#include "tst_LogViewModelStream.moc"
