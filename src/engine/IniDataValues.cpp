/*
 * Reads the data values of top-level keys from QSettings-style INI bytes in a single forward pass.
 * `nextLine` cuts the logical lines and advances a shared position, `read` tracks whether each
 * line lies before any section or in [General], and `unescapedValue` decodes a value both as
 * QSettings does (UTF-8 text) and byte for byte. A key is kept only when both readings are wrapped
 * in "@ByteArray(" and ")". A later line for the same key replaces or removes the earlier entry.
 */
#include "IniDataValues.h"

#include <QStringDecoder>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

bool isSpace(char c)
{
    // Line breaks count as blanks, so blank lines are skipped before a line starts.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    // The only bytes `nextLine` acts on; every other byte is passed over.
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalDigit(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

struct Line
{
    QByteArrayView text;
    qsizetype equals = -1; // offset of the '=' in `text`, or -1
};

// One logical line from `position` on, as QSettings cuts the file: blank
// lines and comment lines are skipped, a quoted line break or an escaped
// one continues the line, a ';' outside quotes ends it.
std::optional<Line> nextLine(QByteArrayView data, qsizetype& position)
{
    const qsizetype size = data.size();
    qsizetype start = position;
    while (start < size && isSpace(data[start]))
        ++start;
    qsizetype equals = -1;
    bool inQuotes = false;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (!isSpecial(c))
            continue;
        if (c == '=') {
            if (!inQuotes && equals == -1)
                equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            // A break at the very start of the line is stepped over instead of ending an empty
            // line.
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (c == '\\') {
            // The byte after a backslash is taken whatever it is, so an escaped quote, ';', '=' or
            // line break has no effect here; a CRLF or LFCR pair after the backslash is consumed
            // as one continuation.
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else if (i == start + 1) { // ';' starting a line: a comment
            while (i < size && data[i] != '\n' && data[i] != '\r')
                ++i;
            while (i < size && isSpace(data[i]))
                ++i;
            start = i;
        } else if (!inQuotes) {
            --i;
            break;
        }
    }
    position = i;
    // Only blanks or comments remained, which ends `read`'s loop.
    if (i <= start)
        return std::nullopt;
    // The '=' offset is made relative to the returned slice; trailing blanks are left for the
    // value decoder.
    return Line { data.sliced(start, i - start), equals == -1 ? -1 : equals - start };
}

// A value read both ways at once: `text` as QSettings reads it, `bytes` with
// what was typed kept byte for byte.
struct UnescapedValue
{
    QString text;
    QByteArray bytes;

    void appendCharacter(char16_t c)
    {
        text += QChar(c);
        // A character above 0xFF has no single byte, so `bytes` gets '?', as QSettings'
        // one-byte-per-character data would.
        bytes += c <= 0xFF ? static_cast<char>(c) : '?';
    }
    // Spaces and tabs at the end, down to `limit` characters.
    void chopBlanks(qsizetype limit)
    {
        // Blanks are one unit in both `text` and `bytes`, so chopping one from each keeps their
        // ends aligned.
        while (text.size() > limit && (text.endsWith(u' ') || text.endsWith(u'\t'))) {
            text.chop(1);
            bytes.chop(1);
        }
    }
};

// The value of a line as QSettings reads it; none for a list (a ',' outside
// quotes), which is no data value.
std::optional<UnescapedValue> unescapedValue(QByteArrayView value)
{
    static constexpr std::array<std::array<char, 2>, 11> escapeCodes { { { 'a', '\a' }, { 'b', '\b' }, { 'f', '\f' },
        { 'n', '\n' }, { 'r', '\r' }, { 't', '\t' }, { 'v', '\v' }, { '"', '"' }, { '?', '?' }, { '\'', '\'' },
        { '\\', '\\' } } };
    UnescapedValue result;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool inQuotes = false;
    bool quoted = false;
    const qsizetype size = value.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < size && (value[i] == ' ' || value[i] == '\t'))
            ++i;
    };
    skipBlanks();
    // Trailing blanks are chopped only back to this length, so blanks produced by escapes or
    // closed quotes survive.
    qsizetype chopLimit = 0;
    while (i < size) {
        const char c = value[i];
        if (c == '\\') {
            // A final backslash returns at once, skipping the trailing-blank chop.
            if (++i >= size)
                return result; // nothing chopped after a final backslash
            const char escaped = value[i++];
            bool known = false;
            for (const auto& code : escapeCodes) {
                if (escaped == code[0]) {
                    result.appendCharacter(static_cast<unsigned char>(code[1]));
                    known = true;
                    break;
                }
            }
            if (known) {
                chopLimit = result.text.size(); // an escaped blank stays
                continue;
            }
            const bool hex = escaped == 'x';
            if (hex && i >= size)
                return result;
            // For octal, the escaped character is itself the first digit. For example, "\101"
            // gives 1, then 1*8+0=8, then 8*8+1=65, 'A'. For hex, at least one digit must follow
            // 'x'. Larger results wrap within char16_t.
            const int first = hex ? hexDigit(value[i]) : octalDigit(escaped);
            if (first >= 0) {
                char16_t code = hex ? 0 : static_cast<char16_t>(first);
                const int base = hex ? 16 : 8;
                for (int digit = 0; i < size && (digit = hex ? hexDigit(value[i]) : octalDigit(value[i])) >= 0; ++i)
                    code = static_cast<char16_t>(code * base + digit);
                result.appendCharacter(code);
                // An escape that ends the value returns unchopped, like a final backslash.
                if (i >= size)
                    return result;
                chopLimit = result.text.size();
                continue;
            }
            // An escaped line break: a following break of the other kind is consumed with it, so
            // CRLF counts once.
            if ((escaped == '\n' || escaped == '\r') && i < size) {
                const char next = value[i];
                if ((next == '\n' || next == '\r') && next != escaped)
                    ++i;
            }
            // Any other escaped character is dropped, with its backslash.
            chopLimit = result.text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            // After a closing quote, blanks up to the next token are dropped and the quoted text
            // is protected from chopping.
            if (!inQuotes) {
                skipBlanks();
                chopLimit = result.text.size();
            }
        } else if (c == ',' && !inQuotes) {
            return std::nullopt;
        } else {
            qsizetype end = i + 1;
            // A plain run goes up to the next backslash, quote or comma; it is decoded as UTF-8
            // for `text` and copied raw into `bytes`.
            while (end < size && value[end] != '\\' && value[end] != '"' && value[end] != ',')
                ++end;
            const QByteArrayView chunk = value.sliced(i, end - i);
            result.text += fromUtf8(chunk);
            result.bytes += chunk;
            i = end;
        }
    }
    // Any quote anywhere in the value disables the final chop of trailing blanks.
    if (!quoted)
        result.chopBlanks(chopLimit);
    return result;
}

} // namespace

