/*
 * Tests how lists of FavoriteLog are stored as JSON. encodeList must write one exact compact form.
 * decodeList must fail as a whole on any bad element. readList keeps each element it can read and
 * holds the others as unread elements, which encodeList writes back in their old places. Further
 * tests check that escaped text, including lone surrogates, comes back byte for byte, and that
 * equality and hashing take the server id into account.
 */
#include "FavoriteLog.h"

#include <QSet>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The id is written in lower case, so the encode tests show that ids come out in upper case.
const QUuid favoriteId = QUuid::fromString(u"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_s);
const QUuid serverId = QUuid::fromString(u"00000000-0000-4000-8000-0000000000ab"_s);
} // namespace

class tst_FavoriteLog : public QObject
{
    Q_OBJECT
private slots:
    void encodeExactForm();
    void encodeEscapes();
    void decode();
    void decodeFailsWhole_data();
    void decodeFailsWhole();
    void roundTrip();
    void readListElementByElement_data();
    void readListElementByElement();
    void unreadElementsKeepTheirPlaces_data();
    void unreadElementsKeepTheirPlaces();
    void storedTextSurvivesDecodeAndEncode_data();
    void storedTextSurvivesDecodeAndEncode();
    void equalityAndHash();
};

void tst_FavoriteLog::encodeExactForm()
{
    // The second favorite uses favoriteId as its serverId. The first has none, and the expected
    // text has no serverId key for it at all.
    const QList<FavoriteLog> favorites = {
        { favoriteId, u"PHP"_s, u"/var/log/php.log"_s, std::nullopt },
        { serverId, u"Prod"_s, u"/srv/www/debug.log"_s, favoriteId },
    };
    // Keys come out in the order id, name, path, serverId, and every slash in a path is written as
    // \/.
    QCOMPARE(FavoriteLog::encodeList(favorites),
        QByteArray(R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"PHP","path":"\/var\/log\/php.log"},)"
                   R"({"id":"00000000-0000-4000-8000-0000000000AB","name":"Prod","path":"\/srv\/www\/debug.log",)"
                   R"("serverId":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"}])"));
    QCOMPARE(FavoriteLog::encodeList({}), QByteArray("[]"));
}

void tst_FavoriteLog::encodeEscapes()
{
    // The name holds a quote, a backslash, a newline, a tab, U+0001 and non-ASCII characters,
    // which together cover each kind of escaping.
    const QList<FavoriteLog> favorites = { { favoriteId, u"a\"b\\c\n\t\u0001 é ✓"_s, u"C:/x"_s, std::nullopt } };
    const QByteArray json = FavoriteLog::encodeList(favorites);
    QVERIFY2(json.contains(R"("name":"a\"b\\c\n\t\u0001 )"), json.constData());
    QVERIFY(json.contains(u"é ✓"_s.toUtf8()));
    QVERIFY(json.contains(R"("path":"C:\/x")"));
    const std::optional<QList<FavoriteLog>> back = FavoriteLog::decodeList(json);
    QVERIFY(back);
    QCOMPARE(*back, favorites);
}

void tst_FavoriteLog::decode()
{
    // The keys appear in any order, an unknown "extra" key is ignored, and a null serverId is
    // accepted. The second element shows that an empty name and an empty path are allowed.
    const QByteArray json = R"([ {"path":"/a.log", "name":"A", "id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8",
        "serverId":null, "extra":[1,2]},
        {"id":"00000000-0000-4000-8000-0000000000AB","name":"","path":"","serverId":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8"} ])";
    const std::optional<QList<FavoriteLog>> favorites = FavoriteLog::decodeList(json);
    QVERIFY(favorites);
    QCOMPARE(favorites->size(), 2);
    QCOMPARE(favorites->at(0).id, favoriteId);
    QCOMPARE(favorites->at(0).name, u"A"_s);
    QCOMPARE(favorites->at(0).path, u"/a.log"_s);
    QVERIFY(!favorites->at(0).serverId); // null reads as local
    QCOMPARE(favorites->at(1).serverId, std::optional<QUuid>(favoriteId));
    // Lower-case ids are written back in upper case.
    QVERIFY(FavoriteLog::encodeList(*favorites).contains("6BA7B810-9DAD-11D1-80B4-00C04FD430C8"));
}

