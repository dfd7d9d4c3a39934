// What the password bookkeeping decides on its own: against the real Secret
// Service, and against a store that fails every call (no session bus, in a
// child process).

#include "ServerPasswordStore.h"
#include "ServerPasswordSync.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// failingStoreChild skips unless this is set; failingStore sets it only in the child it starts.
const QString failingStoreVariable = u"FERROWICK_TEST_FAILING_STORE"_s;

QString uniqueServiceName()
{
    // A fresh service name per call, so entries from separate runs or stores never collide.
    return u"FerrowickTest-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

class tst_ServerPasswordSync : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_service = uniqueServiceName(); }

    // A server that already carries a password in the list keeps it on load, even when the store
    // holds another. Saving then writes the list's password into the store, and keepPasswordFor is
    // empty because the store took it.
    void legacyMemberWinsOverTheEntry()
    {
        ServerPasswordStore store(m_service, std::chrono::seconds(10));
        RemoteServer server = loopbackServer(22, u"legacy"_s, u"from-the-list"_s);
        QVERIFY(store.setPassword(server.id, u"from-the-store"_s));
        ServerPasswordSync sync(store);
        QList<RemoteServer> servers { server };
        sync.load(servers);
        QCOMPARE(servers.first().password, std::optional<QString>(u"from-the-list"_s));

        const std::optional<ServerPasswordSync::Saved> saved = sync.save(servers);
        QVERIFY(saved);
        // Nothing has to stay in the stored list, because the store accepted the password.
        QVERIFY(saved->keepPasswordFor.isEmpty());
        QCOMPARE(store.password(server.id), std::optional<QString>(u"from-the-list"_s));
        store.removePassword(server.id);
    }

    void twinElementFollowsTheFirst()
    {
        // A hand-edited list may hold one id twice: the first element's
        // password is the entry's, the twin's is not written over it.
        ServerPasswordStore store(m_service, std::chrono::seconds(10));
        ServerPasswordSync sync(store);
        const RemoteServer first = loopbackServer(22, u"first"_s, u"one"_s);
        RemoteServer twin = first;
        twin.name = u"twin"_s;
        twin.password = u"two"_s;
        // Both elements share one id. The entry must end up with "one", the first element's
        // password, and the twin causes no unsaved name.
        const std::optional<ServerPasswordSync::Saved> saved = sync.save({ first, twin });
        QVERIFY(saved);
        QVERIFY(saved->unsavedNames.isEmpty());
        QCOMPARE(store.password(first.id), std::optional<QString>(u"one"_s));
        store.removePassword(first.id);
    }

    // Each row is checked against the state saved in needsSave. A rename alone, or a new server
    // without a password, needs no save. A changed password, a removed server that had one, or a
    // new server with one does.
    void needsSave_data()
    {
        QTest::addColumn<QList<RemoteServer>>("servers");
        QTest::addColumn<bool>("expected");
        const QList<RemoteServer> saved = savedServers();
        QTest::newRow("as saved") << saved << false;
        QList<RemoteServer> changed = saved;
        changed[0].password = u"changed"_s;
        QTest::newRow("password changed") << changed << true;
        QList<RemoteServer> renamed = saved;
        renamed[0].name = u"renamed"_s;
        QTest::newRow("renamed only") << renamed << false;
        QTest::newRow("server with a password deleted") << saved.mid(1) << true;
        QTest::newRow("server added without password")
            << (saved + QList { loopbackServer(22, u"new"_s, std::nullopt) }) << false;
        QTest::newRow("server added with a password") << (saved + QList { loopbackServer(22, u"new"_s) }) << true;
    }

    void needsSave()
    {
        QFETCH(QList<RemoteServer>, servers);
        QFETCH(bool, expected);
        ServerPasswordStore store(m_service, std::chrono::seconds(10));
        ServerPasswordSync sync(store);
        const QList<RemoteServer> saved = savedServers();
        // This save records the baseline that needsSave compares against.
        QVERIFY(sync.save(saved));
        QCOMPARE(sync.needsSave(servers), expected);
        // Saving an empty list removes the entries written above, which doubles as the test's
        // cleanup and is checked on the next line.
        QVERIFY(sync.save({}));
        QCOMPARE(store.password(saved.first().id), std::nullopt);
    }

    // Runs failingStoreChild in a child process whose bus address names a socket that does not
    // exist, so every store call there fails at once.
    void failingStore()
    {
        const auto dir = TestSupport::makeTempDir();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(failingStoreVariable, u"1"_s);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + dir->filePath(u"no-bus"_s));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { u"failingStoreChild"_s });
        // The child's output, stderr included, is the failure message below, so a failing child's
        // QTest log shows up in this test's report.
        QVERIFY(child.waitForFinished(60'000));
        const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        // The exit code alone cannot tell a pass from a QSKIP, which also exits 0. The PASS line
        // proves the child really ran its checks.
        QVERIFY2(output.contains("PASS   : tst_ServerPasswordSync::failingStoreChild()"), output.constData());
    }

    // Runs only as the child of failingStore: every call of the store fails
    // at once. A legacy password stays in the stored list until the store
    // takes it, unless the user changed it; every other password the store
    // did not take is told once, and again when it changes.
    void failingStoreChild()
    {
        if (!qEnvironmentVariableIsSet(qPrintable(failingStoreVariable)))
            QSKIP("runs as a child process of failingStore");
        // The 3 s timeout is never reached here: with no socket, every call fails immediately.
        ServerPasswordStore store(uniqueServiceName(), std::chrono::seconds(3));
        ServerPasswordSync sync(store);
        QList<RemoteServer> servers { loopbackServer(22, u"ancien"_s, u"l3gacy"_s),
            loopbackServer(22, u"sans"_s, std::nullopt) };
        sync.load(servers);
        QCOMPARE(servers.at(0).password, std::optional<QString>(u"l3gacy"_s));
        QCOMPARE(servers.at(1).password, std::nullopt);
        const QUuid legacyId = servers.at(0).id;

        // Holds one save's inputs (the two passwords) and what that save must report: the ids kept
        // in the list and the names told once.
        struct Step
        {
            const char* what;
            std::optional<QString> legacyPassword;
            std::optional<QString> otherPassword;
            QList<QUuid> kept;
            QStringList told;
        };
        // The steps run in order on one sync, so each depends on the ones before. The legacy id is
        // kept until its password changes. Each new value is told once, so repeating n3w tells
        // nothing and going back to l3gacy tells again. A first password for "sans" is also told
        // once.
        const QList<Step> steps {
            { "as loaded", u"l3gacy"_s, std::nullopt, { legacyId }, {} },
            { "saved again", u"l3gacy"_s, std::nullopt, { legacyId }, {} },
            { "legacy password changed", u"n3w"_s, std::nullopt, {}, { u"ancien"_s } },
            { "the same again", u"n3w"_s, std::nullopt, {}, {} },
            { "changed back", u"l3gacy"_s, std::nullopt, {}, { u"ancien"_s } },
            { "other server given one", u"l3gacy"_s, u"p"_s, {}, { u"sans"_s } },
            { "both again", u"l3gacy"_s, u"p"_s, {}, {} },
        };
        for (const Step& step : steps) {
            servers[0].password = step.legacyPassword;
            servers[1].password = step.otherPassword;
            const std::optional<ServerPasswordSync::Saved> saved = sync.save(servers);
            QVERIFY2(saved, step.what);
            QVERIFY2(saved->keepPasswordFor == step.kept, step.what);
            QVERIFY2(saved->unsavedNames == step.told, step.what);
            // The failing store never takes a password, so a save stays needed after every step.
            QVERIFY2(sync.needsSave(servers), step.what);
        }
    }

private:
    // Two servers, one with a password and one without, saved in each case.
    QList<RemoteServer> savedServers()
    {
        // Built once and cached, so needsSave_data and needsSave both work with the very same
        // servers.
        if (m_saved.isEmpty())
            m_saved = { loopbackServer(22, u"with"_s, u"pw"_s), loopbackServer(22, u"without"_s, std::nullopt) };
        return m_saved;
    }

    QString m_service;
    QList<RemoteServer> m_saved;
};

QTEST_GUILESS_MAIN(tst_ServerPasswordSync)
#include "tst_ServerPasswordSync.moc"
