#include "ScrollingMenuStyle.h"

#include <QApplication>
#include <QMenu>

// A proxy owns its base style, so it gets a fresh instance of the
// application's style rather than the shared one.
ScrollingMenuStyle::ScrollingMenuStyle()
    : QProxyStyle(QApplication::style()->name())
{ }

void ScrollingMenuStyle::apply(QMenu* menu)
{
    auto* style = new ScrollingMenuStyle;
    style->setParent(menu);
    menu->setStyle(style);
}

int ScrollingMenuStyle::styleHint(
    StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returnData) const
{
    if (hint == QStyle::SH_Menu_Scrollable)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
