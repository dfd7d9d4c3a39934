/*
 * Tests how the application delegate opens files and URLs handed to it, and when it starts its
 * update check at launch. Each test builds a DelegateFixture, which joins the delegate to the view
 * model and preferences of ViewModelFixture. It then calls openURLs, openFiles or openFile while a
 * StderrCapture collects the console lines. The tests compare those lines with the view model's
 * path, lines and status. In the remote cases a server on the port of a ClosedPort is registered,
 * so an SSH client appears and stays at its connecting status; stopAll ends it before the fixture
 * goes away.
 */
#include "AppDelegate.h"
#include "AppInfo.h"
#include "AppTestFixture.h"
#include "Updater.h"
#include "remote/RemoteTestSupport.h"
#include "support/LoopbackServer.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using AppTest::StderrCapture;
using AppTest::ViewModelFixture;

namespace {

struct DelegateFixture : ViewModelFixture
{
    // The delegate reaches the view model only through this lambda, which captures this. The base
    // ViewModelFixture is constructed before this member, so viewModel already exists when the
    // delegate is built.
    AppDelegate delegate { preferences, [this]() -> LogViewModel& { return viewModel; } };

    // Result presentation is switched off for every test that uses this fixture, before any check
    // can run.
    DelegateFixture() { delegate.updaterController().setPresentsResults(false); }
};

} // namespace

class TestAppDelegate : public QObject
{
    Q_OBJECT

private slots:
    void emptyListOpensNothing();
    void severalFilesOpenInTurnAndTheLastStays();
    void oneFileTakesTheOneFileRoute();
    void equivalentSpellingFindsTheFavourite();
    void remoteFavouriteWithThePathOpensOverSsh();
    void equivalentSpellingFindsTheRemoteFavouriteOnBothRoutes_data();
    void equivalentSpellingFindsTheRemoteFavouriteOnBothRoutes();
    void consoleLinesEscapeHandedOverNames();
    void backgroundCheckStartsThreeSecondsAfterLaunch();
};

void TestAppDelegate::emptyListOpensNothing()
{
    DelegateFixture f;
    StderrCapture console;
    // An empty list still writes a count line, with zero, and leaves the path unset.
    f.delegate.openURLs({});
    QCOMPARE(console.lines(), QStringList { u"📂 Ouverture de 0 fichier(s)"_s });
    QVERIFY(!f.viewModel.path());
}

void TestAppDelegate::severalFilesOpenInTurnAndTheLastStays()
{
    DelegateFixture f;
    const QString first = f.writeLog(u"first.log"_s, "a\nb\n");
    const QString second = f.writeLog(u"second.log"_s, "c\n");
    QStringList opened;
    // Records every path written, in order. This shows that the first file really opened before
    // the second one replaced it.
    connect(&f.viewModel, &LogViewModel::pathWritten, this,
        [&opened](const std::optional<QString>& path) { opened.append(path.value_or(QString())); });
    StderrCapture console;
    // Two paths take the several-files route: one count line, then one line per file. Each of
    // those lines gives the base name only, while the one-file route gives the full path.
    f.delegate.openFiles({ first, second });
    QCOMPARE(console.lines(),
        (QStringList { u"📂 Ouverture de 2 fichier(s)"_s, u"📂 Fichier: first.log"_s, u"📂 Fichier: second.log"_s }));
    QCOMPARE(opened, (QStringList { first, second }));
    // The last file opened stays; its single line "c" replaces the two lines of first.log.
    QCOMPARE(f.viewModel.path(), std::optional<QString>(second));
    QCOMPARE(f.viewModel.lines().size(), 1);
    QCOMPARE(f.viewModel.lines().first().text(), u"c"_s);
}