void tst_FavoriteLog::decodeFailsWhole_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray good = R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"A","path":"/a"})";
    // Each row puts one bad element after a good one, so a pass shows that decodeList rejects the
    // whole list and does not just drop the bad element.
    const auto withSecond = [&](const char* second) { return "[" + good + "," + QByteArray(second) + "]"; };
    QTest::newRow("second lacks path") << withSecond(R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"B"})");
    QTest::newRow("name is a number") << withSecond(
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":1,"path":"/b"})");
    QTest::newRow("name is null") << withSecond(
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":null,"path":"/b"})");
    QTest::newRow("id with braces") << withSecond(
        R"({"id":"{6BA7B810-9DAD-11D1-80B4-00C04FD430C8}","name":"B","path":"/b"})");
    QTest::newRow("id malformed") << withSecond(
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430CZ","name":"B","path":"/b"})");
    QTest::newRow("id without hyphens") << withSecond(
        R"({"id":"6BA7B8109DAD11D180B400C04FD430C8","name":"B","path":"/b"})");
    QTest::newRow("serverId malformed") << withSecond(
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"B","path":"/b","serverId":"x"})");
    QTest::newRow("serverId a number") << withSecond(
        R"({"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"B","path":"/b","serverId":5})");
    QTest::newRow("element not an object") << withSecond("\"text\"");
    QTest::newRow("not an array") << good;
    QTest::newRow("not json") << QByteArray("favourites, please");
    // Cutting at 40 bytes stops inside the first element's id: one byte for "[", seven for
    // {"id":", then 32 of the id's 36 characters.
    QTest::newRow("truncated") << withSecond("{").left(40);
    QTest::newRow("trailing garbage") << QByteArray("[] x");
    // decodeList rejects empty data, while readList turns it into an empty list (see the "empty
    // data" row below).
    QTest::newRow("empty data") << QByteArray();
}

void tst_FavoriteLog::decodeFailsWhole()
{
    QFETCH(QByteArray, json);
    QVERIFY(!FavoriteLog::decodeList(json));
}

void tst_FavoriteLog::roundTrip()
{
    QList<FavoriteLog> favorites;
    for (int i = 0; i < 20; ++i) {
        // Odd i gives a remote favorite and even i a local one; the names carry a slash and quotes
        // to exercise escaping.
        favorites.append({ QUuid::createUuid(), u"name %1 / \"q\""_s.arg(i), u"/var/log/%1.log"_s.arg(i),
            i % 2 ? std::optional<QUuid>(QUuid::createUuid()) : std::nullopt });
    }
    QCOMPARE(FavoriteLog::decodeList(FavoriteLog::encodeList(favorites)), std::optional(favorites));
}

