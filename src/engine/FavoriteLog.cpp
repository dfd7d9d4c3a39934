/*
 * Reads and writes the stored list of favourite logs as JSON through StoredList, and compares and
 * hashes favourites. Each favourite is an object with an id, a name and a path, plus a serverId
 * only when it has one. readList keeps whatever it could read, while decodeList returns nothing as
 * soon as the list is incomplete.
 */
#include "FavoriteLog.h"

#include "JsonReader.h"
#include "JsonWriter.h"

#include <QHashFunctions>

namespace {
const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString pathKey = QStringLiteral("path");
const QString serverIdKey = QStringLiteral("serverId");

std::optional<FavoriteLog> favoriteFromObject(const QJsonObject& object)
{
    FavoriteLog favorite;
    // A favourite is kept only when all four readers accept their fields; any single rejection
    // drops the whole favourite.
    if (!JsonReader::requiredUuid(object, idKey, favorite.id)
        || !JsonReader::requiredString(object, nameKey, favorite.name)
        || !JsonReader::requiredString(object, pathKey, favorite.path)
        || !JsonReader::optionalUuid(object, serverIdKey, favorite.serverId))
        return std::nullopt;
    return favorite;
}
} // namespace

bool FavoriteLog::hasPath(const QString& other) const
{
    // Paths that are equal after NFC normalization match, for example an é written as e plus a
    // combining accent and a precomposed é. The plain comparison first skips normalization for
    // exact matches.
    return path == other
        || path.normalized(QString::NormalizationForm_C) == other.normalized(QString::NormalizationForm_C);
}

QByteArray FavoriteLog::encodeList(
    const QList<FavoriteLog>& favorites, const QList<JsonReader::UnreadElement>& unreadable)
{
    return StoredList<FavoriteLog>::write(favorites, unreadable, [](JsonWriter& writer, const FavoriteLog& favorite) {
        writer.beginObject();
        writer.key(idKey);
        writer.string(JsonWriter::uuidText(favorite.id));
        writer.key(nameKey);
        writer.string(favorite.name);
        writer.key(pathKey);
        writer.string(favorite.path);
        if (favorite.serverId) {
            writer.key(serverIdKey);
            writer.string(JsonWriter::uuidText(*favorite.serverId));
        }
        writer.endObject();
        return true;
    });
}

StoredList<FavoriteLog> FavoriteLog::readList(const QByteArray& json)
{
    return StoredList<FavoriteLog>::read(json, favoriteFromObject);
}

std::optional<QList<FavoriteLog>> FavoriteLog::decodeList(const QByteArray& json)
{
    StoredList<FavoriteLog> list = readList(json);
    if (!list.complete)
        return std::nullopt;
    return std::move(list.records);
}

size_t qHash(const FavoriteLog& favorite, size_t seed) noexcept
{
    // Whether serverId is set is hashed first, and its UUID is added only when it is present,
    // because an empty optional has no value to hash.
    seed = qHashMulti(seed, favorite.id, favorite.name, favorite.path, favorite.serverId.has_value());
    return favorite.serverId ? qHash(*favorite.serverId, seed) : seed;
}
