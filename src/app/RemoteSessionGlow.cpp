#include "RemoteSessionGlow.h"

#include <QPainter>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Room around the area for the outer stroke's half width and its blur.
constexpr int reach = 6 + 14;

// Share of a stroke of `width` blurred with a Gaussian of `sigma` that falls
// on a line at `distance` from the stroke's centre.
qreal blurredCoverage(qreal distance, qreal width, qreal sigma)
{
    const qreal half = width / 2.0;
    if (sigma <= 0)
        return std::abs(distance) <= half ? 1.0 : 0.0;
    const qreal scale = sigma * std::sqrt(2.0);
    return 0.5 * (std::erf((distance + half) / scale) - std::erf((distance - half) / scale));
}

} // namespace

RemoteSessionGlow::RemoteSessionGlow(QWidget* parent)
    : QWidget(parent)
    , m_pulse(new QSequentialAnimationGroup(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    for (const auto& [from, to] : { std::pair { 0.0, 1.0 }, std::pair { 1.0, 0.0 } }) {
        auto* half = new QVariantAnimation(m_pulse);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(pulseMilliseconds);
        half->setEasingCurve(QEasingCurve::InOutQuad);
        connect(half, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setIntensity(value.toReal()); });
        m_pulse->addAnimation(half);
    }
    m_pulse->setLoopCount(-1);
    hide();
}

bool RemoteSessionGlow::isAnimating() const
{
    return m_pulse->state() == QAbstractAnimation::Running;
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
        m_pulse->start();
    } else {
        // The pulse ends at once with no glow left.
        m_pulse->stop();
        setIntensity(0.0);
        hide();
    }
}

void RemoteSessionGlow::setArea(const QRect& area)
{
    m_area = area;
    setGeometry(area.adjusted(-reach, -reach, reach, reach));
    update();
}

void RemoteSessionGlow::setIntensity(qreal value)
{
    m_intensity = value;
    update();
}

void RemoteSessionGlow::paintStroke(QPainter& painter, const QRectF& edge, qreal width, qreal blur, qreal opacity) const
{
    if (width <= 0)
        return;
    // The blurred stroke drawn as one-pixel rings, each with the coverage of
    // the blurred band at its distance from the edge.
    const qreal sigma = blur / 2.0;
    const int extent = static_cast<int>(std::ceil(width / 2.0 + 3.0 * sigma));
    QColor blue(0x0A, 0x84, 0xFF);
    for (int distance = -extent; distance <= extent; ++distance) {
        const qreal coverage = blurredCoverage(distance, width, sigma);
        if (coverage < 0.01)
            continue;
        blue.setAlphaF(static_cast<float>(std::clamp(opacity * coverage, 0.0, 1.0)));
        painter.setPen(QPen(blue, 1.0));
        painter.drawRect(edge.adjusted(-distance, -distance, distance, distance));
    }
}

void RemoteSessionGlow::paintEvent(QPaintEvent*)
{
    if (!m_active || m_intensity <= 0)
        return;
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    const QRectF edge = QRectF(QRect(m_area.topLeft() - pos(), m_area.size())).adjusted(0.5, 0.5, -0.5, -0.5);
    paintStroke(painter, edge, outerWidth * m_intensity, outerBlur, 0.30);
    paintStroke(painter, edge, innerWidth * m_intensity, innerBlur, 0.60);
}
