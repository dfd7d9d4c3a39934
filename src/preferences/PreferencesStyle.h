#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

class QLabel;
class QPalette;
class QPushButton;
class QWidget;

// Look shared by the preferences window: named icons, system colours and the
// text styles of its sections, scaled from the application font.
namespace PreferencesStyle {

// The icon for a symbol name of the design ("gear", "star", "plus", ...): the
// icon theme's equivalent, else the bundled one.
QIcon icon(const QString& symbol);
// `icon(symbol)` drawn in one colour (monochrome symbols keep their shape).
QPixmap tintedPixmap(const QString& symbol, const QColor& color, int size);

QColor systemBlue();
QColor systemGreen();
QColor systemRed();
QColor systemGray();
// Secondary text, for captions and section titles.
QColor secondaryText(const QPalette& palette);

// Text styles; sizes are given relative to a 13-point body text and scaled to
// the application font.
QFont scaledFont(double points, QFont::Weight weight = QFont::Normal);
QFont title2Font();
QFont headlineFont();
QFont captionFont();

void setForeground(QWidget* widget, const QColor& color);
// A button filled with the accent colour while it is enabled.
void setProminent(QPushButton* button);

} // namespace PreferencesStyle
