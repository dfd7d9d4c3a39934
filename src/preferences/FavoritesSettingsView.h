#pragma once

#include "AddRemoteFavoriteView.h"

#include <QPointer>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>

class LogViewModel;
class NamePromptDialog;
class QFileDialog;
class QLabel;
class RecordTable;

// The "Favoris" tab: the view model's favourites in a table, with adding
// (local file or remote path), renaming, deleting and sorting.
class FavoritesSettingsView final : public QWidget {
    Q_OBJECT
public:
    enum Column { nameColumn, pathColumn, typeColumn };

    explicit FavoritesSettingsView(LogViewModel& viewModel, QWidget* parent = nullptr);

    // Chooses a file, then asks for its name (both window-modal).
    QFileDialog* addLocalFavorite();
    // Asks for a new name of the favourite; nothing when no favourite has the id.
    NamePromptDialog* beginRename(const QUuid& id);
    void deleteSelectedFavorites();
    // Shows the remote favourite sheet.
    AddRemoteFavoriteView* showAddRemote();
    void saveRemoteFavorite(const QString& name, const QString& path, const QUuid& serverId);

    // The name prompt shared by adding and renaming.
    static NamePromptDialog* promptForName(QWidget* parent, const QString& title, const QString& defaultName,
        std::function<void(const QString&)> completion);

    static QString countText(qsizetype count);

    RecordTable* table() const { return m_table; }
    QLabel* countLabel() const { return m_countLabel; }
    AddRemoteFavoriteView* addRemoteSheet() const { return m_addRemoteSheet; }

private:
    void listChanged();

    LogViewModel& m_viewModel;
    RecordTable* m_table;
    QLabel* m_countLabel;
    QPointer<AddRemoteFavoriteView> m_addRemoteSheet;
};
