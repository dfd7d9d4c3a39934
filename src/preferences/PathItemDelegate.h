#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

// Draws a file path that does not fit its cell cut among its folders, so that
// its start and its whole file name stay visible.
class PathItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // `path` as it fits in `width`: whole, else its folders cut in the middle
    // before the file name, else (the file name alone too wide) cut at its start.
    static QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
