#include "RemoteSessionGlow.h"

#include "IconCatalog.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// Room around the area for the outer stroke's half width and its blur.
constexpr int reach = RemoteSessionGlow::extent + 5;
// Length of the edge pieces: short enough that one is drawn in one go.
constexpr int edgeChunk = 48;

// Share of a stroke of `width` blurred with a Gaussian of `sigma` that falls
// on a line at `distance` from the stroke's centre.
qreal blurredCoverage(qreal distance, qreal width, qreal sigma)
{
    const qreal half = width / 2.0;
    if (width <= 0)
        return 0.0;
    if (sigma <= 0)
        return std::abs(distance) <= half ? 1.0 : 0.0;
    const qreal scale = sigma * std::sqrt(2.0);
    return 0.5 * (std::erf((distance + half) / scale) - std::erf((distance - half) / scale));
}

// Opacity of one stroke at `distance`; faint tails are left out.
qreal strokeAlpha(qreal distance, qreal width, qreal blur, qreal opacity)
{
    const qreal coverage = blurredCoverage(distance, width, blur / 2.0);
    return coverage < 0.01 ? 0.0 : std::clamp(opacity * coverage, 0.0, 1.0);
}

// The glow at `distance` from the area's border pixels (positive outwards):
// the inner stroke drawn over the outer one, both in the same blue.
QRgb glowPixel(qreal distance, qreal intensity)
{
    using Glow = RemoteSessionGlow;
    const qreal outer = strokeAlpha(distance, Glow::outerWidth * intensity, Glow::outerBlur, 0.30);
    const qreal inner = strokeAlpha(distance, Glow::innerWidth * intensity, Glow::innerBlur, 0.60);
    const qreal alpha = 1.0 - (1.0 - outer) * (1.0 - inner);
    QColor color = IconCatalog::informationBlue();
    color.setAlphaF(static_cast<float>(alpha));
    return qPremultiply(color.rgba());
}

} // namespace

RemoteSessionGlow::RemoteSessionGlow(QWidget* parent)
    : QWidget(parent)
    , m_pulse(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    // The swell eases in and out over one pulse, the shrink mirrors it: the
    // step changes where the eased value crosses half-way between two steps.
    const QEasingCurve ease(QEasingCurve::InOutQuad);
    QList<qint64> rising;
    for (int step = 0; step < steps; ++step) {
        const qreal level = (step + 0.5) / steps;
        qreal low = 0.0;
        qreal high = 1.0;
        for (int i = 0; i < 40; ++i) {
            const qreal middle = (low + high) / 2.0;
            (ease.valueForProgress(middle) < level ? low : high) = middle;
        }
        rising.append(static_cast<qint64>(std::ceil(high * pulseMilliseconds)));
    }
    m_stepTimes = rising;
    for (auto time = rising.crbegin(); time != rising.crend(); ++time)
        m_stepTimes.append(2 * pulseMilliseconds - *time);

    m_pulse->setSingleShot(true);
    m_pulse->setTimerType(Qt::PreciseTimer);
    connect(m_pulse, &QTimer::timeout, this, &RemoteSessionGlow::advancePulse);
    hide();
}

bool RemoteSessionGlow::isAnimating() const
{
    return m_pulse->isActive();
}

void RemoteSessionGlow::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active) {
        setIntensity(0.0);
        show();
        raise();
        m_pulseClock.start();
        advancePulse();
    } else {
        // The pulse ends at once with no glow left.
        m_pulse->stop();
        setIntensity(0.0);
        hide();
        dropTiles();
    }
}

void RemoteSessionGlow::advancePulse()
{
    const qint64 cycle = 2 * pulseMilliseconds;
    const qint64 now = m_pulseClock.elapsed() % cycle;
    const qreal progress = static_cast<qreal>(now < pulseMilliseconds ? now : cycle - now) / pulseMilliseconds;
    setIntensity(QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress));
    // Sleep until the next step.
    const auto next = std::upper_bound(m_stepTimes.cbegin(), m_stepTimes.cend(), now);
    const qint64 wake = next != m_stepTimes.cend() ? *next : cycle + m_stepTimes.constFirst();
    m_pulse->start(static_cast<int>(wake - now));
}

void RemoteSessionGlow::setArea(const QRect& area)
{
    m_area = area;
    setGeometry(area.adjusted(-reach, -reach, reach, reach));
    update();
}