void tst_FavoriteLog::readListElementByElement_data()
{
    // The stored text, the names read, and the elements kept unread as they
    // are written back.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QByteArrayList>("unreadable");
    const QByteArray good = "{\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"name\":\"A\",\"path\":\"/a\"}";
    // The name holds "],[{" and an escaped quote, so splitting into elements must follow strings
    // and escapes. The text {bad} is not JSON and is kept as a JSON string holding its text.
    QTest::newRow("brackets and commas inside strings")
        << QByteArray(
               "[{\"id\":\"6BA7B810-9DAD-11D1-80B4-00C04FD430C8\",\"name\":\"],[{\\\"x\",\"path\":\"/a\"},{bad}]")
        << QStringList { u"],[{\"x"_s } << QByteArrayList { "\"{bad}\"" };
    // An element that is valid JSON but no favorite is kept byte for byte, nested brackets and
    // all. The whitespace and newline between elements are dropped.
    QTest::newRow("nested unreadable element") << "[ {\"id\":\"x\",\"extra\":[{\"a\":[1,2]},\"]\"]} ,\n\t" + good
            + " ]" << QStringList { u"A"_s } << QByteArrayList { "{\"id\":\"x\",\"extra\":[{\"a\":[1,2]},\"]\"]}" };
    // The stray brace makes the first element invalid JSON, so it is kept as a string with its
    // quotes escaped.
    QTest::newRow("stray closing brace") << "[{\"a\":1}}," + good + "]" << QStringList { u"A"_s }
                                         << QByteArrayList { "\"{\\\"a\\\":1}}\"" };
    // Text after the closing bracket becomes one more unread element, without its leading space.
    QTest::newRow("text after the array") << "[" + good + "] x" << QStringList { u"A"_s } << QByteArrayList { "\"x\"" };
    // Input cut after a whole element leaves nothing unread.
    QTest::newRow("cut short after a whole element") << "[" + good << QStringList { u"A"_s } << QByteArrayList {};
    // An element cut inside a string is kept as a string holding what was there.
    QTest::newRow("cut short inside a string")
        << "[" + good + ",{\"id\":\"6B" << QStringList { u"A"_s } << QByteArrayList { "\"{\\\"id\\\":\\\"6B\"" };
    // QSettings hands a data value typed into the file over as Latin-1: an
    // accent as one byte; text that this program wrote comes back as UTF-8.
    QTest::newRow("accent as one byte") << "[" + QByteArray(good).replace("\"A\"", "\"Journal \xE9\"") + "]"
                                        << QStringList { u"Journal é"_s } << QByteArrayList {};
    QTest::newRow("accent in UTF-8") << "[" + QByteArray(good).replace("\"A\"", "\"Journal \xC3\xA9\"") + "]"
                                     << QStringList { u"Journal é"_s } << QByteArrayList {};
    // One byte that is no UTF-8 leaves the well-formed sequences around it as UTF-8.
    QTest::newRow("escaped UTF-8 beside an accent as one byte")
        << "[" + QByteArray(good).replace("\"A\"", "\"m\xC3\xAAl\xC3\xA9 caf\xE9\"") + "]"
        << QStringList { u"mêlé café"_s } << QByteArrayList {};
    // Traced: D0 96 gives Ж, FF gives ÿ, and F0 9F 94 A5 gives 🔥. C3 is followed by ED, which is
    // not a continuation byte, so it reads as Ã. ED A0 80 encodes a surrogate, which is not
    // well-formed UTF-8, so each of its three bytes reads as Latin-1: í, U+00A0 and U+0080.
    QTest::newRow("Cyrillic, emoji and stray bytes")
        << "[" + QByteArray(good).replace("\"A\"", "\"\xD0\x96\xFF\xF0\x9F\x94\xA5\xC3\xED\xA0\x80\"") + "]"
        << QStringList { u"Жÿ🔥Ãí\u00A0"_s + QChar(0x80) } << QByteArrayList {};
    // Unread elements that are valid JSON keep their raw bytes, E9 included. A bare number is also
    // kept as an unread element.
    QTest::newRow("unreadable element with an accent")
        << QByteArray("[{\"id\":\"x\",\"name\":\"\xE9t\xE9\"}, 1]") << QStringList {}
        << QByteArrayList { "{\"id\":\"x\",\"name\":\"\xE9t\xE9\"}", "1" };
    // Unlike the case above, an element kept as a string has its E9 byte rewritten as the UTF-8
    // bytes C3 A9.
    QTest::newRow("cut short inside an accented string") << "[" + good + ",{\"name\":\"\xE9t" << QStringList { u"A"_s }
                                                         << QByteArrayList { "\"{\\\"name\\\":\\\"\xC3\xA9t\"" };
    QTest::newRow("empty data") << QByteArray() << QStringList {} << QByteArrayList {};
    QTest::newRow("empty array") << QByteArray(" [ ] ") << QStringList {} << QByteArrayList {};
}

void tst_FavoriteLog::readListElementByElement()
{
    QFETCH(QByteArray, json);
    QFETCH(QStringList, names);
    QFETCH(QByteArrayList, unreadable);
    const StoredList<FavoriteLog> list = FavoriteLog::readList(json);
    QStringList read;
    for (const FavoriteLog& favorite : list.records)
        read.append(favorite.name);
    QCOMPARE(read, names);
    QByteArrayList kept;
    for (const JsonReader::UnreadElement& element : list.unreadable)
        kept.append(element.json);
    QCOMPARE(kept, unreadable);
    // Written back, the whole is one JSON array again, and reads the same.
    const QByteArray written = FavoriteLog::encodeList(list.records, list.unreadable);
    const StoredList<FavoriteLog> again = FavoriteLog::readList(written);
    QCOMPARE(again.records, list.records);
    QCOMPARE(again.unreadable, list.unreadable);
    // The array written back is closed by its bracket, even when the stored text was cut short.
    QVERIFY(JsonReader::arrayElements(written).closed);
}

void tst_FavoriteLog::unreadElementsKeepTheirPlaces_data()
{
    // The names of the list edited from "A", "B", and the elements written,
    // "?" for an element that could not be read.
    QTest::addColumn<QStringList>("edited");
    QTest::addColumn<QStringList>("written");
    // The names ?0 and ?2 stand for unreadable elements at indexes 0 and 2, and every row keeps
    // them at those indexes. The records fill the remaining slots in their edited order, and extra
    // records go at the end.
    QTest::newRow("unchanged") << QStringList { u"A"_s, u"B"_s } << QStringList { u"?0"_s, u"A"_s, u"?2"_s, u"B"_s };
    QTest::newRow("one added") << QStringList { u"A"_s, u"B"_s, u"C"_s }
                               << QStringList { u"?0"_s, u"A"_s, u"?2"_s, u"B"_s, u"C"_s };
    QTest::newRow("reordered") << QStringList { u"B"_s, u"A"_s } << QStringList { u"?0"_s, u"B"_s, u"?2"_s, u"A"_s };
    QTest::newRow("first deleted") << QStringList { u"B"_s } << QStringList { u"?0"_s, u"B"_s, u"?2"_s };
    QTest::newRow("all deleted") << QStringList {} << QStringList { u"?0"_s, u"?2"_s };
}

