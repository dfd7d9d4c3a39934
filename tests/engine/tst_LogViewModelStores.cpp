// Favourites and servers: loading at construction, the debounced saves, and
// the passwords in the real credential store (and in one that is not there).

#include "LogViewModelTestFixture.h"
#include "support/LoopbackServer.h"
#include "support/StderrCapture.h"

#include "DefaultSettings.h"
#include "JsonReader.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

// Used after each list change so that the debounced save has been written before the store, the
// file or the keyring is checked.
constexpr int saveWaitMs = 800; // the 500 ms debounce and some

// Name of the variable that tells the re-launched test binary where its ini file is. Its absence
// makes deadStoreChild skip.
const QString deadStoreChildVariable = u"FERROWICK_TEST_DEAD_STORE_INI"_s;
// Fixed ids and passwords, so that the parent test and the child process it launches look for the
// same entries.
const QString legacyPassword = u"l3gacy-Pa55"_s;
const QString newPassword = u"n3w-Pa55"_s;
const QUuid legacyServerId = QUuid(u"6A4E3C86-1B2F-4C8D-9E0A-1F2E3D4C5B6A"_s);
const QUuid otherServerId = QUuid(u"0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9"_s);

// An absent value, or one that is not a JSON array, gives an empty QJsonArray, so size checks on
// it fail cleanly instead of crashing.
QJsonArray storedArray(PreferenceStore& preferences, const QString& key)
{
    return QJsonDocument::fromJson(preferences.value(key).toByteArray()).array();
}

// Two servers in the older layout, where the first keeps a plain "password" field in the
// preferences and the second has none. The legacy and unreachable-store tests start from it.
QByteArray legacyServersJson()
{
    return "[{\"id\":\"" + legacyServerId.toString(QUuid::WithoutBraces).toUtf8()
        + "\",\"name\":\"old\",\"host\":\"127.0.0.1\",\"port\":22,\"username\":\"root\",\"password\":\""
        + legacyPassword.toUtf8() + "\"},{\"id\":\"" + otherServerId.toString(QUuid::WithoutBraces).toUtf8()
        + "\",\"name\":\"other\",\"host\":\"localhost\",\"port\":2222,\"username\":\"me\"}]";
}

// A loopback server on port 22 with user root and no password (nullopt, not an empty string).
RemoteServer makeServer(const QString& name)
{
    return loopbackServer(22, name, std::nullopt, u"root"_s);
}

// The label of a server's entry, as another client of the Secret Service
// sees it; empty when there is no entry.
QString keyringLabel(const QString& service, const QUuid& id)
{
    // The entry is looked up by the "server" attribute (the service name) and the "user" attribute
    // (the upper-case id). stderr is scanned as well, and the first "label = " line gives the
    // label after its 8-character prefix.
    QProcess tool;
    tool.start(u"secret-tool"_s,
        { u"search"_s, u"--all"_s, u"server"_s, service, u"user"_s, id.toString(QUuid::WithoutBraces).toUpper() });
    tool.waitForFinished(10'000);
    const QStringList lines
        = QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError()).split(u'\n');
    for (const QString& line : lines) {
        if (line.startsWith(u"label = "_s))
            return line.mid(8);
    }
    return QString();
}

