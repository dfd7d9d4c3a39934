/*
 * Tests for the preference store and its table of default settings, run against real INI files in
 * a fresh temporary folder for each test. The helpers change process or thread state for one scope
 * and restore it in their destructors: the file mode mask, the root capabilities that ignore file
 * modes, and the file size limit. With these, the failing-write tests can make writes really fail
 * and then succeed again. The tests check which values are written and which are only registered,
 * the signals sent on writes and failures, byte-exact and typed reads after a reload, the files'
 * modes, and retries after a failure.
 */
#include "DefaultSettings.h"
#include "PreferenceStore.h"
#include "support/SmallFilesystem.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <functional>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Gives a path's permission bits, or 0 when stat fails, so a missing file never matches an
// expected mode.
mode_t modeOf(const QString& path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    return status.st_mode & 07777;
}

// The process's file mode mask for the life of the object.
class FileModeMask
{
public:
    // umask returns the mask it replaces, which the destructor puts back.
    explicit FileModeMask(mode_t mask)
        : m_previous(::umask(mask))
    { }
    ~FileModeMask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Run as root (the test machine), this thread loses the right to ignore file
// modes, as a plain user has none: read-only files and folders really are.
class WithoutRootFileAccess
{
public:
    WithoutRootFileAccess()
    {
        if (::geteuid() != 0)
            return;
        // If the current capabilities cannot be read, m_active stays false and the destructor
        // restores nothing.
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = { m_saved[0], m_saved[1] };
        // Clears only the effective set, so the saved copy can be put back by the destructor.
        reduced[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) | (1U << CAP_FOWNER));
        m_savedBits = ::prctl(PR_GET_SECUREBITS);
        // access(2) answers with these reduced rights too, not with root's.
        ::prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(m_savedBits) | (1UL << 2) /* NO_SETUID_FIXUP */);
        // Restoring in the destructor happens only when this capset succeeded.
        m_active = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~WithoutRootFileAccess()
    {
        if (!m_active)
            return;
        ::syscall(SYS_capset, &m_header, m_saved);
        ::prctl(PR_SET_SECUREBITS, static_cast<unsigned long>(m_savedBits));
    }

private:
    // Version 3 takes two data structs for the 64 capability bits; pid 0 means the calling thread.
    __user_cap_header_struct m_header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct m_saved[2] {};
    int m_savedBits = 0;
    bool m_active = false;
};

// No file of this process may grow past `bytes`, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // SIGXFSZ would end the process when a write passes the limit; with the signal ignored,
        // the write fails instead.
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Only the soft limit drops; the hard limit is kept so the destructor can raise the soft
        // limit again.
        const rlimit limited { bytes, m_previous.rlim_max };
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = nullptr;
};

} // namespace

class tst_PreferenceStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void defaultsTable();
    void registeredDefaultsAnswerButAreNeverWritten();
    void userValueWinsOverRegistration();
    void changedAfterEveryWrite();
    void dataRoundTripsByteExact_data();
    void dataRoundTripsByteExact();
    void typedReadsAfterReload_data();
    void typedReadsAfterReload();
    void standardFollowsXdgConfigHome();
    void fileIsTheOwnersOnly();
    void failedWriteIsReportedOncePerRunAndKeptInMemory_data();
    void failedWriteIsReportedOncePerRunAndKeptInMemory();
    void unsavedValuesAreWrittenOnceTheDiskHasRoom();
    void handTypedDataIsReadAsTypedAndKeptByTheNextWrite();

private:
    std::unique_ptr<QTemporaryDir> m_configHome;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString iniPath() const { return m_dir->filePath(u"prefs.conf"_s); }
};

// Runs once, before any test calls standard(), which then returns the same object for the whole
// run.
void tst_PreferenceStore::initTestCase()
{
    // Whatever the caller's environment, the standard store lands in a temporary folder.
    m_configHome = TestSupport::makeTempDir();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome->path()));
}

void tst_PreferenceStore::init()
{
    // Each test function and data row gets its own empty folder, so prefs.conf never carries over.
    m_dir = TestSupport::makeTempDir();
}

