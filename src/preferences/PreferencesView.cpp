/*
 * Builds the single preferences window with three tabs and keeps the current tab in step with the
 * "startTab" preference in both directions. A tab chosen by the user is written to the preference.
 * A change of that preference, made here or anywhere else, runs followStoredTab, which moves the
 * tab widget while m_following is set so the move is not written back. showWindow keeps one
 * instance through a QPointer that becomes null once the delete-on-close window is destroyed. A
 * non-spontaneous hide posts a notification.
 */
#include "PreferencesView.h"

#include "AppNotifications.h"
#include "DefaultSettings.h"
#include "FavoritesSettingsView.h"
#include "GeneralSettingsView.h"
#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "PreferencesStyle.h"
#include "ServerSettingsView.h"

#include <QHideEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

QPointer<PreferencesView>& openWindow()
{
    // A QPointer becomes null when its window is deleted on close, so the next showWindow builds a
    // new window instead of reusing a dangling one.
    static QPointer<PreferencesView> window;
    return window;
}

QString symbol(PreferencesView::SettingsTab tab)
{
    switch (tab) {
    case PreferencesView::SettingsTab::general:
        return QStringLiteral("gear");
    case PreferencesView::SettingsTab::favorites:
        return QStringLiteral("star");
    case PreferencesView::SettingsTab::servers:
        return QStringLiteral("server.rack");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

} // namespace

QString PreferencesView::text(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("general");
    case SettingsTab::favorites:
        return QStringLiteral("favorites");
    case SettingsTab::servers:
        return QStringLiteral("servers");
    }
    return {};
}

// Linear search comparing against text(): "servers" gives servers, while "Servers" or "" give no
// tab.
std::optional<PreferencesView::SettingsTab> PreferencesView::tabFromText(const QString& text)
{
    for (SettingsTab tab : allTabs) {
        if (PreferencesView::text(tab) == text)
            return tab;
    }
    return std::nullopt;
}

QString PreferencesView::label(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("Général");
    case SettingsTab::favorites:
        return QStringLiteral("Favoris");
    case SettingsTab::servers:
        return QStringLiteral("Serveurs");
    }
    return {};
}

// m_preferences is declared first, so it is already bound when the general view is constructed
// with it.
PreferencesView::PreferencesView(LogViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_preferences(viewModel.preferences())
    , m_tabs(new QTabWidget)
    , m_general(new GeneralSettingsView(m_preferences))
    , m_favorites(new FavoritesSettingsView(viewModel))
    , m_servers(new ServerSettingsView(viewModel))
{
    setMinimumSize(minimumWidth, minimumHeight);
    setWindowIcon(PreferencesStyle::icon(QStringLiteral("gear")));
    m_tabs->setDocumentMode(true);
    // The tabs must be added in enum order: followStoredTab uses int(tab) as the index, and the
    // currentChanged handler maps an index back through allTabs.
    m_tabs->addTab(m_general, PreferencesStyle::icon(symbol(SettingsTab::general)), label(SettingsTab::general));
    m_tabs->addTab(m_favorites, PreferencesStyle::icon(symbol(SettingsTab::favorites)), label(SettingsTab::favorites));
    m_tabs->addTab(m_servers, PreferencesStyle::icon(symbol(SettingsTab::servers)), label(SettingsTab::servers));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);

    auto* closeShortcut = new QShortcut(QKeySequence::Close, this);
    connect(closeShortcut, &QShortcut::activated, this, &QWidget::close);

    // The stored tab is applied before currentChanged is connected, so building the window never
    // writes the preference.
    followStoredTab();
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // The range check drops the -1 index of an empty tab widget; m_following stops a tab move
        // made by followStoredTab from being written back.
        if (!m_following && index >= 0 && index < int(allTabs.size()))
            setSelectedTab(allTabs[size_t(index)]);
        // Index -1 is clamped to 0, so the title falls back to "Général".
        setWindowTitle(label(allTabs[size_t(std::max(0, index))]));
    });
    connect(&m_preferences, &PreferenceStore::changed, this, [this](const QString& key) {
        // A write from setSelectedTab comes back here too, but setting the index the tabs already
        // show emits no currentChanged, so the sync does not loop.
        if (key == PreferenceKeys::startTab)
            followStoredTab();
    });
}

PreferencesView::SettingsTab PreferencesView::selectedTab() const
{
    // A stored "favorites" gives favorites; a missing, empty or unknown value such as "Favoris"
    // gives general.
    return tabFromText(m_preferences.string(PreferenceKeys::startTab)).value_or(SettingsTab::general);
}

void PreferencesView::setSelectedTab(SettingsTab tab)
{
    m_preferences.setValue(PreferenceKeys::startTab, text(tab));
}

void PreferencesView::followStoredTab()
{
    const SettingsTab tab = selectedTab();
    m_following = true;
    m_tabs->setCurrentIndex(int(tab));
    m_following = false;
    setWindowTitle(label(tab));
}

void PreferencesView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A window hidden by the program or closed by the user; not minimised.
    if (!event->spontaneous())
        AppNotifications::center().postPrefsDidClose();
}

void PreferencesView::keyPressEvent(QKeyEvent* event)
{
    // Reaches the window only when the control with the focus has no use for
    // the key, as Escape in a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

PreferencesView* PreferencesView::showWindow(LogViewModel& viewModel, std::optional<SettingsTab> tab)
{
    // The preference is written before the window is looked up, so a new window reads it in its
    // constructor and an open one follows it through the changed signal.
    if (tab)
        viewModel.preferences().setValue(PreferenceKeys::startTab, text(*tab));
    QPointer<PreferencesView>& window = openWindow();
    if (!window) {
        window = new PreferencesView(viewModel);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The starting size is applied only when the window is created; reopening an existing
        // window keeps the size the user gave it.
        window->resize(minimumWidth + 50, minimumHeight + 120);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

PreferencesView* PreferencesView::current()
{
    // The QPointer converts to a raw pointer, which is null when no window is open.
    return openWindow();
}
