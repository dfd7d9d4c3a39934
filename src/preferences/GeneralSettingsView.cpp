/*
 * Builds the general tab as a scrolled column of three sections. Each control writes its
 * preference key directly on user edits, and refresh brings it back in step whenever
 * PreferenceStore emits changed for that key. Because those signals can follow this view's own
 * writes, refresh sets the checkbox and slider with their signals blocked. The folder field relies
 * on textEdited, which setText does not emit. refreshAll fills every control once at construction,
 * and restoreDefaults writes each default as an ordinary value.
 */
#include "GeneralSettingsView.h"

#include "VisibleCheckBoxOutline.h"

#include "AdaptiveGrid.h"
#include "ColorBubble.h"
#include "DefaultSettings.h"
#include "PreferenceStore.h"
#include "PreferencesStyle.h"
#include "SettingsBox.h"
#include "SymbolLabel.h"
#include "WheelFocusGuard.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace {

// Slider range in points; refresh clamps stored sizes outside it before moving the slider.
constexpr int minimumFontSize = 10;
constexpr int maximumFontSize = 24;

QWidget* sectionTitle(const QString& text, const QString& symbol)
{
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    const QFont font = PreferencesStyle::title2Font();
    const QColor colour = PreferencesStyle::secondaryText(title->palette());
    // The icon is sized to the title font's height so it lines up with the text beside it.
    auto* icon = new SymbolLabel(symbol, QFontMetrics(font).height());
    icon->setTone(&PreferencesStyle::secondaryText);
    auto* label = new QLabel(text);
    label->setFont(font);
    PreferencesStyle::setForeground(label, colour);
    row->addWidget(icon);
    row->addWidget(label);
    row->addStretch();
    return title;
}

