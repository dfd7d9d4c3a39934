/*
 * Paints a symbol's shape in a single colour. pixmap picks the colour for the mode, looks for a
 * QPixmapCache entry keyed by theme, symbol, size and colour, and otherwise tints the shape with
 * SourceIn composition. paint asks pixmap for physical pixels at the device's ratio and centres
 * the result in the rect. Size queries, the name and nullness are forwarded to the shape icon, and
 * clone copies symbol, shape and colour so that copies of a QIcon paint alike.
 */
#include "SymbolIconEngine.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>

using namespace Qt::StringLiterals;

SymbolIconEngine::SymbolIconEngine(QString symbol, QIcon shape, std::optional<QColor> color)
    : m_symbol(std::move(symbol))
    , m_shape(std::move(shape))
    , m_color(color)
{ }

QColor SymbolIconEngine::paletteColor(const QPalette& palette, QIcon::Mode mode)
{
    // Disabled and Selected each have their own palette role; Normal and Active fall through to
    // the Active group's button text.
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::ButtonText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    case QIcon::Normal:
    case QIcon::Active:
        break;
    }
    // Active is also a focused push button or a hovered tool button, drawn
    // on the button's own colour: only Selected sits on the highlight.
    return palette.color(QPalette::Active, QPalette::ButtonText);
}

QColor SymbolIconEngine::colorFor(QIcon::Mode mode) const
{
    const QPalette palette = QGuiApplication::palette();
    // A fixed colour replaces only Normal and Active, so an information-blue symbol still turns to
    // highlighted text on a selected row and to dimmed text when disabled.
    if (m_color && (mode == QIcon::Normal || mode == QIcon::Active))
        return *m_color;
    return paletteColor(palette, mode);
}

QPixmap SymbolIconEngine::tint(const QIcon& shape, const QSize& size, const QColor& color)
{
    // Drawn at ratio 1 because size is already in physical pixels. A shape that comes back at
    // another size is scaled to fit inside size with its proportions kept, so a 32×16 shape asked
    // at 24×24 becomes 24×12.
    QPixmap coverage = shape.pixmap(size, 1.0);
    if (coverage.isNull())
        return coverage;
    if (coverage.size() != size)
        coverage = coverage.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap result(coverage.size());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawPixmap(0, 0, coverage);
    // Keep the drawing's coverage, replace its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // Under SourceIn each filled pixel takes its alpha from the coverage drawn first, so holes
    // stay transparent and a translucent colour multiplies with the edge alpha.
    painter.fillRect(result.rect(), color);
    painter.end();
    return result;
}

QPixmap SymbolIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State)
{
    // A zero width or height gives a null pixmap, and paint then draws nothing.
    if (size.isEmpty())
        return {};
    // The colour is resolved before the lookup and enters the key as eight zero-padded hex digits
    // of its ARGB value, so a palette change makes a new entry instead of returning the old tint.
    const QColor color = colorFor(mode);
    // The theme is part of the key: another theme draws other shapes.
    const QString cacheKey = u"ferrowick-symbol/%1/%2/%3x%4/%5"_s.arg(QIcon::themeName(), m_symbol)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(static_cast<qulonglong>(color.rgba()), 8, 16, QChar(u'0'));
    QPixmap result;
    if (QPixmapCache::find(cacheKey, &result))
        return result;
    result = tint(m_shape, size, color);
    // A null tint is not cached, so it is tried again at the next call.
    if (!result.isNull())
        QPixmapCache::insert(cacheKey, result);
    return result;
}

void SymbolIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    // A painter without a device counts as ratio 1. A 16×16 rect at ratio 2 asks for 32×32 pixels.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QPixmap drawn = pixmap(rect.size() * ratio, mode, state);
    if (drawn.isNull())
        return;
    drawn.setDevicePixelRatio(ratio);
    // The tint may be shorter than the rect along one side, so the offset centres it: a 24×12
    // pixmap at ratio 1 in a 24×24 rect lands 6 pixels down.
    const QSizeF shown = drawn.deviceIndependentSize();
    painter->drawPixmap(
        QPointF(rect.x() + (rect.width() - shown.width()) / 2.0, rect.y() + (rect.height() - shown.height()) / 2.0),
        drawn);
}

QSize SymbolIconEngine::actualSize(const QSize& size, QIcon::Mode, QIcon::State)
{
    // Sizes come from the shape icon itself, whether it is the theme's or the bundled file.
    return m_shape.actualSize(size);
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return m_shape.availableSizes();
}

QIconEngine* SymbolIconEngine::clone() const
{
    // The copy keeps the fixed colour or its absence, so it still follows the palette when it has
    // none.
    return new SymbolIconEngine(m_symbol, m_shape, m_color);
}

QString SymbolIconEngine::key() const
{
    return u"ferrowick-symbol"_s;
}

QString SymbolIconEngine::iconName()
{
    return m_shape.name();
}

bool SymbolIconEngine::isNull()
{
    return m_shape.isNull();
}
