#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace HexColor {

// "#RRGGBB" or "#RRGGBBAA" (blanks around and one leading '#' allowed) to a
// colour; none for any other shape. The hex scan reads digits up to the first
// other character, after optional blanks and "0x".
std::optional<QColor> colorFromHex(const QString& text);

// "#RRGGBB", upper case, components rounded half away from zero; alpha dropped.
QString hexFromColor(const QColor& color);

} // namespace HexColor
