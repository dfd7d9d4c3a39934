/*
 * Builds the toolbar's row of controls and keeps them in step with a LogViewModel. Each control,
 * when the user acts on it, writes one setting into the model or calls one of its operations.
 * refresh() copies the model's values back into the controls, setting the switches and the slider
 * with their signals blocked so that showing a value does not write it back. The two favourites
 * menus are rebuilt from the model's lists in the constructor and again on every aboutToShow.
 * makeButton gives each button the same look, and fileUrlPath makes a local favourite's path
 * absolute before it is opened.
 */
#include "MainToolbar.h"

#include "IconCatalog.h"
#include "LogViewModel.h"
#include "ScrollingMenuStyle.h"
#include "SearchField.h"
#include "SymbolLabel.h"
#include "SymbolToggleButton.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Menu texts are shown as they are: "&" is no mnemonic marker here.
QString literalMenuText(QString text)
{
    // Doubling every "&" makes the menu draw it as a literal ampersand: a favourite named "A&B"
    // becomes "A&&B", which shows as A&B with no shortcut underline.
    return text.replace(u'&', u"&&"_s);
}

// Changes the check state without emitting toggled, so a refresh never calls back into the view
// model; when the state already matches, nothing is touched at all.
void setCheckedQuietly(QToolButton* button, bool checked)
{
    if (button->isChecked() != checked) {
        const QSignalBlocker blocker(button);
        button->setChecked(checked);
    }
}

} // namespace

