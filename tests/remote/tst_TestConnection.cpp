// SSHClient::testConnection: a TCP connection to 127.0.0.1, closed at once.

#include "SSHClient.h"
#include "remote/RemoteTestSupport.h"

#include <QElapsedTimer>
#include <QTest>
#include <limits>

using namespace RemoteTestSupport;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Collects the completions of one test.
struct Outcome {
    // Guards every field below, because the completion runs on another thread.
    std::mutex mutex;
    std::condition_variable done;
    // Counts completions. The tests expect exactly one, and wait treats any count above zero as
    // done.
    int calls = 0;
    bool success = false;
    QString message;
    // The thread the completion ran on, compared with the test's own to show it came from
    // elsewhere.
    std::thread::id thread;

    // The lambda captures this, so the Outcome must stay alive until the completion has run; each
    // test keeps it until it has waited.
    SSHClient::TestCompletion completion()
    {
        return [this](bool ok, const QString& text) {
            std::lock_guard lock(mutex);
            calls += 1;
            success = ok;
            message = text;
            thread = std::this_thread::get_id();
            // Notified while the lock is still held, so wait's predicate sees the new count.
            done.notify_all();
        };
    }
    bool wait(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(mutex);
        // True once a completion has come, false if the timeout passed first. The predicate also
        // catches a completion that ran before wait was called.
        return done.wait_for(lock, timeout, [this] { return calls > 0; });
    }
};

} // namespace

class tst_TestConnection : public QObject {
    Q_OBJECT

private slots:
    void listeningPortSucceeds_data();
    void listeningPortSucceeds();
    void closedPortIsRefusedAtOnce();
    void silentHostTimesOutAfterFiveSeconds();
    void badInput_data();
    void badInput();
    void testsRunSideBySide();
};

void tst_TestConnection::listeningPortSucceeds_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("address") << u"127.0.0.1"_s;
    QTest::newRow("host name") << u"localhost"_s;
}

void tst_TestConnection::listeningPortSucceeds()
{
    QFETCH(QString, host);
    Listener listener; // accepts nothing and speaks no SSH: reachable is enough
    Outcome outcome;
    // Only reachability is asked for; the listener never speaks SSH.
    SSHClient::testConnection({ host, listener.port(), u"root"_s, {} }, outcome.completion());
    QVERIFY(outcome.wait(10s));
    QVERIFY2(outcome.success, qPrintable(outcome.message));
    QCOMPARE(outcome.message, u"Connexion réussie !"_s);
    // The completion runs on a thread other than the test's.
    QVERIFY(outcome.thread != std::this_thread::get_id());
    // The connection was closed at once: the listener sees it ended.
    QVERIFY(listener.acceptOne(1s));
    QVERIFY(listener.lastPeerClosed());
    // Exactly one completion.
    QCOMPARE(outcome.calls, 1);
}

void tst_TestConnection::closedPortIsRefusedAtOnce()
{
    const ClosedPort closed;
    // Reserved: no other test's listener can take it while this one runs.
    QVERIFY(!canListenOn(closed.port()));
    Outcome outcome;
    SSHClient::testConnection({ u"127.0.0.1"_s, closed.port(), u"root"_s, u"pw"_s }, outcome.completion());
    // A refusal comes well within 2 s.
    QVERIFY(outcome.wait(2s));
    QVERIFY(!outcome.success);
    QVERIFY2(outcome.message.startsWith(u"Erreur : "_s), qPrintable(outcome.message));
    QVERIFY2(outcome.message.contains(u"refusée"_s), qPrintable(outcome.message));
}

void tst_TestConnection::silentHostTimesOutAfterFiveSeconds()
{
    Listener silent(0);
    silent.fillAcceptQueue();
    Outcome outcome;
    QElapsedTimer timer;
    timer.start();
    SSHClient::testConnection({ u"127.0.0.1"_s, silent.port(), u"root"_s, {} }, outcome.completion());
    // A 15 s wait for a 5-second limit.
    QVERIFY(outcome.wait(15s));
    const qint64 elapsed = timer.elapsed();
    QVERIFY(!outcome.success);
    QVERIFY2(outcome.message.startsWith(u"Erreur : "_s) && outcome.message.contains(u"5 secondes"_s),
        qPrintable(outcome.message));
    // Between 4.5 and 9 s: the 5-second limit, neither an early failure nor a far later one.
    QVERIFY2(elapsed >= 4500 && elapsed < 9000, qPrintable(QString::number(elapsed)));
    QCOMPARE(outcome.calls, 1);
}

void tst_TestConnection::badInput_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<qint64>("port");
    QTest::addColumn<QString>("expected");
    QTest::newRow("port 0") << u"127.0.0.1"_s << qint64(0) << u"Erreur : Port invalide : 0"_s;
    QTest::newRow("port 70000") << u"127.0.0.1"_s << qint64(70000) << u"Erreur : Port invalide : 70000"_s;
    QTest::newRow("port -1") << u"127.0.0.1"_s << qint64(-1) << u"Erreur : Port invalide : -1"_s;
    // The message prints the full value, not a clipped one.
    QTest::newRow("largest qint64") << u"127.0.0.1"_s << std::numeric_limits<qint64>::max()
                                    << u"Erreur : Port invalide : 9223372036854775807"_s;
    QTest::newRow("smallest qint64") << u"127.0.0.1"_s << std::numeric_limits<qint64>::min()
                                     << u"Erreur : Port invalide : -9223372036854775808"_s;
    // 65536 is 0 in 16 bits, yet it must be reported with its own value.
    QTest::newRow("port 65536 (wraps to 0)") << u"127.0.0.1"_s << qint64(65536) << u"Erreur : Port invalide : 65536"_s;
    QTest::newRow("empty host") << QString() << qint64(22) << u"Erreur : Aucun hôte indiqué"_s;
    QTest::newRow("NUL in the host") << u"127.0.0.1\u0000x"_s << qint64(22) << u"Erreur : Nom d’hôte invalide"_s;
}

void tst_TestConnection::badInput()
{
    QFETCH(QString, host);
    QFETCH(qint64, port);
    QFETCH(QString, expected);
    Outcome outcome;
    SSHClient::testConnection({ host, port, u"root"_s, {} }, outcome.completion());
    QVERIFY(outcome.wait(5s));
    QVERIFY(!outcome.success);
    // startsWith, because the message may add detail after the expected text.
    QVERIFY2(outcome.message.startsWith(expected), qPrintable(outcome.message));
    // Even input refused at once is answered on another thread.
    QVERIFY(outcome.thread != std::this_thread::get_id());
    QCOMPARE(outcome.calls, 1);
}

void tst_TestConnection::testsRunSideBySide()
{
    // A slow test does not hold up a quick one.
    Listener silent(0);
    silent.fillAcceptQueue();
    Listener open;
    Outcome slow;
    Outcome quick;
    // The slow test starts first, yet the quick one must finish within 2 s while the slow one
    // still has no completion.
    SSHClient::testConnection({ u"127.0.0.1"_s, silent.port(), u"root"_s, {} }, slow.completion());
    SSHClient::testConnection({ u"127.0.0.1"_s, open.port(), u"root"_s, {} }, quick.completion());
    QVERIFY(quick.wait(2s));
    QVERIFY(quick.success);
    QCOMPARE(slow.calls, 0);
    // The slow test then ends on its own limit, with a failure.
    QVERIFY(slow.wait(15s));
    QVERIFY(!slow.success);
}

QTEST_GUILESS_MAIN(tst_TestConnection)
#include "tst_TestConnection.moc"
