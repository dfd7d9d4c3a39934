#include "DefaultSettings.h"
#include "PreferenceStore.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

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

private:
    std::unique_ptr<QTemporaryDir> m_configHome;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString iniPath() const { return m_dir->filePath(u"prefs.conf"_s); }
};

void tst_PreferenceStore::initTestCase()
{
    // Whatever the caller's environment, the standard store lands in a temporary folder.
    m_configHome = TestSupport::makeTempDir();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_configHome->path()));
}

void tst_PreferenceStore::init()
{
    m_dir = TestSupport::makeTempDir();
}

void tst_PreferenceStore::defaultsTable()
{
    const QHash<QString, QVariant>& defaults = defaultSettings();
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
        PreferenceStore store(iniPath());
        store.registerDefaults(defaultSettings());
        QCOMPARE(store.string(PreferenceKeys::colorNotice), u"#FFD60A"_s);
        QVERIFY(store.boolValue(PreferenceKeys::wrapDefault));
        QCOMPARE(store.doubleValue(PreferenceKeys::fontDefault), 13.0);
        QVERIFY(!store.contains(PreferenceKeys::colorNotice));
        store.setValue(u"other"_s, 1);
        store.sync();
    }
    QFile file(iniPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("other"));
    QVERIFY(!written.contains("prefs."));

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
    QTest::newRow("double") << QVariant(14.5) << u"14.5"_s << true << 14.5;
    QTest::newRow("negative double") << QVariant(-3.0) << u"-3"_s << true << -3.0;
    QTest::newRow("zero") << QVariant(0.0) << u"0"_s << false << 0.0;
    QTest::newRow("colour text") << QVariant(u"#FF0000"_s) << u"#FF0000"_s << false << 0.0;
    QTest::newRow("path with comma") << QVariant(u"/home/a, b"_s) << u"/home/a, b"_s << false << 0.0;
    QTest::newRow("number as text") << QVariant(u"12"_s) << u"12"_s << true << 12.0;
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
    store.setValue(u"probe"_s, u"written"_s);
    const QString expected = m_configHome->filePath(u"Ferrowick/Ferrowick.conf"_s);
    QVERIFY2(QFile::exists(expected), qPrintable(expected));
    PreferenceStore reader(expected);
    QCOMPARE(reader.string(u"probe"_s), u"written"_s);
    store.remove(u"probe"_s);
}

QTEST_GUILESS_MAIN(tst_PreferenceStore)
#include "tst_PreferenceStore.moc"
