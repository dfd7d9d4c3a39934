/*
 * Builds the About dialog as one centred column: the icon, the program name enlarged and bold, the
 * version, and an optional plain-text credits label the user can select. showPanel keeps a single
 * panel in a function-local QPointer, creating it only when the pointer is null and otherwise
 * reusing it. current reads that same pointer, so it is null until the first showing or once the
 * panel has been deleted. Each showing replaces the credits, hides the label when they are empty,
 * and resizes the dialog to fit.
 */
#include "AboutPanel.h"

#include "AppInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// QPointer clears itself when the panel is deleted, so showPanel then builds a new panel instead
// of using a dangling one.
QPointer<AboutPanel>& panel()
{
    static QPointer<AboutPanel> instance;
    return instance;
}

} // namespace

AboutPanel::AboutPanel(QWidget* parent)
    : QDialog(parent)
    , m_credits(new QLabel(this))
{
    setWindowTitle(u"À propos de "_s + AppInfo::applicationName());
    setObjectName(u"aboutPanel"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(8);

    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    icon->setAlignment(Qt::AlignHCenter);
    column->addWidget(icon);

    auto* name = new QLabel(AppInfo::applicationName(), this);
    QFont nameFont = name->font();
    // Scales the label's own size, so a 13-point font becomes 16.9 points.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter);
    column->addWidget(name);

    auto* version = new QLabel(u"Version "_s + AppInfo::version(), this);
    version->setAlignment(Qt::AlignHCenter);
    column->addWidget(version);

    // Credits: centred, system font at 13 points.
    QFont creditsFont = font();
    creditsFont.setPointSizeF(13);
    m_credits->setFont(creditsFont);
    m_credits->setTextFormat(Qt::PlainText);
    m_credits->setAlignment(Qt::AlignHCenter);
    m_credits->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_credits);
    // The label starts hidden until showPanel passes credits.
    setCredits(QString());
}

void AboutPanel::setCredits(const QString& credits)
{
    m_credits->setText(credits);
    m_credits->setVisible(!credits.isEmpty());
    // Refits the dialog so that hiding or showing the credits label leaves no empty space and cuts
    // off no text.
    adjustSize();
}

QString AboutPanel::credits() const
{
    return m_credits->text();
}

AboutPanel* AboutPanel::current()
{
    return panel().data();
}

AboutPanel* AboutPanel::showPanel(const QString& credits)
{
    QPointer<AboutPanel>& instance = panel();
    // Created without a parent, so it is a top-level window of its own.
    if (!instance)
        instance = new AboutPanel();
    instance->setCredits(credits);
    instance->show();
    instance->raise();
    instance->activateWindow();
    return instance;
}
