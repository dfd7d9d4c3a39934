// KnownHostKeyStore on real files.

#include "KnownHostKeyStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTest>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using Key = KnownHostKeyStore::Key;
using Verdict = KnownHostKeyStore::Verdict;

namespace {

// Two keys of one type that differ only in their key text, and a third of another type, so that a
// changed key can be tried both within a type and across types.
const Key ed25519A { "ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyNumberOneForTestsOnly0123456789ab" };
const Key ed25519B { "ssh-ed25519", "AAAAC3NzaC1lZDI1NTE5AAAAIFakeKeyNumberTwoForTestsOnly0123456789ab" };
const Key ecdsa { "ecdsa-sha2-nistp256", "AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBFakeEcdsaKey" };

// Yields the whole file, or an empty array when it cannot be opened, so a missing file and an
// empty one compare alike.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// init() runs before each test and gives it a fresh folder, so every test starts with no file at
// all.
class tst_KnownHostKeyStore : public QObject {
    Q_OBJECT

private slots:
    void init();

    void defaultFileIsInTheDataFolder();
    void missingFileReadsAsUnknown();
    void firstKeyIsRecordedPrivately();
    void sameKeyIsKnown();
    void otherKeyIsRefusedAndRecordStays_data();
    void otherKeyIsRefusedAndRecordStays();
    void hostAndPortAreSeparate();
    void hostField_data();
    void hostField();
    void unsafeHostTextsAreRefused();
    void appendsAfterALastLineWithoutNewline();
    void unreadableFileFails();
    void concurrentFirstUseRecordsOnce();

private:
    // Replaced by each init(), so no test sees the files of the one before.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

void tst_KnownHostKeyStore::init()
{
    m_dir = TestSupport::makeTempDir();
    // The Ferrowick subfolder is not made here: a store that records must create it itself, and
    // tests that need a file beforehand make it themselves.
    m_path = m_dir->filePath(u"Ferrowick/known_hosts"_s);
}

void tst_KnownHostKeyStore::defaultFileIsInTheDataFolder()
{
    // With XDG_DATA_HOME pointing at the temporary folder, the default path has to come out as
    // that folder plus Ferrowick/known_hosts, which is m_path.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir->path()));
    QCOMPARE(KnownHostKeyStore::defaultFilePath(), m_path);
    QCOMPARE(KnownHostKeyStore().filePath(), m_path);
}

void tst_KnownHostKeyStore::missingFileReadsAsUnknown()
{
    const KnownHostKeyStore store(m_path);
    QVERIFY(store.recordedKeys(u"example.org"_s, 22).isEmpty());
    // A lookup on a missing file must leave it missing, folder included.
    QVERIFY(!QFile::exists(m_path)); // reading creates nothing
}

void tst_KnownHostKeyStore::firstKeyIsRecordedPrivately()
{
    const KnownHostKeyStore store(m_path);
    // A mixed-case host on a port other than 22: the line written shows it folded to lower case
    // and put in brackets with its port.
    const auto check = store.check(u"Server.Example.org"_s, 2222, ed25519A);
    QCOMPARE(check.verdict, Verdict::Recorded);
    QCOMPARE(readFile(m_path), "[server.example.org]:2222 " + ed25519A.type + ' ' + ed25519A.base64 + '\n');
    struct stat info { };
    QCOMPARE(::stat(QFile::encodeName(m_path).constData(), &info), 0);
    // Only the owner's read and write bits may be set on a newly created file.
    QCOMPARE(info.st_mode & 0777, 0600u);
    QCOMPARE(store.recordedKeys(u"server.example.org"_s, 2222), QList<Key> { ed25519A });
}

void tst_KnownHostKeyStore::sameKeyIsKnown()
{
    const KnownHostKeyStore store(m_path);
    QCOMPARE(store.check(u"10.0.0.5"_s, 22, ed25519A).verdict, Verdict::Recorded);
    // Kept so as to prove that a Known verdict rewrites nothing, byte for byte.
    const QByteArray before = readFile(m_path);
    QCOMPARE(store.check(u"10.0.0.5"_s, 22, ed25519A).verdict, Verdict::Known);
    QCOMPARE(readFile(m_path), before);
}

void tst_KnownHostKeyStore::otherKeyIsRefusedAndRecordStays_data()
{
    QTest::addColumn<Key>("other");
    QTest::newRow("same type") << ed25519B;
    QTest::newRow("another type") << ecdsa;
}

void tst_KnownHostKeyStore::otherKeyIsRefusedAndRecordStays()
{
    QFETCH(Key, other);
    const KnownHostKeyStore store(m_path);
    QCOMPARE(store.check(u"host.example"_s, 2200, ed25519A).verdict, Verdict::Recorded);
    const QByteArray before = readFile(m_path);
    // Offered twice, so that a first refusal that wrote anything would show up as a different
    // verdict or file the second time.
    for (int i = 0; i < 2; ++i) {
        const auto check = store.check(u"host.example"_s, 2200, other);
        QCOMPARE(check.verdict, Verdict::Changed);
        QVERIFY2(
            check.message.contains(u"host.example"_s) && check.message.contains(u"2200"_s), qPrintable(check.message));
        // The message has to name the host, the port and the fingerprint of the key that was
        // offered.
        QVERIFY(check.message.contains(KnownHostKeyStore::fingerprint(other)));
        QCOMPARE(readFile(m_path), before);
    }
    // After the refusals the first key still passes.
    QCOMPARE(store.check(u"host.example"_s, 2200, ed25519A).verdict, Verdict::Known);
}

void tst_KnownHostKeyStore::hostAndPortAreSeparate()
{
    const KnownHostKeyStore store(m_path);
    QCOMPARE(store.check(u"h.example"_s, 22, ed25519A).verdict, Verdict::Recorded);
    QCOMPARE(store.check(u"h.example"_s, 2222, ed25519B).verdict, Verdict::Recorded);
    QCOMPARE(store.check(u"g.example"_s, 22, ecdsa).verdict, Verdict::Recorded);
    QCOMPARE(store.recordedKeys(u"h.example"_s, 22), QList<Key> { ed25519A });
    QCOMPARE(store.recordedKeys(u"h.example"_s, 2222), QList<Key> { ed25519B });
    // The key recorded for port 2222 counts for nothing on port 22, where it is Changed.
    QCOMPARE(store.check(u"h.example"_s, 22, ed25519B).verdict, Verdict::Changed);
}

void tst_KnownHostKeyStore::hostField_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("field");
    // Port 22 gives the bare host, any other port gives "[host]:port"; names are folded to lower
    // case, and an international name is written in its ASCII-compatible form.
    QTest::newRow("port 22 is bare, as OpenSSH writes it") << u"example.org"_s << 22 << QByteArray("example.org");
    QTest::newRow("other port in brackets") << u"example.org"_s << 2222 << QByteArray("[example.org]:2222");
    QTest::newRow("upper case folded") << u"EXAMPLE.org"_s << 22 << QByteArray("example.org");
    QTest::newRow("IPv6") << u"::1"_s << 2222 << QByteArray("[::1]:2222");
    QTest::newRow("international name") << u"bücher.example"_s << 22 << QByteArray("xn--bcher-kva.example");
}

void tst_KnownHostKeyStore::hostField()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QByteArray, field);
    QCOMPARE(KnownHostKeyStore::hostField(host, quint16(port)), field);
}

