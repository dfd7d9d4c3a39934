/*
 * Shows the view model's saved servers as a table and opens the sheets that add or edit one entry.
 * Rows are read through lambdas that index vm->remoteServers() on each request, and the model
 * writes whole lists back through setRemoteServers. The QPointer members remember the open add
 * sheet and edit sheet and become null once a sheet is deleted on close, so each kind opens at
 * most once at a time. A sheet's saveRequested writes into the view model and then accepts that
 * sheet. The table reloads whenever the view model signals remoteServersWritten.
 */
#include "ServerSettingsView.h"

#include "LogViewModel.h"
#include "PreferencesStyle.h"
#include "RecordTable.h"
#include "RecordTableModel.h"
#include "ServerEditView.h"

#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Diameter in logical pixels; the bitmap itself is larger by the device pixel ratio below.
constexpr int dotDiameter = 8;

QPixmap statusDot(const QColor& colour)
{
    // Drawn at ratio 2, so an 8-pixel dot is a 16×16 bitmap that stays sharp on high-density
    // screens.
    const qreal ratio = 2.0;
    QPixmap pixmap(QSize(dotDiameter, dotDiameter) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A transparent fill leaves only the disc visible on the row's background.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The painter works in logical coordinates, so an 8-by-8 rectangle covers the whole 16-by-16
    // bitmap.
    painter.drawEllipse(QRectF(0, 0, dotDiameter, dotDiameter));
    return pixmap;
}

} // namespace

ServerSettingsView::ServerSettingsView(LogViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    // Each lambda reads the current list on every call, so a row index refers to the list as it is
    // at that moment, not to a copy made here.
    LogViewModel* vm = &m_viewModel;
    auto server = [vm](qsizetype row) -> const RemoteServer& { return vm->remoteServers().at(row); };
    // Wraps a field getter into a data function that answers only DisplayRole and gives an empty
    // value for every other role.
    auto text = [](auto field) {
        return [field](qsizetype row, int role) -> QVariant {
            return role == Qt::DisplayRole ? QVariant(field(row)) : QVariant();
        };
    };
    auto name = [server](qsizetype row) { return server(row).name; };
    auto host = [server](qsizetype row) { return server(row).host; };
    auto username = [server](qsizetype row) { return server(row).username; };

    // The column order must follow the Column enum, because the table is given nameColumn as an
    // index into this list.
    QList<RecordTableModel::Column> columns {
        { QStringLiteral("Statut"),
            [server](qsizetype row, int role) -> QVariant {
                // The status column answers only the decoration and tooltip roles, so it shows a
                // coloured dot and no text.
                const std::optional<bool> result = server(row).lastConnectionSuccess;
                if (role == Qt::DecorationRole)
                    return statusDot(statusColor(result));
                if (role == Qt::ToolTipRole)
                    return statusToolTip(result);
                return {};
            },
            {}, 40 },
        { QStringLiteral("Nom"), text(name), name, 0 },
        { QStringLiteral("Hôte"), text(host), host, 0 },
        { QStringLiteral("Utilisateur"), text(username), username, 0 },
    };
    auto* model = new RecordTableModel(
        RecordTableModel::Source::of([vm]() -> const QList<RemoteServer>& { return vm->remoteServers(); },
            [vm](const QList<RemoteServer>& list) { vm->setRemoteServers(list); }),
        std::move(columns));
    m_table = new RecordTable(model,
        { QStringLiteral("Modifier..."), QStringLiteral("Modifier"), QStringLiteral("Ajouter un serveur"),
            QStringLiteral("Supprimer le serveur") },
        nameColumn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);

    connect(m_table->addButton(), &QToolButton::clicked, this, &ServerSettingsView::showAddSheet);
    connect(m_table, &RecordTable::activated, this, &ServerSettingsView::beginEditServer);
    // Any write to the server list, from this view or elsewhere, makes the table read the list
    // again.
    connect(&m_viewModel, &LogViewModel::remoteServersWritten, m_table, &RecordTable::reload);
}

RemoteServer ServerSettingsView::newServer()
{
    RemoteServer server;
    server.id = QUuid::createUuid();
    server.port = 22;
    server.username = QStringLiteral("root");
    // An empty password rather than an absent one; the sheet's PasswordBinding shows both as an
    // empty field.
    server.password = QString();
    return server;
}

QColor ServerSettingsView::statusColor(std::optional<bool> lastConnectionSuccess)
{
    // An untested server gets a grey dot at 30% opacity, so it stands back from the green and red
    // results.
    if (!lastConnectionSuccess) {
        QColor grey = PreferencesStyle::systemGray();
        grey.setAlphaF(0.3);
        return grey;
    }
    return *lastConnectionSuccess ? PreferencesStyle::systemGreen() : PreferencesStyle::systemRed();
}

QString ServerSettingsView::statusToolTip(std::optional<bool> lastConnectionSuccess)
{
    if (!lastConnectionSuccess)
        return QStringLiteral("Non testé");
    return *lastConnectionSuccess ? QStringLiteral("Connexion OK") : QStringLiteral("Échec connexion");
}

// open() shows the sheet window-modal and returns at once, so results come back only through the
// sheet's signals; the sheet deletes itself when closed.
ServerEditView* ServerSettingsView::openSheet(const RemoteServer& server)
{
    auto* sheet = new ServerEditView(server, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->open();
    return sheet;
}

ServerEditView* ServerSettingsView::showAddSheet()
{
    // A second request returns the sheet already open instead of opening another one.
    if (m_addSheet)
        return m_addSheet;
    m_addSheet = openSheet(newServer());
    connect(m_addSheet, &ServerEditView::saveRequested, this, &ServerSettingsView::saveNewServer);
    return m_addSheet;
}

ServerEditView* ServerSettingsView::beginEditServer(const QUuid& id)
{
    const std::optional<RemoteServer> server = m_viewModel.serverWithId(id);
    // The id is checked first; if an edit sheet is already open, that sheet is returned whichever
    // server it is editing.
    if (!server)
        return nullptr;
    if (m_editSheet)
        return m_editSheet;
    m_editSheet = openSheet(*server);
    connect(m_editSheet, &ServerEditView::saveRequested, this, &ServerSettingsView::saveEditedServer);
    return m_editSheet;
}

void ServerSettingsView::deleteSelectedServers()
{
    m_table->deleteSelected();
}

void ServerSettingsView::saveNewServer(const RemoteServer& server)
{
    // Appends to a copy and writes the whole list back, which emits remoteServersWritten and
    // reloads the table.
    QList<RemoteServer> servers = m_viewModel.remoteServers();
    servers.append(server);
    m_viewModel.setRemoteServers(servers);
    // The sheet can already be gone, for example if it was closed while the save was in progress;
    // accepting closes it, and it then deletes itself.
    if (m_addSheet)
        m_addSheet->accept();
}

void ServerSettingsView::saveEditedServer(const RemoteServer& server)
{
    // The view model receives the whole edited record, including any test result stored in the
    // sheet's copy.
    m_viewModel.updateServer(server);
    if (m_editSheet)
        m_editSheet->accept();
}