void tst_FavoriteLog::unreadElementsKeepTheirPlaces()
{
    QFETCH(QStringList, edited);
    QFETCH(QStringList, written);
    const auto element = [](const QString& name) -> QByteArray {
        // ?0 has no name or path, and ?2 has no id and holds a Latin-1 byte, so readList can read
        // neither.
        if (name == u"?0"_s)
            return R"({"id":"no path"})";
        if (name == u"?2"_s)
            return "{\"name\":\"caf\xE9\",\"port\":\"vingt-deux\"}";
        const QByteArray letter = name.toLatin1();
        // A, B and C are hex digits, so each letter ends a valid id.
        return R"({"id":"00000000-0000-4000-8000-00000000000)" + letter + R"(","name":")" + letter + R"(","path":"\/)"
            + letter + R"("})";
    };
    const auto array = [&](const QStringList& names) {
        QByteArrayList elements;
        for (const QString& name : names)
            elements.append(element(name));
        return "[" + elements.join(',') + "]";
    };
    const StoredList<FavoriteLog> stored = FavoriteLog::readList(array({ u"?0"_s, u"A"_s, u"?2"_s, u"B"_s }));
    QCOMPARE(stored.records.size(), 2);
    QList<FavoriteLog> list;
    for (const QString& name : edited) {
        const auto known = std::find_if(stored.records.cbegin(), stored.records.cend(),
            [&](const FavoriteLog& favorite) { return favorite.name == name; });
        // A name that is not among the stored records, such as C, is read from an array of its
        // own.
        list.append(known != stored.records.cend() ? *known : FavoriteLog::readList(array({ name })).records.first());
    }
    // The expected bytes are built by the same helper, so the test checks the exact compact form
    // and the places of the unread elements.
    QCOMPARE(FavoriteLog::encodeList(list, stored.unreadable), array(written));
}

void tst_FavoriteLog::storedTextSurvivesDecodeAndEncode_data()
{
    // A stored name as written in the JSON, and the text it reads as.
    QTest::addColumn<QByteArray>("storedName");
    QTest::addColumn<QString>("text");
    QTest::newRow("lone high surrogate") << QByteArray(R"(a\ud83d)") << u"a"_s + QChar(0xD83D);
    QTest::newRow("lone low surrogate") << QByteArray(R"(\udc00b)") << QChar(0xDC00) + u"b"_s;
    QTest::newRow("pair in reverse order") << QByteArray(R"(\ude00\ud83d)") << QString(QChar(0xDE00)) + QChar(0xD83D);
    QTest::newRow("high surrogate then text")
        << QByteArray(R"(\ud83dx\ud83d)") << QString(QChar(0xD83D)) + u'x' + QChar(0xD83D);
    // A well-formed pair stored as raw UTF-8 is written back as raw UTF-8, not as escapes.
    QTest::newRow("pair written as UTF-8") << u"😀"_s.toUtf8() << u"😀"_s;
    QTest::newRow("control character") << QByteArray(R"(\u001f)") << QString(QChar(0x1F));
}

void tst_FavoriteLog::storedTextSurvivesDecodeAndEncode()
{
    QFETCH(QByteArray, storedName);
    QFETCH(QString, text);
    const QByteArray stored
        = R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":")" + storedName + R"(","path":"\/a"}])";
    const std::optional<QList<FavoriteLog>> decoded = FavoriteLog::decodeList(stored);
    QVERIFY(decoded);
    QCOMPARE(decoded->first().name, text);
    QCOMPARE(FavoriteLog::encodeList(*decoded), stored);
}

void tst_FavoriteLog::equalityAndHash()
{
    // The two favorites differ only in serverId, and that alone makes them unequal.
    const FavoriteLog local { favoriteId, u"A"_s, u"/a"_s, std::nullopt };
    FavoriteLog remote = local;
    remote.serverId = serverId;
    QVERIFY(!(local == remote));
    FavoriteLog same = local;
    QCOMPARE(same, local);
    // Equal values hash the same under a given seed, so the set below keeps `same` once and ends
    // with two entries.
    QCOMPARE(qHash(same, 1), qHash(local, 1));
    QSet<FavoriteLog> set { local, remote, same };
    QCOMPARE(set.size(), 2);
}

QTEST_GUILESS_MAIN(tst_FavoriteLog)
#include "tst_FavoriteLog.moc"
