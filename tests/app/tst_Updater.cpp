/*
 * Tests an updater that reads a JSON feed over HTTP, compares the feed's version with its own and
 * reports one result through its checkFinished signal. Most tests build an UpdaterFixture whose
 * preference store on a temporary file names the feed address, start a check, and take the result
 * that the spy caught. The data rows cover version ordering, feed bodies and HTTP statuses, bad
 * addresses, a closed port, an oversized body, and a user's check that joins a background one.
 */
#include "AppInfo.h"
#include "AppTestFixture.h"
#include "PreferenceStore.h"
#include "Updater.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using namespace Qt::StringLiterals;
using AppTest::LocalHttpFeed;

// Declared so that Outcome can sit in a QVariant, which the QTest data column and QFETCH in
// feedAnswers need.
Q_DECLARE_METATYPE(Updater::Outcome)

namespace {

// Members are built in declaration order: the directory before the store that lives in it, the
// store before the updater that reads it, and the updater before the spy on its signal.
struct UpdaterFixture
{
    std::unique_ptr<QTemporaryDir> dir = TestSupport::makeTempDir();
    PreferenceStore settings { dir->filePath(u"settings.conf"_s) };
    // The updater runs as 1.4.2, so in feedAnswers "1.5.0" is newer while "1.4.2" and "1.4.1"
    // count as up to date.
    Updater updater { settings, u"1.4.2"_s };
    QSignalSpy finished { &updater, &Updater::checkFinished };

    // Set before any check starts, so every check in these tests runs with presenting off.
    UpdaterFixture() { updater.setPresentsResults(false); }

    Updater::Result waitForResult()
    {
        // A result already caught is taken without waiting. Otherwise the spy waits up to 20 s,
        // and a timeout ends the whole run rather than one row.
        if (finished.isEmpty() && !finished.wait(20000))
            qFatal("the update check never finished");
        // takeFirst removes the caught signal, so a later call waits for the next one; argument 0
        // is the Result.
        return finished.takeFirst().at(0).value<Updater::Result>();
    }
};

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

private slots:
    // Registered so the spy can keep a Result among the signal's arguments.
    void initTestCase() { qRegisterMetaType<Updater::Result>(); }
    void compareVersions_data();
    void compareVersions();
    void feedAnswers_data();
    void feedAnswers();
    void noFeedSaysSoPlainly();
    void feedAddressMustBeAWebAddress_data();
    void feedAddressMustBeAWebAddress();
    void unreachableFeedIsAFailure();
    void oversizedFeedIsRefused();
    void backgroundCheckOnlyCountsForTheUserWhenAsked();
};

void TestUpdater::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    QTest::newRow("same") << u"1.4.2"_s << u"1.4.2"_s << 0;
    QTest::newRow("patch newer") << u"1.4.10"_s << u"1.4.9"_s << 1;
    // As text "1.10" sorts before "1.9", but segment by segment 10 > 9.
    QTest::newRow("not text order") << u"1.10"_s << u"1.9"_s << 1;
    QTest::newRow("minor older") << u"1.3.9"_s << u"1.4.0"_s << -1;
    // "2" equals "2.0.0" because its absent minor and patch segments are taken as 0.
    QTest::newRow("missing segments are zero") << u"2"_s << u"2.0.0"_s << 0;
    QTest::newRow("major") << u"10.0"_s << u"9.99.99"_s << 1;
}

void TestUpdater::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int result = Updater::compareVersions(a, b);
    // Folds any magnitude to -1, 0 or 1: a result of 7 gives 1 - 0 = 1, so only the sign is
    // compared.
    QCOMPARE((result > 0) - (result < 0), sign);
}

void TestUpdater::feedAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Updater::Outcome>("outcome");
    QTest::addColumn<QString>("latest");

    // The download page shared by most rows; rows that leave it out or replace it must fail.
    const QByteArray page = R"("url": "https://ferrowick.example.org/download")";
    QTest::newRow("newer version") << 200 << QByteArray(R"({"version": "1.5.0", )" + page + "}")
                                   << Updater::Outcome::updateAvailable << u"1.5.0"_s;
    QTest::newRow("same version") << 200 << QByteArray(R"({"version": "1.4.2", )" + page + "}")
                                  << Updater::Outcome::upToDate << u"1.4.2"_s;
    QTest::newRow("older version") << 200 << QByteArray(R"({"version": "1.4.1", )" + page + "}")
                                   << Updater::Outcome::upToDate << u"1.4.1"_s;
    QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>") << Updater::Outcome::failed << QString();
    QTest::newRow("JSON array") << 200 << QByteArray("[1, 2]") << Updater::Outcome::failed << QString();
    QTest::newRow("no version") << 200 << QByteArray("{" + page + "}") << Updater::Outcome::failed << QString();
    QTest::newRow("version not a number")
        << 200 << QByteArray(R"({"version": "latest", )" + page + "}") << Updater::Outcome::failed << QString();
    QTest::newRow("no page") << 200 << QByteArray(R"({"version": "9.0"})") << Updater::Outcome::failed << QString();
    QTest::newRow("page that is no web address")
        << 200 << QByteArray(R"({"version": "9.0", "url": "file:///tmp/installer.sh"})") << Updater::Outcome::failed
        << QString();
    // Only a 2xx body is read: the 500 row carries a valid newer feed and still fails.
    QTest::newRow("not found") << 404 << QByteArray("missing") << Updater::Outcome::failed << QString();
    QTest::newRow("server error") << 500 << QByteArray(R"({"version": "9.0", )" + page + "}")
                                  << Updater::Outcome::failed << QString();
}