void TestAppDelegate::oneFileTakesTheOneFileRoute()
{
    DelegateFixture f;
    const QString path = f.writeLog(u"only one.log"_s, "x\ny\nz\n");
    StderrCapture console;
    // openFile returns true, and its console line carries the whole path.
    QVERIFY(f.delegate.openFile(path));
    QCOMPARE(console.lines(), QStringList { u"📂 Ouverture du fichier: "_s + path });
    QCOMPARE(f.viewModel.path(), std::optional<QString>(path));
    QCOMPARE(f.viewModel.lines().size(), 3);

    // A missing file is still "handled": the view model reports the failure.
    QVERIFY(f.delegate.openFile(f.dir->filePath(u"gone.log"_s)));
    QVERIFY(f.viewModel.statusLine().startsWith(u"Erreur d’ouverture: "_s));

    // openFiles with one path goes the same way.
    StderrCapture again;
    // A list with a single path takes the same route as openFile, so it writes the same one line.
    f.delegate.openFiles({ path });
    QCOMPARE(again.lines(), QStringList { u"📂 Ouverture du fichier: "_s + path });
}

void TestAppDelegate::equivalentSpellingFindsTheFavourite()
{
    DelegateFixture f;
    // The favourite is spelled with "é" as one character, the handed-over
    // path with "e" and a combining accent: the same text for the lookup.
    const QString composed = f.writeLog(u"caf\u00e9.log"_s, "one\n");
    // The NFD form must differ from the composed name. If the two were equal, the lookup would not
    // be exercised.
    const QString decomposed = composed.normalized(QString::NormalizationForm_D);
    QVERIFY(composed != decomposed);
    f.viewModel.setFavorites({ { QUuid::createUuid(), u"Café"_s, composed, std::nullopt } });

    f.delegate.openURLs({ QUrl::fromLocalFile(decomposed) });
    // The favourite was found, so the path set is the favourite's spelling and not the decomposed
    // one that was handed over.
    QCOMPARE(f.viewModel.path(), std::optional<QString>(composed));
    QCOMPARE(f.viewModel.lines().size(), 1);

    // Without a favourite the path is opened as it is given.
    f.viewModel.setFavorites({});
    f.delegate.openURLs({ QUrl::fromLocalFile(decomposed) });
    QCOMPARE(f.viewModel.path(), std::optional<QString>(decomposed));
}

void TestAppDelegate::remoteFavouriteWithThePathOpensOverSsh()
{
    DelegateFixture f;
    const QString path = f.writeLog(u"shared.log"_s, "local line\n");
    const ClosedPort closed;
    // The server points at the port held by the ClosedPort, so the client stays at its connecting
    // status. The password is never used.
    const RemoteServer server = loopbackServer(closed.port(), u"Banc d’essai"_s, u"unused"_s);
    f.viewModel.setRemoteServers({ server });
    f.viewModel.setFavorites({ { QUuid::createUuid(), u"Distant"_s, path, server.id } });
    QSignalSpy clients(&f.viewModel, &LogViewModel::sshClientChanged);

    const QString connecting = u"Connexion SSH à Banc d’essai..."_s;
    f.delegate.openURLs({ QUrl::fromLocalFile(path) });
    QVERIFY(!clients.isEmpty());
    // The signal's first argument is true when a client comes up.
    QCOMPARE(clients.first().first().toBool(), true);
    QVERIFY(f.viewModel.lines().isEmpty()); // not read as the local file
    QCOMPARE(f.viewModel.statusLine(), connecting);
    // The client is stopped before the second route is tried, so the spy only sees what openFile
    // causes.
    f.viewModel.stopAll();

    // The one-file route looks the favourite up the same way.
    clients.clear();
    QVERIFY(f.delegate.openFile(path));
    QVERIFY(!clients.isEmpty());
    QCOMPARE(f.viewModel.statusLine(), connecting);
    f.viewModel.stopAll();
}

void TestAppDelegate::equivalentSpellingFindsTheRemoteFavouriteOnBothRoutes_data()
{
    QTest::addColumn<bool>("withAnotherFile"); // two files take the several-files route
    // Each row runs the whole test once. The "several files" row puts another file before the
    // favourite's path.
    QTest::newRow("one file") << false;
    QTest::newRow("several files") << true;
}