void tst_PreferenceStore::defaultsTable()
{
    const QHash<QString, QVariant>& defaults = defaultSettings();
    // The hash and the ordered key list must agree: twelve entries each, and every listed key
    // present in the hash.
    QCOMPARE(defaults.size(), 12);
    QCOMPARE(defaultSettingKeys().size(), 12);
    QCOMPARE(defaultSettingKeys().first(), u"prefs.color.fatal"_s);
    QCOMPARE(defaultSettingKeys().last(), u"prefs.default.folder"_s);
    QCOMPARE(defaults.value(u"prefs.color.fatal"_s), QVariant(u"#FF3B30"_s));
    QCOMPARE(defaults.value(u"prefs.color.error"_s), QVariant(u"#FF3B30"_s));
    QCOMPARE(defaults.value(u"prefs.color.warning"_s), QVariant(u"#FF9500"_s));
    QCOMPARE(defaults.value(u"prefs.color.notice"_s), QVariant(u"#FFD60A"_s));
    QCOMPARE(defaults.value(u"prefs.color.deprecated"_s), QVariant(u"#F4C361"_s));
    QCOMPARE(defaults.value(u"prefs.color.info"_s), QVariant(u"#0A84FF"_s));
    QCOMPARE(defaults.value(u"prefs.color.debug"_s), QVariant(u"#8E8E93"_s));
    QCOMPARE(defaults.value(u"prefs.color.date"_s), QVariant(u"#0A84FF"_s));
    QCOMPARE(defaults.value(u"prefs.color.arraydump"_s), QVariant(u"#BF5AF2"_s));
    QCOMPARE(defaults.value(u"prefs.wrap.default"_s).typeId(), QMetaType::Bool);
    QCOMPARE(defaults.value(u"prefs.wrap.default"_s).toBool(), true);
    QCOMPARE(defaults.value(u"prefs.font.default"_s).typeId(), QMetaType::Double);
    QCOMPARE(defaults.value(u"prefs.font.default"_s).toDouble(), 13.0);
    QCOMPARE(defaults.value(u"prefs.default.folder"_s).typeId(), QMetaType::QString);
    QVERIFY(defaults.value(u"prefs.default.folder"_s).toString().isEmpty());
    for (const QString& key : defaultSettingKeys())
        QVERIFY(defaults.contains(key));
}

void tst_PreferenceStore::registeredDefaultsAnswerButAreNeverWritten()
{
    {
        // Scoped so the store is destroyed, and its file closed, before the file is read back.
        PreferenceStore store(iniPath());
        store.registerDefaults(defaultSettings());
        QCOMPARE(store.string(PreferenceKeys::colorNotice), u"#FFD60A"_s);
        QVERIFY(store.boolValue(PreferenceKeys::wrapDefault));
        QCOMPARE(store.doubleValue(PreferenceKeys::fontDefault), 13.0);
        QVERIFY(!store.contains(PreferenceKeys::colorNotice));
        // A real write, so there is a file whose contents can show that no registered default was
        // written.
        store.setValue(u"other"_s, 1);
        store.sync();
    }
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("other"));
    QVERIFY(!written.contains("prefs."));

    // Without registerDefaults, a reopened store has nothing for these keys and the typed reads
    // give empty, false and 0.
    PreferenceStore reopened(iniPath());
    QVERIFY(!reopened.value(PreferenceKeys::colorNotice).isValid());
    QCOMPARE(reopened.string(PreferenceKeys::colorNotice), QString());
    QCOMPARE(reopened.boolValue(PreferenceKeys::wrapDefault), false);
    QCOMPARE(reopened.doubleValue(PreferenceKeys::fontDefault), 0.0);
}

void tst_PreferenceStore::userValueWinsOverRegistration()
{
    PreferenceStore store(iniPath());
    store.setValue(PreferenceKeys::colorFatal, u"#010203"_s);
    store.registerDefaults(defaultSettings()); // registering later overwrites nothing
    QCOMPARE(store.string(PreferenceKeys::colorFatal), u"#010203"_s);
    store.remove(PreferenceKeys::colorFatal);
    // Removing the user value brings back the registered default underneath it.
    QCOMPARE(store.string(PreferenceKeys::colorFatal), u"#FF3B30"_s);
}

void tst_PreferenceStore::changedAfterEveryWrite()
{
    PreferenceStore store(iniPath());
    QSignalSpy spy(&store, &PreferenceStore::changed);
    QString valueSeen;
    connect(&store, &PreferenceStore::changed, this,
        [&](const QString& key) { valueSeen = store.string(key); }); // the write is done by then
    store.setValue(u"k"_s, u"one"_s);
    store.setValue(u"k"_s, u"one"_s); // an equal value still counts
    store.remove(u"k"_s);
    store.registerDefaults({ { u"k"_s, u"registered"_s } }); // not a write
    // Two setValue calls and one remove give three signals, each carrying the key.
    QCOMPARE(spy.size(), 3);
    for (const QList<QVariant>& arguments : spy)
        QCOMPARE(arguments.at(0).toString(), u"k"_s);
    QCOMPARE(valueSeen, QString());
}

