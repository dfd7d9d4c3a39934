/*
 * Shows a symbol as a pixmap tinted by a tone function of the label's palette. Each setter, and
 * each palette, style, theme or enabled change, calls render, which asks IconCatalog for a pixmap
 * at the label's size and device pixel ratio.
 */
#include "SymbolLabel.h"

#include "IconCatalog.h"

#include <QEvent>

SymbolLabel::SymbolLabel(const QString& symbol, int size, QWidget* parent)
    : QLabel(parent)
    , m_symbol(symbol)
    , m_size(size)
    , m_tone(&SymbolLabel::primaryText)
{
    render();
}

QColor SymbolLabel::primaryText(const QPalette& palette)
{
    return palette.color(QPalette::WindowText);
}

void SymbolLabel::setSymbol(const QString& symbol)
{
    // An unchanged symbol skips the redraw; setTone always redraws.
    if (symbol == m_symbol)
        return;
    m_symbol = symbol;
    render();
}

void SymbolLabel::setTone(Tone tone)
{
    m_tone = std::move(tone);
    render();
}

void SymbolLabel::render()
{
    // The palette's current group: the disabled colours while disabled.
    setPixmap(IconCatalog::tintedPixmap(m_symbol, m_tone(palette()), m_size, devicePixelRatioF()));
}

void SymbolLabel::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
    case QEvent::EnabledChange:
        render();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}
