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
    // A stored JSON array split into its elements, as far as its text goes.
    struct ArrayElements
    {
        QList<QByteArray> elements; // the text of each element, as stored
        // Text that is no element of a complete array: the unfinished end of
        // a value cut short, what follows the array, or a text that is no
        // array at all. Trimmed; empty when there is none.
        QByteArray rest;
        bool closed = false; // the array's closing bracket was found
    };
    static ArrayElements arrayElements(const QByteArray& json);
    // The text of an element as UTF-8: each well-formed UTF-8 sequence as
    // it is, each other byte as the Latin-1 character it stands for (an
    // accent that reached us as one byte, beside text written as UTF-8).
    static QByteArray elementText(const QByteArray& element);
    // The object that an element's text holds; none for anything else.
    static std::optional<QJsonObject> elementObject(const QByteArray& element);
    // An element to write back untouched: its own bytes when its text is
    // JSON, else a JSON string holding that text.
    static QByteArray keptElement(const QByteArray& element);

    // An element kept unread, and its place in the stored array.
    struct UnreadElement
    {
        qsizetype place = 0;
        QByteArray json; // as `keptElement` gives it
        friend bool operator==(const UnreadElement&, const UnreadElement&) = default;
    };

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
