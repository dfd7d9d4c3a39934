/*
 * Builds a one-row bar with a coloured status icon and monospaced status text on the left. On the
 * right sits a path with a folder symbol, hidden while there is no path. setStatus picks the icon
 * by looking for "erreur" in the text. All colours come from the bar's palette, so a palette
 * change redraws the icon and recolours the path. paintEvent paints the background and a one-pixel
 * border itself.
 */
#include "StatusBar.h"

#include "ElidedLabel.h"
#include "IconCatalog.h"
#include "SymbolLabel.h"

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int statusIconPoints = 14;

// WindowText at 62% opacity; also given to the folder symbol as its tone function.
QColor secondaryTextColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.62f);
    return color;
}

// A faint tint of WindowText, which paintEvent flattens onto the background colour.
QColor separatorColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.16f);
    return color;
}

} // namespace

StatusBar::StatusBar(QWidget* parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_text(new ElidedLabel(Qt::ElideRight, this))
    , m_pathGroup(new QWidget(this))
    , m_path(new ElidedLabel(Qt::ElideMiddle, m_pathGroup))
{
    // Fixed vertically, so the bar keeps its layout's height however tall the window gets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(16);

    auto* statusGroup = new QHBoxLayout();
    statusGroup->setSpacing(6);
    statusGroup->addWidget(m_icon);
    QFont statusFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    statusFont.setPointSizeF(13);
    statusFont.setWeight(QFont::Medium);
    m_text->setFont(statusFont);
    statusGroup->addWidget(m_text);
    row->addLayout(statusGroup);

    // The stretch pushes the path group to the right end of the row.
    row->addStretch(1);

    auto* pathRow = new QHBoxLayout(m_pathGroup);
    pathRow->setContentsMargins(0, 0, 0, 0);
    pathRow->setSpacing(4);
    QFont pathFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    pathFont.setPointSizeF(11);
    m_path->setFont(pathFont);
    m_path->setMinimumTextWidth(pathMinimumTextWidth);
    auto* folder = new SymbolLabel(u"folder"_s, QFontMetrics(pathFont).height(), m_pathGroup);
    folder->setObjectName(u"folderIcon"_s);
    folder->setTone(secondaryTextColor);
    // When the group is wider than its content, this stretch keeps the folder symbol beside the
    // path, both at the right.
    pathRow->addStretch(1);
    pathRow->addWidget(folder);
    pathRow->addWidget(m_path);
    updatePathColor();
    // The group never grows past pathMaximumWidth; the path label elides in the middle when it has
    // less room than its text.
    m_pathGroup->setMaximumWidth(pathMaximumWidth);
    m_pathGroup->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    m_pathGroup->hide();
    row->addWidget(m_pathGroup);

    updateIcon();
}

bool StatusBar::isErrorStatus(const QString& status)
{
    // Lower-casing first makes "Erreur de connexion" and "ERREUR" both count as errors.
    return status.toLower().contains(u"erreur"_s);
}

void StatusBar::setStatus(const QString& status)
{
    m_text->setText(status);
    const bool error = isErrorStatus(status);
    // The tinted pixmap is rebuilt only when the error state flips or no icon has been drawn yet,
    // not on every status text.
    if (error != m_error || !m_iconShown) {
        m_error = error;
        updateIcon();
    }
}

void StatusBar::setPath(const std::optional<QString>& path)
{
    if (path) {
        m_path->setText(*path);
        m_pathGroup->show();
    } else {
        m_pathGroup->hide();
        m_path->setText(QString());
    }
}

void StatusBar::updateIcon()
{
    // Symbols drawn at the height of 14-point text.
    QFont iconFont = font();
    iconFont.setPointSizeF(statusIconPoints);
    // The pixmap side is the line height of the bar's font at 14 points, not a fixed pixel count.
    const int size = QFontMetrics(iconFont).height();
    const QColor color = m_error ? IconCatalog::errorRed() : IconCatalog::informationBlue();
    const QString symbol = m_error ? u"exclamationmark.triangle.fill"_s : u"info.circle.fill"_s;
    m_icon->setPixmap(IconCatalog::tintedPixmap(symbol, color, size, devicePixelRatioF()));
    // The object name records which symbol is shown.
    m_icon->setObjectName(symbol);
    m_iconShown = true;
}

void StatusBar::updatePathColor()
{
    // Set from the bar's palette, so set again when that one changes.
    QPalette pathColors = m_path->palette();
    pathColors.setColor(QPalette::WindowText, secondaryTextColor(palette()));
    m_path->setPalette(pathColors);
}

void StatusBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateIcon();
        updatePathColor();
    }
    QWidget::changeEvent(event);
}

void StatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QColor background = palette().color(QPalette::Window);
    painter.fillRect(rect(), background);
    // A 1-point border inside the bar's bounds, as opaque fills: plain fills
    // stay cheap when only a part of the bar is repainted.
    const QColor separator = separatorColor(palette());
    const qreal alpha = separator.alphaF();
    // Blends each channel by the separator's alpha: at 0.16, over 0 and under 255 give round(0 +
    // 214.2) = 214.
    const auto mix = [alpha](int over, int under) { return qRound(over * alpha + under * (1.0 - alpha)); };
    const QColor border(mix(separator.red(), background.red()), mix(separator.green(), background.green()),
        mix(separator.blue(), background.blue()));
    const QRect bounds = rect();
    painter.fillRect(QRect(bounds.left(), bounds.top(), bounds.width(), 1), border);
    // bottom() and right() are the last pixel row and column, so all four lines lie inside the
    // bar.
    painter.fillRect(QRect(bounds.left(), bounds.bottom(), bounds.width(), 1), border);
    painter.fillRect(QRect(bounds.left(), bounds.top(), 1, bounds.height()), border);
    painter.fillRect(QRect(bounds.right(), bounds.top(), 1, bounds.height()), border);
}
