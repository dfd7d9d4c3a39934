/*
 * Paints a view cell in two passes. The style first draws the background and selection with the
 * icon, decoration flag and text removed. The model's decoration pixmap is then drawn by hand,
 * centred in the cell.
 */
#include "CenteredDecorationDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

void CenteredDecorationDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.icon = QIcon();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QPixmap pixmap = index.data(Qt::DecorationRole).value<QPixmap>();
    if (pixmap.isNull())
        return;
    // The logical size keeps high-DPI pixmaps centred: a 64×64 pixmap at ratio 2 counts as 32×32,
    // so in a 100×40 cell its top-left sits 34 px across and 4 px down.
    const QSizeF size = pixmap.deviceIndependentSize();
    const QPointF topLeft(option.rect.x() + (option.rect.width() - size.width()) / 2.0,
        option.rect.y() + (option.rect.height() - size.height()) / 2.0);
    painter->drawPixmap(topLeft, pixmap);
}
