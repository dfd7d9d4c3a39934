// Shows the preferences window on each tab with a few rows and saves one PNG
// per tab. Settings and passwords go to a throwaway place of their own.

#include "IconCatalog.h"
#include "FavoritesSettingsView.h"
#include "GeneralSettingsView.h"
#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "PreferencesView.h"
#include "ServerEditView.h"
#include "ServerPasswordStore.h"
#include "ServerSettingsView.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <cstdio>

namespace {

// Starts from ServerSettingsView::newServer(), so whatever defaults it sets stay, then overrides
// the shown fields; `tested` as true, false or nullopt gives the three states a connection result
// can take, one per server.
RemoteServer server(const QString& name, const QString& host, const QString& user, std::optional<bool> tested)
{
    RemoteServer record = ServerSettingsView::newServer();
    record.name = name;
    record.host = host;
    record.username = user;
    record.lastConnectionSuccess = tested;
    return record;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    IconCatalog::ensureIconTheme();
    // The output folder is the first argument, else "screenshots" under the working directory;
    // mkpath creates it and any missing parents.
    const QString outputFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(outputFolder);

    QTemporaryDir settingsFolder;
    PreferenceStore preferences(settingsFolder.filePath(QStringLiteral("settings.ini")));
    // A service name unique to this run keeps the passwords it stores apart from those of any
    // other run.
    ServerPasswordStore passwords(
        QStringLiteral("FerrowickScreenshot-") + QUuid::createUuid().toString(QUuid::WithoutBraces),
        std::chrono::milliseconds(500));
    LogViewModel viewModel(preferences, passwords);

    const RemoteServer production
        = server(QStringLiteral("Production"), QStringLiteral("web01.example.com"), QStringLiteral("deploy"), true);
    const RemoteServer staging
        = server(QStringLiteral("Préproduction"), QStringLiteral("192.168.10.24"), QStringLiteral("root"), false);
    const RemoteServer backup
        = server(QString(), QStringLiteral("backup.example.net"), QStringLiteral("admin"), std::nullopt);
    viewModel.setRemoteServers({ production, staging, backup });
    viewModel.addFavorite(QStringLiteral("PHP errors"), QStringLiteral("/var/log/php8.2-fpm.log"));
    viewModel.addFavorite(
        QStringLiteral("WordPress debug"), QStringLiteral("/home/me/sites/blog/wp-content/debug.log"));
    viewModel.addFavorite(QStringLiteral("nginx (prod)"), QStringLiteral("/var/log/nginx/error.log"), production.id);
    viewModel.addFavorite(QStringLiteral("Apache (préprod)"), QStringLiteral("/var/log/apache2/error.log"), staging.id);
    // An unreadable colour text, so one colour bubble shows its no-colour state in the shots.
    preferences.setValue(QStringLiteral("prefs.color.notice"), QStringLiteral("oops"));

    PreferencesView* window = PreferencesView::showWindow(viewModel, PreferencesView::SettingsTab::general);
    window->resize(720, 640);

    int failures = 0;
    int step = 0;
    QTimer timer;
    // Each tick first saves the tab selected on the previous tick, then selects the next one, so
    // tick k saves allTabs[k-1]. With N tabs, tick N saves the last tab, then draws the two sheets
    // and quits with the failure count as exit code.
    QObject::connect(&timer, &QTimer::timeout, &application, [&] {
        if (step > 0) {
            const PreferencesView::SettingsTab shown = PreferencesView::allTabs[size_t(step - 1)];
            const QString file = outputFolder + QStringLiteral("/preferences-") + PreferencesView::text(shown)
                + QStringLiteral(".png");
            const QPixmap shot = window->screen()->grabWindow(window->winId());
            // Grabbing from the screen takes the window as shown; when that gives nothing usable
            // (null, or under 10 pixels wide) the widget renders itself instead.
            const QPixmap image = shot.isNull() || shot.width() < 10 ? window->grab() : shot;
            if (image.save(file))
                std::printf("%s\n", qPrintable(file));
            else
                ++failures;
        }
        if (step == int(PreferencesView::allTabs.size())) {
            // The two sheets, drawn on their own.
            ServerEditView* editor = window->serversView()->beginEditServer(production.id);
            AddRemoteFavoriteView* remote = window->favoritesView()->showAddRemote();
            // Short-circuits: if either sheet is missing or the first save fails, the later saves
            // are skipped and a single failure is counted.
            const bool saved = editor && remote
                && editor->grab().save(outputFolder + QStringLiteral("/preferences-server-sheet.png"))
                && remote->grab().save(outputFolder + QStringLiteral("/preferences-remote-sheet.png"));
            failures += saved ? 0 : 1;
            window->close();
            application.exit(failures);
            return;
        }
        window->setSelectedTab(PreferencesView::allTabs[size_t(step)]);
        // Only the tabs at positions 1 and 2 get a row selected, if they hold a table, so those
        // shots show a highlighted row.
        if (step == 1 || step == 2) {
            // A selected row in each table.
            QTableView* table = window->tabWidget()->currentWidget()->findChild<QTableView*>();
            if (table)
                table->selectRow(1);
        }
        ++step;
    });
    // Each tab gets 700 ms on screen before the next tick grabs it.
    timer.start(700);
    return application.exec();
}
