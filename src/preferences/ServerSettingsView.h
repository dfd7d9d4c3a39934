#pragma once

#include "RemoteServer.h"
#include "ServerEditView.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

class LogViewModel;
class RecordTable;

// The "Serveurs" tab: the view model's saved servers with the result of their
// last saved connection test, and the sheets that add and edit them.
class ServerSettingsView final : public QWidget {
    Q_OBJECT
public:
    enum Column { statusColumn, nameColumn, hostColumn, usernameColumn };

    explicit ServerSettingsView(LogViewModel& viewModel, QWidget* parent = nullptr);

    // A server as the add sheet starts it: new id, port 22, "root", empty password.
    static RemoteServer newServer();
    // The status dot's colour and tooltip for a last test result.
    static QColor statusColor(std::optional<bool> lastConnectionSuccess);
    static QString statusToolTip(std::optional<bool> lastConnectionSuccess);

    ServerEditView* showAddSheet();
    // Opens the editor on a copy of the server; nothing when no server has the id.
    ServerEditView* beginEditServer(const QUuid& id);
    void deleteSelectedServers();
    void saveNewServer(const RemoteServer& server);
    void saveEditedServer(const RemoteServer& server);

    RecordTable* table() const { return m_table; }
    ServerEditView* addSheet() const { return m_addSheet; }
    ServerEditView* editSheet() const { return m_editSheet; }

private:
    ServerEditView* openSheet(const RemoteServer& server);

    LogViewModel& m_viewModel;
    RecordTable* m_table;
    QPointer<ServerEditView> m_addSheet;
    QPointer<ServerEditView> m_editSheet;
};
