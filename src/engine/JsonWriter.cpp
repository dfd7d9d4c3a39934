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
    // Pops whatever level is on top, without checking it against `bracket`.
    m_hasElements.pop_back();
}

void JsonWriter::beforeValue()
{
    // The key already placed any comma and marked the level, so its value adds nothing.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    // At top level, with no open bracket, no separator is ever written.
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

void JsonWriter::raw(const QByteArray& json)
{
    beforeValue();
    m_out.append(json);
}

bool JsonWriter::number(double value)
{
    // NaN and infinities have no JSON form, so nothing is written and the caller gets false.
    if (!std::isfinite(value))
        return false;
    beforeValue();
    // The shortest digits that read back as the same double.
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
    // The 36-character form without braces, in upper case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void JsonWriter::appendUnicodeEscape(char16_t unit)
{
    static constexpr char hex[] = "0123456789abcdef";
    m_out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4)
        m_out.append(hex[(unit >> shift) & 0xF]);
}

void JsonWriter::appendEscapedUtf8(QStringView wellFormed)
{
    // Multi-byte UTF-8 sequences only hold bytes >= 0x80, so escaping the
    // ASCII bytes of the encoded text is enough.
    const QByteArray utf8 = wellFormed.toUtf8();
    m_out.reserve(m_out.size() + utf8.size());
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
            if (static_cast<unsigned char>(c) < 0x20)
                appendUnicodeEscape(static_cast<char16_t>(c));
            else
                m_out.append(c);
        }
    }
}

void JsonWriter::writeEscaped(QStringView value)
{
    // UTF-8 cannot hold an unpaired surrogate (it would become '?'), but a
    // JSON escape can: the reader accepts it, so the text reads back as it was.
    m_out.append('"');
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t unit = value[i].unicode();
        if (!QChar::isSurrogate(unit))
            continue;
        // A valid pair is left in the run, where toUtf8 encodes it as one four-byte sequence.
        if (QChar::isHighSurrogate(unit) && i + 1 < value.size() && QChar::isLowSurrogate(value[i + 1].unicode())) {
            ++i; // a pair: plain UTF-8
            continue;
        }
        appendEscapedUtf8(value.sliced(runStart, i - runStart));
        appendUnicodeEscape(unit);
        runStart = i + 1;
    }
    // Whatever follows the last lone surrogate, or the whole value when there is none.
    appendEscapedUtf8(value.sliced(runStart));
    m_out.append('"');
}
