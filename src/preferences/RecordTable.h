#pragma once

#include <QList>
#include <QUuid>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;
class RecordTableModel;

// A table of records with the bar under it: "plus", "minus", a flexible space,
// the row action button and any trailing widgets. Header clicks on a sortable
// column re-order the list itself; the initial sort indicator is not applied.
// The selection is kept by id across every change of the list.
class RecordTable final : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString menuAction; // context menu item, e.g. "Renommer..."
        QString actionButton; // bar button, e.g. "Renommer"
        QString addButton; // what the "plus" button is called, e.g. "Ajouter un favori"
        QString removeButton; // what the "minus" button is called, e.g. "Supprimer le favori"
    };

    // Takes ownership of the model.
    RecordTable(RecordTableModel* model, Texts texts, int initialSortColumn, QWidget* parent = nullptr);

    RecordTableModel* model() const { return m_model; }
    QTableView* view() const { return m_view; }
    QToolButton* addButton() const { return m_addButton; }
    QToolButton* removeButton() const { return m_removeButton; }
    QPushButton* actionButton() const { return m_actionButton; }
    void addTrailingWidget(QWidget* widget);

    // Ids of the selected rows, in row order.
    QList<QUuid> selection() const;
    void setSelection(const QList<QUuid>& ids);

    // Removes every selected record, then empties the selection.
    void deleteSelected();

    // The context menu for rows `ids`: one item for exactly one id, else none.
    QMenu* contextMenu(const QList<QUuid>& ids);

    // The list changed: show it, keeping the selection where its ids still are.
    void reload();

signals:
    // Context menu item, double-click or the bar's action button.
    void activated(const QUuid& id);
    void selectionChanged();

private:
    void sortIndicatorChanged(int column, Qt::SortOrder order);
    void showContextMenu(const QPoint& position);
    void updateButtons();

    RecordTableModel* m_model;
    Texts m_texts;
    QTableView* m_view;
    QHBoxLayout* m_bar;
    QToolButton* m_addButton;
    QToolButton* m_removeButton;
    QPushButton* m_actionButton;
    int m_sortColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QList<QUuid> m_selectedIds;
    bool m_resetting = false;
};