void tst_KnownHostKeyStore::unsafeHostTextsAreRefused()
{
    // A host text must never add a line or a field to the file.
    const KnownHostKeyStore store(m_path);
    // A space would add fields, a line feed a line, a comma a second host pattern; the empty text
    // is refused too.
    const QStringList hosts { u"evil ssh-ed25519 AAAA"_s, u"a\n[b]:22 ssh-ed25519 AAAA"_s, u"a,b"_s, QString() };
    for (const QString& host : hosts) {
        // An empty field marks a refused host text, and check() then answers Failed instead of
        // writing.
        QVERIFY(KnownHostKeyStore::hostField(host, 22).isEmpty());
        QCOMPARE(store.check(host, 22, ed25519A).verdict, Verdict::Failed);
    }
    // A line feed inside the key text is refused the same way.
    QCOMPARE(store.check(u"ok.example"_s, 22, Key { "ssh-ed25519", "AAAA\nbad" }).verdict, Verdict::Failed);
    // Nothing was written by any of the refused checks: the file is missing or empty.
    QVERIFY(readFile(m_path).isEmpty());
}

void tst_KnownHostKeyStore::appendsAfterALastLineWithoutNewline()
{
    QVERIFY(QDir().mkpath(QFileInfo(m_path).absolutePath()));
    // The last line has no line feed, so the appended record would be glued to it unless the store
    // ends that line first.
    TestSupport::writeFile(m_path, "# kept\n[old.example]:2222 " + ecdsa.type + ' ' + ecdsa.base64);
    const KnownHostKeyStore store(m_path);
    QCOMPARE(store.recordedKeys(u"old.example"_s, 2222), QList<Key> { ecdsa });
    QCOMPARE(store.check(u"new.example"_s, 22, ed25519A).verdict, Verdict::Recorded);
    // The old record still parses after the append, and the comment line is kept ahead of it.
    QCOMPARE(store.recordedKeys(u"old.example"_s, 2222), QList<Key> { ecdsa });
    QCOMPARE(store.recordedKeys(u"new.example"_s, 22), QList<Key> { ed25519A });
    QVERIFY(readFile(m_path).startsWith("# kept\n"));
}

