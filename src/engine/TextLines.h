#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <functional>

namespace TextLines {

// UTF-8 to text; every ill-formed sequence becomes U+FFFD. Never fails.
QString decodeUtf8(const QByteArray& bytes);

// Calls `onLine` for each line of `text`. Terminators: LF, CR, CR LF, NEL,
// U+2028, U+2029. No empty line after a final terminator; empty text: no line.
void forEachLine(QStringView text, const std::function<void(QStringView)>& onLine);

} // namespace TextLines
