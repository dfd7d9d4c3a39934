#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class LogViewModel;
class PreferenceStore;
class Updater;

// Receives the log files handed to the program (command line, a later
// launch) and opens them one after the other in the view model; owns the
// updater and starts one background check 3 s after launch.
class AppDelegate final : public QObject
{
    Q_OBJECT
public:
    // Gives the view model, creating it at the first call.
    using ViewModelSource = std::function<LogViewModel&()>;

    AppDelegate(PreferenceStore& settings, ViewModelSource viewModel, QObject* parent = nullptr);
    ~AppDelegate() override;

    Updater& updaterController() const { return *m_updater; }

    void applicationDidFinishLaunching();
    void backgroundUpdateCheck();

    // Several files: each looked up among the favourites, then opened.
    void openURLs(const QList<QUrl>& urls);
    // One file: opened through LogViewModel::openURL. Always true.
    bool openFile(const QString& fileName);
    // Files handed over as paths: one takes the one-file route, several the
    // several-files route; none opens nothing.
    void openFiles(const QStringList& paths);

    static constexpr int backgroundCheckDelayMs = 3000;
    static QString updaterName();

private:
    LogViewModel& viewModel() const { return m_viewModel(); }

    ViewModelSource m_viewModel;
    Updater* m_updater;
};
