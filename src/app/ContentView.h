#pragma once

#include <QColor>
#include <QWidget>

#include <utility>

class LogTextView;
class LogViewModel;
class MainToolbar;
class RemoteSessionGlow;
class StatusBar;

// The main window's content: the toolbar, the log area (with a pulsing glow
// while a remote session exists) and the status bar. It keeps no data: after
// any change of the view model it shows the model's current values again.
class ContentView final : public QWidget
{
    Q_OBJECT
public:
    explicit ContentView(LogViewModel& viewModel, QWidget* parent = nullptr);

    MainToolbar* toolbar() const { return m_toolbar; }
    LogTextView* textView() const { return m_textView; }
    StatusBar* statusBar() const { return m_statusBar; }
    RemoteSessionGlow* glow() const { return m_glow; }
    QWidget* logArea() const { return m_logArea; }

    // Shows the view model's current values in every part of the window.
    void refresh();
    // The answer to "Ferrowick.cmdOpenLog": the open panel.
    void handleOpenLogCommand();

    static constexpr int minimumHeight = 520;
    static constexpr int rowSpacing = 8;

protected:
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The palette's colours that the rendered log holds.
    using LogColours = std::pair<QColor, QColor>;
    static LogColours logColours();

    void scheduleRefresh();

    LogViewModel& m_viewModel;
    MainToolbar* m_toolbar;
    QWidget* m_logArea;
    LogTextView* m_textView;
    StatusBar* m_statusBar;
    RemoteSessionGlow* m_glow;
    bool m_refreshQueued = false;
    LogColours m_renderedColours;
};
