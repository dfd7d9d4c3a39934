#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

// Icons named by symbol ("folder.badge.plus", "star", ...): an icon of the
// desktop's theme when it has one, else our own drawing under :/icons/.
class IconCatalog
{
public:
    IconCatalog() = delete;

    // Never null: the bundled drawing stands in for a missing theme icon.
    static QIcon icon(const QString& symbol);
    // The icon painted in one colour, holes kept (a red warning sign, ...).
    static QIcon tinted(const QString& symbol, const QColor& color);
    static QPixmap tintedPixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio);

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
