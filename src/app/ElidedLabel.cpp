/*
 * Draws its text elided to the current width on every paint, while the size hints ask for the
 * whole text and shrink only to a floor. setText updates the tooltip, geometry and painting, and
 * notifies accessibility.
 */
#include "ElidedLabel.h"

#include "AccessibleFactory.h"
#include "ElidedLabelAccessible.h"

#include <QEvent>
#include <QPainter>

#include <algorithm>

ElidedLabel::ElidedLabel(Qt::TextElideMode mode, QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
{
    // Fixed vertically: the hints give exactly one line's height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    installAccessibleFactory<ElidedLabel, ElidedLabelAccessible>();
}

void ElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(text);
    updateGeometry();
    update();
    ElidedLabelAccessible::textChanged(this);
}

void ElidedLabel::setMinimumTextWidth(int width)
{
    m_minimumTextWidth = width;
    updateGeometry();
}

QString ElidedLabel::shownText() const
{
    // Elided afresh from the current width on each call, so nothing stale survives a resize.
    return fontMetrics().elidedText(m_text, m_mode, width());
}

QSize ElidedLabel::sizeHint() const
{
    return { fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height() };
}

QSize ElidedLabel::minimumSizeHint() const
{
    // At least an ellipsis with a little of the text around it.
    const int least = std::max(m_minimumTextWidth, fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3);
    // Capped by the full width. With an ellipsis 8 px wide the floor is 24, but a 15 px text asks
    // only for 16. The default -1 leaves the ellipsis rule in charge.
    return { std::min(least, sizeHint().width()), fontMetrics().height() };
}

void ElidedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    // Middle elision keeps the end of the text, and aligning right keeps that end in view.
    const Qt::Alignment side = m_mode == Qt::ElideMiddle ? Qt::AlignRight : Qt::AlignLeft;
    painter.drawText(rect(), side | Qt::AlignVCenter, shownText());
}
