#include "VisibleCheckBoxOutline.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QPalette>

namespace {

QColor halfway(const QColor& a, const QColor& b)
{
    return QColor((a.red() + b.red()) / 2, (a.green() + b.green()) / 2, (a.blue() + b.blue()) / 2);
}

} // namespace

void VisibleCheckBoxOutline::install(QCheckBox* checkBox)
{
    new VisibleCheckBoxOutline(checkBox);
}

VisibleCheckBoxOutline::VisibleCheckBoxOutline(QCheckBox* checkBox)
    : QObject(checkBox)
    , m_checkBox(checkBox)
{
    checkBox->installEventFilter(this);
    apply();
}

bool VisibleCheckBoxOutline::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_checkBox && event->type() == QEvent::PaletteChange)
        apply();
    return QObject::eventFilter(watched, event);
}

void VisibleCheckBoxOutline::apply()
{
    // Only the window role is ours; the others keep following the parent's
    // palette. The style draws the square's edge a little darker than the
    // window colour, which is not painted anywhere else on a check box.
    QPalette palette = m_checkBox->palette();
    QPalette inherited = m_checkBox->parentWidget() ? m_checkBox->parentWidget()->palette() : QApplication::palette();
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        palette.setColor(group, QPalette::Window,
            halfway(inherited.color(group, QPalette::Text), inherited.color(group, QPalette::Base)).lighter(140));
    }
    if (palette != m_checkBox->palette())
        m_checkBox->setPalette(palette);
}
