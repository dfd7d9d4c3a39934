#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <optional>

// Server passwords in the Secret Service (QtKeychain), one entry per server id.
// Every call is synchronous with a bounded wait, so a missing or locked store
// never hangs the program; such a store answers "none" or false.
class ServerPasswordStore
{
public:
    explicit ServerPasswordStore(QString service = QStringLiteral("Ferrowick"),
                                 std::chrono::milliseconds timeout = std::chrono::seconds(3));

    static ServerPasswordStore& standard();

    std::optional<QString> password(const QUuid& id) const;
    // Reads several entries at once, all within one bounded wait.
    QHash<QUuid, QString> passwords(const QList<QUuid>& ids) const;
    bool setPassword(const QUuid& id, const QString& password);
    bool removePassword(const QUuid& id);

private:
    QString m_service;
    std::chrono::milliseconds m_timeout;
};
