#pragma once

#include <QStyledItemDelegate>

// Draws a cell's decoration (an icon without text) centred in the cell.
class CenteredDecorationDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
