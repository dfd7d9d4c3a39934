/*
 * Builds the dialog for a remote favourite: a server picker filled from the view model, a name
 * field, a path field pre-filled with initialPath, and cancel and add buttons. Any edit to the
 * fields or change of the picker recomputes whether add is enabled. Each write of the server list
 * by the view model rebuilds the picker, keeping the selected server when it is still listed. add
 * only emits saveRequested with the chosen server's id, and cancel rejects the dialog.
 */
#include "AddRemoteFavoriteView.h"

#include "LogViewModel.h"
#include "PreferencesStyle.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

AddRemoteFavoriteView::AddRemoteFavoriteView(LogViewModel& viewModel, QWidget* parent)
    : QDialog(parent)
    , m_viewModel(viewModel)
    , m_serverPicker(new QComboBox)
    , m_noServerLabel(new QLabel(QStringLiteral("Aucun serveur configuré.")))
    , m_nameField(new QLineEdit)
    , m_pathField(new QLineEdit(initialPath))
    , m_cancelButton(new QPushButton(QStringLiteral("Annuler")))
    , m_addButton(new QPushButton(QStringLiteral("Ajouter")))
{
    setWindowTitle(QStringLiteral("Fichier Distant"));
    setFixedWidth(400);

    PreferencesStyle::setForeground(m_noServerLabel, PreferencesStyle::systemRed());
    auto* serverSection = new QGroupBox(QStringLiteral("Serveur"));
    m_serverForm = new QFormLayout(serverSection);
    // Both rows are added here; reloadServers then shows only one of them.
    m_serverForm->addRow(m_noServerLabel);
    m_serverForm->addRow(QStringLiteral("Serveur"), m_serverPicker);
    // The picker's width never follows its names, so that it cannot squeeze
    // its label out of the fixed-width sheet.
    m_serverPicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_serverPicker->setMinimumContentsLength(12);

    auto* fileSection = new QGroupBox(QStringLiteral("Fichier"));
    auto* fileForm = new QFormLayout(fileSection);
    fileForm->addRow(QStringLiteral("Nom du favori"), m_nameField);
    fileForm->addRow(QStringLiteral("Chemin absolu"), m_pathField);
    m_pathField->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // No keyboard shortcut: Return in a field triggers nothing.
    m_cancelButton->setAutoDefault(false);
    m_addButton->setAutoDefault(false);
    m_addButton->setDefault(false);
    PreferencesStyle::setProminent(m_addButton);

    auto* buttons = new QHBoxLayout;
    // The style's top margin separates the buttons from the sections above.
    buttons->setContentsMargins(0, style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0, 0);
    buttons->addWidget(m_cancelButton);
    // The stretch puts Cancel at the left and Add at the right.
    buttons->addStretch(1);
    buttons->addWidget(m_addButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(serverSection);
    layout->addWidget(fileSection);
    layout->addLayout(buttons);

    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_addButton, &QPushButton::clicked, this, &AddRemoteFavoriteView::add);
    connect(m_nameField, &QLineEdit::textChanged, this, &AddRemoteFavoriteView::updateAddButton);
    connect(m_pathField, &QLineEdit::textChanged, this, &AddRemoteFavoriteView::updateAddButton);
    connect(m_serverPicker, &QComboBox::currentIndexChanged, this, &AddRemoteFavoriteView::updateAddButton);
    connect(m_serverPicker, &QComboBox::currentIndexChanged, this, &AddRemoteFavoriteView::updatePickerToolTip);
    connect(&m_viewModel, &LogViewModel::remoteServersWritten, this, &AddRemoteFavoriteView::reloadServers);
    // This first call fills the picker; later calls come from the connection above.
    reloadServers();
}

QString AddRemoteFavoriteView::name() const
{
    return m_nameField->text();
}

QString AddRemoteFavoriteView::path() const
{
    return m_pathField->text();
}

std::optional<QUuid> AddRemoteFavoriteView::selectedServerId() const
{
    const QVariant value = m_serverPicker->currentData();
    // The placeholder row carries no data, so an invalid value means no server is chosen; every
    // other row holds its server's QUuid.
    if (!value.isValid())
        return std::nullopt;
    return value.toUuid();
}

void AddRemoteFavoriteView::selectServer(const std::optional<QUuid>& id)
{
    // An unknown id gives -1 from findData, and a missing id gives 0; both end on the placeholder
    // row, which selectedServerId reads as no server.
    const int index = id ? m_serverPicker->findData(*id) : 0;
    m_serverPicker->setCurrentIndex(std::max(0, index));
}

void AddRemoteFavoriteView::add()
{
    const std::optional<QUuid> serverId = selectedServerId();
    // Only the server is checked here; empty name and path are kept out by the button's enabled
    // state alone.
    if (!serverId)
        return;
    emit saveRequested(name(), path(), *serverId);
}

void AddRemoteFavoriteView::reloadServers()
{
    const QList<RemoteServer>& servers = m_viewModel.remoteServers();
    // Read before clear, so that the choice survives the rebuild.
    const std::optional<QUuid> selected = selectedServerId();
    {
        // With signals blocked, clear and addItem do not run updateAddButton and the tooltip
        // update for each passing index; both run once after the block.
        const QSignalBlocker blocker(m_serverPicker);
        m_serverPicker->clear();
        m_serverPicker->addItem(QStringLiteral("Choisir..."));
        // A long name would make the list as wide as the screen: it is cut,
        // and shown whole in the item's tooltip.
        const QFontMetrics metrics(m_serverPicker->font());
        // The cap in pixels is 40 average character widths: with an average of 7 pixels, names
        // wider than 280 pixels are cut with an ellipsis on the right.
        const int widest = metrics.averageCharWidth() * maximumServerLabelLength;
        for (const RemoteServer& server : servers) {
            const QString label = server.displayName();
            m_serverPicker->addItem(metrics.elidedText(label, Qt::ElideRight, widest), server.id);
            // The full name goes into the tooltip role of the row just appended, at count() − 1.
            m_serverPicker->setItemData(m_serverPicker->count() - 1, label, Qt::ToolTipRole);
        }
        const int index = selected ? m_serverPicker->findData(*selected) : 0;
        // A server removed since then gives -1 and falls back to the placeholder.
        m_serverPicker->setCurrentIndex(std::max(0, index));
    }
    updatePickerToolTip();
    const bool none = servers.isEmpty();
    // The red label shows when the list is empty, the picker otherwise, never both.
    m_serverForm->setRowVisible(m_noServerLabel, none);
    m_serverForm->setRowVisible(m_serverPicker, !none);
    updateAddButton();
}

void AddRemoteFavoriteView::updateAddButton()
{
    // All three are needed: a non-empty name, a non-empty path and a row other than the
    // placeholder. Text of spaces only counts as non-empty.
    m_addButton->setEnabled(!name().isEmpty() && !path().isEmpty() && selectedServerId().has_value());
}

void AddRemoteFavoriteView::updatePickerToolTip()
{
    // The placeholder has no tooltip data, so selecting it clears the tooltip.
    m_serverPicker->setToolTip(m_serverPicker->currentData(Qt::ToolTipRole).toString());
}
