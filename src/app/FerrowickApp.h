#pragma once

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

class AppDelegate;
class ContentView;
class LogViewModel;
class QAction;
class QMenuBar;
class SettingsFailureAlert;

// The application: it registers the preference defaults, sets the icon,
// installs the delegate, and shows the main window with its menus.
class FerrowickApp final : public QObject
{
    Q_OBJECT
public:
    FerrowickApp();
    ~FerrowickApp() override;

    // The program's entry: one running program per user, then the run loop.
    static int main(int argc, char** argv);

    // The shared view model, created at the first use.
    LogViewModel& vm();
    AppDelegate& appDelegate() const { return *m_appDelegate; }

    // The main window scene: the window, created once, with its content.
    QMainWindow* showMainWindow();
    QMainWindow* mainWindow() const { return m_mainWindow; }
    ContentView* contentView() const;

    // Files of the command line or of a later launch.
    void handOver(const QStringList& paths);

    // Menu actions.
    static void postOpenLogCommand();
    static bool openSupportSite();
    static void showCredits();
    static QString creditsText();
    void showPreferences();
    void checkForUpdates();

    // Qt's own texts (standard buttons, file and colour dialogs, the text
    // fields' menu) in French like the rest of the program, whatever the
    // locale. False when Qt's French translation is not installed.
    static bool installQtTranslations();

    // Command-line arguments that name files, as absolute paths.
    static QStringList filesFromArguments(const QStringList& arguments);

    QAction* openLogAction() const { return m_openLogAction; }
    QAction* preferencesAction() const { return m_preferencesAction; }

    // Before the main window goes (and at quit): writes what is unsaved,
    // telling the user when that fails.
    void saveBeforeQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus(QMenuBar* menuBar);

    std::unique_ptr<AppDelegate> m_appDelegate;
    SettingsFailureAlert* m_settingsAlert = nullptr;
    QPointer<QMainWindow> m_mainWindow;
    QAction* m_openLogAction = nullptr;
    QAction* m_preferencesAction = nullptr;
};
