/*
 * Builds the help page as a vertically scrolling column of word-wrapped plain-text labels. It
 * holds a header with a symbol, the help text with the platform's shortcut texts filled in, a
 * divider, credits with the support link, and a dimmed rights footnote for the current year. The
 * texts come from static methods, so they can be produced without building the widget.
 */
#include "HelpView.h"

#include "AppInfo.h"
#include "SupportLink.h"
#include "SymbolLabel.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight)
{
    QFont font = base;
    // The size is scaled from the base font's point size and the weight replaced, keeping the
    // family.
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QLabel* textLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so characters in the texts are never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

QString HelpView::title()
{
    return u"Aide — Ferrowick"_s;
}

HelpView::Shortcuts HelpView::shortcutsOf(const QAction& openLog, const QAction& preferences)
{
    // shortcut() is the first of each action's shortcuts, the one buildMenus puts first.
    return { openLog.shortcut().toString(QKeySequence::NativeText),
        preferences.shortcut().toString(QKeySequence::NativeText) };
}

QString HelpView::helpText(const Shortcuts& shortcuts)
{
    // Lines joined with '\n'; the empty QString becomes a blank line before the colours part.
    return QStringList {
        u"Ferrowick est un lecteur de logs WordPress (et PHP) :"_s,
        u"• Ouvrez un fichier de log avec "_s + shortcuts.openLog + u" (ou le bouton dossier)."_s,
        u"• Activez “Suivre (tail)” pour voir les nouvelles lignes en direct."_s,
        u"• Utilisez la recherche (regex possible : /pattern/)."_s,
        u"• Les icônes de la barre permettent de masquer Deprecated, Warning, Notice ou d’afficher uniquement les erreurs."_s,
        u"• Ajustez la taille et le retour à la ligne dans la barre, ou définissez des préférences dans "_s
            + shortcuts.preferences + u"."_s,
        QString(),
        u"Couleurs :"_s,
        u"• Les couleurs par niveau (Fatal, Warning, Notice, Deprecated, Dump, Horodatage…) sont personnalisables dans Préférences."_s,
    }
        .join(u'\n');
}

QString HelpView::footnote(const QDate& today)
{
    // The year as plain digits, never grouped.
    return u"© "_s + QString::number(today.year()) + u' ' + AppInfo::makerName() + u". Tous droits réservés."_s;
}

HelpView::HelpView(const Shortcuts& shortcuts, QWidget* parent)
    : QScrollArea(parent)
{
    // The page follows the viewport's width, so with the horizontal bar off the labels wrap
    // instead of scrolling sideways.
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumSize(minimumWidth, minimumHeight);

    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    // Extra height gathers below the content rather than spreading between the sections.
    column->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto* header = new QHBoxLayout();
    header->addWidget(new SymbolLabel(u"lifepreserver"_s, 28, page));
    auto* heading = textLabel(title(), page);
    heading->setFont(scaledFont(font(), 1.3, QFont::Bold));
    header->addWidget(heading, 1);
    column->addLayout(header);

    auto* help = textLabel(helpText(shortcuts), page);
    help->setObjectName(u"helpText"_s);
    column->addWidget(help);

    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    auto* dividerBox = new QVBoxLayout();
    // Adds 6 above and below the line, on top of the column's 16 spacing.
    dividerBox->setContentsMargins(0, 6, 0, 6);
    dividerBox->addWidget(divider);
    column->addLayout(dividerBox);

    auto* credits = new QVBoxLayout();
    credits->setSpacing(6);
    auto* madeBy = textLabel(u"Développé par"_s, page);
    madeBy->setFont(scaledFont(font(), 1.0, QFont::DemiBold));
    credits->addWidget(madeBy);
    credits->addWidget(textLabel(AppInfo::developerLine(), page));
    m_link = SupportLink::makeLabel(u"Site de support"_s, page);
    credits->addWidget(m_link);
    column->addLayout(credits);

    m_footnote = textLabel(footnote(QDate::currentDate()), page);
    m_footnote->setFont(scaledFont(font(), 0.85, QFont::Normal));
    // The placeholder role draws the footnote in the palette's dimmed colour.
    m_footnote->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_footnote);

    // Set once the page is filled, so the scroll area takes the page with all its children in
    // place.
    setWidget(page);
}
