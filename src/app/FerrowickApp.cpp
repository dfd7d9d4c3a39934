#include "FerrowickApp.h"

#include "AboutPanel.h"
#include "AppDelegate.h"
#include "AppInfo.h"
#include "AppNotifications.h"
#include "ConsoleLog.h"
#include "ContentView.h"
#include "DefaultSettings.h"
#include "HelpWindow.h"
#include "IconCatalog.h"
#include "LocalTailPrefetch.h"
#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "PreferencesWindowLink.h"
#include "SettingsFailureAlert.h"
#include "SingleInstance.h"
#include "StartUpPreload.h"
#include "SupportLink.h"
#include "Updater.h"
#include "UserDataAlert.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStringList>
#include <QTranslator>

using namespace Qt::StringLiterals;

FerrowickApp::FerrowickApp()
{
    // The view model is created by its first use (the main window, a file
    // handed over, the preferences).
    m_appDelegate = std::make_unique<AppDelegate>(
        PreferenceStore::standard(), []() -> LogViewModel& { return LogViewModel::shared(); });
    PreferenceStore::standard().registerDefaults(defaultSettings());
    // Before anything writes the settings (the view model's start-up saves).
    m_settingsAlert = new SettingsFailureAlert(
        PreferenceStore::standard(), [this]() -> QWidget* { return m_mainWindow.data(); }, this);
    // The last window closed without the main window's close (the main
    // window closed first): what changed since is written now.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &FerrowickApp::saveBeforeQuit);
    IconCatalog::ensureIconTheme();
    // The bundled drawing, the same one that is installed for the desktop
    // entry: asking the theme for a name it lacks walks all its folders (~10 ms).
    QApplication::setWindowIcon(QIcon(u":/icons/ferrowick.svg"_s));
}

FerrowickApp::~FerrowickApp()
{
    delete m_mainWindow.data();
}

LogViewModel& FerrowickApp::vm()
{
    return LogViewModel::shared();
}

int FerrowickApp::main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(AppInfo::applicationName());
    QApplication::setApplicationDisplayName(AppInfo::applicationName());
    QApplication::setApplicationVersion(AppInfo::version());
    QApplication::setDesktopFileName(u"ferrowick"_s);
    if (!installQtTranslations())
        ConsoleLog::line(
            u"Traduction française de Qt introuvable dans "_s + QLibraryInfo::path(QLibraryInfo::TranslationsPath));

    const QStringList files = filesFromArguments(QApplication::arguments());
    SingleInstance instance(SingleInstance::defaultSocketPath());
    if (instance.start(files) == SingleInstance::Role::handedOver)
        return 0;

    // The fonts, the image plugins and the file of this launch load while the
    // window is being built.
    const StartUpPreload preload;
    std::unique_ptr<LocalTailPrefetch> prefetch;
    if (files.size() == 1)
        prefetch = std::make_unique<LocalTailPrefetch>(files.first(), &LogViewModel::readLocalTail);

    // Building the window creates the shared view model, which may run the
    // event loop while it reads the server passwords: later launches' files
    // wait in the instance until then, and come after this launch's own.
    FerrowickApp app;
    QObject::connect(&instance, &SingleInstance::filesReceived, &app, &FerrowickApp::handOver);
    app.showMainWindow();
    app.appDelegate().applicationDidFinishLaunching();
    if (prefetch)
        app.vm().adoptPrefetchedTail(std::move(prefetch));
    app.handOver(files);
    instance.setReady();
    QApplication::exec();
    return 0;
}

bool FerrowickApp::installQtTranslations()
{
    static bool installed = false;
    if (installed)
        return true;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(u"qtbase_fr"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installed = QCoreApplication::installTranslator(translator.release());
    return installed;
}

QStringList FerrowickApp::filesFromArguments(const QStringList& arguments)
{
    QStringList files;
    bool first = true;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (first) { // the program itself
            first = false;
            continue;
        }
        if (!optionsEnded && argument == u"--"_s) {
            optionsEnded = true;
            continue;
        }
        if (argument.isEmpty())
            continue;
        // A relative path is relative to the folder of this launch, which
        // the running program may not share.
        files.append(QFileInfo(argument).absoluteFilePath());
    }
    return files;
}

QMainWindow* FerrowickApp::showMainWindow()
{
    if (!m_mainWindow) {
        auto* window = new QMainWindow();
        window->setObjectName(u"mainWindow"_s);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* content = new ContentView(vm(), window);
        window->setCentralWidget(content);
        buildMenus(window->menuBar());
        // The usual size, or less on a small screen, with room left for the frame.
        const QSize room = window->screen()->availableGeometry().size() * 0.95;
        window->resize(QSize(1100, 720).boundedTo(room).expandedTo(window->minimumSizeHint()));
        m_mainWindow = window;
        window->installEventFilter(this);
        new UserDataAlert(
            vm(), [this]() -> QWidget* { return m_mainWindow.data(); }, this);
    }
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    return m_mainWindow;
}

