#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

// Icons named by symbol ("folder.badge.plus", "star", ...): the shape of the
// desktop theme's icon when it has one, else of our own drawing under
// :/icons/, painted in the palette's text colour so that it shows on light and
// dark themes alike.
class IconCatalog
{
public:
    IconCatalog() = delete;

    // Never null: the bundled drawing stands in for a missing theme icon.
    // Drawn in the application palette's button text (highlighted text when
    // selected), read at each paint; information symbols stay blue.
    static QIcon icon(const QString& symbol);
    // The icon painted in one colour, holes kept (a red warning sign, ...).
    static QIcon tinted(const QString& symbol, const QColor& color);
    static QPixmap tintedPixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio);
    // The drawing whose coverage the icons keep, in its own colours.
    static QIcon shape(const QString& symbol);

    // The freedesktop name for a symbol; empty when only our drawing fits.
    static QString themeName(const QString& symbol);
    // Every symbol of the table.
    static QList<QString> symbols();
    static QString bundledPath(const QString& symbol);

    // The blue of information marks (the status icon, the information
    // symbols, the remote-session glow).
    static QColor informationBlue() { return { 0x0A, 0x84, 0xFF }; }
    // The red of error marks.
    static QColor errorRed() { return { 0xFF, 0x3B, 0x30 }; }

    // Makes theme icons resolvable also on a bare X server or offscreen.
    static void ensureIconTheme();
};
