/*
 * Exposes the swatch to accessibility clients as a Button. Its Name is the caption and its
 * Description is the colour text or "Aucune couleur". The press action, listed first, opens the
 * colour dialog, and every other text kind or action goes to QAccessibleWidget.
 */
#include "ColorBubbleAccessible.h"

#include "ColorBubble.h"

ColorBubbleAccessible::ColorBubbleAccessible(ColorBubble* bubble)
    : QAccessibleWidget(bubble, QAccessible::Button)
{ }

ColorBubble* ColorBubbleAccessible::bubble() const
{
    // The constructor hands the base a ColorBubble, so this downcast matches the widget the base
    // stores.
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