void tst_KnownHostKeyStore::unreadableFileFails()
{
    // A folder where the file should be: neither readable nor writable as a file.
    QVERIFY(QDir().mkpath(m_path));
    // m_path is now a folder, so neither reading nor writing it as a file can succeed.
    const KnownHostKeyStore store(m_path);
    const auto check = store.check(u"h.example"_s, 22, ed25519A);
    QCOMPARE(check.verdict, Verdict::Failed);
    // The failure message names the path it could not use.
    QVERIFY2(check.message.contains(m_path), qPrintable(check.message));
}

void tst_KnownHostKeyStore::concurrentFirstUseRecordsOnce()
{
    // Many clients meeting the same new server at once: one records, the others
    // find that record; different servers all get their line.
    constexpr int threads = 16;
    const KnownHostKeyStore store(m_path);
    // Filled with Failed so that a thread that never stored its verdict cannot pass as Recorded or
    // Known.
    std::vector<Verdict> sameHost(threads, Verdict::Failed);
    std::vector<Verdict> ownHost(threads, Verdict::Failed);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // Each thread writes only its own slots, so the vectors need no lock; i is captured by
        // value.
        workers.emplace_back([&, i] {
            sameHost[size_t(i)] = store.check(u"shared.example"_s, 2222, ed25519A).verdict;
            ownHost[size_t(i)] = store.check(u"host%1.example"_s.arg(i), 2222, ed25519B).verdict;
        });
    }
    for (auto& worker : workers)
        worker.join();
    // Of 16 checks of the shared host exactly one records it and the other 15 find it Known.
    QCOMPARE(std::count(sameHost.begin(), sameHost.end(), Verdict::Recorded), 1);
    QCOMPARE(std::count(sameHost.begin(), sameHost.end(), Verdict::Known), threads - 1);
    QCOMPARE(std::count(ownHost.begin(), ownHost.end(), Verdict::Recorded), threads);
    // One line for the shared host plus one for each of the 16 own hosts: 17 lines, none lost or
    // doubled.
    QCOMPARE(readFile(m_path).count('\n'), threads + 1);
    for (int i = 0; i < threads; ++i)
        QCOMPARE(store.recordedKeys(u"host%1.example"_s.arg(i), 2222), QList<Key> { ed25519B });
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_KnownHostKeyStore)
#include "tst_KnownHostKeyStore.moc"
