/*
 * Presents an ElidedLabel as read-only static text whose name is its whole text, unless an
 * accessible name was set. textChanged sends NameChanged only while accessibility is active.
 */
#include "ElidedLabelAccessible.h"

#include "ElidedLabel.h"

ElidedLabelAccessible::ElidedLabelAccessible(ElidedLabel* label)
    : QAccessibleWidget(label, QAccessible::StaticText)
{ }

void ElidedLabelAccessible::textChanged(ElidedLabel* label)
{
    // Nothing is built when no assistive technology listens.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

QAccessible::Role ElidedLabelAccessible::role() const
{
    return QAccessible::StaticText;
}

QAccessible::State ElidedLabelAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    return state;
}

QString ElidedLabelAccessible::text(QAccessible::Text type) const
{
    const auto* label = static_cast<const ElidedLabel*>(widget());
    // An explicit accessible name takes precedence over the label's text.
    if (type == QAccessible::Name && label->accessibleName().isEmpty())
        return label->text();
    return QAccessibleWidget::text(type);
}
