#pragma once

#include <QAccessibleWidget>

class ColorBubble;

// What assistive technologies see of a colour swatch: a button named after its
// caption, described by its colour, that opens the colour dialog when pressed.
class ColorBubbleAccessible final : public QAccessibleWidget
{
public:
    explicit ColorBubbleAccessible(ColorBubble* bubble);

    QString text(QAccessible::Text kind) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    ColorBubble* bubble() const;
};
