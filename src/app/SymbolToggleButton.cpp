/*
 * Paints a checkable tool button. Unchecked, it leaves all painting to the normal tool-button
 * style. Checked, it draws a rounded frame filled with the highlight colour, centres the icon's
 * on-state pixmap over it, and adds the style's focus frame when the button has focus.
 */
#include "SymbolToggleButton.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

SymbolToggleButton::SymbolToggleButton(QWidget* parent)
    : QToolButton(parent)
{
    setCheckable(true);
}

void SymbolToggleButton::paintEvent(QPaintEvent* event)
{
    if (!isChecked()) {
        QToolButton::paintEvent(event);
        return;
    }
    QStylePainter painter(this);
    const QPalette& colors = palette();
    QColor fill = colors.color(QPalette::Active, QPalette::Highlight);
    // A disabled button gets the fill at 40% opacity, a pressed one gets it 15% darker, and the
    // border is always 30% darker than the fill.
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    else if (isDown())
        fill = fill.darker(115);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(130), 1.0));
    painter.setBrush(fill);
    // The half-pixel inset keeps the 1-pixel antialiased pen inside the widget instead of clipping
    // it at the edges.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.0, 4.0);

    const QIcon::Mode mode = isEnabled() ? QIcon::Selected : QIcon::Disabled;
    const QPixmap symbol = icon().pixmap(iconSize(), devicePixelRatioF(), mode, QIcon::On);
    // The device-independent size is used so the pixmap stays centred on high-density screens,
    // where it holds more device pixels than it covers.
    const QSizeF shown = symbol.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - shown.width()) / 2.0, (height() - shown.height()) / 2.0), symbol);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(3, 3, -3, -3);
        focus.backgroundColor = fill;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
