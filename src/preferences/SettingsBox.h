#pragma once

#include <QFrame>

class QLayout;

// A group of settings on the control background, clipped to a rounded rectangle.
class SettingsBox final : public QFrame {
    Q_OBJECT
public:
    explicit SettingsBox(QLayout* content, QWidget* parent = nullptr);

    static constexpr double cornerRadius = 12.0;

protected:
    void paintEvent(QPaintEvent* event) override;
};
