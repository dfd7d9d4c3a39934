/*
 * Shortens path text in item views so that the folder part is cut rather than the file name.
 * initStyleOption lets the base class fill the option, then works out the width the style gives
 * the text and replaces the text with elidedPath's result for that width.
 */
#include "PathItemDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

QString PathItemDelegate::elidedPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    // Without a slash, lastIndexOf gives -1, so mid(0) makes the whole path the file name and the
    // folder branch is skipped.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString fileName = path.mid(slash + 1);
    const int folderRoom = width - metrics.horizontalAdvance(fileName);
    // Folders are cut only if more than the width of "/…/" is left beside the file name: with a
    // width of 200 and a 150-pixel file name, 50 pixels remain for the folders.
    if (slash >= 0 && folderRoom > metrics.horizontalAdvance(QStringLiteral("/…/"))) {
        const QString folders = metrics.elidedText(path.left(slash + 1), Qt::ElideMiddle, folderRoom);
        return folders + fileName;
    }
    // Cutting from the left keeps the end of the file name visible when even the file name does
    // not fit.
    return metrics.elidedText(path, Qt::ElideLeft, width);
}

void PathItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay) || option->rect.isEmpty())
        return;
    const QWidget* widget = option->widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // The room the style leaves for the text: its rectangle less the margin it
    // keeps on either side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, option, widget).width() - 2 * margin;
    option->text = elidedPath(option->text, option->fontMetrics, room);
    // The replaced text already fits the computed room, so the style needs no further eliding of
    // its own.
    option->textElideMode = Qt::ElideMiddle;
}
