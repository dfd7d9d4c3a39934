#pragma once

#include <QByteArray>
#include <QLocale>
#include <QStringView>

#include <vector>

// Compact JSON text written member by member, so that member order is ours
// (QJsonObject sorts its keys). Strings escape '/' as "\/", and an unpaired
// surrogate as its \uXXXX escape.
class JsonWriter
{
public:
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void beginObject() { open('{'); }
    void endObject() { close('}'); }

    void key(QStringView name);
    void string(QStringView value);
    void integer(qint64 value);
    // False (and nothing written) for a value that JSON cannot hold (NaN, infinity).
    bool number(double value);
    void boolean(bool value);
    // A value given as JSON text (one complete JSON value), written as it is.
    void raw(const QByteArray& json);

    // Upper-case, without braces: "6BA7B810-9DAD-11D1-80B4-00C04FD430C8".
    static QString uuidText(const class QUuid& id);

    const QByteArray& text() const { return m_out; }

private:
    void open(char bracket);
    void close(char bracket);
    void beforeValue();
    void writeEscaped(QStringView value);
    void appendEscapedUtf8(QStringView wellFormed);
    void appendUnicodeEscape(char16_t unit);

    QByteArray m_out;
    std::vector<bool> m_hasElements; // per open array/object
    bool m_afterKey = false;
};
