/*
 * Routes files handed to the program to the view model and starts the updater's background check.
 * openFiles sends a single path through openFile, which opens it as a URL. It sends several paths
 * through openURLs, which opens each path, adding the server id of a favourite that has the same
 * path. The view model is requested from the source only when a file is actually opened. The
 * updater is a child of the delegate, and applicationDidFinishLaunching only schedules one check
 * on a single-shot timer.
 */
#include "AppDelegate.h"

#include "AppInfo.h"
#include "ConsoleLog.h"
#include "LogViewModel.h"
#include "Updater.h"

#include <QTimer>

using namespace Qt::StringLiterals;

AppDelegate::AppDelegate(PreferenceStore& settings, ViewModelSource viewModel, QObject* parent)
    : QObject(parent)
    , m_viewModel(std::move(viewModel))
    , m_updater(new Updater(settings, AppInfo::version(), this))
{ }

AppDelegate::~AppDelegate() = default;

QString AppDelegate::updaterName()
{
    return u"Ferrowick Updater"_s;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // The timer's context is this object, so the check is dropped if the delegate is destroyed
    // before the 3000 ms have passed.
    QTimer::singleShot(backgroundCheckDelayMs, this, &AppDelegate::backgroundUpdateCheck);
}

void AppDelegate::backgroundUpdateCheck()
{
    m_updater->checkForUpdatesInBackground();
    ConsoleLog::line(u"✅ "_s + updaterName() + u" - Vérification des mises à jour lancée"_s);
}

void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    ConsoleLog::line(u"📂 Ouverture de "_s + QString::number(urls.size()) + u" fichier(s)"_s);
    for (const QUrl& url : urls) {
        ConsoleLog::line(u"📂 Fichier: "_s + url.fileName(QUrl::FullyDecoded));
        LogViewModel& model = viewModel();
        const QString path = url.path(QUrl::FullyDecoded);
        const QList<FavoriteLog>& favorites = model.favorites();
        // When several favourites have this path, the first one in the list is used.
        const auto favorite = std::find_if(favorites.begin(), favorites.end(),
            [&path](const FavoriteLog& entry) { return entry.hasPath(path); });
        if (favorite != favorites.end()) {
            const FavoriteLog chosen = *favorite; // the open may change the list
            model.openPath(chosen.path, chosen.serverId);
        } else {
            // With no matching favourite, the path is opened without a server id.
            model.openPath(path);
        }
    }
}

bool AppDelegate::openFile(const QString& fileName)
{
    ConsoleLog::line(u"📂 Ouverture du fichier: "_s + fileName);
    viewModel().openURL(QUrl::fromLocalFile(fileName));
    return true;
}

void AppDelegate::openFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    if (paths.size() == 1) {
        // A single path skips the favourites lookup and goes through openURL.
        openFile(paths.first());
        return;
    }
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    openURLs(urls);
}
