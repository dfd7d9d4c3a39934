#pragma once

#include <QObject>

class QWidget;

// Controls of a scrolled page (sliders, spin boxes, combo boxes) take the
// wheel only while they have focus; otherwise the wheel scrolls the page (the
// nearest scroll area around them), so scrolling over a control never changes
// its value.
class WheelFocusGuard final : public QObject {
    Q_OBJECT
public:
    // Guards every such control inside `page` now; the guard belongs to `page`.
    static WheelFocusGuard* guardControls(QWidget* page);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelFocusGuard(QObject* parent);
};
