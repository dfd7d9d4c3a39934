#include "FavoriteLog.h"

#include "JsonReader.h"
#include "JsonWriter.h"

#include <QHashFunctions>

namespace {
const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString pathKey = QStringLiteral("path");
const QString serverIdKey = QStringLiteral("serverId");
} // namespace

bool FavoriteLog::hasPath(const QString& other) const
{
    return path == other
        || path.normalized(QString::NormalizationForm_C) == other.normalized(QString::NormalizationForm_C);
}

QByteArray FavoriteLog::encodeList(const QList<FavoriteLog>& favorites)
{
    JsonWriter writer;
    writer.beginArray();
    for (const FavoriteLog& favorite : favorites) {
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
    }
    writer.endArray();
    return writer.text();
}

std::optional<QList<FavoriteLog>> FavoriteLog::decodeList(const QByteArray& json)
{
    const std::optional<QList<QJsonObject>> objects = JsonReader::objectArray(json);
    if (!objects)
        return std::nullopt;
    QList<FavoriteLog> favorites;
    favorites.reserve(objects->size());
    for (const QJsonObject& object : *objects) {
        FavoriteLog favorite;
        if (!JsonReader::requiredUuid(object, idKey, favorite.id)
            || !JsonReader::requiredString(object, nameKey, favorite.name)
            || !JsonReader::requiredString(object, pathKey, favorite.path)
            || !JsonReader::optionalUuid(object, serverIdKey, favorite.serverId))
            return std::nullopt;
        favorites.append(std::move(favorite));
    }
    return favorites;
}

size_t qHash(const FavoriteLog& favorite, size_t seed) noexcept
{
    seed = qHashMulti(seed, favorite.id, favorite.name, favorite.path, favorite.serverId.has_value());
    return favorite.serverId ? qHash(*favorite.serverId, seed) : seed;
}
