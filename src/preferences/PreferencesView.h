#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <optional>

class FavoritesSettingsView;
class GeneralSettingsView;
class LogViewModel;
class PreferenceStore;
class QTabWidget;
class ServerSettingsView;

// The preferences window: three tabs whose selection is the stored preference
// "startTab", both ways. Hiding the window posts "Ferrowick.prefsDidClose".
class PreferencesView final : public QWidget {
    Q_OBJECT
public:
    enum class SettingsTab { general, favorites, servers };
    static constexpr std::array<SettingsTab, 3> allTabs { SettingsTab::general, SettingsTab::favorites,
        SettingsTab::servers };

    // "general", "favorites", "servers".
    static QString text(SettingsTab tab);
    // Exact, case-sensitive match of the whole text; none for any other text.
    static std::optional<SettingsTab> tabFromText(const QString& text);
    // "Général", "Favoris", "Serveurs".
    static QString label(SettingsTab tab);

    static constexpr int minimumWidth = 650;
    static constexpr int minimumHeight = 500;

    explicit PreferencesView(LogViewModel& viewModel, QWidget* parent = nullptr);

    // Opens the one preferences window, or raises it when it is open. With a
    // tab, that tab is stored under "startTab" first, so the window shows it.
    static PreferencesView* showWindow(LogViewModel& viewModel, std::optional<SettingsTab> tab = std::nullopt);
    // The open preferences window, if any.
    static PreferencesView* current();

    // The tab stored under "startTab"; "general" for anything else.
    SettingsTab selectedTab() const;
    void setSelectedTab(SettingsTab tab);

    QTabWidget* tabWidget() const { return m_tabs; }
    GeneralSettingsView* generalView() const { return m_general; }
    FavoritesSettingsView* favoritesView() const { return m_favorites; }
    ServerSettingsView* serversView() const { return m_servers; }

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void followStoredTab();

    PreferenceStore& m_preferences;
    QTabWidget* m_tabs;
    GeneralSettingsView* m_general;
    FavoritesSettingsView* m_favorites;
    ServerSettingsView* m_servers;
    bool m_following = false;
};
