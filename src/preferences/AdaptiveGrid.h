#pragma once

#include <QList>
#include <QWidget>

// Cells of equal height in as many columns as fit the width, each column
// between a minimum and a maximum width, filled row by row from the leading edge.
class AdaptiveGrid final : public QWidget {
    Q_OBJECT
public:
    struct Metrics {
        int minimumColumnWidth = 110;
        int maximumColumnWidth = 140;
        int columnSpacing = 16;
        int rowSpacing = 24;
    };

    explicit AdaptiveGrid(Metrics metrics, QWidget* parent = nullptr);

    // Takes ownership of the cell.
    void addCell(QWidget* cell);
    const QList<QWidget*>& cells() const { return m_cells; }

    int columnCount(int width) const;
    int columnWidth(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int cellHeight() const;
    void layoutCells();

    Metrics m_metrics;
    QList<QWidget*> m_cells;
};