QRegion RemoteSessionGlow::band() const
{
    const QRect local(m_area.topLeft() - pos(), m_area.size());
    const QRect interior = local.adjusted(extent + 1, extent + 1, -extent - 1, -extent - 1);
    QRegion region(rect());
    if (interior.isValid())
        region -= interior;
    return region;
}

void RemoteSessionGlow::setIntensity(qreal value)
{
    m_intensity = value;
    const int step = std::clamp(static_cast<int>(std::lround(value * steps)), 0, steps);
    if (step == m_step)
        return;
    m_step = step;
    // Only the band around the edge changes: what lies under the interior
    // is left alone.
    if (isVisible())
        update(band());
}

void RemoteSessionGlow::dropTiles()
{
    for (StepTiles& tiles : m_tiles)
        tiles = {};
}

const RemoteSessionGlow::StepTiles& RemoteSessionGlow::tilesFor(int step)
{
    const qreal ratio = devicePixelRatioF();
    if (ratio != m_tilesRatio) {
        dropTiles();
        m_tilesRatio = ratio;
    }
    StepTiles& tiles = m_tiles[static_cast<size_t>(step)];
    if (!tiles.corners[0].isNull())
        return tiles;

    const qreal intensity = static_cast<qreal>(step) / steps;
    // Tile pixels run from `extent` outside the area's border pixels to
    // `extent` inside them; distances are in logical pixels, positive
    // outwards. `fromOutside` counts from the outer end, else from the inner.
    const int side = qRound((2 * extent + 1) * ratio);
    const auto distance = [&](int index, bool fromOutside) {
        const int fromOuterEnd = fromOutside ? index : side - 1 - index;
        return std::round((extent + 0.5) - (fromOuterEnd + 0.5) / ratio);
    };
    const auto makeImage = [&](int width, int height, auto distanceAt) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                line[x] = glowPixel(distanceAt(x, y), intensity);
        }
        image.setDevicePixelRatio(ratio);
        return image;
    };

    // Each ring is a rectangle with square corners: in a corner the distance
    // is the larger of the distances to its two edges.
    for (int corner = 0; corner < 4; ++corner) {
        const bool left = corner % 2 == 0;
        const bool top = corner < 2;
        tiles.corners[static_cast<size_t>(corner)]
            = makeImage(side, side, [&](int x, int y) { return std::max(distance(x, left), distance(y, top)); });
    }
    const int length = qRound(edgeChunk * ratio);
    tiles.edges[0] = makeImage(length, side, [&](int, int y) { return distance(y, true); });
    tiles.edges[1] = makeImage(length, side, [&](int, int y) { return distance(y, false); });
    tiles.edges[2] = makeImage(side, length, [&](int x, int) { return distance(x, true); });
    tiles.edges[3] = makeImage(side, length, [&](int x, int) { return distance(x, false); });
    return tiles;
}

void RemoteSessionGlow::paintEvent(QPaintEvent*)
{
    if (!m_active || m_step == 0)
        return;
    const StepTiles& tiles = tilesFor(m_step);
    const QRect local(m_area.topLeft() - pos(), m_area.size());
    // The tiles' square reaches `extent` beyond the border pixels each way.
    const int side = 2 * extent + 1;
    const QRect outer = local.adjusted(-extent, -extent, extent, extent);
    const int left = outer.left();
    const int right = outer.right() - side + 1;
    const int top = outer.top();
    const int bottom = outer.bottom() - side + 1;
    const int along = outer.width() - 2 * side;
    const int down = outer.height() - 2 * side;

    QPainter painter(this);
    painter.drawImage(QPoint(left, top), tiles.corners[0]);
    painter.drawImage(QPoint(right, top), tiles.corners[1]);
    painter.drawImage(QPoint(left, bottom), tiles.corners[2]);
    painter.drawImage(QPoint(right, bottom), tiles.corners[3]);
    // The edges: pieces laid end to end. Plain copies, never scaled: a
    // scaled image would be drawn span by span, handed out to other threads.
    for (int x = left + side; x < left + side + along; x += edgeChunk) {
        const QRect piece(0, 0, std::min(edgeChunk, left + side + along - x), side);
        painter.drawImage(QPoint(x, top), tiles.edges[0], piece);
        painter.drawImage(QPoint(x, bottom), tiles.edges[1], piece);
    }
    for (int y = top + side; y < top + side + down; y += edgeChunk) {
        const QRect piece(0, 0, side, std::min(edgeChunk, top + side + down - y));
        painter.drawImage(QPoint(left, y), tiles.edges[2], piece);
        painter.drawImage(QPoint(right, y), tiles.edges[3], piece);
    }
}
