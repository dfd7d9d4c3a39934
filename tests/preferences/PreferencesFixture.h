#pragma once

#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "RecordTable.h"
#include "RecordTableModel.h"
#include "ServerPasswordStore.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QUuid>
#include <memory>

// A view model of its own for each test: settings in a temporary INI file,
// passwords under a service name nobody else uses.
struct ViewModelFixture {
    std::unique_ptr<QTemporaryDir> dir = TestSupport::makeTempDir();
    PreferenceStore preferences { dir->filePath(QStringLiteral("settings.ini")) };
    ServerPasswordStore passwords { QStringLiteral("FerrowickPreferencesTest-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces),
        std::chrono::seconds(2) };
    LogViewModel viewModel { preferences, passwords };
};

inline FavoriteLog makeFavorite(const QString& name, const QString& path, std::optional<QUuid> serverId = std::nullopt)
{
    return FavoriteLog { QUuid::createUuid(), name, path, serverId };
}

inline RemoteServer makeServer(
    const QString& name, const QString& host, const QString& username = QStringLiteral("root"))
{
    RemoteServer server;
    server.id = QUuid::createUuid();
    server.name = name;
    server.host = host;
    server.username = username;
    return server;
}

// The visible dialog of this class over `parent`, once it is shown; null
// when none shows within five seconds.
template <typename Dialog> Dialog* waitForDialog(QWidget* parent)
{
    QDeadlineTimer deadline(5000);
    do {
        for (Dialog* dialog : parent->findChildren<Dialog*>()) {
            if (dialog->isVisible())
                return dialog;
        }
        QTest::qWait(10);
    } while (!deadline.hasExpired());
    return nullptr;
}

// Clicks a column header like a user.
inline void clickHeader(QTableView* view, int column)
{
    QHeaderView* header = view->horizontalHeader();
    const QPoint centre(
        header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
}

// Double-clicks a cell through the window, so the platform's double-click
// detection produces the event sequence a user's double-click does.
inline void doubleClickCell(QTableView* view, const QModelIndex& index)
{
    QWidget* window = view->window();
    const QPoint position = view->viewport()->mapTo(window, view->visualRect(index).center());
    QTest::mouseDClick(window->windowHandle(), Qt::LeftButton, {}, position);
}

inline QStringList columnTexts(QTableView* view, int column)
{
    QStringList texts;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        texts.append(view->model()->index(row, column).data().toString());
    return texts;
}

// Selects these rows of the table, by the ids they show.
inline void selectRows(RecordTable* table, const QList<int>& rows)
{
    QList<QUuid> ids;
    for (int row : rows)
        ids.append(table->model()->idAt(row));
    table->setSelection(ids);
}
