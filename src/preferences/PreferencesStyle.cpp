/*
 * Gives the preferences widgets shared icons, colours and fonts. Icons and most colours are passed
 * through from IconCatalog and SystemColors. Fonts are derived from the application font, and the
 * two palette helpers edit a copy of the widget's palette and set it back.
 */
#include "PreferencesStyle.h"

#include "IconCatalog.h"
#include "SystemColors.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace PreferencesStyle {

QIcon icon(const QString& symbol)
{
    return IconCatalog::icon(symbol);
}

QPixmap tintedPixmap(const QString& symbol, const QColor& color, int size)
{
    return IconCatalog::tintedPixmap(symbol, color, size, 1.0);
}

QColor systemBlue()
{
    return SystemColors::blue();
}

QColor systemGreen()
{
    return QColor(0x34, 0xC7, 0x59);
}

QColor systemRed()
{
    return SystemColors::red();
}

QColor systemGray()
{
    return SystemColors::grey();
}

QColor secondaryText(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    // Keeps the window text colour but halves its opacity: opaque text becomes 50% opaque.
    colour.setAlphaF(colour.alphaF() * 0.5f);
    return colour;
}

QFont scaledFont(double points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    // pointSizeF() is -1 for a font sized in pixels; a 10-point base is then assumed.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    // Sizes are relative to 13 points: with a 10-point application font, title2 at 17 gives about
    // 13.1 points, headline at 13 gives 10 and caption at 11 gives about 8.5.
    font.setPointSizeF(base * points / 13.0);
    font.setWeight(weight);
    return font;
}

QFont title2Font()
{
    return scaledFont(17, QFont::Bold);
}

QFont headlineFont()
{
    return scaledFont(13, QFont::DemiBold);
}

QFont captionFont()
{
    return scaledFont(11);
}

void setForeground(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    // Both roles are set: WindowText colours labels, and Text colours the text of edit fields and
    // views.
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setProminent(QPushButton* button)
{
    QPalette palette = button->palette();
    // The Disabled group is left alone, so a disabled button keeps the style's usual disabled
    // colours.
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::HighlightedText));
    }
    button->setPalette(palette);
}

} // namespace PreferencesStyle
