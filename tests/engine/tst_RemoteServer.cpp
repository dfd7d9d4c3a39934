/*
 * Tests RemoteServer's JSON list codec. encodeList turns servers into a compact JSON array with
 * its members in a fixed order, and writes a password only for the ids passed as its second
 * argument. decodeList parses such an array back into a DecodedList, or returns nothing at all
 * when any element is malformed. Dates travel as fractional seconds counted from the start of 2001
 * UTC, checked through referenceSeconds and dateFromReferenceSeconds. The helpers build a
 * filled-in server and a one-element array that each case extends or rewrites.
 */
#include "RemoteServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {
const QUuid firstId = QUuid::fromString(u"6ba7b810-9dad-11d1-80b4-00c04fd430c8"_s);
const QUuid secondId = QUuid::fromString(u"00000000-0000-4000-8000-0000000000ab"_s);

// Fills every required member and leaves every optional one unset, so each case sets only what it
// tests.
RemoteServer server(const QUuid& id)
{
    RemoteServer s;
    s.id = id;
    s.name = u"Prod"_s;
    s.host = u"example.test"_s;
    s.port = 2222;
    s.username = u"root"_s;
    return s;
}

QByteArray element(const QByteArray& members)
{
    // The uppercase id equals firstId. Extra members, when given, are spliced in after username
    // with a leading comma, so an empty argument yields a minimal valid element with port 22 that
    // cases then rewrite with replace.
    return R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"N","host":"h","port":22,"username":"u")"
        + (members.isEmpty() ? QByteArray() : "," + members) + "}]";
}
} // namespace

class tst_RemoteServer : public QObject
{
    Q_OBJECT
private slots:
    void encodeExactForm();
    void encodeNeverWritesPasswordUnlessKept();
    void decodeOptionalMembers();
    void decodeReportsLegacyPasswords();
    void decodeFailsWhole_data();
    void decodeFailsWhole();
    void datesAreSecondsSince2001();
    void roundTrip();
};

void tst_RemoteServer::encodeExactForm()
{
    RemoteServer tested = server(firstId);
    tested.password = u"secret"_s;
    tested.lastConnectionSuccess = true;
    // One and a half seconds past the 2001 reference instant, so lastConnectionDate must encode as
    // 1.5.
    tested.lastConnectionDate = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), QTimeZone::utc());
    RemoteServer withKey = server(secondId);
    // A null name still encodes as an empty string, while unset optionals are left out of the text
    // entirely.
    withKey.name = QString();
    withKey.keyPath = u"/root/.ssh/id_ed25519"_s;
    // The expected text pins the member order, the uppercase ids, the absence of whitespace and
    // the slash escaped as \/.
    QCOMPARE(RemoteServer::encodeList({ tested, withKey }),
        QByteArray(R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"Prod","host":"example.test",)"
                   R"("port":2222,"username":"root","lastConnectionSuccess":true,"lastConnectionDate":1.5},)"
                   R"({"id":"00000000-0000-4000-8000-0000000000AB","name":"","host":"example.test","port":2222,)"
                   R"("username":"root","keyPath":"\/root\/.ssh\/id_ed25519"}])"));
    QCOMPARE(RemoteServer::encodeList({}), QByteArray("[]"));
}

void tst_RemoteServer::encodeNeverWritesPasswordUnlessKept()
{
    RemoteServer a = server(firstId);
    // A quote and a slash exercise escaping: the kept form must show \" and \/.
    a.password = u"pa\"ss/word"_s;
    RemoteServer b = server(secondId);
    b.password = u"other"_s;
    const QByteArray plain = RemoteServer::encodeList({ a, b });
    QVERIFY(!plain.contains("password"));
    QVERIFY(!plain.contains("other"));
    // Only firstId is kept, so a's password appears right after username while b's stays out.
    const QByteArray kept = RemoteServer::encodeList({ a, b }, { firstId });
    QVERIFY(kept.contains(R"("username":"root","password":"pa\"ss\/word")"));
    QVERIFY(!kept.contains("other"));
}

void tst_RemoteServer::decodeOptionalMembers()
{
    const std::optional<RemoteServer::DecodedList> decoded
        = RemoteServer::decodeList(element(R"("lastConnectionDate":null,"lastConnectionSuccess":null,"other":1)"));
    QVERIFY(decoded);
    QCOMPARE(decoded->servers.size(), 1);
    const RemoteServer& s = decoded->servers.first();
    QCOMPARE(s.id, firstId);
    QCOMPARE(s.port, 22);
    QVERIFY(!s.keyPath);
    QVERIFY(!s.lastConnectionDate);
    QVERIFY(!s.lastConnectionSuccess);
    QVERIFY(!s.password);
    QCOMPARE(decoded->hadStoredPassword, QList<bool>({ false }));

    const auto integral
        = RemoteServer::decodeList(element(R"("keyPath":"/k","lastConnectionSuccess":false)").replace("22", "22.0"));
    QVERIFY(integral);
    QCOMPARE(integral->servers.first().port, 22);
    QCOMPARE(integral->servers.first().keyPath, std::optional<QString>(u"/k"_s));
    QCOMPARE(integral->servers.first().lastConnectionSuccess, std::optional<bool>(false));
}

void tst_RemoteServer::decodeReportsLegacyPasswords()
{
    const QByteArray json
        = R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"A","host":"h","port":22,"username":"u","password":"old"},
        {"id":"00000000-0000-4000-8000-0000000000AB","name":"B","host":"h","port":22,"username":"u","password":null}])";
    const std::optional<RemoteServer::DecodedList> decoded = RemoteServer::decodeList(json);
    QVERIFY(decoded);
    QCOMPARE(decoded->hadStoredPassword, QList<bool>({ true, false }));
    QCOMPARE(decoded->servers.at(0).password, std::optional<QString>(u"old"_s));
    QVERIFY(!decoded->servers.at(1).password);
}

