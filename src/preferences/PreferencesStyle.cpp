#include "PreferencesStyle.h"

#include "SystemColors.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace PreferencesStyle {

namespace {

// Symbol names of the design and the freedesktop icons that stand for them
// (the same choices as the main window's icon catalogue; empty: our drawing).
const QHash<QString, QString>& symbolTable()
{
    static const QHash<QString, QString> table {
        { QStringLiteral("gear"), QStringLiteral("emblem-system-symbolic") },
        { QStringLiteral("star"), QStringLiteral("starred-symbolic") },
        { QStringLiteral("server.rack"), QStringLiteral("network-server-symbolic") },
        { QStringLiteral("paintpalette"), QStringLiteral("applications-graphics-symbolic") },
        { QStringLiteral("text.magnifyingglass"), QStringLiteral("system-search-symbolic") },
        { QStringLiteral("folder"), QStringLiteral("folder-symbolic") },
        { QStringLiteral("plus"), QStringLiteral("list-add-symbolic") },
        { QStringLiteral("minus"), QStringLiteral("list-remove-symbolic") },
        { QStringLiteral("hourglass"), QString() },
        { QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok-symbolic") },
        { QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning-symbolic") },
    };
    return table;
}

} // namespace

QString themeName(const QString& symbol)
{
    return symbolTable().value(symbol);
}

QIcon icon(const QString& symbol)
{
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(symbol);
    const QIcon fallback = QFile::exists(bundled) ? QIcon(bundled) : QIcon();
    const QString name = themeName(symbol);
    return name.isEmpty() ? fallback : QIcon::fromTheme(name, fallback);
}

QPixmap tintedPixmap(const QString& symbol, const QColor& color, int size)
{
    QPixmap pixmap = icon(symbol).pixmap(size, size);
    if (pixmap.isNull())
        return pixmap;
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    return pixmap;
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
    colour.setAlphaF(colour.alphaF() * 0.5f);
    return colour;
}

QFont scaledFont(double points, QFont::Weight weight)
{
    QFont font = QApplication::font();
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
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
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setProminent(QPushButton* button)
{
    QPalette palette = button->palette();
    for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        palette.setColor(group, QPalette::Button, palette.color(group, QPalette::Highlight));
        palette.setColor(group, QPalette::ButtonText, palette.color(group, QPalette::HighlightedText));
    }
    button->setPalette(palette);
}

} // namespace PreferencesStyle