void tst_PreferenceStore::dataRoundTripsByteExact_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("json with escaped slashes") << QByteArray(R"([{"id":"A","path":"\/var\/log\/x.log"}])");
    QTest::newRow("utf-8") << u"[\"café ✓ 日本\"]"_s.toUtf8();
    QTest::newRow("empty array") << QByteArray("[]");
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QTest::newRow("every byte value") << all;
    // A value that begins with the same marker QSettings uses to tag byte arrays, plus quotes and
    // control characters, must come back unchanged.
    QTest::newRow("parentheses and at sign") << QByteArray("@ByteArray(x)) (\\\"\n\r\t");
}

void tst_PreferenceStore::dataRoundTripsByteExact()
{
    QFETCH(QByteArray, bytes);
    {
        PreferenceStore store(iniPath());
        store.setValue(PreferenceKeys::favorites, bytes);
        QCOMPARE(store.data(PreferenceKeys::favorites), bytes);
    }
    PreferenceStore reopened(iniPath());
    QCOMPARE(reopened.data(PreferenceKeys::favorites), bytes);
    // The type survives the reload too, not just the bytes.
    QCOMPARE(reopened.value(PreferenceKeys::favorites).typeId(), QMetaType::QByteArray);
}

void tst_PreferenceStore::typedReadsAfterReload_data()
{
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QString>("asString");
    QTest::addColumn<bool>("asBool");
    QTest::addColumn<double>("asDouble");
    QTest::newRow("bool true") << QVariant(true) << u"true"_s << true << 1.0;
    QTest::newRow("bool false") << QVariant(false) << u"false"_s << false << 0.0;
    // The expected columns show the conversions: any non-zero number reads as true, text such as
    // "12" reads as true and 12.0, and text that is not a number reads as false and 0.0.
    QTest::newRow("double") << QVariant(14.5) << u"14.5"_s << true << 14.5;
    QTest::newRow("negative double") << QVariant(-3.0) << u"-3"_s << true << -3.0;
    QTest::newRow("zero") << QVariant(0.0) << u"0"_s << false << 0.0;
    QTest::newRow("colour text") << QVariant(u"#FF0000"_s) << u"#FF0000"_s << false << 0.0;
    QTest::newRow("path with comma") << QVariant(u"/home/a, b"_s) << u"/home/a, b"_s << false << 0.0;
    QTest::newRow("number as text") << QVariant(u"12"_s) << u"12"_s << true << 12.0;
    // A byte array is data, not text, so string() gives an empty string for it.
    QTest::newRow("data is no string") << QVariant(QByteArray("#FF0000")) << QString() << false << 0.0;
}

void tst_PreferenceStore::typedReadsAfterReload()
{
    QFETCH(QVariant, written);
    QFETCH(QString, asString);
    QFETCH(bool, asBool);
    QFETCH(double, asDouble);
    {
        PreferenceStore store(iniPath());
        // Written and read by separate stores, so the typed reads come from what the file holds.
        store.setValue(u"key"_s, written);
    }
    PreferenceStore reopened(iniPath());
    QCOMPARE(reopened.string(u"key"_s), asString);
    QCOMPARE(reopened.boolValue(u"key"_s), asBool);
    QCOMPARE(reopened.doubleValue(u"key"_s), asDouble);
}

void tst_PreferenceStore::standardFollowsXdgConfigHome()
{
    PreferenceStore& store = PreferenceStore::standard();
    QCOMPARE(&store, &PreferenceStore::standard());
    // No sync is called: the file exists right after setValue.
    store.setValue(u"probe"_s, u"written"_s);
    // The standard store's file is Ferrowick/Ferrowick.conf under the XDG_CONFIG_HOME set in
    // initTestCase.
    const QString expected = m_configHome->filePath(u"Ferrowick/Ferrowick.conf"_s);
    QVERIFY2(QFile::exists(expected), qPrintable(expected));
    PreferenceStore reader(expected);
    QCOMPARE(reader.string(u"probe"_s), u"written"_s);
    store.remove(u"probe"_s);
}

