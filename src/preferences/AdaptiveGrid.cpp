/*
 * Places added cells in a grid whose column count follows the widget's width. columnCount and
 * columnWidth derive the columns, cellHeight takes the tallest cell hint, and layoutCells places
 * the cells row by row after every addCell and resize. heightForWidth lets the enclosing layout
 * give the height those rows need.
 */
#include "AdaptiveGrid.h"

#include <QResizeEvent>
#include <algorithm>

AdaptiveGrid::AdaptiveGrid(Metrics metrics, QWidget* parent)
    : QWidget(parent)
    , m_metrics(metrics)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AdaptiveGrid::addCell(QWidget* cell)
{
    cell->setParent(this);
    m_cells.append(cell);
    layoutCells();
    updateGeometry();
}

int AdaptiveGrid::columnCount(int width) const
{
    // One spacing is added to the width so that n columns need n×minimum + (n−1)×spacing: with 110
    // and 16, a width of 370 gives 386/126 = 3, and any width below 110 still gives 1.
    const int fit = (width + m_metrics.columnSpacing) / (m_metrics.minimumColumnWidth + m_metrics.columnSpacing);
    return std::max(1, fit);
}

int AdaptiveGrid::columnWidth(int width) const
{
    const int columns = columnCount(width);
    const int share = (width - m_metrics.columnSpacing * (columns - 1)) / columns;
    // With width 370 and 3 columns the share is (370−32)/3 = 112; width 600 gives 4 columns of
    // (600−48)/4 = 138; a single column narrower than the minimum is raised to 110.
    return std::clamp(share, m_metrics.minimumColumnWidth, m_metrics.maximumColumnWidth);
}

int AdaptiveGrid::cellHeight() const
{
    int height = 0;
    for (const QWidget* cell : m_cells)
        height = std::max(height, cell->sizeHint().height());
    return height;
}

int AdaptiveGrid::heightForWidth(int width) const
{
    if (m_cells.isEmpty())
        return 0;
    const int columns = columnCount(width);
    // Rows are rounded up, so 5 cells in 3 columns give 2 rows, with spacing only between rows.
    const auto rows = static_cast<int>((m_cells.size() + columns - 1) / columns);
    return rows * cellHeight() + (rows - 1) * m_metrics.rowSpacing;
}

QSize AdaptiveGrid::sizeHint() const
{
    // The hint asks for up to four columns at the maximum width: with the defaults, four cells or
    // more give 4×140 + 3×16 = 608.
    const auto columns = static_cast<int>(std::clamp<qsizetype>(m_cells.size(), 1, 4));
    const int width = columns * m_metrics.maximumColumnWidth + (columns - 1) * m_metrics.columnSpacing;
    return { width, heightForWidth(width) };
}

QSize AdaptiveGrid::minimumSizeHint() const
{
    // The height follows the width (heightForWidth): the least it can be is one
    // row. The height of a one-column grid here would make every layout around
    // reserve it at any width.
    return { m_metrics.minimumColumnWidth, m_cells.isEmpty() ? 0 : cellHeight() };
}

void AdaptiveGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCells();
}

void AdaptiveGrid::layoutCells()
{
    const int columns = columnCount(width());
    const int cellWidth = columnWidth(width());
    const int height = cellHeight();
    // Columns narrower than the space available are centred as a block.
    const int used = columns * cellWidth + (columns - 1) * m_metrics.columnSpacing;
    // Clamped at 0, so a minimum-width column wider than the widget starts at x 0 rather than at a
    // negative x.
    const int left = std::max(0, (width() - used) / 2);
    for (qsizetype i = 0; i < m_cells.size(); ++i) {
        const auto column = static_cast<int>(i % columns);
        const auto row = static_cast<int>(i / columns);
        const QRect cellRect(left + column * (cellWidth + m_metrics.columnSpacing),
            row * (height + m_metrics.rowSpacing), cellWidth, height);
        m_cells[i]->setGeometry(cellRect);
    }
}
