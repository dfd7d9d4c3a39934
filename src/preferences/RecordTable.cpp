/*
 * Wraps a QTableView over a RecordTableModel, with a bar of add, remove and action buttons, and
 * turns view events into operations on record ids. After each user change the selection is
 * mirrored by id in m_selectedIds. During a model reset m_resetting freezes that mirror, and
 * afterwards the saved ids are selected again wherever they now sit. Header clicks go through
 * sortIndicatorChanged to the model's sort. Double-clicks, the action button and the context menu
 * emit activated with an id, and updateButtons matches the buttons to the number of selected rows.
 */
#include "RecordTable.h"

#include "CenteredDecorationDelegate.h"
#include "PreferencesStyle.h"
#include "RecordTableModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

RecordTable::RecordTable(RecordTableModel* model, Texts texts, int initialSortColumn, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_texts(std::move(texts))
    , m_view(new QTableView)
    , m_bar(new QHBoxLayout)
    , m_addButton(new QToolButton)
    , m_removeButton(new QToolButton)
    , m_actionButton(new QPushButton(m_texts.actionButton))
    , m_sortColumn(initialSortColumn)
{
    // Making the model a child of this widget ties its lifetime to the table's.
    m_model->setParent(this);
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setAlternatingRowColors(true);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->verticalHeader()->hide();
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* header = m_view->horizontalHeader();
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    // m_sortColumn and m_sortOrder also hold the position to restore when a column that does not
    // sort is clicked.
    header->setSortIndicator(m_sortColumn, m_sortOrder);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const int width = m_model->column(column).fixedWidth;
        if (width > 0) {
            // A narrow fixed column holds an icon: centred.
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            header->resizeSection(column, width);
            // The delegate is parented to the view, so it is destroyed with it.
            m_view->setItemDelegateForColumn(column, new CenteredDecorationDelegate(m_view));
        } else {
            header->setSectionResizeMode(column, QHeaderView::Interactive);
            // Other columns start 180 pixels wide and can be resized by the user; the last one
            // also stretches to fill the view.
            header->resizeSection(column, 180);
        }
    }

    m_addButton->setIcon(PreferencesStyle::icon(QStringLiteral("plus")));
    m_addButton->setAccessibleName(m_texts.addButton);
    m_addButton->setAutoRaise(true);
    m_removeButton->setIcon(PreferencesStyle::icon(QStringLiteral("minus")));
    m_removeButton->setAccessibleName(m_texts.removeButton);
    m_removeButton->setAutoRaise(true);
    // With autoDefault off, the button does not become the default when it takes focus inside a
    // dialog.
    m_actionButton->setAutoDefault(false);

    m_bar->setContentsMargins(8, 8, 8, 8);
    m_bar->addWidget(m_addButton);
    m_bar->addWidget(m_removeButton);
    m_bar->addStretch(1);
    m_bar->addWidget(m_actionButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_view, 1);
    layout->addLayout(m_bar);

    connect(header, &QHeaderView::sortIndicatorChanged, this, &RecordTable::sortIndicatorChanged);
    // The list has already changed when the model resets, so row numbers no
    // longer name the selected records: the ids kept from before do.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_resetting = true; });
    // The flag is cleared first, so the selectionChanged that setSelection emits updates the
    // mirror; ids whose records are gone select nothing and drop out. Example: with A and C
    // selected and C removed, only A stays selected and mirrored.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_resetting = false;
        setSelection(m_selectedIds);
        m_selectedIds = selection();
        updateButtons();
    });
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // A selection emptied during a reset is ignored, so the ids saved before the reset survive
        // until they are applied again.
        if (m_resetting)
            return;
        m_selectedIds = selection();
        updateButtons();
        emit selectionChanged();
    });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        // The row double-clicked is one of the selected rows.
        if (index.isValid())
            emit activated(m_model->idAt(index.row()));
    });
    connect(m_view, &QWidget::customContextMenuRequested, this, &RecordTable::showContextMenu);
    connect(m_removeButton, &QToolButton::clicked, this, &RecordTable::deleteSelected);
    connect(m_actionButton, &QPushButton::clicked, this, [this] {
        // The live selection must hold exactly one id, matching updateButtons, which enables this
        // button only for one selected row.
        const QList<QUuid> ids = selection();
        if (ids.size() == 1)
            emit activated(ids.first());
    });
    updateButtons();
}

void RecordTable::addTrailingWidget(QWidget* widget)
{
    m_bar->addWidget(widget);
}

QList<QUuid> RecordTable::selection() const
{
    QList<QUuid> ids;
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    QList<int> numbers;
    numbers.reserve(rows.size());
    for (const QModelIndex& index : rows)
        numbers.append(index.row());
    // selectedRows lists rows in the order they were selected; sorting gives row order, so
    // selecting row 5 and then row 2 yields the ids of rows 2 and 5 in that order.
    std::sort(numbers.begin(), numbers.end());
    for (int row : numbers)
        ids.append(m_model->idAt(row));
    return ids;
}

void RecordTable::setSelection(const QList<QUuid>& ids)
{
    QItemSelection rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (ids.contains(m_model->idAt(row)))
            rows.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    }
    // ClearAndSelect with no matching rows empties the selection.
    m_view->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect);
}

void RecordTable::deleteSelected()
{
    const QList<QUuid> ids = selection();
    m_model->removeIds(ids);
    // Clearing the selection emits selectionChanged, which disables the remove and action buttons
    // through updateButtons.
    m_view->selectionModel()->clearSelection();
}

QMenu* RecordTable::contextMenu(const QList<QUuid>& ids)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (ids.size() == 1) {
        const QUuid id = ids.first();
        // The id is captured by value, so the item activates the record it was built for even if
        // the selection changes while the menu is open.
        menu->addAction(m_texts.menuAction, this, [this, id] { emit activated(id); });
    }
    return menu;
}

void RecordTable::reload()
{
    m_model->reload();
}

void RecordTable::sortIndicatorChanged(int column, Qt::SortOrder order)
{
    if (!m_model->isSortable(column)) {
        // A column that does not sort keeps the indicator where it was.
        const QSignalBlocker blocker(m_view->horizontalHeader());
        // The blocker stops the restored indicator from calling this method again through
        // sortIndicatorChanged.
        m_view->horizontalHeader()->setSortIndicator(m_sortColumn, m_sortOrder);
        return;
    }
    m_sortColumn = column;
    m_sortOrder = order;
    // The model writes the re-ordered list through its source; the rows shown change once the
    // model reloads.
    m_model->sort(column, order);
}

void RecordTable::showContextMenu(const QPoint& position)
{
    // Over a row the menu acts on the selection (which the click has made
    // include that row); over empty space it acts on nothing.
    const QModelIndex index = m_view->indexAt(position);
    const QList<QUuid> ids = index.isValid() ? selection() : QList<QUuid> {};
    QMenu* menu = contextMenu(ids);
    // With no single id the menu has no items; it is deleted here, because WA_DeleteOnClose acts
    // only on a menu that was shown and closed.
    if (menu->isEmpty()) {
        menu->deleteLater();
        return;
    }
    menu->popup(m_view->viewport()->mapToGlobal(position));
}

void RecordTable::updateButtons()
{
    // selectedRows counts only fully selected rows, which row selection behaviour always produces.
    const qsizetype selected = m_view->selectionModel()->selectedRows().size();
    m_removeButton->setEnabled(selected > 0);
    m_actionButton->setEnabled(selected == 1);
}
