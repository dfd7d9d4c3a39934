#pragma once

#include <QToolButton>

// A two-state tool button showing only its symbol. While on it is filled with
// the palette's highlight and its symbol drawn in the highlighted text colour,
// so that its state reads at a glance under light and dark themes alike.
class SymbolToggleButton final : public QToolButton
{
    Q_OBJECT

public:
    explicit SymbolToggleButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
