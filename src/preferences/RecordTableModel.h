#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <functional>
#include <type_traits>

// Rows of a list of records held elsewhere (the view model), identified by
// their ids, one column per description. Sorting and removal write a new list
// back through the source, as one change each; the owner calls reload() when
// the list has changed.
class RecordTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        QString title;
        // Cell content by role (display, foreground, decoration, tooltip...).
        std::function<QVariant(qsizetype row, int role)> data;
        // The text the header sorts by; none: the column does not sort.
        std::function<QString(qsizetype row)> sortText;
        int fixedWidth = 0; // 0: the table's default
    };

    struct Source {
        std::function<qsizetype()> count;
        std::function<QUuid(qsizetype row)> idAt;
        // Writes the list made of the current rows in this order.
        std::function<void(const QList<qsizetype>& order)> reorder;
        // Writes the list without any record that has this id.
        std::function<void(const QUuid& id)> removeAll;

        // A source over a list of records that have an `id`, read by `read()`
        // and replaced by `write(list)`.
        template <typename Read, typename Write> static Source of(Read read, Write write);
    };

    RecordTableModel(Source source, QList<Column> columns, QObject* parent = nullptr);

    const Column& column(int index) const { return m_columns.at(index); }
    bool isSortable(int column) const;

    QUuid idAt(int row) const;
    int rowOf(const QUuid& id) const; // first row with this id, or -1

    // Starts over from the list as it is now.
    void reload();

    // Rows in the order of `column` under the localized standard comparison
    // (case ignored, runs of digits by value); equal rows keep their order.
    QList<qsizetype> sortedRows(int column, Qt::SortOrder order) const;
    // Re-orders the list itself; a column that does not sort changes nothing.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // Removes every record with one of the ids: one change of the list per id.
    void removeIds(const QList<QUuid>& ids);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    Source m_source;
    QList<Column> m_columns;
};

template <typename Read, typename Write> RecordTableModel::Source RecordTableModel::Source::of(Read read, Write write)
{
    using List = std::remove_cvref_t<decltype(read())>;
    return Source {
        [read] { return read().size(); },
        [read](qsizetype row) { return read().at(row).id; },
        [read, write](const QList<qsizetype>& order) {
            const List& current = read();
            List sorted;
            sorted.reserve(order.size());
            for (qsizetype row : order)
                sorted.append(current.at(row));
            write(sorted);
        },
        [read, write](const QUuid& id) {
            List remaining = read();
            remaining.removeIf([&id](const auto& record) { return record.id == id; });
            write(remaining);
        },
    };
}
