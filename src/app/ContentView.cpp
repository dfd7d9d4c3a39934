#include "ContentView.h"

#include "AppNotifications.h"
#include "LogTextView.h"
#include "LogViewModel.h"
#include "MainToolbar.h"
#include "OpenLogPanel.h"
#include "PreferencesWindowLink.h"
#include "RemoteSessionGlow.h"
#include "StatusBar.h"
#include "SystemColors.h"

#include <QEvent>
#include <QHideEvent>
#include <QTimer>
#include <QVBoxLayout>

ContentView::ContentView(LogViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
    , m_renderedColours(logColours())
{
    // As narrow as the toolbar allows: the search field gives way first.
    setMinimumHeight(minimumHeight);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);

    m_toolbar = new MainToolbar(viewModel, this);
    column->addWidget(m_toolbar);

    m_logArea = new QWidget(this);
    m_logArea->setAutoFillBackground(true);
    m_logArea->setBackgroundRole(QPalette::Base);
    auto* areaLayout = new QVBoxLayout(m_logArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_textView = new LogTextView(m_logArea);
    areaLayout->addWidget(m_textView);
    column->addWidget(m_logArea, 1);
    // The keys go to the log when the window first shows: Page Down reads on.
    m_textView->setFocus();

    m_statusBar = new StatusBar(this);
    column->addWidget(m_statusBar);

    m_glow = new RemoteSessionGlow(this);
    m_logArea->installEventFilter(this);

    connect(m_toolbar, &MainToolbar::openFileRequested, this, &ContentView::handleOpenLogCommand);
    connect(m_toolbar, &MainToolbar::manageFavoritesRequested, this,
        [this] { PreferencesWindowLink::openFavorites(m_viewModel); });
    connect(&AppNotifications::center(), &AppNotifications::cmdOpenLog, this, &ContentView::handleOpenLogCommand);

    // objectWillChange comes before the new value is stored: refresh after it.
    connect(&viewModel, &LogViewModel::objectWillChange, this, &ContentView::scheduleRefresh);
    // The glow follows the remote client, which is no published property.
    connect(&viewModel, &LogViewModel::sshClientChanged, m_glow, &RemoteSessionGlow::setActive);
    m_glow->setActive(viewModel.sshClient() != nullptr);
    refresh();
}

void ContentView::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, &ContentView::refresh);
}

void ContentView::refresh()
{
    m_refreshQueued = false;
    m_toolbar->refresh();
    m_textView->updateView(m_viewModel.attributedOutput(), m_viewModel.wrapLines(), m_viewModel.fontSize());
    m_statusBar->setStatus(m_viewModel.statusLine());
    m_statusBar->setPath(m_viewModel.path());
}

void ContentView::handleOpenLogCommand()
{
    OpenLogPanel::openFile(m_viewModel, window());
}

void ContentView::hideEvent(QHideEvent* event)
{
    // Closing the window stops following and streaming; minimising does not.
    if (!event->spontaneous())
        m_viewModel.stopAll();
    QWidget::hideEvent(event);
}

ContentView::LogColours ContentView::logColours()
{
    return { SystemColors::text(), SystemColors::selectedTextBackground() };
}

void ContentView::changeEvent(QEvent* event)
{
    // The rendered log holds the palette's text colours: render it again in
    // the colours of a theme chosen while the program runs.
    if (event->type() == QEvent::PaletteChange && logColours() != m_renderedColours) {
        m_renderedColours = logColours();
        m_viewModel.rerender();
    }
    QWidget::changeEvent(event);
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_logArea && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_glow->setArea(m_logArea->geometry());
    return QWidget::eventFilter(watched, event);
}
