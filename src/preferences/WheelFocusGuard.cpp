/*
 * Keeps the mouse wheel from changing sliders, spin boxes or combo boxes that do not have focus,
 * and passes the wheel to the scroll area around them. guardControls must run after the page's
 * controls exist: it puts one filter, owned by the page, on each matching child found at that
 * moment. eventFilter lets the wheel reach a focused control and otherwise resends it to the
 * nearest scroll area's viewport.
 */
#include "WheelFocusGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

WheelFocusGuard::WheelFocusGuard(QObject* parent)
    : QObject(parent)
{ }

WheelFocusGuard* WheelFocusGuard::guardControls(QWidget* page)
{
    auto* guard = new WheelFocusGuard(page);
    for (QWidget* control : page->findChildren<QWidget*>()) {
        // Scroll bars (of lists, of combo box pop-ups) are made for the wheel.
        const bool valueControl = (qobject_cast<QAbstractSlider*>(control) && !qobject_cast<QScrollBar*>(control))
            || qobject_cast<QAbstractSpinBox*>(control) || qobject_cast<QComboBox*>(control);
        if (!valueControl)
            continue;
        // Focus by click or Tab only, never by the wheel passing over.
        control->setFocusPolicy(Qt::StrongFocus);
        control->installEventFilter(guard);
    }
    return guard;
}

bool WheelFocusGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Wheel)
        return false;
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->hasFocus())
        return false;
    QWidget* ancestor = control->parentWidget();
    // Walks up the parents to the first scroll area; with none, the wheel goes to the control as
    // usual.
    while (ancestor && !qobject_cast<QAbstractScrollArea*>(ancestor))
        ancestor = ancestor->parentWidget();
    auto* page = qobject_cast<QAbstractScrollArea*>(ancestor);
    if (!page)
        return false;
    // The page scrolls as if the control were not there.
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QWidget* viewport = page->viewport();
    // The position is mapped into viewport coordinates, so the page scrolls at the spot under the
    // pointer.
    const QPointF position = control->mapTo(viewport, wheel->position());
    QWheelEvent forwarded(position, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
        wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    QCoreApplication::sendEvent(viewport, &forwarded);
    // Returning true keeps the original event from also reaching the unfocused control.
    return true;
}
