#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>
#include <QString>

#include <optional>

class QPalette;

// A monochrome symbol painted in one colour at every size: its drawing's
// coverage is kept, its colour replaced. Without a colour of its own it takes
// the application palette's, read each time it is drawn, so a theme or palette
// chosen while the program runs shows at the next repaint.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString symbol, QIcon shape, std::optional<QColor> color);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() override;
    bool isNull() override;

    // The colour of a symbol drawn in `mode` on a control of `palette`: the
    // button text, the highlighted text over a selection, dimmed when disabled.
    static QColor paletteColor(const QPalette& palette, QIcon::Mode mode);
    // `shape` at `size` (physical pixels) in `color`, holes kept.
    static QPixmap tint(const QIcon& shape, const QSize& size, const QColor& color);

private:
    QColor colorFor(QIcon::Mode mode) const;

    QString m_symbol;
    QIcon m_shape;
    std::optional<QColor> m_color;
};