void tst_PreferenceStore::fileIsTheOwnersOnly()
{
    // Under mask 022 a new file would usually be 0644 and a folder 0755, so 0600 and 0700 come
    // from the store itself.
    const FileModeMask usualMask(022);
    // The folder does not exist yet; the store creates it at the first write.
    const QString folder = m_dir->filePath(u"Ferrowick"_s);
    const QString path = folder + u"/Ferrowick.conf"_s;
    PreferenceStore store(path);
    store.setValue(u"a"_s, u"1"_s);
    QCOMPARE(modeOf(path), mode_t(0600));
    QCOMPARE(modeOf(folder), mode_t(0700));
    store.setValue(u"a"_s, u"2"_s); // replaced by a new file: same mode
    QCOMPARE(modeOf(path), mode_t(0600));

    // A file left readable by others by an earlier version is mended at the next write.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    store.remove(u"a"_s);
    QCOMPARE(modeOf(path), mode_t(0600));
    QVERIFY(!store.hasFailedToWrite());
    // The mask object is still alive here, so getting 022 back shows the store left the process
    // mask as it found it.
    QCOMPARE(::umask(022), mode_t(022)); // the mask is given back
}

void tst_PreferenceStore::failedWriteIsReportedOncePerRunAndKeptInMemory_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    // Each row names how the write is made to fail and a piece of the reason text the failure
    // message must contain.
    QTest::newRow("read-only file") << u"file"_s << u"lecture seule"_s;
    QTest::newRow("read-only folder") << u"folder"_s << u"lecture seule"_s;
    QTest::newRow("no room left") << u"full"_s << u"taille de fichier maximale atteinte"_s;
}

void tst_PreferenceStore::failedWriteIsReportedOncePerRunAndKeptInMemory()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    const QString folder = m_dir->filePath(u"config"_s);
    const QString path = folder + u"/Ferrowick.conf"_s;
    PreferenceStore store(path);
    store.setValue(u"before"_s, u"kept"_s);
    QSignalSpy failed(&store, &PreferenceStore::writeFailed);
    QSignalSpy changed(&store, &PreferenceStore::changed);

    const QByteArray nativeFile = QFile::encodeName(path);
    const QByteArray nativeFolder = QFile::encodeName(folder);
    // Two runs of failures, each mended by a write that succeeds: each run is
    // reported once, and its values reach the disk at the write that succeeds.
    for (const QString& run : { u"first"_s, u"second"_s }) {
        const QString key = u"prefs.color.error."_s + run;
        // The colour depends on the failures so far: "#123450" in the first run and "#123451" in
        // the second, so each run's value can be found on disk.
        const QByteArray color = "#12345" + QByteArray::number(failed.size());
        {
            // Under root the chmod modes below would otherwise be ignored and the write would
            // succeed.
            const WithoutRootFileAccess plainUser;
            std::unique_ptr<FileSizeLimit> full;
            if (failure == u"file")
                QVERIFY(::chmod(nativeFile.constData(), 0400) == 0);
            else if (failure == u"folder")
                QVERIFY(::chmod(nativeFolder.constData(), 0500) == 0);
            else
                full = std::make_unique<FileSizeLimit>(0);
            // Declared after the helpers, so the modes are restored first, and even when a check
            // leaves the block early.
            const auto restore = qScopeGuard([&] {
                ::chmod(nativeFile.constData(), 0600);
                ::chmod(nativeFolder.constData(), 0700);
            });

            const qsizetype reported = failed.size();
            const qsizetype changes = changed.size();
            store.setValue(key, QString::fromLatin1(color));
            QCOMPARE(failed.size(), reported + 1);
            const QString message = failed.last().first().toString();
            QVERIFY2(message.contains(path), qPrintable(message));
            QVERIFY2(message.contains(reason), qPrintable(message));
            QVERIFY(store.hasFailedToWrite());
            // Kept for the session, and still announced to the observers.
            QCOMPARE(store.string(key), QString::fromLatin1(color));
            QCOMPARE(changed.size(), changes + 1);

            // A second failing write in the same run adds no report but is kept in memory like the
            // first.
            store.setValue(u"Favorites"_s, QByteArray("[") + run.toLatin1() + "]");
            store.sync();
            QCOMPARE(failed.size(), reported + 1); // once per run, not once per write
            QCOMPARE(store.data(u"Favorites"_s), QByteArray("[") + run.toLatin1() + "]");
            // Neither value has reached the disk while the failure lasts.
            QVERIFY(!TestSupport::readFile(path).contains(color));
        }

        // Once the file can be written again, the next write saves everything.
        store.setValue(u"after."_s + run, u"3"_s);
        QVERIFY(!store.hasFailedToWrite());
        const QByteArray onDisk = TestSupport::readFile(path);
        QVERIFY2(onDisk.contains(color) && onDisk.contains("[" + run.toLatin1() + "]")
                && onDisk.contains("after." + run.toLatin1()) && onDisk.contains("kept"),
            onDisk.constData());
    }
    // One report per run, two runs.
    QCOMPARE(failed.size(), 2);
    store.sync(); // nothing left to write: no failure
    QVERIFY(!store.hasFailedToWrite());
}

