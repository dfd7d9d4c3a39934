#pragma once

#include "StoredList.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A saved shortcut to a local or remote log.
struct FavoriteLog
{
    QUuid id;
    QString name;
    QString path;
    std::optional<QUuid> serverId; // set for a remote favourite

    bool isRemote() const { return serverId.has_value(); }
    // Whether `other` names this favourite's path: case-sensitive, canonically
    // equivalent Unicode spellings count as equal, nothing is resolved.
    bool hasPath(const QString& other) const;
    friend bool operator==(const FavoriteLog&, const FavoriteLog&) = default;

    // Compact JSON array as stored under "Favorites": the favourites, and
    // the elements kept unread as they were, in their places.
    static QByteArray encodeList(
        const QList<FavoriteLog>& favorites, const QList<JsonReader::UnreadElement>& unreadable = {});
    // Every favourite that can be read, and the other elements as stored.
    static StoredList<FavoriteLog> readList(const QByteArray& json);
    // The whole list, or none when any part of the text cannot be read.
    static std::optional<QList<FavoriteLog>> decodeList(const QByteArray& json);
};

size_t qHash(const FavoriteLog& favorite, size_t seed = 0) noexcept;
