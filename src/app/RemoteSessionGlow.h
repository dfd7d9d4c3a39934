#pragma once

#include <QRect>
#include <QWidget>

class QSequentialAnimationGroup;

// A pulsing blue glow around the log area while a remote session exists: two
// soft strokes centred on the area's edge whose widths swell and shrink
// without end. It lies over its siblings and takes no mouse events.
class RemoteSessionGlow final : public QWidget
{
    Q_OBJECT
public:
    explicit RemoteSessionGlow(QWidget* parent);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // 0 (no glow) to 1 (full widths): the animation's current point.
    qreal intensity() const { return m_intensity; }
    bool isAnimating() const;

    // Places the glow around `area`, given in the parent's coordinates.
    void setArea(const QRect& area);
    QRect area() const { return m_area; }

    static constexpr qreal outerWidth = 12.0;
    static constexpr qreal innerWidth = 2.0;
    static constexpr qreal outerBlur = 6.0;
    static constexpr qreal innerBlur = 1.0;
    static constexpr int pulseMilliseconds = 1500;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setIntensity(qreal value);
    void paintStroke(QPainter& painter, const QRectF& edge, qreal width, qreal blur, qreal opacity) const;

    QSequentialAnimationGroup* m_pulse;
    QRect m_area;
    qreal m_intensity = 0.0;
    bool m_active = false;
};
