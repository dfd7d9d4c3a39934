/*
 * Builds the favourites tab around a RecordTableModel whose cells read the view model's favourites
 * list live by row index, and whose edits go back as a whole list through setFavorites. Local
 * favourites are added through a file dialog followed by a name prompt, remote ones through a
 * single sheet, and renaming starts from the table's activated signal carrying a favourite id.
 * Each favoritesWritten signal reloads the table and the count label, so this view keeps no copy
 * of the list.
 */
#include "FavoritesSettingsView.h"

#include "AddRemoteFavoriteView.h"
#include "LogViewModel.h"
#include "NamePromptDialog.h"
#include "PathItemDelegate.h"
#include "PreferencesStyle.h"
#include "RecordTable.h"
#include "RecordTableModel.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

FavoritesSettingsView::FavoritesSettingsView(LogViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_countLabel(new QLabel)
{
    // The cell lambdas read the list anew on each call, so a row index refers to the list as it
    // stands at that moment.
    LogViewModel* vm = &m_viewModel;
    auto favorite = [vm](qsizetype row) -> const FavoriteLog& { return vm->favorites().at(row); };
    // Turns a field getter into a cell function that answers only DisplayRole and returns an empty
    // value for every other role.
    auto text = [](auto field) {
        return [field](qsizetype row, int role) -> QVariant {
            return role == Qt::DisplayRole ? QVariant(field(row)) : QVariant();
        };
    };
    auto name = [favorite](qsizetype row) { return favorite(row).name; };
    auto path = [favorite](qsizetype row) { return favorite(row).path; };
    // A path cut short keeps its file name; the whole path is in the tooltip.
    auto pathCell = [path](qsizetype row, int role) -> QVariant {
        // The path is also the tooltip, so the full text stays reachable when the delegate
        // shortens it.
        return role == Qt::DisplayRole || role == Qt::ToolTipRole ? QVariant(path(row)) : QVariant();
    };

    QList<RecordTableModel::Column> columns {
        { QStringLiteral("Nom"), text(name), name, 0 },
        { QStringLiteral("Chemin"), pathCell, path, 0 },
        { QStringLiteral("Type"),
            [this, favorite](qsizetype row, int role) -> QVariant {
                // A remote favourite shows "Distant" in system blue; a local one shows "Local" in
                // the secondary text colour of this view's current palette.
                const bool remote = favorite(row).isRemote();
                if (role == Qt::DisplayRole)
                    return remote ? QStringLiteral("Distant") : QStringLiteral("Local");
                if (role == Qt::ForegroundRole)
                    return remote ? PreferencesStyle::systemBlue() : PreferencesStyle::secondaryText(palette());
                return {};
            },
            {}, 0 },
    };
    // The source reads and writes the whole list, so setFavorites receives the complete edited
    // list rather than single rows.
    auto* model = new RecordTableModel(
        RecordTableModel::Source::of([vm]() -> const QList<FavoriteLog>& { return vm->favorites(); },
            [vm](const QList<FavoriteLog>& list) { vm->setFavorites(list); }),
        std::move(columns));
    m_table = new RecordTable(model,
        { QStringLiteral("Renommer..."), QStringLiteral("Renommer"), QStringLiteral("Ajouter un favori"),
            QStringLiteral("Supprimer le favori") },
        nameColumn);
    // The delegate is parented to the view, which deletes it.
    m_table->view()->setItemDelegateForColumn(pathColumn, new PathItemDelegate(m_table->view()));
    // Paths are the long texts: their column takes the room the others leave.
    QHeaderView* header = m_table->view()->horizontalHeader();
    // Last-section stretch is turned off because Type is the last column; Path takes the spare
    // width instead, and Type shrinks to fit its contents.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(pathColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(typeColumn, QHeaderView::ResizeToContents);

    auto* addMenu = new QMenu(this);
    addMenu->addAction(QStringLiteral("Fichier Local..."), this, &FavoritesSettingsView::addLocalFavorite);
    addMenu->addAction(QStringLiteral("Fichier Distant..."), this, &FavoritesSettingsView::showAddRemote);
    m_table->addButton()->setMenu(addMenu);
    // InstantPopup opens the local/remote menu on press, so the add button has no action of its
    // own.
    m_table->addButton()->setPopupMode(QToolButton::InstantPopup);

    m_countLabel->setFont(PreferencesStyle::captionFont());
    PreferencesStyle::setForeground(m_countLabel, PreferencesStyle::secondaryText(m_countLabel->palette()));
    m_countLabel->setContentsMargins(10, 0, 0, 0);
    m_table->addTrailingWidget(m_countLabel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    connect(m_table, &RecordTable::activated, this, &FavoritesSettingsView::beginRename);
    connect(&m_viewModel, &LogViewModel::favoritesWritten, this, &FavoritesSettingsView::listChanged);
    // The first call fills the table and the count before any write signal arrives.
    listChanged();
}

QString FavoritesSettingsView::countText(qsizetype count)
{
    // A plain count with a fixed suffix: 3 gives "3 favoris".
    return QString::number(count) + QStringLiteral(" favoris");
}

void FavoritesSettingsView::listChanged()
{
    m_table->reload();
    m_countLabel->setText(countText(m_viewModel.favorites().size()));
}

QFileDialog* FavoritesSettingsView::addLocalFavorite()
{
    auto* dialog = new QFileDialog(this, QStringLiteral("Choisir un log"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& file) {
        // An empty selection adds nothing.
        if (file.isEmpty())
            return;
        const QFileInfo info(file);
        // The absolute path is captured now, so the stored path does not depend on the working
        // directory when the prompt completes later.
        const QString absolutePath = info.absoluteFilePath();
        // The prompt is pre-filled with the file name, and a null server id marks the favourite as
        // local.
        promptForName(this, QStringLiteral("Ajouter un favori local"), info.fileName(),
            [this, absolutePath](const QString& name) { m_viewModel.addFavorite(name, absolutePath, std::nullopt); });
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

NamePromptDialog* FavoritesSettingsView::beginRename(const QUuid& id)
{
    const QList<FavoriteLog>& favorites = m_viewModel.favorites();
    // Looking up by id rather than by row keeps the rename on the right favourite after sorting or
    // other list changes.
    const auto found = std::find_if(
        favorites.cbegin(), favorites.cend(), [&id](const FavoriteLog& favorite) { return favorite.id == id; });
    // An unknown id opens no prompt and returns nullptr.
    if (found == favorites.cend())
        return nullptr;
    return promptForName(this, QStringLiteral("Renommer le favori"), found->name,
        [this, id](const QString& name) { m_viewModel.renameFavorite(id, name); });
}

void FavoritesSettingsView::deleteSelectedFavorites()
{
    m_table->deleteSelected();
}

AddRemoteFavoriteView* FavoritesSettingsView::showAddRemote()
{
    // QPointer clears itself when the sheet is deleted on close, so a second call while the sheet
    // is open returns that sheet instead of opening another.
    if (m_addRemoteSheet)
        return m_addRemoteSheet;
    auto* sheet = new AddRemoteFavoriteView(m_viewModel, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    connect(sheet, &AddRemoteFavoriteView::saveRequested, this, &FavoritesSettingsView::saveRemoteFavorite);
    m_addRemoteSheet = sheet;
    sheet->open();
    return sheet;
}

void FavoritesSettingsView::saveRemoteFavorite(const QString& name, const QString& path, const QUuid& serverId)
{
    m_viewModel.addFavorite(name, path, serverId);
    // The sheet may already be gone, and the guarded pointer is then null.
    if (m_addRemoteSheet)
        m_addRemoteSheet->accept();
}

NamePromptDialog* FavoritesSettingsView::promptForName(
    QWidget* parent, const QString& title, const QString& defaultName, std::function<void(const QString&)> completion)
{
    return NamePromptDialog::prompt(parent, title, defaultName, std::move(completion));
}
