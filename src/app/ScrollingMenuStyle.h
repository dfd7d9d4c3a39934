#pragma once

#include <QProxyStyle>

class QMenu;

// The application's style with one change: menus too long for the screen
// scroll in one column instead of spreading over several, so that every item
// stays within reach of the mouse.
class ScrollingMenuStyle final : public QProxyStyle
{
    Q_OBJECT
public:
    ScrollingMenuStyle();

    // Gives `menu` a style of this kind, owned by the menu.
    static void apply(QMenu* menu);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
        QStyleHintReturn* returnData = nullptr) const override;
};