void FerrowickApp::saveBeforeQuit()
{
    if (m_mainWindow) // the view model exists
        vm().saveUnsavedLists();
    m_settingsAlert->writeBeforeQuit();
}

bool FerrowickApp::eventFilter(QObject* watched, QEvent* event)
{
    // Quitting closes the main window: the box of a failure shows over it.
    // The type first: the window's own destruction passes through here, when
    // it is no longer a QMainWindow to compare with.
    if (event->type() == QEvent::Close && watched == m_mainWindow)
        saveBeforeQuit();
    return QObject::eventFilter(watched, event);
}

ContentView* FerrowickApp::contentView() const
{
    return m_mainWindow ? qobject_cast<ContentView*>(m_mainWindow->centralWidget()) : nullptr;
}

void FerrowickApp::handOver(const QStringList& paths)
{
    if (m_mainWindow) {
        m_mainWindow->show();
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
    m_appDelegate->openFiles(paths);
}

void FerrowickApp::buildMenus(QMenuBar* menuBar)
{
    QMenu* application = menuBar->addMenu(AppInfo::applicationName());
    QAction* about = application->addAction(u"À propos de "_s + AppInfo::applicationName());
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, [] { AboutPanel::showPanel(); });
    QAction* updates = application->addAction(u"Vérifier les mises à jour..."_s);
    updates->setMenuRole(QAction::ApplicationSpecificRole);
    connect(updates, &QAction::triggered, this, &FerrowickApp::checkForUpdates);
    application->addSeparator();
    QAction* preferences = application->addAction(u"Préférences…"_s);
    m_preferencesAction = preferences;
    preferences->setMenuRole(QAction::PreferencesRole);
    // Ctrl+, first: it is the one the menu and the help show.
    QList<QKeySequence> preferenceKeys { QKeySequence(Qt::CTRL | Qt::Key_Comma) };
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Preferences)) {
        if (!preferenceKeys.contains(key))
            preferenceKeys.append(key);
    }
    preferences->setShortcuts(preferenceKeys);
    connect(preferences, &QAction::triggered, this, &FerrowickApp::showPreferences);
    application->addSeparator();
    QAction* quit = application->addAction(u"Quitter "_s + AppInfo::applicationName());
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcuts(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    // The File menu has no New item.
    QMenu* file = menuBar->addMenu(u"Fichier"_s);
    m_openLogAction = file->addAction(u"Ouvrir un log…"_s);
    m_openLogAction->setShortcuts(QKeySequence::Open);
    connect(m_openLogAction, &QAction::triggered, this, &FerrowickApp::postOpenLogCommand);

    QMenu* help = menuBar->addMenu(u"Aide"_s);
    QAction* helpItem = help->addAction(u"Aide Ferrowick…"_s);
    QList<QKeySequence> helpKeys { QKeySequence(Qt::CTRL | Qt::Key_Question) };
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::HelpContents)) {
        if (!helpKeys.contains(key))
            helpKeys.append(key);
    }
    helpItem->setShortcuts(helpKeys);
    connect(helpItem, &QAction::triggered, this,
        [this, preferences] { HelpWindow::show(HelpView::shortcutsOf(*m_openLogAction, *preferences)); });
    QAction* support = help->addAction(u"Site de support…"_s);
    connect(support, &QAction::triggered, this, [] { openSupportSite(); });
    help->addSeparator();
    QAction* credits = help->addAction(u"Crédits…"_s);
    connect(credits, &QAction::triggered, this, &FerrowickApp::showCredits);
}

void FerrowickApp::postOpenLogCommand()
{
    AppNotifications::center().postCmdOpenLog();
}

bool FerrowickApp::openSupportSite()
{
    return SupportLink::open();
}

QString FerrowickApp::creditsText()
{
    return QStringList {
        u"Développé par "_s + AppInfo::developerLine(),
        QString(),
        u"Ferrowick — Lecteur de logs WordPress"_s,
        AppInfo::supportUrl(),
    }
        .join(u'\n');
}

void FerrowickApp::showCredits()
{
    AboutPanel::showPanel(creditsText());
}

void FerrowickApp::showPreferences()
{
    PreferencesWindowLink::open(vm());
}

void FerrowickApp::checkForUpdates()
{
    m_appDelegate->updaterController().checkForUpdates();
}
