#pragma once

#include <QAccessible>
#include <QLatin1StringView>
#include <QObject>
#include <QString>

// Makes every `Widget` answer assistive technology with `Interface`, built
// from the widget. Installing it again does nothing.
template <typename Widget, typename Interface> void installAccessibleFactory()
{
    constexpr QAccessible::InterfaceFactory factory
        = [](const QString& className, QObject* object) -> QAccessibleInterface* {
        if (className == QLatin1StringView(Widget::staticMetaObject.className()))
            return new Interface(static_cast<Widget*>(object));
        return nullptr;
    };
    QAccessible::installFactory(factory);
}
