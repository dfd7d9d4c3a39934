#pragma once

#include "StoredList.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// A saved SSH server. The password never goes into the JSON form.
struct RemoteServer
{
    QUuid id;
    QString name;
    QString host;
    qint64 port = 22;
    QString username;
    std::optional<QString> password;
    std::optional<QString> keyPath; // kept and edited, not used to log in
    std::optional<bool> lastConnectionSuccess;
    std::optional<QDateTime> lastConnectionDate;

    // The name, or the host when the name is empty.
    QString displayName() const { return name.isEmpty() ? host : name; }

    friend bool operator==(const RemoteServer&, const RemoteServer&) = default;

    // A decoded list with, for each element, the legacy "password" member if it had one.
    struct DecodedList
    {
        QList<RemoteServer> servers;
        QList<bool> hadStoredPassword;
    };

    // Compact JSON array as stored under "RemoteServers". Servers whose id is in
    // `keepPasswordFor` keep a "password" member (a legacy password that the
    // credential store has not taken yet). Empty when the list cannot be
    // encoded (an invalid date). The elements kept unread are written as they
    // were, in their places.
    static QByteArray encodeList(const QList<RemoteServer>& servers, const QList<QUuid>& keepPasswordFor = {},
        const QList<JsonReader::UnreadElement>& unreadable = {});
    // Every server that can be read (with a legacy "password" member as its
    // password), and the other elements as stored.
    static StoredList<RemoteServer> readList(const QByteArray& json);
    // The whole list, or none when any part of the text cannot be read.
    static std::optional<DecodedList> decodeList(const QByteArray& json);

    // Dates are stored as seconds since 2001-01-01 00:00:00 UTC.
    static double referenceSeconds(const QDateTime& date);
    static std::optional<QDateTime> dateFromReferenceSeconds(double seconds);
};

size_t qHash(const RemoteServer& server, size_t seed = 0) noexcept;