MainToolbar::MainToolbar(LogViewModel& viewModel, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(viewModel)
{
    auto* row = new QHBoxLayout(this);
    row->setSpacing(spacing);
    // Horizontal margins come from the current style, the vertical ones are a fixed 6 pixels.
    row->setContentsMargins(
        style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 6, style()->pixelMetric(QStyle::PM_LayoutRightMargin), 6);

    m_open = makeButton(u"folder.badge.plus"_s, u"Ouvrir un fichier de log"_s, symbolSize, false);
    // The toolbar opens no file itself; it only forwards the click as openFileRequested.
    connect(m_open, &QToolButton::clicked, this, &MainToolbar::openFileRequested);
    row->addWidget(m_open);

    m_localFavorites = makeButton(u"star"_s, u"Favoris Locaux"_s, symbolSize, false);
    // InstantPopup opens the menu on any press, so the button has no click action of its own.
    m_localFavorites->setPopupMode(QToolButton::InstantPopup);
    auto* localMenu = new QMenu(m_localFavorites);
    ScrollingMenuStyle::apply(localMenu);
    m_localFavorites->setMenu(localMenu);
    // Refilling on each aboutToShow means a changed favourites list appears at the next opening
    // without the toolbar being told.
    connect(localMenu, &QMenu::aboutToShow, this, &MainToolbar::fillLocalFavoritesMenu);
    row->addWidget(m_localFavorites);

    m_remoteFavorites = makeButton(u"server.rack"_s, u"Favoris Distants"_s, symbolSize, false);
    m_remoteFavorites->setPopupMode(QToolButton::InstantPopup);
    auto* remoteMenu = new QMenu(m_remoteFavorites);
    ScrollingMenuStyle::apply(remoteMenu);
    m_remoteFavorites->setMenu(remoteMenu);
    connect(remoteMenu, &QMenu::aboutToShow, this, &MainToolbar::fillRemoteFavoritesMenu);
    row->addWidget(m_remoteFavorites);
    fillLocalFavoritesMenu();
    fillRemoteFavoritesMenu();

    m_follow = makeButton(u"antenna.radiowaves.left.and.right"_s, u"Suivre en direct (tail)"_s, symbolSize, true);
    // This listens to toggled, which also fires on setChecked from code, so refresh must go
    // through setCheckedQuietly to avoid writing back.
    connect(m_follow, &QToolButton::toggled, this, [this](bool on) { m_viewModel.setFollowTail(on); });
    row->addWidget(m_follow);

    m_wrap = makeButton(u"text.justify.leading"_s, u"Activer le retour à la ligne"_s, symbolSize, true);
    connect(m_wrap, &QToolButton::toggled, this, [this](bool on) { m_viewModel.setWrapLines(on); });
    row->addWidget(m_wrap);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedHeight(20);
    row->addWidget(divider);

    m_fontSizeControl = new QWidget(this);
    m_fontSizeControl->setToolTip(u"Taille du texte"_s);
    auto* sizeRow = new QHBoxLayout(m_fontSizeControl);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    sizeRow->setSpacing(4);
    sizeRow->addWidget(new SymbolLabel(u"textformat.size.smaller"_s, smallSymbolSize, m_fontSizeControl));
    m_fontSize = new QSlider(Qt::Horizontal, m_fontSizeControl);
    // With a page step of 1, each key press or click on the groove moves one point; tracking sends
    // every value to setFontSize while dragging, not only the released one.
    m_fontSize->setRange(10, 24);
    m_fontSize->setSingleStep(1);
    m_fontSize->setPageStep(1);
    m_fontSize->setTracking(true);
    m_fontSize->setFixedWidth(120);
    m_fontSize->setAccessibleName(u"Taille du texte"_s);
    connect(m_fontSize, &QSlider::valueChanged, this, [this](int points) { m_viewModel.setFontSize(points); });
    sizeRow->addWidget(m_fontSize);
    sizeRow->addWidget(new SymbolLabel(u"textformat.size.larger"_s, smallSymbolSize, m_fontSizeControl));
    row->addWidget(m_fontSizeControl);

    // The stretch pushes the filters, search and clear to the right end of the row.
    row->addStretch(1);

    auto* filters = new QHBoxLayout();
    filters->setSpacing(8);
    m_showDeprecated
        = makeButton(u"clock.arrow.circlepath"_s, u"Afficher les lignes PHP Deprecated"_s, filterSymbolSize, true);
    connect(m_showDeprecated, &QToolButton::toggled, this, [this](bool on) { m_viewModel.setShowDeprecated(on); });
    m_showWarning
        = makeButton(u"exclamationmark.triangle"_s, u"Afficher les lignes PHP Warning"_s, filterSymbolSize, true);
    connect(m_showWarning, &QToolButton::toggled, this, [this](bool on) { m_viewModel.setShowWarning(on); });
    m_showNotice = makeButton(u"info.circle"_s, u"Afficher les lignes PHP Notice"_s, filterSymbolSize, true);
    connect(m_showNotice, &QToolButton::toggled, this, [this](bool on) { m_viewModel.setShowNotice(on); });
    m_onlyErrors
        = makeButton(u"exclamationmark.octagon"_s, u"Afficher uniquement Fatal/Error"_s, filterSymbolSize, true);
    connect(m_onlyErrors, &QToolButton::toggled, this, [this](bool on) { m_viewModel.setOnlyErrors(on); });
    // The four filters sit in their own nested layout with a tighter spacing of 8, which addLayout
    // below parents into the row.
    for (QToolButton* button : { m_showDeprecated, m_showWarning, m_showNotice, m_onlyErrors })
        filters->addWidget(button);
    row->addLayout(filters);

    m_search = new SearchField(this);
    connect(m_search, &SearchField::textEdited, this, [this](const QString& text) { m_viewModel.setQuery(text); });
    row->addWidget(m_search);

    m_clear = makeButton(u"trash"_s, u"Vider le contenu"_s, symbolSize, false);
    // Clearing happens in the model; refresh disables this button while the model holds no lines.
    connect(m_clear, &QToolButton::clicked, this, [this] { m_viewModel.clear(); });
    row->addWidget(m_clear);

    // Brings every control to the model's current values before the toolbar is first shown.
    refresh();
}

QToolButton* MainToolbar::makeButton(const QString& symbol, const QString& toolTip, int iconSize, bool checkable)
{
    // Checkable buttons are SymbolToggleButton, the others plain QToolButton; all are children of
    // the toolbar, which owns them.
    QToolButton* button = checkable ? new SymbolToggleButton(this) : new QToolButton(this);
    button->setIcon(IconCatalog::icon(symbol));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(toolTip);
    // The tooltip doubles as the accessible name, and the symbol name as the object name.
    button->setAccessibleName(toolTip);
    button->setAutoRaise(false);
    button->setObjectName(symbol);
    return button;
}

void MainToolbar::refresh()
{
    setCheckedQuietly(m_follow, m_viewModel.followTail());
    // Following can only be switched while the model has a path; its checked state is still shown
    // when it is disabled.
    m_follow->setEnabled(m_viewModel.path().has_value());
    setCheckedQuietly(m_wrap, m_viewModel.wrapLines());
    {
        // Blocks valueChanged so the rounded value is not sent back to setFontSize; lround turns
        // 12.5 into 13.
        const QSignalBlocker blocker(m_fontSize);
        // Sizes from the preferences outside 10 to 24 sit at the nearest end.
        m_fontSize->setValue(static_cast<int>(std::lround(m_viewModel.fontSize())));
    }
    setCheckedQuietly(m_showDeprecated, m_viewModel.showDeprecated());
    setCheckedQuietly(m_showWarning, m_viewModel.showWarning());
    setCheckedQuietly(m_showNotice, m_viewModel.showNotice());
    setCheckedQuietly(m_onlyErrors, m_viewModel.onlyErrors());
    m_search->setText(m_viewModel.query());
    m_clear->setEnabled(!m_viewModel.lines().isEmpty());
}

void MainToolbar::fillLocalFavoritesMenu()
{
    fillFavoritesMenu(m_localFavorites->menu(), m_viewModel.localFavorites(), false);
}

void MainToolbar::fillRemoteFavoritesMenu()
{
    fillFavoritesMenu(m_remoteFavorites->menu(), m_viewModel.remoteFavorites(), true);
}

void MainToolbar::fillFavoritesMenu(QMenu* menu, const QList<FavoriteLog>& favorites, bool remote)
{
    // Clearing removes the previous actions and their connections, so the entries never pile up
    // across openings.
    menu->clear();
    if (favorites.isEmpty()) {
        // An empty list gets one disabled entry saying so; the manage entry still follows below.
        QAction* none = menu->addAction(remote ? u"Aucun favori distant"_s : u"Aucun favori local"_s);
        none->setEnabled(false);
    } else {
        const QIcon icon = IconCatalog::icon(remote ? u"network"_s : u"doc.text"_s);
        for (const FavoriteLog& favorite : favorites) {
            QAction* item = menu->addAction(icon, literalMenuText(favorite.name));
            item->setData(favorite.id);
            if (remote) {
                // Each lambda holds its own copy of the favourite, so it still opens the right log
                // after the list has changed; a remote path is passed as stored together with its
                // server id.
                connect(item, &QAction::triggered, this,
                    [this, favorite] { m_viewModel.openPath(favorite.path, favorite.serverId); });
            } else {
                // A local path is first made absolute through fileUrlPath.
                connect(item, &QAction::triggered, this,
                    [this, favorite] { m_viewModel.openPath(fileUrlPath(favorite.path)); });
            }
        }
    }
    menu->addSeparator();
    QAction* manage = menu->addAction(u"Gérer les favoris..."_s);
    connect(manage, &QAction::triggered, this, &MainToolbar::manageFavoritesRequested);
}

QString MainToolbar::fileUrlPath(const QString& path)
{
    QString result = path;
    // A path not starting with "/" is joined to the current folder with one slash: "logs/app.log"
    // in "/home/u" gives "/home/u/logs/app.log".
    if (!path.startsWith(u'/')) {
        const QString folder = QDir::currentPath();
        result = folder.endsWith(u'/') ? folder + path : folder + u'/' + path;
    }
    // Drops a single trailing slash unless the result is just "/": "/var/log/" gives "/var/log",
    // while "/" stays "/".
    if (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}
