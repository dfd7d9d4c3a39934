#pragma once

#include <QLabel>

// A word-wrapped label that asks for the width of its text on one line, and
// wraps onto more lines only when its layout gives it less.
class WrappingLabel final : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};
