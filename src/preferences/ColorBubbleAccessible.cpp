#include "ColorBubbleAccessible.h"

#include "ColorBubble.h"

namespace {

QAccessibleInterface* swatchInterface(const QString& className, QObject* object)
{
    if (className == QLatin1String(ColorBubble::staticMetaObject.className()))
        return new ColorBubbleAccessible(static_cast<ColorBubble*>(object));
    return nullptr;
}

} // namespace

ColorBubbleAccessible::ColorBubbleAccessible(ColorBubble* bubble)
    : QAccessibleWidget(bubble, QAccessible::Button)
{ }

void ColorBubbleAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(swatchInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

ColorBubble* ColorBubbleAccessible::bubble() const
{
    return static_cast<ColorBubble*>(widget());
}

QString ColorBubbleAccessible::text(QAccessible::Text kind) const
{
    switch (kind) {
    case QAccessible::Name:
        return bubble()->label();
    case QAccessible::Description:
        return bubble()->colorDescription();
    default:
        return QAccessibleWidget::text(kind);
    }
}

QStringList ColorBubbleAccessible::actionNames() const
{
    return QStringList { pressAction() } + QAccessibleWidget::actionNames();
}

void ColorBubbleAccessible::doAction(const QString& actionName)
{
    if (actionName == pressAction())
        bubble()->openPicker();
    else
        QAccessibleWidget::doAction(actionName);
}