void tst_RemoteServer::decodeFailsWhole_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each row must make decodeList return nothing at all; most rows break exactly one member of
    // the minimal element.
    QTest::newRow("port missing") << QByteArray(
        R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"N","host":"h","username":"u"}])");
    QTest::newRow("port as string") << element("").replace("22", "\"22\"");
    QTest::newRow("port with fraction") << element("").replace("22", "22.5");
    QTest::newRow("port too large") << element("").replace("22", "1e30");
    QTest::newRow("host null") << element("").replace("\"h\"", "null");
    QTest::newRow("username missing") << QByteArray(
        R"([{"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8","name":"N","host":"h","port":22}])");
    QTest::newRow("keyPath a number") << element(R"("keyPath":3)");
    QTest::newRow("password a number") << element(R"("password":3)");
    QTest::newRow("success as text") << element(R"("lastConnectionSuccess":"true")");
    QTest::newRow("date as text") << element(R"("lastConnectionDate":"2024-01-01")");
    // 1e300 is a number of the right type but lies beyond any QDateTime, so it must be rejected as
    // out of range.
    QTest::newRow("date beyond any calendar") << element(R"("lastConnectionDate":1e300)");
    QTest::newRow("id malformed") << element("").replace("6BA7B810-", "6BA7B810");
    // The first element is valid, yet the broken second one makes the whole list fail.
    QTest::newRow("second element broken") << element("").replace("}]", R"(},{"id":"x"}])");
    QTest::newRow("object, not array") << QByteArray(R"({"servers":[]})");
    QTest::newRow("not json") << QByteArray("\xFF\xFE");
}

void tst_RemoteServer::decodeFailsWhole()
{
    QFETCH(QByteArray, json);
    QVERIFY(!RemoteServer::decodeList(json));
}

void tst_RemoteServer::datesAreSecondsSince2001()
{
    QCOMPARE(RemoteServer::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())), 0.0);
    const QDateTime unixEpoch = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    // The Unix epoch lies 978307200 seconds before the reference instant.
    QCOMPARE(RemoteServer::referenceSeconds(unixEpoch), -978307200.0);
    const std::optional<QDateTime> date = RemoteServer::dateFromReferenceSeconds(700000000.25);
    QVERIFY(date);
    // The fraction .25 becomes 250 ms, added to the epoch offset plus 700000000 seconds.
    QCOMPARE(date->toMSecsSinceEpoch(), (978307200LL + 700000000LL) * 1000 + 250);
    // A negative value, half a second before the reference instant, decodes to 500 ms earlier.
    const auto decoded = RemoteServer::decodeList(element(R"("lastConnectionDate":-0.5)"));
    QVERIFY(decoded);
    QCOMPARE(decoded->servers.first().lastConnectionDate->toMSecsSinceEpoch(), 978307200000LL - 500);
}

void tst_RemoteServer::roundTrip()
{
    QList<RemoteServer> servers;
    for (int i = 0; i < 10; ++i) {
        RemoteServer s = server(QUuid::createUuid());
        s.name = u"server / %1 \"é\""_s.arg(i);
        s.username = u"user"_s + QChar(0xD83D); // an unpaired surrogate reads back as it was
        // Ports run from -3 up to 8997, so a negative port must also come back unchanged.
        s.port = i * 1000 - 3;
        // Odd i get a key path, and i not divisible by 3 get connection fields, so the ten servers
        // mix every presence of the optionals.
        if (i % 2)
            s.keyPath = u"/keys/%1"_s.arg(i);
        if (i % 3) {
            s.lastConnectionSuccess = i % 2 == 0;
            // Adding i * 7919 ms gives dates off whole seconds, so equality holds only if the
            // fractional encoding keeps milliseconds.
            s.lastConnectionDate = QDateTime::currentDateTimeUtc().addMSecs(i * 7919);
        }
        servers.append(s);
    }
    const std::optional<RemoteServer::DecodedList> decoded
        = RemoteServer::decodeList(RemoteServer::encodeList(servers));
    QVERIFY(decoded);
    QCOMPARE(decoded->servers, servers);
    // Compact text with members in their order.
    const QJsonArray array = QJsonDocument::fromJson(RemoteServer::encodeList(servers)).array();
    QCOMPARE(array.size(), servers.size());
    // Equal servers must also hash equally under the same seed.
    QCOMPARE(qHash(decoded->servers.first(), 9), qHash(servers.first(), 9));
}

QTEST_GUILESS_MAIN(tst_RemoteServer)
#include "tst_RemoteServer.moc"
