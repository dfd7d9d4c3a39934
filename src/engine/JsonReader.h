#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// Strict, typed reading of stored JSON lists. Each member reader returns false
// when the member breaks its rule, which fails the whole list.
class JsonReader
{
public:
    // The elements of a JSON array of objects; none for anything else.
    static std::optional<QList<QJsonObject>> objectArray(const QByteArray& json);

    // A UUID in its 36-character text form (hex digits in either case).
    static std::optional<QUuid> parseUuid(const QString& text);

    static bool requiredString(const QJsonObject& object, const QString& key, QString& out);
    static bool requiredUuid(const QJsonObject& object, const QString& key, QUuid& out);
    static bool requiredInteger(const QJsonObject& object, const QString& key, qint64& out);
    // Optional members: absent or null gives none.
    static bool optionalString(const QJsonObject& object, const QString& key, std::optional<QString>& out);
    static bool optionalUuid(const QJsonObject& object, const QString& key, std::optional<QUuid>& out);
    static bool optionalBool(const QJsonObject& object, const QString& key, std::optional<bool>& out);
    static bool optionalNumber(const QJsonObject& object, const QString& key, std::optional<double>& out);
};
