#pragma once

#include <QAccessibleWidget>

class ElidedLabel;

// An elided label reads as a label holding its whole text, however it is cut
// on screen.
class ElidedLabelAccessible final : public QAccessibleWidget
{
public:
    explicit ElidedLabelAccessible(ElidedLabel* label);

    // Tells assistive technology, when one listens, that `label` shows a new text.
    static void textChanged(ElidedLabel* label);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
};
