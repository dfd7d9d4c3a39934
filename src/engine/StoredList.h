#pragma once

#include "JsonReader.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

// A list read from its stored JSON array element by element: the records
// that could be read, in stored order, and every other element as it was
// stored, to be written back after the records so that nothing is lost.
template <typename Record> struct StoredList
{
    QList<Record> records;
    // JSON text of each element that could not be read (the unfinished end of
    // a value cut short is kept as a JSON string of its text).
    QList<QByteArray> unreadable;
    // The text was one whole JSON array and every element was read.
    bool complete = false;

    static StoredList read(
        const QByteArray& json, const std::function<std::optional<Record>(const QJsonObject&)>& readRecord)
    {
        const JsonReader::ArrayElements array = JsonReader::arrayElements(json);
        StoredList list;
        for (const QByteArray& element : array.elements) {
            const std::optional<QJsonObject> object = JsonReader::elementObject(element);
            std::optional<Record> record = object ? readRecord(*object) : std::nullopt;
            if (record)
                list.records.append(std::move(*record));
            else
                list.unreadable.append(JsonReader::keptElement(element));
        }
        if (!array.rest.isEmpty())
            list.unreadable.append(JsonReader::keptElement(array.rest));
        list.complete = array.closed && list.unreadable.isEmpty();
        return list;
    }
};
