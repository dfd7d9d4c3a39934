/*
 * A frame that takes over a given layout, insets it on every side by the style's left layout
 * margin, and paints a rounded rectangle in the palette's base colour behind it.
 */
#include "SettingsBox.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

SettingsBox::SettingsBox(QLayout* content, QWidget* parent)
    : QFrame(parent)
{
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    content->setContentsMargins(margin, margin, margin, margin);
    setLayout(content);
}

void SettingsBox::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(path, palette().color(QPalette::Base));
}
