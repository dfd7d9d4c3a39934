#include "JsonReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

std::optional<QList<QJsonObject>> JsonReader::objectArray(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<QJsonObject> objects;
    const QJsonArray array = document.array();
    objects.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            return std::nullopt;
        objects.append(element.toObject());
    }
    return objects;
}

std::optional<QUuid> JsonReader::parseUuid(const QString& text)
{
    // QUuid::fromString also takes braces and other forms; the stored form has none.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

bool JsonReader::requiredString(const QJsonObject& object, const QString& key, QString& out)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool JsonReader::requiredUuid(const QJsonObject& object, const QString& key, QUuid& out)
{
    QString text;
    if (!requiredString(object, key, text))
        return false;
    const std::optional<QUuid> id = parseUuid(text);
    if (!id)
        return false;
    out = *id;
    return true;
}

bool JsonReader::requiredInteger(const QJsonObject& object, const QString& key, qint64& out)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return false;
    // toInteger answers its default for a fraction or a value out of range.
    const qint64 first = value.toInteger(0);
    if (first != value.toInteger(1))
        return false;
    out = first;
    return true;
}

bool JsonReader::optionalString(const QJsonObject& object, const QString& key, std::optional<QString>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool JsonReader::optionalUuid(const QJsonObject& object, const QString& key, std::optional<QUuid>& out)
{
    std::optional<QString> text;
    if (!optionalString(object, key, text))
        return false;
    out.reset();
    if (!text)
        return true;
    out = parseUuid(*text);
    return out.has_value();
}

bool JsonReader::optionalBool(const QJsonObject& object, const QString& key, std::optional<bool>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isBool())
        return false;
    out = value.toBool();
    return true;
}

bool JsonReader::optionalNumber(const QJsonObject& object, const QString& key, std::optional<double>& out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if (!value.isDouble())
        return false;
    out = value.toDouble();
    return true;
}
