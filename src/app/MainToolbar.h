#pragma once

#include "FavoriteLog.h"

#include <QList>
#include <QWidget>

class LogViewModel;
class QMenu;
class QSlider;
class QToolButton;
class SearchField;

// The first row of the main window: open, the two favourites menus, follow
// and wrap switches, font size, the four filter switches, search and clear.
// It keeps no state: refresh() shows the view model's values, and every
// control writes into the view model or calls one of its operations.
class MainToolbar final : public QWidget
{
    Q_OBJECT
public:
    explicit MainToolbar(LogViewModel& viewModel, QWidget* parent = nullptr);

    void refresh();

    QToolButton* openButton() const { return m_open; }
    QToolButton* localFavoritesButton() const { return m_localFavorites; }
    QToolButton* remoteFavoritesButton() const { return m_remoteFavorites; }
    QToolButton* followButton() const { return m_follow; }
    QToolButton* wrapButton() const { return m_wrap; }
    QSlider* fontSizeSlider() const { return m_fontSize; }
    QWidget* fontSizeControl() const { return m_fontSizeControl; }
    QToolButton* deprecatedButton() const { return m_showDeprecated; }
    QToolButton* warningButton() const { return m_showWarning; }
    QToolButton* noticeButton() const { return m_showNotice; }
    QToolButton* onlyErrorsButton() const { return m_onlyErrors; }
    SearchField* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }

    // Rebuilds a favourites menu from the current list (done on every opening).
    void fillLocalFavoritesMenu();
    void fillRemoteFavoritesMenu();

    // The path a file URL made of `path` has: relative paths are resolved
    // against the current folder, one trailing "/" is dropped.
    static QString fileUrlPath(const QString& path);

    static constexpr int spacing = 10;
    static constexpr int symbolSize = 20; // symbols at 18 points
    static constexpr int filterSymbolSize = 18; // symbols at 16 points
    static constexpr int smallSymbolSize = 16; // symbols at the default size

signals:
    void openFileRequested();
    void manageFavoritesRequested();

private:
    QToolButton* makeButton(const QString& symbol, const QString& toolTip, int iconSize, bool checkable);
    void fillFavoritesMenu(QMenu* menu, const QList<FavoriteLog>& favorites, bool remote);

    LogViewModel& m_viewModel;
    QToolButton* m_open;
    QToolButton* m_localFavorites;
    QToolButton* m_remoteFavorites;
    QToolButton* m_follow;
    QToolButton* m_wrap;
    QWidget* m_fontSizeControl;
    QSlider* m_fontSize;
    QToolButton* m_showDeprecated;
    QToolButton* m_showWarning;
    QToolButton* m_showNotice;
    QToolButton* m_onlyErrors;
    SearchField* m_search;
    QToolButton* m_clear;
};
