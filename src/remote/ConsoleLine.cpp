/*
 * Writes diagnostic text to standard error with control characters escaped. escaped first scans
 * the text and returns it unchanged when it holds no control character; otherwise it rebuilds it,
 * turning a bell (0x07) into "\x07" and 0x9b into "\x9b". write adds one newline, sends the bytes
 * in a single fwrite, then flushes.
 */
#include "ConsoleLine.h"

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

bool isControl(QChar c)
{
    const char16_t code = c.unicode();
    return code < 0x20 || (code >= 0x7f && code <= 0x9f);
}

} // namespace

QString ConsoleLine::escaped(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), isControl))
        return text;
    QString result;
    result.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (!isControl(c)) {
            result.append(c);
            continue;
        }
        switch (c.unicode()) {
        case u'\n':
            result.append(u"\\n"_s);
            break;
        case u'\r':
            result.append(u"\\r"_s);
            break;
        case u'\t':
            result.append(u"\\t"_s);
            break;
        default:
            result.append(u"\\x"_s + QString::number(c.unicode(), 16).rightJustified(2, u'0'));
            break;
        }
    }
    return result;
}

void ConsoleLine::write(const QString& line)
{
    const QByteArray bytes = escaped(line).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}