QLabel* headline(const QString& text, bool secondary)
{
    auto* label = new QLabel(text);
    label->setFont(PreferencesStyle::headlineFont());
    if (secondary)
        PreferencesStyle::setForeground(label, PreferencesStyle::secondaryText(label->palette()));
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QVBoxLayout* stack(int spacing)
{
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    // Top alignment keeps the children packed at the top instead of spread over extra height.
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

QWidget* section(QVBoxLayout* layout)
{
    auto* widget = new QWidget;
    // The margins are cleared on the section itself, so gaps between sections come only from the
    // outer column's 32 px spacing.
    layout->setContentsMargins(0, 0, 0, 0);
    widget->setLayout(layout);
    return widget;
}

// Pairs a swatch caption with the preference key its bubble reads and writes.
struct Swatch
{
    QString caption;
    QString key;
};

} // namespace

GeneralSettingsView::GeneralSettingsView(PreferenceStore& preferences, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
{
    // Every control's default comes from the table (registering again is harmless).
    m_preferences.registerDefaults(defaultSettings());
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(32);
    column->addWidget(appearanceSection());
    column->addWidget(divider());
    column->addWidget(displaySection());
    column->addWidget(divider());
    column->addWidget(filesSection());

    auto* bottomRow = new QHBoxLayout;
    bottomRow->addStretch(1);
    m_restoreButton = new QPushButton(QStringLiteral("Restaurer les défauts"));
    // With auto-default off, the button does not become the one Return presses when the page sits
    // inside a dialog.
    m_restoreButton->setAutoDefault(false);
    bottomRow->addWidget(m_restoreButton);
    column->addLayout(bottomRow);
    // In a scrolled page the content keeps its own height: the button follows
    // the last section, and a taller window only adds room below it.
    column->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(content);
    // A resizable widget follows the viewport width; with the horizontal bar off, content narrows
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    WheelFocusGuard::guardControls(content);

    connect(m_restoreButton, &QPushButton::clicked, this, &GeneralSettingsView::restoreDefaults);
    // Connected after all controls exist, then refreshAll loads each one from the store.
    connect(&m_preferences, &PreferenceStore::changed, this, &GeneralSettingsView::refresh);
    refreshAll();
}

QWidget* GeneralSettingsView::appearanceSection()
{
    auto* layout = stack(16);
    layout->addWidget(sectionTitle(QStringLiteral("Apparence des logs"), QStringLiteral("paintpalette")));
    layout->addWidget(headline(QStringLiteral("Couleurs de surlignage"), true));

    auto* grid = new AdaptiveGrid(AdaptiveGrid::Metrics {});
    const QList<Swatch> swatches {
        { QStringLiteral("Fatal / Error"), PreferenceKeys::colorFatal },
        { QStringLiteral("Warning"), PreferenceKeys::colorWarning },
        { QStringLiteral("Notice"), PreferenceKeys::colorNotice },
        { QStringLiteral("Deprecated"), PreferenceKeys::colorDeprecated },
        { QStringLiteral("Info"), PreferenceKeys::colorInfo },
        { QStringLiteral("Debug"), PreferenceKeys::colorDebug },
        { QStringLiteral("Date/Heure"), PreferenceKeys::colorDate },
        { QStringLiteral("Dump"), PreferenceKeys::colorArrayDump },
    };
    for (const Swatch& swatch : swatches) {
        // Each lambda holds its own copy of the key and reads the store at every call, so a bubble
        // never shows a cached value.
        ColorBubble::Binding binding {
            [this, key = swatch.key] { return m_preferences.string(key); },
            [this, key = swatch.key](const QString& text) { m_preferences.setValue(key, text); },
        };
        if (swatch.key == PreferenceKeys::colorFatal) {
            // One swatch for both: fatal and error lines take the same colour.
            binding.write = [this](const QString& text) {
                m_preferences.setValue(PreferenceKeys::colorFatal, text);
                m_preferences.setValue(PreferenceKeys::colorError, text);
            };
        }
        auto* bubble = new ColorBubble(swatch.caption, std::move(binding));
        // Kept in m_bubbles so refresh can repaint every swatch when a colour key changes.
        m_bubbles.append(bubble);
        grid->addCell(bubble);
    }
    auto* gridLayout = new QVBoxLayout;
    gridLayout->addWidget(grid);
    layout->addWidget(new SettingsBox(gridLayout));
    return section(layout);
}

QWidget* GeneralSettingsView::displaySection()
{
    auto* layout = stack(16);
    layout->addWidget(sectionTitle(QStringLiteral("Affichage"), QStringLiteral("text.magnifyingglass")));

    auto* box = stack(8);
    box->addWidget(headline(QStringLiteral("Options d'affichage"), false));
    m_wrapSwitch = new QCheckBox(QStringLiteral("Retour à la ligne automatique"));
    VisibleCheckBoxOutline::install(m_wrapSwitch);
    box->addWidget(m_wrapSwitch);
    box->addSpacing(8);
    box->addWidget(divider());
    box->addSpacing(8);

    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(new QLabel(QStringLiteral("Taille de police")));
    m_fontSlider = new QSlider(Qt::Horizontal);
    m_fontSlider->setRange(minimumFontSize, maximumFontSize);
    m_fontSlider->setSingleStep(1);
    // A page step of 1 makes each click in the groove move exactly one point.
    m_fontSlider->setPageStep(1);
    m_fontSlider->setMaximumWidth(250);
    m_fontSlider->setAccessibleName(QStringLiteral("Taille de police"));
    fontRow->addWidget(m_fontSlider, 1);
    m_fontSizeLabel = new QLabel;
    m_fontSizeLabel->setFixedWidth(40);
    m_fontSizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PreferencesStyle::setForeground(m_fontSizeLabel, PreferencesStyle::secondaryText(m_fontSizeLabel->palette()));
    fontRow->addWidget(m_fontSizeLabel);
    fontRow->addStretch(1);
    box->addLayout(fontRow);
    layout->addWidget(new SettingsBox(box));

    connect(m_wrapSwitch, &QCheckBox::toggled, this,
        [this](bool on) { m_preferences.setValue(PreferenceKeys::wrapDefault, on); });
    connect(m_fontSlider, &QSlider::valueChanged, this,
        [this](int points) { m_preferences.setValue(PreferenceKeys::fontDefault, double(points)); });
    return section(layout);
}

QWidget* GeneralSettingsView::filesSection()
{
    auto* layout = stack(16);
    layout->addWidget(sectionTitle(QStringLiteral("Fichiers"), QStringLiteral("folder")));

    auto* box = stack(8);
    box->addWidget(headline(QStringLiteral("Dossier par défaut"), false));
    auto* folderRow = new QHBoxLayout;
    m_folderField = new QLineEdit;
    m_folderField->setPlaceholderText(QStringLiteral("Chemin du dossier..."));
    m_folderField->setAccessibleName(QStringLiteral("Dossier par défaut"));
    folderRow->addWidget(m_folderField, 1);
    m_chooseFolderButton = new QPushButton(QStringLiteral("Choisir…"));
    m_chooseFolderButton->setAutoDefault(false);
    folderRow->addWidget(m_chooseFolderButton);
    box->addLayout(folderRow);
    layout->addWidget(new SettingsBox(box));

    // textEdited fires only for user edits, not for refresh's setText, so loading a value never
    // writes it back; each keystroke stores the partial path.
    connect(m_folderField, &QLineEdit::textEdited, this,
        [this](const QString& text) { m_preferences.setValue(PreferenceKeys::defaultFolder, text); });
    connect(m_chooseFolderButton, &QPushButton::clicked, this, &GeneralSettingsView::chooseDefaultFolder);
    return section(layout);
}

QString GeneralSettingsView::fontSizeText(double points)
{
    // Values no slider can store still show a number.
    qint64 whole = 0;
    // NaN shows 0, and the ±9.2e18 bounds sit just inside the qint64 range so the cast stays
    // defined: 1e30 shows the qint64 maximum, 13.9 shows "13 pt" and -2.5 shows "-2 pt".
    if (std::isnan(points))
        whole = 0;
    else if (points >= 9.2e18)
        whole = std::numeric_limits<qint64>::max();
    else if (points <= -9.2e18)
        whole = std::numeric_limits<qint64>::min();
    else
        whole = static_cast<qint64>(std::trunc(points));
    return QString::number(whole) + QStringLiteral(" pt");
}

void GeneralSettingsView::refresh(const QString& key)
{
    // Any key with the colour prefix, including colorError, repaints every bubble rather than
    // looking up the one concerned.
    if (key.startsWith(QStringLiteral("prefs.color."))) {
        for (ColorBubble* bubble : std::as_const(m_bubbles))
            bubble->refresh();
    } else if (key == PreferenceKeys::wrapDefault) {
        // Blocking toggled stops this update from being written back to the store.
        const QSignalBlocker blocker(m_wrapSwitch);
        m_wrapSwitch->setChecked(m_preferences.boolValue(key));
    } else if (key == PreferenceKeys::fontDefault) {
        const double points = m_preferences.doubleValue(key);
        const QSignalBlocker blocker(m_fontSlider);
        // Non-finite values leave the slider where it is. Finite ones are rounded and clamped, so
        // 30.4 moves it to 24 while the label still reads "30 pt".
        if (std::isfinite(points))
            m_fontSlider->setValue(
                static_cast<int>(std::clamp(std::round(points), double(minimumFontSize), double(maximumFontSize))));
        m_fontSizeLabel->setText(fontSizeText(points));
    } else if (key == PreferenceKeys::defaultFolder) {
        const QString folder = m_preferences.string(key);
        // Skipping an identical text keeps the cursor in place while typing, since each keystroke
        // comes back here through the store.
        if (m_folderField->text() != folder)
            m_folderField->setText(folder);
    }
}

void GeneralSettingsView::refreshAll()
{
    // Runs refresh for each default key, so every colour key repaints all bubbles once more.
    for (const QString& key : defaultSettingKeys())
        refresh(key);
}

QFileDialog* GeneralSettingsView::chooseDefaultFolder()
{
    auto* dialog = new QFileDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        // An empty selection leaves the stored folder unchanged.
        if (!folder.isEmpty())
            m_preferences.setValue(PreferenceKeys::defaultFolder, folder);
    });
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

void GeneralSettingsView::restoreDefaults()
{
    // A key missing from the defaults table is written as an empty QVariant, not skipped.
    const QHash<QString, QVariant>& defaults = defaultSettings();
    for (const QString& key : defaultSettingKeys())
        m_preferences.setValue(key, defaults.value(key));
}
