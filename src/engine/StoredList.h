#pragma once

#include "JsonReader.h"
#include "JsonWriter.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

// A list read from its stored JSON array element by element: the records
// that could be read, in stored order, and every other element as it was
// stored, to be written back in its place so that nothing is lost.
template <typename Record> struct StoredList
{
    QList<Record> records;
    // Each element that could not be read, in stored order (the unfinished
    // end of a value cut short is kept as a JSON string of its text).
    QList<JsonReader::UnreadElement> unreadable;
    // The text was one whole JSON array and every element was read.
    bool complete = false;

    static StoredList read(
        const QByteArray& json, const std::function<std::optional<Record>(const QJsonObject&)>& readRecord)
    {
        const JsonReader::ArrayElements array = JsonReader::arrayElements(json);
        StoredList list;
        for (qsizetype place = 0; place < array.elements.size(); ++place) {
            const QByteArray& element = array.elements.at(place);
            const std::optional<QJsonObject> object = JsonReader::elementObject(element);
            std::optional<Record> record = object ? readRecord(*object) : std::nullopt;
            if (record)
                list.records.append(std::move(*record));
            else
                list.unreadable.append({ place, JsonReader::keptElement(element) });
        }
        if (!array.rest.isEmpty())
            list.unreadable.append({ array.elements.size(), JsonReader::keptElement(array.rest) });
        list.complete = array.closed && list.unreadable.isEmpty();
        return list;
    }

    // Compact JSON array of `records`, each unread element at its stored place
    // (after the records when the list has become shorter). Empty when
    // `writeRecord` fails.
    static QByteArray write(const QList<Record>& records, const QList<JsonReader::UnreadElement>& unreadable,
        const std::function<bool(JsonWriter&, const Record&)>& writeRecord)
    {
        JsonWriter writer;
        writer.beginArray();
        qsizetype written = 0;
        auto unread = unreadable.cbegin();
        for (const Record& record : records) {
            for (; unread != unreadable.cend() && unread->place <= written; ++unread, ++written)
                writer.raw(unread->json);
            if (!writeRecord(writer, record))
                return {};
            ++written;
        }
        for (; unread != unreadable.cend(); ++unread)
            writer.raw(unread->json);
        writer.endArray();
        return writer.text();
    }
};
