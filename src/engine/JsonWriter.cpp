#include "JsonWriter.h"

#include <QUuid>

#include <cmath>

void JsonWriter::open(char bracket)
{
    beforeValue();
    m_out.append(bracket);
    m_hasElements.push_back(false);
}

void JsonWriter::close(char bracket)
{
    m_out.append(bracket);
    m_hasElements.pop_back();
}

void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasElements.empty()) {
        if (m_hasElements.back())
            m_out.append(',');
        m_hasElements.back() = true;
    }
}

void JsonWriter::key(QStringView name)
{
    beforeValue();
    writeEscaped(name);
    m_out.append(':');
    m_afterKey = true;
}

void JsonWriter::string(QStringView value)
{
    beforeValue();
    writeEscaped(value);
}

void JsonWriter::integer(qint64 value)
{
    beforeValue();
    m_out.append(QByteArray::number(value));
}

bool JsonWriter::number(double value)
{
    if (!std::isfinite(value))
        return false;
    beforeValue();
    m_out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
    return true;
}

void JsonWriter::boolean(bool value)
{
    beforeValue();
    m_out.append(value ? "true" : "false");
}

QString JsonWriter::uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void JsonWriter::writeEscaped(QStringView value)
{
    static constexpr char hex[] = "0123456789abcdef";
    // Multi-byte UTF-8 sequences only hold bytes >= 0x80, so escaping the
    // ASCII bytes of the encoded text is enough.
    const QByteArray utf8 = value.toUtf8();
    m_out.reserve(m_out.size() + utf8.size() + 2);
    m_out.append('"');
    for (const char c : utf8) {
        switch (c) {
        case '"':
            m_out.append("\\\"");
            break;
        case '\\':
            m_out.append("\\\\");
            break;
        case '/':
            m_out.append("\\/");
            break;
        case '\b':
            m_out.append("\\b");
            break;
        case '\f':
            m_out.append("\\f");
            break;
        case '\n':
            m_out.append("\\n");
            break;
        case '\r':
            m_out.append("\\r");
            break;
        case '\t':
            m_out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                m_out.append("\\u00");
                m_out.append(hex[(c >> 4) & 0xF]);
                m_out.append(hex[c & 0xF]);
            } else {
                m_out.append(c);
            }
        }
    }
    m_out.append('"');
}
