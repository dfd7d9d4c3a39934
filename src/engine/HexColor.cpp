#include "HexColor.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <limits>

namespace HexColor {

namespace {

// Length in user-perceived characters (grapheme clusters), as the stored
// colour texts were always measured.
qsizetype characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A hexadecimal number at the start of `text`: blanks skipped, an optional
// 0x/0X, then digits up to the first other character. Saturates on overflow.
std::optional<quint64> scanHex(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    // "0x" is a prefix only when a digit follows; otherwise the 0 is the number.
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')
        && hexDigit(text[i + 2]) >= 0)
        i += 2;
    if (i >= text.size() || hexDigit(text[i]) < 0)
        return std::nullopt;
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        if (value > (std::numeric_limits<quint64>::max() >> 4))
            value = std::numeric_limits<quint64>::max();
        else
            value = (value << 4) | quint64(digit);
    }
    return value;
}

int component(double value)
{
    // Halves away from zero; out-of-range components are clamped.
    return std::clamp(static_cast<int>(std::round(value * 255.0)), 0, 255);
}

} // namespace

std::optional<QColor> colorFromHex(const QString& text)
{
    QString hex = text.trimmed();
    if (hex.startsWith(u'#'))
        hex.remove(0, 1);
    const qsizetype length = characterCount(hex);
    if (length != 6 && length != 8)
        return std::nullopt;
    const std::optional<quint64> value = scanHex(hex);
    if (!value)
        return std::nullopt;
    const auto byte = [&](int shift) { return static_cast<int>((*value >> shift) & 0xFF); };
    if (length == 8)
        return QColor(byte(24), byte(16), byte(8), byte(0));
    return QColor(byte(16), byte(8), byte(0), 255);
}

QString hexFromColor(const QColor& color)
{
    if (!color.isValid())
        return QStringLiteral("#000000");
    const QColor rgb = color.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(component(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(component(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace HexColor