void TestAppDelegate::equivalentSpellingFindsTheRemoteFavouriteOnBothRoutes()
{
    QFETCH(bool, withAnotherFile);
    DelegateFixture f;
    // The file's name is spelled with "e" and a combining accent, the remote
    // favourite's path with "é" as one character.
    const QString decomposed = f.writeLog(u"re\u0301sume\u0301.log"_s, "local line\n");
    const QString composed = decomposed.normalized(QString::NormalizationForm_C);
    QVERIFY(composed != decomposed);
    const ClosedPort closed;
    const RemoteServer server = loopbackServer(closed.port(), u"Banc d’essai"_s, u"unused"_s);
    f.viewModel.setRemoteServers({ server });
    f.viewModel.setFavorites({ { QUuid::createUuid(), u"Distant"_s, composed, server.id } });

    QStringList handed;
    // The other file goes first, so the remote favourite is opened last and its state is what the
    // checks below see.
    if (withAnotherFile)
        handed.append(f.writeLog(u"other.log"_s, "other\n"));
    handed.append(decomposed);
    f.delegate.openFiles(handed);
    // Opened as the remote favourite, not read as the local file.
    QVERIFY(f.viewModel.sshClient());
    QCOMPARE(f.viewModel.path(), std::optional<QString>(composed));
    QCOMPARE(f.viewModel.statusLine(), u"Connexion SSH à Banc d’essai..."_s);
    QVERIFY(f.viewModel.lines().isEmpty());
    f.viewModel.stopAll();
}

void TestAppDelegate::consoleLinesEscapeHandedOverNames()
{
    DelegateFixture f;
    // The file name contains control characters and a line break. escaped and escapedName hold the
    // same name as expected on the console, with each of those characters written as a backslash
    // escape.
    const QString crafted = f.dir->filePath(u"\x1b]0;owned\x07\x1b[2Jx\u009b1m\nlog"_s);
    const QString escaped = f.dir->filePath(u"\\x1b]0;owned\\x07\\x1b[2Jx\\x9b1m\\nlog"_s);
    const QString escapedName = u"\\x1b]0;owned\\x07\\x1b[2Jx\\x9b1m\\nlog"_s;
    StderrCapture console;
    // One path goes through the one-file route, which prints the whole escaped path. The same path
    // given twice takes the several-files route, which prints a count and the escaped name once
    // per entry.
    f.delegate.openFiles({ crafted });
    f.delegate.openFiles({ crafted, crafted });
    QCOMPARE(console.lines(),
        (QStringList { u"📂 Ouverture du fichier: "_s + escaped, u"📂 Ouverture de 2 fichier(s)"_s,
            u"📂 Fichier: "_s + escapedName, u"📂 Fichier: "_s + escapedName }));
}

void TestAppDelegate::backgroundCheckStartsThreeSecondsAfterLaunch()
{
    AppTest::LocalHttpFeed feed;
    // The feed answers with the running version, so the check finds nothing newer.
    feed.respond(200,
        R"({"version": ")" + AppInfo::version().toUtf8() + R"(", "url": "https://ferrowick.example.org/download"})");
    DelegateFixture f;
    // The feed is set in the preferences before launch, so the delayed check reads it.
    f.preferences.setValue(AppInfo::updateFeedKey(), feed.url());
    QSignalSpy finished(&f.delegate.updaterController(), &Updater::checkFinished);
    StderrCapture console;

    f.delegate.applicationDidFinishLaunching();
    // A file handed over meanwhile changes nothing to the check.
    f.delegate.openFile(f.writeLog(u"meanwhile.log"_s, "x\n"));
    // After 2.5 s no request has reached the feed yet; the next QTRY waits up to 5 s more for the
    // first one. Together they bracket the delay at about three seconds.
    QTest::qWait(2500);
    QCOMPARE(feed.requestCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(feed.requestCount(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().at(1).toBool(), false); // a background check
    QVERIFY(console.lines().contains(u"✅ Ferrowick Updater - Vérification des mises à jour lancée"_s));
    // Another half second passes without a second request.
    QTest::qWait(500);
    QCOMPARE(feed.requestCount(), 1); // once per launch
}

QTEST_MAIN(TestAppDelegate)
#include "tst_AppDelegate.moc"
