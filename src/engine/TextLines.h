#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace TextLines {

// UTF-8 to text; every ill-formed sequence becomes U+FFFD. Never fails.
QString decodeUtf8(QByteArrayView bytes);

// Calls `onLine` for each line of `text`. Terminators: LF, CR, CR LF, NEL,
// U+2028, U+2029. No empty line after a final terminator; empty text: no line.
void forEachLine(QStringView text, const std::function<void(QStringView)>& onLine);

// The lines of decodeUtf8(utf8) as forEachLine splits them, decoded in one
// pass. The strings share one block (freed with the last of them), each
// NUL-terminated like any other string.
void forEachDecodedLine(QByteArrayView utf8, const std::function<void(QString&&)>& onLine);

// Where the text after the last terminator starts (0 when there is none),
// in units of `text` or in bytes of `utf8` (the terminator's bytes as
// decodeUtf8 reads them).
qsizetype afterLastTerminator(QStringView text);
qsizetype afterLastTerminator(QByteArrayView utf8);

// How a text split into lines ends, for the text that may continue it.
enum class End {
    terminator, // none (an empty text), or a terminator other than CR
    cr, // a CR, which an LF at the start of the next text would join
    line, // a last line without its terminator
};
End endOf(QByteArrayView utf8);

} // namespace TextLines
