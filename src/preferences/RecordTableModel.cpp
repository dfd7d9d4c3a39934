/*
 * Shows a list held elsewhere as a table by calling the Source functions on each access, without
 * copying the rows; columns supply cell data and optional sort keys through callbacks. Sorting
 * builds a permutation in sortedRows and passes it to Source::reorder; removal calls removeAll
 * once per id. Neither emits change signals; reload() resets the model so attached views read
 * everything again.
 */
#include "RecordTableModel.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <numeric>

RecordTableModel::RecordTableModel(Source source, QList<Column> columns, QObject* parent)
    : QAbstractTableModel(parent)
    , m_source(std::move(source))
    , m_columns(std::move(columns))
{
}

bool RecordTableModel::isSortable(int column) const
{
    // A column sorts only when it is in range and its sortText function is set.
    return column >= 0 && column < m_columns.size() && bool(m_columns.at(column).sortText);
}

QUuid RecordTableModel::idAt(int row) const
{
    // An out-of-range row gives a null QUuid without calling the source.
    if (row < 0 || row >= rowCount())
        return {};
    return m_source.idAt(row);
}

int RecordTableModel::rowOf(const QUuid& id) const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (m_source.idAt(row) == id)
            return row;
    }
    return -1;
}

void RecordTableModel::reload()
{
    beginResetModel();
    endResetModel();
}

QList<qsizetype> RecordTableModel::sortedRows(int column, Qt::SortOrder order) const
{
    // Starts from the identity order 0..n-1, which is returned unchanged for a column that does
    // not sort.
    QList<qsizetype> rows(m_source.count());
    std::iota(rows.begin(), rows.end(), qsizetype(0));
    if (!isSortable(column))
        return rows;

    // The C locale compares code points and ignores numeric mode; the root
    // collation rules stand in for it.
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList texts;
    texts.reserve(rows.size());
    for (qsizetype row : rows)
        texts.append(m_columns.at(column).sortText(row));
    const bool descending = order == Qt::DescendingOrder;
    // Stable sort keeps equal keys in their current order: ascending "item10", "Item2", "item2"
    // become "Item2", "item2", "item10", since case is ignored and 2 sorts before 10.
    std::stable_sort(rows.begin(), rows.end(), [&](qsizetype a, qsizetype b) {
        const int comparison = collator.compare(texts.at(a), texts.at(b));
        return descending ? comparison > 0 : comparison < 0;
    });
    return rows;
}

void RecordTableModel::sort(int column, Qt::SortOrder order)
{
    if (!isSortable(column))
        return;
    m_source.reorder(sortedRows(column, order));
}

void RecordTableModel::removeIds(const QList<QUuid>& ids)
{
    // Each id writes a whole new list through the source, so three ids mean three writes.
    for (const QUuid& id : ids)
        m_source.removeAll(id);
}

int RecordTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(m_source.count());
}

int RecordTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const
{
    // checkIndex rejects an invalid index or one from another model before its row and column are
    // used.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_columns.at(index.column()).data(index.row(), role);
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns.at(section).title;
    // The first click on a column that is not yet sorted asks for ascending order.
    if (role == Qt::InitialSortOrderRole)
        return int(Qt::AscendingOrder);
    return {};
}
