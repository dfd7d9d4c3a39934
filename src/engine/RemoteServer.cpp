/*
 * Converts saved SSH servers to and from a JSON array through StoredList, JsonReader and
 * JsonWriter. `serverFromObject` reads one element. It requires id, name, host, port and username,
 * and rejects the element when any optional member is present but unreadable. Dates are stored as
 * seconds since 2001-01-01 UTC and converted by `referenceSeconds` and `dateFromReferenceSeconds`.
 * `encodeList` writes a password only for the ids in `keepPasswordFor`, while `decodeList` accepts
 * only a list read in full.
 */
#include "RemoteServer.h"

#include "JsonReader.h"
#include "JsonWriter.h"

#include <QHashFunctions>
#include <QTimeZone>

#include <cmath>

namespace {
const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString hostKey = QStringLiteral("host");
const QString portKey = QStringLiteral("port");
const QString usernameKey = QStringLiteral("username");
const QString passwordKey = QStringLiteral("password");
const QString keyPathKey = QStringLiteral("keyPath");
const QString successKey = QStringLiteral("lastConnectionSuccess");
const QString dateKey = QStringLiteral("lastConnectionDate");

constexpr qint64 referenceEpochMSecs = 978'307'200'000; // 2001-01-01T00:00:00Z

std::optional<RemoteServer> serverFromObject(const QJsonObject& object)
{
    RemoteServer server;
    std::optional<double> date;
    // Any JsonReader check that returns false rejects the whole element.
    if (!JsonReader::requiredUuid(object, idKey, server.id) || !JsonReader::requiredString(object, nameKey, server.name)
        || !JsonReader::requiredString(object, hostKey, server.host)
        || !JsonReader::requiredInteger(object, portKey, server.port)
        || !JsonReader::requiredString(object, usernameKey, server.username)
        || !JsonReader::optionalString(object, passwordKey, server.password)
        || !JsonReader::optionalString(object, keyPathKey, server.keyPath)
        || !JsonReader::optionalBool(object, successKey, server.lastConnectionSuccess)
        || !JsonReader::optionalNumber(object, dateKey, date))
        return std::nullopt;
    if (date) {
        server.lastConnectionDate = RemoteServer::dateFromReferenceSeconds(*date);
        // A stored date that cannot become a QDateTime rejects the element instead of being
        // dropped.
        if (!server.lastConnectionDate)
            return std::nullopt;
    }
    return server;
}
} // namespace

double RemoteServer::referenceSeconds(const QDateTime& date)
{
    // Example: 2001-01-01T00:01:00.500Z is 60500 ms past the reference, giving 60.5.
    return static_cast<double>(date.toMSecsSinceEpoch() - referenceEpochMSecs) / 1000.0;
}

std::optional<QDateTime> RemoteServer::dateFromReferenceSeconds(double seconds)
{
    // Rounds to whole milliseconds: 60.5004 seconds gives 60500.4, which rounds to 60500.
    const double msecs = std::round(seconds * 1000.0);
    // QDateTime holds about ±292 million years; refuse anything beyond.
    if (!std::isfinite(msecs) || std::abs(msecs) > 9.0e18)
        return std::nullopt;
    const QDateTime date
        = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(msecs) + referenceEpochMSecs, QTimeZone::utc());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QByteArray RemoteServer::encodeList(const QList<RemoteServer>& servers, const QList<QUuid>& keepPasswordFor,
    const QList<JsonReader::UnreadElement>& unreadable)
{
    return StoredList<RemoteServer>::write(servers, unreadable, [&](JsonWriter& writer, const RemoteServer& server) {
        writer.beginObject();
        writer.key(idKey);
        writer.string(JsonWriter::uuidText(server.id));
        writer.key(nameKey);
        writer.string(server.name);
        writer.key(hostKey);
        writer.string(server.host);
        writer.key(portKey);
        writer.integer(server.port);
        writer.key(usernameKey);
        writer.string(server.username);
        // A password on a server whose id is not listed is left out of the JSON.
        if (server.password && keepPasswordFor.contains(server.id)) {
            writer.key(passwordKey);
            writer.string(*server.password);
        }
        if (server.keyPath) {
            writer.key(keyPathKey);
            writer.string(*server.keyPath);
        }
        if (server.lastConnectionSuccess) {
            writer.key(successKey);
            writer.boolean(*server.lastConnectionSuccess);
        }
        if (server.lastConnectionDate) {
            // An invalid date has no seconds to write, so the callback reports failure.
            if (!server.lastConnectionDate->isValid())
                return false;
            writer.key(dateKey);
            if (!writer.number(referenceSeconds(*server.lastConnectionDate)))
                return false;
        }
        writer.endObject();
        return true;
    });
}

StoredList<RemoteServer> RemoteServer::readList(const QByteArray& json)
{
    return StoredList<RemoteServer>::read(json, serverFromObject);
}

std::optional<RemoteServer::DecodedList> RemoteServer::decodeList(const QByteArray& json)
{
    const StoredList<RemoteServer> list = readList(json);
    if (!list.complete)
        return std::nullopt;
    DecodedList decoded;
    decoded.servers = list.records;
    for (const RemoteServer& server : list.records)
        decoded.hadStoredPassword.append(server.password.has_value());
    return decoded;
}

size_t qHash(const RemoteServer& server, size_t seed) noexcept
{
    // Absent optionals hash as a marker; present ones as a marker and the value.
    seed = qHashMulti(seed, server.id, server.name, server.host, server.port, server.username);
    // Presence is hashed before the value, so an absent member and a present one hash differently.
    const auto mix = [&seed](bool present, auto hashValue) {
        seed = qHash(present, seed);
        if (present)
            seed = hashValue(seed);
    };
    mix(server.password.has_value(), [&](size_t s) { return qHash(*server.password, s); });
    mix(server.keyPath.has_value(), [&](size_t s) { return qHash(*server.keyPath, s); });
    mix(server.lastConnectionSuccess.has_value(), [&](size_t s) { return qHash(*server.lastConnectionSuccess, s); });
    mix(server.lastConnectionDate.has_value(), [&](size_t s) { return qHash(*server.lastConnectionDate, s); });
    return seed;
}
