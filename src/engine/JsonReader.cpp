#include "JsonReader.h"

#include "JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The single value of "[text]", or none when the text is not one JSON value.
std::optional<QJsonValue> singleValue(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

// The length of the well-formed UTF-8 sequence at `at` (1 for ASCII), or 0.
qsizetype utf8SequenceLength(const QByteArray& bytes, qsizetype at)
{
    const auto byteAt = [&bytes](qsizetype i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0U; };
    const auto continues = [&byteAt](qsizetype i, unsigned low = 0x80, unsigned high = 0xBF) {
        const unsigned byte = byteAt(i);
        return byte >= low && byte <= high;
    };
    const unsigned lead = byteAt(at);
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // No overlong form, no surrogate.
        const bool second = continues(at + 1, lead == 0xE0 ? 0xA0 : 0x80, lead == 0xED ? 0x9F : 0xBF);
        return second && continues(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // No overlong form, nothing beyond U+10FFFF.
        const bool second = continues(at + 1, lead == 0xF0 ? 0x90 : 0x80, lead == 0xF4 ? 0x8F : 0xBF);
        return second && continues(at + 2) && continues(at + 3) ? 4 : 0;
    }
    return 0;
}

} // namespace

JsonReader::ArrayElements JsonReader::arrayElements(const QByteArray& json)
{
    ArrayElements result;
    const qsizetype size = json.size();
    qsizetype i = 0;
    while (i < size && isBlank(json[i]))
        ++i;
    if (i == size || json[i] != '[') {
        result.rest = json.trimmed();
        return result;
    }
    ++i;
    // One element per turn: its text runs to the ',' or ']' met outside any
    // string, object or array of its own.
    while (true) {
        const qsizetype start = i;
        int depth = 0;
        bool inString = false;
        for (; i < size; ++i) {
            const char c = json[i];
            if (inString) {
                if (c == '\\')
                    ++i;
                else if (c == '"')
                    inString = false;
            } else if (c == '"') {
                inString = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (depth > 0)
                    --depth;
                else if (c == ']')
                    break; // a stray '}' stays in the element's text
            } else if (c == ',' && depth == 0) {
                break;
            }
        }
        const QByteArray element = json.mid(start, std::min(i, size) - start).trimmed();
        if (i >= size) {
            // The text ends inside the array: its last element counts when it is whole.
            if (depth == 0 && !inString && singleValue(element))
                result.elements.append(element);
            else
                result.rest = element;
            return result;
        }
        if (!element.isEmpty())
            result.elements.append(element);
        if (json[i++] == ']')
            break;
    }
    result.closed = true;
    result.rest = json.mid(i).trimmed();
    return result;
}

QByteArray JsonReader::elementText(const QByteArray& element)
{
    // What this program wrote is UTF-8 (its bytes come back as they went);
    // an accent that reaches us as one byte is not, and only that byte is
    // read as Latin-1: the characters around it keep their UTF-8.
    if (element.isValidUtf8())
        return element;
    QByteArray text;
    text.reserve(element.size() * 2);
    for (qsizetype at = 0; at < element.size();) {
        if (const qsizetype length = utf8SequenceLength(element, at); length > 0) {
            text.append(element.constData() + at, length);
            at += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(element[at++]);
        text.append(static_cast<char>(0xC0 | (byte >> 6)));
        text.append(static_cast<char>(0x80 | (byte & 0x3F)));
    }
    return text;
}

std::optional<QJsonObject> JsonReader::elementObject(const QByteArray& element)
{
    const std::optional<QJsonValue> value = singleValue(elementText(element));
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

QByteArray JsonReader::keptElement(const QByteArray& element)
{
    const QByteArray text = elementText(element);
    if (singleValue(text))
        return element;
    JsonWriter writer;
    writer.string(QString::fromUtf8(text));
    return writer.text();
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