void TestUpdater::feedAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Updater::Outcome, outcome);
    QFETCH(QString, latest);
    LocalHttpFeed feed;
    feed.respond(status, body);
    UpdaterFixture f;
    f.settings.setValue(AppInfo::updateFeedKey(), feed.url());

    f.updater.checkForUpdates();
    // The check is still running right after the call, so the result can only come from the event
    // loop.
    QVERIFY(f.updater.isChecking());
    const Updater::Result result = f.waitForResult();
    QCOMPARE(result.outcome, outcome);
    QCOMPARE(result.latestVersion, latest);
    QVERIFY(!result.message.isEmpty());
    // Exactly one GET per check, on the feed's path.
    QCOMPARE(feed.requestCount(), 1);
    QVERIFY(feed.lastRequest().startsWith("GET /feed.json HTTP/1.1"));
    QVERIFY(!f.updater.isChecking());
    if (outcome == Updater::Outcome::updateAvailable) {
        QCOMPARE(result.downloadPage, QUrl(u"https://ferrowick.example.org/download"_s));
        QVERIFY(result.message.contains(u"1.5.0"_s));
        QVERIFY(result.message.contains(u"1.4.2"_s));
    }
    if (outcome == Updater::Outcome::failed) {
        QVERIFY(result.message.startsWith(u"La vérification des mises à jour a échoué"_s));
        QVERIFY(result.downloadPage.isEmpty());
    }
    // A 4xx or 5xx status is quoted in the message, for example "404".
    if (status >= 400)
        QVERIFY(result.message.contains(QString::number(status)));
}

void TestUpdater::noFeedSaysSoPlainly()
{
    UpdaterFixture f;
    QVERIFY(f.updater.feedAddress().isEmpty());
    f.updater.checkForUpdates();
    // Told after the call, like any other outcome.
    QVERIFY(f.finished.isEmpty());
    const Updater::Result result = f.waitForResult();
    QCOMPARE(result.outcome, Updater::Outcome::noFeed);
    QVERIFY(result.message.startsWith(u"Aucune adresse de mises à jour n’est configurée"_s));
}

void TestUpdater::feedAddressMustBeAWebAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("file") << u"file:///etc/passwd"_s;
    QTest::newRow("ftp") << u"ftp://127.0.0.1/feed.json"_s;
    QTest::newRow("no scheme") << u"127.0.0.1/feed.json"_s;
    QTest::newRow("no host") << u"http:///feed.json"_s;
}

// Each address is refused without a request, and the message quotes the address as it was set.
void TestUpdater::feedAddressMustBeAWebAddress()
{
    QFETCH(QString, address);
    UpdaterFixture f;
    f.settings.setValue(AppInfo::updateFeedKey(), address);
    f.updater.checkForUpdates();
    const Updater::Result result = f.waitForResult();
    QCOMPARE(result.outcome, Updater::Outcome::failed);
    QVERIFY(result.message.contains(address));
}

void TestUpdater::unreachableFeedIsAFailure()
{
    // A port on 127.0.0.1 that was just free: nobody listens there.
    quint16 port = 0;
    {
        // Port 0 lets the system pick a free port. The probe is destroyed at the end of the block,
        // so the port is closed before the check connects.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    UpdaterFixture f;
    f.settings.setValue(AppInfo::updateFeedKey(), u"http://127.0.0.1:%1/feed.json"_s.arg(port));
    f.updater.checkForUpdates();
    const Updater::Result result = f.waitForResult();
    QCOMPARE(result.outcome, Updater::Outcome::failed);
}

void TestUpdater::oversizedFeedIsRefused()
{
    LocalHttpFeed feed;
    // About 200 KiB of padding inside a valid newer feed, so only the body's size can explain the
    // failure.
    feed.respond(
        200, R"({"version": "9.0", "url": "https://e.example.org", "pad": ")" + QByteArray(200 * 1024, 'x') + "\"}");
    UpdaterFixture f;
    f.settings.setValue(AppInfo::updateFeedKey(), feed.url());
    f.updater.checkForUpdates();
    const Updater::Result result = f.waitForResult();
    QCOMPARE(result.outcome, Updater::Outcome::failed);
    QVERIFY(result.message.contains(u"volumineuse"_s));
}

void TestUpdater::backgroundCheckOnlyCountsForTheUserWhenAsked()
{
    LocalHttpFeed feed;
    feed.respond(200, R"({"version": "1.4.2", "url": "https://ferrowick.example.org/download"})");
    UpdaterFixture f;
    f.settings.setValue(AppInfo::updateFeedKey(), feed.url());

    f.updater.checkForUpdatesInBackground();
    // The isEmpty test also accepts a signal that arrived before wait began; argument 1 false
    // means this result was not for the user.
    QCOMPARE(f.finished.wait(20000) || !f.finished.isEmpty(), true);
    QCOMPARE(f.finished.first().at(1).toBool(), false);
    f.finished.clear();

    // The user asks while a background check runs: that check answers the user.
    f.updater.checkForUpdatesInBackground();
    // The user's call joins the running background check: one signal, flagged true, and the total
    // of two requests shows the call sent none of its own.
    f.updater.checkForUpdates();
    QVERIFY(f.finished.wait(20000) || !f.finished.isEmpty());
    QCOMPARE(f.finished.size(), 1);
    QCOMPARE(f.finished.first().at(1).toBool(), true);
    QCOMPARE(feed.requestCount(), 2);
}

QTEST_MAIN(TestUpdater)
#include "tst_Updater.moc"
