#pragma once

#include "RemoteServer.h"

#include <QString>
#include <QUuid>

#include <optional>

// A saved server on 127.0.0.1 at this port, for tests where no SSH session
// is ever given (a closed port, a listener that never speaks).
inline RemoteServer loopbackServer(qint64 port, const QString& name = QStringLiteral("loopback"),
    const std::optional<QString>& password = QStringLiteral("not-a-real-password"),
    const QString& username = QStringLiteral("nobody"))
{
    RemoteServer server;
    server.id = QUuid::createUuid();
    server.name = name;
    server.host = QStringLiteral("127.0.0.1");
    server.port = port;
    server.username = username;
    server.password = password;
    return server;
}
