#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <array>

class QTimer;

// A pulsing blue glow around the log area while a remote session exists: two
// soft strokes centred on the area's edge whose widths swell and shrink
// without end. It lies over its siblings and takes no mouse events.
//
// The pulse moves through a fixed number of steps; each step's glow is made
// once as small corner and edge tiles, copied around the area. A timer wakes
// only when the eased pulse reaches the next step, and a step repaints only
// the band around the edge.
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
    // The band that a step of the pulse repaints, in this widget's coordinates.
    QRegion band() const;

    // Places the glow around `area`, given in the parent's coordinates.
    void setArea(const QRect& area);
    QRect area() const { return m_area; }

    static constexpr qreal outerWidth = 12.0;
    static constexpr qreal innerWidth = 2.0;
    static constexpr qreal outerBlur = 6.0;
    static constexpr qreal innerBlur = 1.0;
    static constexpr int pulseMilliseconds = 1500;
    // Steps from no glow to full widths: a step widens the outer stroke by
    // one pixel, softened by the blur.
    static constexpr int steps = 12;
    // How far the glow reaches from the area's border pixels, each way.
    static constexpr int extent = 15;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One step of the pulse: its four corners (top-left, top-right,
    // bottom-left, bottom-right) and a short piece of each of its four edges
    // (top, bottom, left, right).
    struct StepTiles
    {
        std::array<QImage, 4> corners;
        std::array<QImage, 4> edges;
    };

    void advancePulse();
    void setIntensity(qreal value);
    const StepTiles& tilesFor(int step);
    void dropTiles();

    QTimer* m_pulse;
    QElapsedTimer m_pulseClock;
    // Milliseconds into a swell-and-shrink cycle at which the step changes.
    QList<qint64> m_stepTimes;
    QRect m_area;
    qreal m_intensity = 0.0;
    int m_step = 0;
    bool m_active = false;
    std::array<StepTiles, steps + 1> m_tiles;
    qreal m_tilesRatio = 0.0;
};