QHash<QString, IniDataValues::Value> IniDataValues::read(QByteArrayView file)
{
    static constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");
    static const QString dataPrefix = u"@ByteArray("_s;
    QByteArrayView data = file;
    if (data.startsWith(byteOrderMark))
        data = data.sliced(byteOrderMark.size());

    QHash<QString, Value> values;
    // True before any section header and inside a [General] section, matched case-insensitively.
    bool topLevel = true; // before any section, or in [General]
    qsizetype position = 0;
    while (const std::optional<Line> line = nextLine(data, position)) {
        if (line->text.startsWith('[')) {
            const qsizetype close = line->text.indexOf(']');
            // The name runs from '[' to the first ']', or to the end of the line when there is
            // none, and is trimmed.
            const QByteArrayView name = line->text.first(close < 0 ? line->text.size() : close).sliced(1).trimmed();
            topLevel = name.compare("general", Qt::CaseInsensitive) == 0;
            continue;
        }
        // Lines in other sections and lines without '=' carry no top-level key.
        if (!topLevel || line->equals < 0)
            continue;
        const QByteArrayView key = line->text.first(line->equals).trimmed();
        if (key.contains('%') || key.contains('\\'))
            continue; // an escaped key: not one of ours
        const std::optional<UnescapedValue> value = unescapedValue(line->text.sliced(line->equals + 1));
        if (!value || !value->text.startsWith(dataPrefix) || !value->text.endsWith(u')')
            || !value->bytes.startsWith(dataPrefix.toLatin1()) || !value->bytes.endsWith(')')) {
            // A later value for the key that is not data removes any earlier data value, so the
            // last line decides.
            values.remove(QString::fromUtf8(key));
            continue;
        }
        // Typed "é" as the two UTF-8 bytes C3 A9: `asTyped` keeps both bytes, while `text` holds
        // U+00E9, which toLatin1 turns into the single byte E9.
        values.insert(QString::fromUtf8(key),
            Value { value->bytes.sliced(dataPrefix.size()).chopped(1),
                QStringView(value->text).sliced(dataPrefix.size()).chopped(1).toLatin1() });
    }
    return values;
}