// The D-Bus object of a server's entry.
QString keyringItemPath(const QString& service, const QUuid& id)
{
    QProcess tool;
    // SearchItems answers with object paths. The first quoted path under /org/freedesktop/secrets
    // is taken, and an empty string is returned when there is none.
    tool.start(u"gdbus"_s,
        { u"call"_s, u"--session"_s, u"--dest"_s, u"org.freedesktop.secrets"_s, u"--object-path"_s,
            u"/org/freedesktop/secrets"_s, u"--method"_s, u"org.freedesktop.Secret.Service.SearchItems"_s,
            u"{'server': '"_s + service + u"', 'user': '"_s + id.toString(QUuid::WithoutBraces).toUpper() + u"'}"_s });
    tool.waitForFinished(10'000);
    return QRegularExpression(u"'(/org/freedesktop/secrets/[^']+)'"_s)
        .match(QString::fromUtf8(tool.readAllStandardOutput()))
        .captured(1);
}

// Gives an entry the label that earlier versions gave every entry.
bool setKeyringLabel(const QString& path, const QString& label)
{
    QProcess tool;
    // Sets the item's Label property over D-Bus. The value is written as a variant in gdbus text
    // syntax ("<'...'>"). The call succeeds only when the tool ends in time with exit code 0.
    tool.start(u"gdbus"_s,
        { u"call"_s, u"--session"_s, u"--dest"_s, u"org.freedesktop.secrets"_s, u"--object-path"_s, path, u"--method"_s,
            u"org.freedesktop.DBus.Properties.Set"_s, u"org.freedesktop.Secret.Item"_s, u"Label"_s,
            u"<'"_s + label + u"'>"_s });
    return tool.waitForFinished(10'000) && tool.exitCode() == 0;
}

} // namespace

class tst_LogViewModelStores : public QObject
{
    Q_OBJECT

private slots:
    void favouritesAreSavedAndLoaded()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        // One favourite without a server and one tied to a server id. In storage the first has no
        // "serverId" key at all, not a null one.
        const QUuid serverId = QUuid::createUuid();
        model.addFavorite(u"PHP"_s, u"/var/log/php/error.log"_s);
        model.addFavorite(u"Remote"_s, u"/srv/www/debug.log"_s, serverId);
        QTest::qWait(saveWaitMs);
        const QJsonArray stored = storedArray(*env.preferences, PreferenceKeys::favorites);
        QCOMPARE(stored.size(), 2);
        QVERIFY(!stored.at(0).toObject().contains(u"serverId"_s));
        QVERIFY(stored.at(1).toObject().contains(u"serverId"_s));

        const QList<FavoriteLog> saved = model.favorites();
        // The model goes first, then the store is flushed and reopened, so the second model reads
        // only what reached the file.
        env.model.reset();
        env.preferences->sync();
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);
        QCOMPARE(env.makeModel().favorites(), saved);
    }

    // A stored list with elements that cannot be read: every readable one is
    // loaded, the stored value stays as it is until the user changes the list,
    // and that change writes the unreadable elements back in their places, as
    // they were; the next launch finds both again.
    void unreadableElementsSurviveAnEdit_data()
    {
        // key picks which list the row stores. readable lists the names the model must load, and
        // count is the phrase the unread-entries message must contain, with singular and plural as
        // in "1 favori" and "3 favoris".
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("readable");
        // The elements written before the one added, unreadable ones as kept.
        QTest::addColumn<QByteArrayList>("written");
        QTest::addColumn<QString>("count");

        const QByteArray a = R"({"id":"6A4E3C86-1B2F-4C8D-9E0A-1F2E3D4C5B6A","name":"a","path":"\/a"})";
        const QByteArray c = R"({"id":"0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9","name":"c","path":"\/c"})";
        const QByteArray noPath = R"({"id":"1C2D3E4F-5061-4728-93A4-B5C6D7E8F90A","name":"no path"})";
        // An element cut off in its middle. With the array left open, what follows the last
        // complete element is kept as one JSON string of its raw text, as the expected row shows.
        const QByteArray cut = "{\"id\":\"2D3E4F50-6172-4839-A4B5-C6D7E8F90A1B\",\"na";
        const QString favorites = PreferenceKeys::favorites;
        QTest::newRow("favourite without path")
            << favorites << QVariant("[" + a + "," + noPath + "," + c + "]") << QStringList { u"a"_s, u"c"_s }
            << QByteArrayList { a, noPath, c } << u"1 favori"_s;
        QTest::newRow("favourites that are no objects")
            << favorites << QVariant("[\"text\"," + a + ", 42 ,null]") << QStringList { u"a"_s }
            << QByteArrayList { "\"text\"", a, "42", "null" } << u"3 favoris"_s;
        QTest::newRow("favourites cut short")
            << favorites << QVariant("[" + a + "," + c + "," + cut) << QStringList { u"a"_s, u"c"_s }
            << QByteArrayList { a, c, "\"{\\\"id\\\":\\\"2D3E4F50-6172-4839-A4B5-C6D7E8F90A1B\\\",\\\"na\"" }
            << u"1 favori"_s;
        // A value that is not JSON at all becomes a single element: a JSON string holding its
        // text.
        QTest::newRow("favourites not JSON")
            << favorites << QVariant("{oops"_ba) << QStringList {} << QByteArrayList { "\"{oops\"" } << u"1 favori"_s;
        // The same array stored as text rather than as bytes is not read as a list. It is kept
        // whole as one unreadable element and written back as it was.
        QTest::newRow("favourites not a data value")
            << favorites << QVariant(u"["_s + QString::fromUtf8(a) + u"]"_s) << QStringList {}
            << QByteArrayList { "[" + a + "]" } << u"1 favori"_s;

        const QByteArray server
            = R"({"id":"3E4F5061-7283-49A4-B5C6-D7E8F90A1B2C","name":"s","host":"127.0.0.1","port":22,"username":"u"})";
        const QByteArray noId = R"({"name":"no id","host":"h","port":22,"username":"u"})";
        // Each has a server element whose port is the text "22" and one without an id; both are
        // unreadable. With the readable server "s" that makes "2 serveurs" not loaded.
        const QByteArray portText
            = R"({"id":"4F506172-8394-4AB5-C6D7-E8F90A1B2C3D","name":"p","host":"h","port":"22","username":"u"})";
        const QString servers = PreferenceKeys::remoteServers;
        QTest::newRow("server without id")
            << servers << QVariant("[" + noId + "," + server + "," + portText + "]") << QStringList { u"s"_s }
            << QByteArrayList { noId, server, portText } << u"2 serveurs"_s;
        QTest::newRow("server that is no object")
            << servers << QVariant("[[1,2]," + server + "]") << QStringList { u"s"_s }
            << QByteArrayList { "[1,2]", server } << u"1 serveur"_s;
        QTest::newRow("servers cut short")
            << servers << QVariant("[" + server + ",{\"id\":\"") << QStringList { u"s"_s }
            << QByteArrayList { server, "\"{\\\"id\\\":\\\"\"" } << u"1 serveur"_s;
    }

    void unreadableElementsSurviveAnEdit()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QStringList, readable);
        QFETCH(QByteArrayList, written);
        QFETCH(QString, count);
        const bool isFavorites = key == PreferenceKeys::favorites;
        Environment env;
        env.preferences->setValue(key, stored);
        env.preferences->sync();
        const auto names = [&](const LogViewModel& model) {
            QStringList result;
            if (isFavorites) {
                for (const FavoriteLog& favorite : model.favorites())
                    result.append(favorite.name);
            } else {
                for (const RemoteServer& server : model.remoteServers())
                    result.append(server.name);
            }
            return result;
        };

        // The capture starts before construction, since the unread-entries warning is printed
        // while the model loads.
        TestSupport::StderrCapture console;
        LogViewModel& model = env.makeModel();
        QCOMPARE(names(model), readable);
        const QString message = model.unreadEntriesMessage();
        // The message names the count ("... : 1 favori.") and the ini path in French quotes, and
        // it is printed to stderr exactly once with a warning prefix.
        QVERIFY2(message.contains(u" : "_s + count + u"."_s), qPrintable(message));
        QVERIFY2(message.contains(u"« "_s + env.iniPath + u" »"_s), qPrintable(message));
        QCOMPARE(console.text().count(u"⚠️ "_s + message), 1);
        QTest::qWait(saveWaitMs);
        // Loading alone does not rewrite a list it could only partly read: after the save delay
        // the stored value is still the exact QVariant put in.
        QCOMPARE(env.preferences->value(key), stored); // not written back

        if (isFavorites) {
            model.addFavorite(u"new"_s, u"/tmp/new.log"_s);
        } else {
            QList<RemoteServer> list = model.remoteServers();
            list.append(makeServer(u"new"_s));
            model.setRemoteServers(list);
        }
        QTest::qWait(saveWaitMs);

        // What the file holds: every element in its place, the one added last.
        env.model.reset();
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);
        // arrayElements splits the stored bytes into raw elements. closed says the array was
        // terminated and rest holds any bytes after it. An empty rest and a closed array mean the
        // save wrote a whole, well-formed list.
        const JsonReader::ArrayElements onDisk = JsonReader::arrayElements(env.preferences->data(key));
        QVERIFY(onDisk.closed);
        QVERIFY(onDisk.rest.isEmpty());
        QCOMPARE(onDisk.elements.size(), written.size() + 1);
        // The first elements match the expected ones byte for byte, unreadable ones included and
        // in their old places; the new element comes last.
        QCOMPARE(onDisk.elements.first(written.size()), written);
        QCOMPARE(JsonReader::elementObject(onDisk.elements.last())->value(u"name"_s).toString(), u"new"_s);

        // The next launch finds all of them again, and says so again.
        LogViewModel& again = env.makeModel();
        QCOMPARE(names(again), readable + QStringList { u"new"_s });
        QCOMPARE(again.unreadEntriesMessage(), message);
        // The count is 2 because the capture still holds the first launch's line. The second
        // launch prints the same message once more.
        QCOMPARE(console.text().count(u"⚠️ "_s + message), 2);
        QTest::qWait(saveWaitMs);
        // The second launch changes nothing, so after the save delay the elements on disk are the
        // same as before it.
        QCOMPARE(JsonReader::arrayElements(env.preferences->data(key)).elements, onDisk.elements);
    }

    // A settings file typed in a text editor: raw UTF-8 accents, escaped
    // Cyrillic, an element whose port is a word, an element cut short. The
    // readable ones read as typed; after an edit, the others are in the file
    // as they were typed, in their places, and a legacy password with an
    // accent is in the keyring.
    void handEditedFileIsReadAsTyped()
    {
        Environment env;
        const QString service = uniqueServiceName();
        // A unique service and a 3-second timeout keep this test's keyring entries apart from
        // other tests' entries, so they can be found by label and removed at the end.
        env.passwords = std::make_unique<ServerPasswordStore>(service, std::chrono::seconds(3));
        const QByteArray journal
            = "{\"id\":\"6A4E3C86-1B2F-4C8D-9E0A-1F2E3D4C5B6A\",\"name\":\"Journal \xC3\xA9t\xC3\xA9\","
              "\"path\":\"/var/log/caf\xC3\xA9.log\"}";
        const QByteArray draft = "{\"id\":\"1C2D3E4F-5061-4728-93A4-B5C6D7E8F90A\",\"name\":\"Brouillon \xC3\xA9\"}";
        const QByteArray cyrillic
            = R"({"id":"0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9","name":"\u0416\u0443\u0440\u043D\u0430\u043B","path":"/a"})";
        const QByteArray prod
            = "{\"id\":\"3E4F5061-7283-49A4-B5C6-D7E8F90A1B2C\",\"name\":\"Prod \xC3\xA9\","
              "\"host\":\"127.0.0.1\",\"port\":22,\"username\":\"ren\xC3\xA9\",\"password\":\"cl\xC3\xA9\"}";
        const QByteArray wordPort = "{\"id\":\"4F506172-8394-4AB5-C6D7-E8F90A1B2C3D\",\"name\":\"Serveur \xC3\xA9\","
                                    "\"host\":\"h\",\"port\":\"vingt-deux\",\"username\":\"u\"}";
        const QByteArray cut = "{\"id\":\"5061-7283\",\"name\":\"Coup\xC3\xA9";
        // As an editor saves a data value: a quoted INI text holding "@ByteArray(...)".
        const auto iniValue = [](const QByteArray& json) {
            return "\"@ByteArray(" + QByteArray(json).replace("\\", "\\\\").replace("\"", "\\\"") + ")\"";
        };
        TestSupport::writeFile(env.iniPath,
            "[General]\nFavorites=" + iniValue("[" + journal + "," + draft + "," + cyrillic + "]")
                + "\nRemoteServers=" + iniValue("[" + prod + "," + wordPort + "," + cut) + "\n");
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);

        LogViewModel& model = env.makeModel();
        // draft has no path, so 2 of 3 favourites load. Of the servers only prod loads, since the
        // word port and the cut element are unreadable, hence "1 favori, 2 serveurs".
        QCOMPARE(model.favorites().size(), 2);
        QCOMPARE(model.favorites().at(0).name, u"Journal été"_s);
        QCOMPARE(model.favorites().at(0).path, u"/var/log/café.log"_s);
        QCOMPARE(model.favorites().at(1).name, u"Журнал"_s);
        QCOMPARE(model.remoteServers().size(), 1);
        RemoteServer server = model.remoteServers().first();
        QCOMPARE(server.name, u"Prod é"_s);
        QCOMPARE(server.username, u"rené"_s);
        // The password is read from the element's legacy "password" field, with its accent intact.
        QCOMPARE(server.password, std::optional<QString>(u"clé"_s));
        QVERIFY2(model.unreadEntriesMessage().contains(u" : 1 favori, 2 serveurs."_s),
            qPrintable(model.unreadEntriesMessage()));

        model.renameFavorite(model.favorites().at(0).id, u"Journal d’été"_s);
        server.name = u"Prod été"_s;
        model.updateServer(server);
        QTest::qWait(saveWaitMs);

        // The file holds the readable elements as this program writes them,
        // and the others as typed (the cut one as a JSON string of its
        // text), never U+FFFD.
        const QByteArray file = TestSupport::readFile(env.iniPath);
        QVERIFY2(!file.contains("\xEF\xBF\xBD") && !file.contains("\\xef\\xbf\\xbd"), file.constData());
        // Strips the brackets from a one-element list, so that the program's own encoding of a
        // single element can be spliced between the kept raw elements.
        const auto inner = [](const QByteArray& array) { return array.mid(1, array.size() - 2); };
        QSettings written(env.iniPath, QSettings::IniFormat);
        QCOMPARE(written.value(PreferenceKeys::favorites).toByteArray(),
            "[" + inner(FavoriteLog::encodeList({ model.favorites().at(0) })) + "," + draft + ","
                + inner(FavoriteLog::encodeList({ model.favorites().at(1) })) + "]");
        QCOMPARE(written.value(PreferenceKeys::remoteServers).toByteArray(),
            "[" + inner(RemoteServer::encodeList({ server })) + "," + wordPort
                + ",\"{\\\"id\\\":\\\"5061-7283\\\",\\\"name\\\":\\\"Coup\xC3\xA9\"]");
        // The legacy password has moved into the keyring under the server's id. Its label follows
        // the new server name, not the one on disk.
        QCOMPARE(env.passwords->password(server.id), std::optional<QString>(u"clé"_s));
        QCOMPARE(keyringLabel(service, server.id), u"Ferrowick — Prod été"_s);

        // The next launch reads the same, and still cannot read the others.
        const QString message = model.unreadEntriesMessage();
        const QList<FavoriteLog> favorites = model.favorites();
        env.model.reset();
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);
        LogViewModel& again = env.makeModel();
        // The second launch loads the same lists, reports the same unread entries, and reads the
        // password back from the keyring.
        QCOMPARE(again.favorites(), favorites);
        QCOMPARE(again.remoteServers(), QList<RemoteServer> { server });
        QCOMPARE(again.unreadEntriesMessage(), message);
        env.passwords->removePassword(server.id);
    }

    void storedTextSurvivesASave()
    {
        // Names holding an unpaired surrogate, as stored: written back as they were.
        Environment env;
        // Both names hold a lone surrogate escape. The JSON text is stored as bytes in the
        // preferences before the model is built.
        const QByteArray favorites
            = R"([{"id":"6A4E3C86-1B2F-4C8D-9E0A-1F2E3D4C5B6A","name":"log \ud83d","path":"\/a"}])";
        const QByteArray servers = R"([{"id":"0B1C2D3E-4F50-4617-8293-A4B5C6D7E8F9","name":"\udc00 prod",)"
                                   R"("host":"127.0.0.1","port":22,"username":"root"}])";
        env.preferences->setValue(PreferenceKeys::favorites, favorites);
        env.preferences->setValue(PreferenceKeys::remoteServers, servers);
        LogViewModel& model = env.makeModel();
        QCOMPARE(model.favorites().first().name, u"log "_s + QChar(0xD83D));
        QSignalSpy written(env.preferences.get(), &PreferenceStore::changed);
        // Calling the save methods directly writes at once, one change each, as the spy count of 2
        // shows. Doubling the lists makes each save rewrite the elements rather than keep the old
        // value untouched.
        model.saveFavorites(model.favorites() + model.favorites());
        model.saveServers(model.remoteServers() + model.remoteServers());
        QCOMPARE(written.size(), 2);
        // Expected bytes for a doubled one-element list: "[A]" becomes "[A" + "," + "A]" =
        // "[A,A]". The original escapes must survive the save as they were.
        const auto twice = [](const QByteArray& list) { return list.chopped(1) + "," + list.sliced(1); };
        QCOMPARE(env.preferences->data(PreferenceKeys::favorites), twice(favorites));
        QCOMPARE(env.preferences->data(PreferenceKeys::remoteServers), twice(servers));
    }

    // A launch that changes nothing writes nothing: the file keeps its bytes,
    // however the lists were written (by hand, in another order, with lower
    // case ids, or not at all).
    void launchWithoutAChangeLeavesTheFileAsItWas_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("Cyrillic typed as raw UTF-8")
            << QByteArray("[General]\nFavorites=\"@ByteArray([{\\\"id\\\":\\\"6A4E3C86-1B2F-4C8D-9E0A-1F2E3D4C5B6A\\\","
                          "\\\"name\\\":\\\"\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB \xD0\xBE\xD1\x88\xD0"
                          "\xB8\xD0\xB1\xD0\xBE\xD0\xBA\\\",\\\"path\\\":\\\"/var/log/php.log\\\"}])\"\n");
        // Lower-case ids, spaces, explicit null fields and an unrelated key. None of these may
        // cause a rewrite at launch, even though the program would encode the lists differently.
        QTest::newRow("lower-case ids, blanks, both lists") << QByteArray(
            "[General]\nFavorites=\"@ByteArray([ {\\\"id\\\": \\\"6a4e3c86-1b2f-4c8d-9e0a-1f2e3d4c5b6a\\\", "
            "\\\"path\\\": \\\"/a\\\", \\\"name\\\": \\\"a\\\", \\\"serverId\\\": null} ])\"\n"
            "RemoteServers=\"@ByteArray([{\\\"id\\\":\\\"0b1c2d3e-4f50-4617-8293-a4b5c6d7e8f9\\\",\\\"name\\\":"
            "\\\"s\\\",\\\"host\\\":\\\"127.0.0.1\\\",\\\"port\\\":22,\\\"username\\\":\\\"u\\\","
            "\\\"keyPath\\\":null}])\"\nprefs.font.default=14\n");
        QTest::newRow("neither list") << QByteArray("[General]\nprefs.color.error=#123456\n");
    }
    void launchWithoutAChangeLeavesTheFileAsItWas()
    {
        QFETCH(QByteArray, file);
        Environment env;
        TestSupport::writeFile(env.iniPath, file);
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);
        // The spy is created before the model, so a write during construction or the start-up
        // write-back would also be counted.
        QSignalSpy written(env.preferences.get(), &PreferenceStore::changed);
        LogViewModel& model = env.makeModel();
        QTest::qWait(saveWaitMs);
        model.saveUnsavedLists(); // as at quit
        // Both the model and the store are destroyed before the file is read, so anything they
        // would write when torn down has been written by then.
        env.model.reset();
        env.preferences.reset();
        QCOMPARE(written.size(), 0);
        QCOMPARE(TestSupport::readFile(env.iniPath), file);
    }

    // A settings file written byte for byte as a user types it: each form
    // reads as meant, in the preferences and the menus alike.
    void handTypedTextReadsAsMeant_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        // Each element is spliced into a Favorites line that already holds the id. It must read as
        // the expected name and path, and leave no unread-entries message.
        QTest::newRow("Cyrillic typed as raw UTF-8") << QByteArray(
            R"(\"name\":\")"
            "\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB \xD0\xBE\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBE\xD0\xBA"
            R"(\",\"path\":\"/var/log/php.log\")") << u"Журнал ошибок"_s
                                                     << u"/var/log/php.log"_s;
        QTest::newRow("escaped form beside a raw accent") << QByteArray(
            R"(\"name\":\"m\xc3\xaal\xc3\xa9\",\"path\":\"/var/log/caf)"
            "\xC3\xA9"
            R"(.log\")") << u"mêlé"_s << u"/var/log/café.log"_s;
        QTest::newRow("JSON escape, its backslash doubled")
            << QByteArray(R"(\"name\":\"\\u0416\\u0443\\u0440\\u043d\\u0430\\u043b\",\"path\":\"/a\")") << u"Журнал"_s
            << u"/a"_s;
        QTest::newRow("emoji and a typographic apostrophe typed raw") << QByteArray(R"(\"name\":\"l)"
                                                                                    "\xE2\x80\x99"
                                                                                    "accès \xF0\x9F\x94\xA5"
                                                                                    R"(\",\"path\":\"/a\")")
                                                                      << u"l’accès 🔥"_s << u"/a"_s;
    }
    void handTypedTextReadsAsMeant()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, name);
        QFETCH(QString, path);
        Environment env;
        TestSupport::writeFile(env.iniPath,
            "[General]\nFavorites=\"@ByteArray([{\\\"id\\\":\\\"6A4E3C86-1B2F-4C8D-9E0A-1F2E3D4C5B6A\\\"," + element
                + "}])\"\n");
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);
        LogViewModel& model = env.makeModel();
        QCOMPARE(model.favorites().size(), 1);
        QCOMPARE(model.favorites().first().name, name);
        QCOMPARE(model.favorites().first().path, path);
        QVERIFY(model.unreadEntriesMessage().isEmpty());

        // Written again after a change, and read back the same.
        model.addFavorite(u"b"_s, u"/b"_s);
        QTest::qWait(saveWaitMs);
        const QList<FavoriteLog> favorites = model.favorites();
        env.model.reset();
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);
        QCOMPARE(env.makeModel().favorites(), favorites);
    }

    void burstOfChangesSavesTheLastListOnce()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        QTest::qWait(saveWaitMs);
        QList<QByteArray> saves;
        // Records the stored bytes at each change of the favourites key only, so saves of other
        // keys are not counted.
        connect(env.preferences.get(), &PreferenceStore::changed, this, [&](const QString& key) {
            if (key == PreferenceKeys::favorites)
                saves << env.preferences->value(key).toByteArray();
        });
        model.addFavorite(u"a"_s, u"/a"_s);
        model.addFavorite(u"b"_s, u"/b"_s);
        model.renameFavorite(model.favorites().first().id, u"renamed"_s);
        // The two adds and the rename fall inside one debounce window: no save after 300 ms,
        // exactly one within the next second, and none after it.
        QTest::qWait(300);
        QCOMPARE(saves.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(saves.size(), 1, 1000);
        QTest::qWait(300);
        QCOMPARE(saves.size(), 1);
        // The one save holds the final list, the rename included, not one of the intermediate
        // lists.
        QCOMPARE(FavoriteLog::decodeList(saves.first()), std::optional(model.favorites()));
        QCOMPARE(model.favorites().first().name, u"renamed"_s);
    }

    void renamingAnUnknownIdDoesNothing()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        model.addFavorite(u"a"_s, u"/a"_s);
        QTest::qWait(saveWaitMs);
        QSignalSpy written(&model, &LogViewModel::favoritesWritten);
        QSignalSpy changed(env.preferences.get(), &PreferenceStore::changed);
        // An id matching no favourite neither emits favoritesWritten nor writes to the store
        // within the save delay.
        model.renameFavorite(QUuid::createUuid(), u"nobody"_s);
        QTest::qWait(saveWaitMs);
        QCOMPARE(written.size(), 0);
        QCOMPARE(changed.size(), 0);
    }

    void updateServerReplacesTheFirstMatchOnly()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        RemoteServer first = makeServer(u"one"_s);
        // twin has the same id as first. updateServer must change only the first match and leave
        // the later element alone.
        RemoteServer twin = first;
        twin.name = u"twin"_s;
        model.setRemoteServers({ first, makeServer(u"two"_s), twin });

        QSignalSpy written(&model, &LogViewModel::remoteServersWritten);
        // A server whose id is not in the list changes nothing and emits nothing.
        model.updateServer(makeServer(u"unknown"_s));
        QCOMPARE(written.size(), 0);

        RemoteServer edited = first;
        edited.port = 2200;
        edited.lastConnectionSuccess = true;
        model.updateServer(edited);
        QCOMPARE(written.size(), 1);
        QCOMPARE(model.remoteServers().at(0), edited);
        QCOMPARE(model.remoteServers().at(2).name, u"twin"_s);
        // serverWithId returns the first element with that id, here the edited one, and nullopt
        // for an unknown id.
        QCOMPARE(model.serverWithId(first.id), std::optional(edited));
        QCOMPARE(model.serverWithId(QUuid::createUuid()), std::nullopt);
    }

    void passwordsLiveInTheCredentialStore()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        RemoteServer withPassword = makeServer(u"a"_s);
        // Three cases: a non-empty password, an empty password (an empty QString, not nullopt),
        // and no password at all. The first two get keyring entries and the third gets none.
        withPassword.password = u"s3cret"_s;
        RemoteServer emptyPassword = makeServer(u"b"_s);
        emptyPassword.password = QString();
        RemoteServer noPassword = makeServer(u"c"_s);
        model.setRemoteServers({ withPassword, emptyPassword, noPassword });
        QTest::qWait(saveWaitMs);

        // The preferences JSON never holds a password field or value; the passwords are only in
        // the keyring.
        const QByteArray json = env.preferences->value(PreferenceKeys::remoteServers).toByteArray();
        QVERIFY(!json.contains("password"));
        QVERIFY(!json.contains("s3cret"));
        QCOMPARE(env.passwords->password(withPassword.id), std::optional<QString>(u"s3cret"_s));
        QCOMPARE(env.passwords->password(emptyPassword.id), std::optional<QString>(QString()));
        QCOMPARE(env.passwords->password(noPassword.id), std::nullopt);

        // A new launch reads them back, in one go (or, when a busy keyring
        // kept the first read from ending in time, as soon as it answers).
        env.model.reset();
        LogViewModel& again = env.makeModel();
        QCOMPARE(again.remoteServers().size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(again.remoteServers().at(0).password, std::optional<QString>(u"s3cret"_s), 10'000);
        QCOMPARE(again.remoteServers().at(1).password, std::optional<QString>(QString()));
        QCOMPARE(again.remoteServers().at(2).password, std::nullopt);

        // Cleared in the editor: the entry goes.
        RemoteServer cleared = again.remoteServers().at(0);
        // Resetting the optional means "no password", so the save removes the keyring entry rather
        // than storing an empty one.
        cleared.password.reset();
        again.updateServer(cleared);
        QTest::qWait(saveWaitMs);
        QCOMPARE(env.passwords->password(withPassword.id), std::nullopt);

        // Changed again: the store follows.
        cleared.password = u"other"_s;
        again.updateServer(cleared);
        QTest::qWait(saveWaitMs);
        QCOMPARE(env.passwords->password(withPassword.id), std::optional<QString>(u"other"_s));
        env.passwords->removePassword(withPassword.id);
        env.passwords->removePassword(emptyPassword.id);
    }

    void deletedServerTakesItsPasswordAlong()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        RemoteServer first = makeServer(u"first"_s);
        first.password = u"one"_s;
        RemoteServer second = makeServer(u"second"_s);
        second.password = u"two"_s;
        RemoteServer third = makeServer(u"third"_s);
        third.password = u"three"_s;
        model.setRemoteServers({ first, second, third });
        QTest::qWait(saveWaitMs);
        QCOMPARE(env.passwords->password(second.id), std::optional<QString>(u"two"_s));

        // Two deleted in a row (one change each), one save.
        model.setRemoteServers({ first, third });
        model.setRemoteServers({ third });
        QTest::qWait(saveWaitMs);
        QCOMPARE(storedArray(*env.preferences, PreferenceKeys::remoteServers).size(), 1);
        QCOMPARE(env.passwords->password(first.id), std::nullopt);
        QCOMPARE(env.passwords->password(second.id), std::nullopt);
        QCOMPARE(env.passwords->password(third.id), std::optional<QString>(u"three"_s));

        // A server loaded at start-up and deleted then: its entry goes too.
        env.model.reset();
        LogViewModel& again = env.makeModel();
        QCOMPARE(again.remoteServers().first().password, std::optional<QString>(u"three"_s));
        // A server loaded from storage at start-up, whose password came from the keyring, loses
        // its entry too when the list is emptied.
        again.setRemoteServers({});
        QTest::qWait(saveWaitMs);
        QCOMPARE(env.passwords->password(third.id), std::nullopt);
    }

    void entriesAreLabelledWithTheServerName()
    {
        Environment env;
        const QString service = uniqueServiceName();
        env.passwords = std::make_unique<ServerPasswordStore>(service, std::chrono::seconds(3));
        LogViewModel& model = env.makeModel();
        RemoteServer named = makeServer(u"Production web"_s);
        named.password = u"pw"_s;
        RemoteServer unnamed = loopbackServer(22, QString(), u"pw2"_s, u"root"_s);
        // The unnamed server has an empty name. Its label uses the host instead, as the comparison
        // below shows.
        model.setRemoteServers({ named, unnamed });
        QTest::qWait(saveWaitMs);
        QCOMPARE(keyringLabel(service, named.id), u"Ferrowick — Production web"_s);
        QCOMPARE(keyringLabel(service, unnamed.id), u"Ferrowick — "_s + unnamed.host); // the name shown for it

        // Renamed, password unchanged: the label follows.
        named.name = u"Préprod ✓"_s;
        // Only the name changes. The save relabels the entry and keeps the same password.
        model.updateServer(named);
        QTest::qWait(saveWaitMs);
        QCOMPARE(keyringLabel(service, named.id), u"Ferrowick — Préprod ✓"_s);
        QCOMPARE(env.passwords->password(named.id), std::optional<QString>(u"pw"_s));

        // An entry labelled as earlier versions did is still read by id, and
        // labelled at the first save.
        const QString path = keyringItemPath(service, named.id);
        QVERIFY(!path.isEmpty());
        // Gives the entry the bare old-style label, then checks that another keyring client sees
        // that label.
        QVERIFY(setKeyringLabel(path, u"Ferrowick"_s));
        QCOMPARE(keyringLabel(service, named.id), u"Ferrowick"_s);
        env.model.reset();
        LogViewModel& again = env.makeModel();
        // The password is still found, because lookups use the id attributes and not the label.
        // After the save delay the start-up write-back has relabelled the entry with the server
        // name, although the user changed nothing.
        QCOMPARE(again.remoteServers().first().password, std::optional<QString>(u"pw"_s));
        QTest::qWait(saveWaitMs);
        QCOMPARE(keyringLabel(service, named.id), u"Ferrowick — Préprod ✓"_s);
        env.passwords->removePassword(named.id);
        env.passwords->removePassword(unnamed.id);
    }

    void legacyPasswordMovesToTheCredentialStore()
    {
        Environment env;
        env.preferences->setValue(PreferenceKeys::remoteServers, legacyServersJson());
        LogViewModel& model = env.makeModel();
        QCOMPARE(model.remoteServers().size(), 2);
        // The first server's password comes from the legacy field in the JSON. After the save
        // delay it is in the keyring and no "password" text is left in the stored list.
        QCOMPARE(model.remoteServers().at(0).password, std::optional(legacyPassword));
        QCOMPARE(model.remoteServers().at(1).password, std::nullopt);
        QTest::qWait(saveWaitMs);
        const QByteArray json = env.preferences->value(PreferenceKeys::remoteServers).toByteArray();
        QVERIFY2(!json.contains("password"), json.constData());
        QCOMPARE(env.passwords->password(legacyServerId), std::optional(legacyPassword));
        env.passwords->removePassword(legacyServerId);
    }

    // With no Secret Service at all (a session bus address that leads
    // nowhere), in a child process: start-up does not hang, the legacy password
    // stays in the stored list, a new password stays in memory with one
    // console line, and nothing prints a password.
    void unreachableCredentialStore()
    {
        Environment env;
        env.preferences->setValue(PreferenceKeys::remoteServers, legacyServersJson());
        // Flushes the legacy list to the file, since the child process reads it from disk.
        env.preferences->sync();

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(deadStoreChildVariable, env.iniPath);
        // The session bus address points to a socket path in the temporary directory that nothing
        // listens on, so every keyring call in the child fails. The same test binary is run with
        // only deadStoreChild selected.
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + env.filePath(u"no-bus"_s));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), { u"deadStoreChild"_s });
        QVERIFY(child.waitForFinished(60'000));
        const QByteArray output = child.readAllStandardOutput();
        const QByteArray errors = child.readAllStandardError();
        // Stdout and stderr are printed on failure. The child must exit normally with code 0, and
        // its stdout must contain the PASS line of deadStoreChild, which shows the function really
        // ran and was not skipped.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, (output + errors).constData());
        QVERIFY2(output.contains("PASS   : tst_LogViewModelStores::deadStoreChild()"), output.constData());
        QVERIFY(!errors.contains(legacyPassword.toUtf8()) && !output.contains(legacyPassword.toUtf8()));
        QVERIFY(!errors.contains(newPassword.toUtf8()) && !output.contains(newPassword.toUtf8()));
        // Neither password appears in either stream, and only one "non enregistré" line was
        // printed although the child saved several times.
        QCOMPARE(errors.count("non enregistré"), 1);

        // The stored list still holds the legacy password, and only that one.
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);
        const QJsonArray stored = storedArray(*env.preferences, PreferenceKeys::remoteServers);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored.at(0).toObject().value(u"password"_s).toString(), legacyPassword);
        QVERIFY(!stored.at(1).toObject().contains(u"password"_s));

        // Back with a working store: the password moves there at last.
        LogViewModel& model = env.makeModel();
        // Built with the working keyring, the model reads the legacy password from the file. Its
        // first save moves the password into the keyring and removes the field from the stored
        // list.
        QCOMPARE(model.remoteServers().at(0).password, std::optional(legacyPassword));
        QTest::qWait(saveWaitMs);
        QVERIFY(!env.preferences->value(PreferenceKeys::remoteServers).toByteArray().contains("password"));
        QCOMPARE(env.passwords->password(legacyServerId), std::optional(legacyPassword));
        env.passwords->removePassword(legacyServerId);
    }

    // Runs only as the child of unreachableCredentialStore.
    void deadStoreChild()
    {
        const QString iniPath = qEnvironmentVariable(qPrintable(deadStoreChildVariable));
        // Run as an ordinary test, the variable is not set and the function skips.
        if (iniPath.isEmpty())
            QSKIP("runs as a child process of unreachableCredentialStore");
        PreferenceStore preferences(iniPath);
        ServerPasswordStore passwords(uniqueServiceName(), std::chrono::seconds(3));
        QElapsedTimer clock;
        clock.start();
        // With the bus unreachable, construction must still end within 10 s with a 3-second store
        // timeout. The legacy password is taken from the stored list and kept in memory.
        LogViewModel model(preferences, passwords);
        // A hang guard, not a speed goal: one bounded wait for all servers.
        QVERIFY2(clock.elapsed() < 10'000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(model.remoteServers().size(), 2);
        QCOMPARE(model.remoteServers().at(0).password, std::optional(legacyPassword));
        QTest::qWait(saveWaitMs);

        RemoteServer other = model.remoteServers().at(1);
        other.password = newPassword;
        // The new password cannot reach the keyring. It stays in memory and is reported once on
        // stderr.
        model.updateServer(other);
        QTest::qWait(saveWaitMs);
        // These two writes cause another save of both lists, with the keyring still unreachable.
        // It must not print a second console line, and the new password must still be in memory
        // afterwards.
        model.setFavorites({}); // another save of everything: no second console line
        model.setRemoteServers(model.remoteServers());
        QTest::qWait(saveWaitMs);
        QCOMPARE(model.remoteServers().at(1).password, std::optional(newPassword));
        // Flushes the child's last saves to the file before it exits, so the parent reads what the
        // child wrote.
        preferences.sync();
    }
};

QTEST_GUILESS_MAIN(tst_LogViewModelStores)
#include "tst_LogViewModelStores.moc"