// A real full disk: the write that failed is made again when asked (before
// quitting), and says why when it fails again.
void tst_PreferenceStore::unsavedValuesAreWrittenOnceTheDiskHasRoom()
{
    // Mounting needs root; otherwise the test is skipped.
    TestSupport::SmallFilesystem disk(64);
    if (!disk.isMounted())
        QSKIP("mounting a tmpfs needs root");
    const QString path = disk.filePath(u"Ferrowick.conf"_s);
    PreferenceStore store(path);
    store.setValue(u"Favorites"_s, QByteArray("[\"old\"]"));
    // True when nothing waits to be written.
    QVERIFY(store.writeUnsaved()); // nothing to write
    QSignalSpy failed(&store, &PreferenceStore::writeFailed);

    QVERIFY(disk.fill());
    store.setValue(u"Favorites"_s, QByteArray("[\"new\"]"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(
        failed.first().first().toString().contains(u"disque plein"_s), qPrintable(failed.first().first().toString()));
    // Writing again on the full disk fails and returns false, without a second writeFailed signal.
    QVERIFY(!store.writeUnsaved());
    QCOMPARE(store.lastWriteFailure(),
        u"Les réglages n’ont pas pu être enregistrés dans « "_s + path + u" » : disque plein."_s);
    QCOMPARE(failed.size(), 1); // told once already
    // The failed write did not empty or truncate the file: the old value is still there.
    QVERIFY(TestSupport::readFile(path).contains("old"));

    disk.free();
    QVERIFY(store.writeUnsaved());
    QVERIFY(store.lastWriteFailure().isEmpty());
    // On disk the quotes inside the byte array are escaped.
    QVERIFY(TestSupport::readFile(path).contains("[\\\"new\\\"]"));
}

// A data value typed into the file as raw UTF-8 reads as typed; the file
// stays as it is until a write, which keeps the value's meaning.
void tst_PreferenceStore::handTypedDataIsReadAsTypedAndKeptByTheNextWrite()
{
    const QByteArray json = "[{\"name\":\"\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB "
                            "\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBE\xD0\xBA\",\"path\":\"/var/log/caf\xC3\xA9\"}]";
    QByteArray escaped = json;
    // Written into the file as a quoted value, so its inner quotes need a backslash.
    escaped.replace("\"", "\\\"");
    const QByteArray file = "[General]\nFavorites=\"@ByteArray(" + escaped + ")\"\nprefs.color.error=#123456\n";
    TestSupport::writeFile(iniPath(), file);
    {
        PreferenceStore store(iniPath());
        QCOMPARE(store.data(u"Favorites"_s), json);
        // mid(10, 13) skips the ten characters of [{"name":" and checks the next thirteen decode
        // from UTF-8 to the expected text.
        QCOMPARE(QString::fromUtf8(store.data(u"Favorites"_s)).mid(10, 13), u"Журнал ошибок"_s);
        QCOMPARE(store.string(u"prefs.color.error"_s), u"#123456"_s);
        store.sync(); // nothing changed: nothing written
    }
    // A sync with no change leaves the hand-typed file byte for byte as it was.
    QCOMPARE(TestSupport::readFile(iniPath()), file);

    {
        PreferenceStore store(iniPath());
        store.setValue(u"prefs.color.error"_s, u"#654321"_s);
        QCOMPARE(store.data(u"Favorites"_s), json);
    }
    // The write rewrites the file in the store's own form, yet the data value keeps its meaning.
    QVERIFY(TestSupport::readFile(iniPath()) != file);
    QCOMPARE(PreferenceStore(iniPath()).data(u"Favorites"_s), json);
    // Plain QSettings reads the rewritten file to the same bytes as the store does.
    QCOMPARE(QSettings(iniPath(), QSettings::IniFormat).value(u"Favorites"_s).toByteArray(), json);
}

QTEST_GUILESS_MAIN(tst_PreferenceStore)
#include "tst_PreferenceStore.moc"
