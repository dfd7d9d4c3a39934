/*
 * Implements the colour swatch widget. Every read goes through the Binding's read function, so the
 * disc tint, well colour, screen-reader description and dialog start colour are all worked out
 * from the current hex text at call time. A left press on the disc, followed by a release inside
 * it, opens the picker, and so do Space, Return or Enter. The dialog's colorSelected signal goes
 * to pickColor, which writes through the binding; refresh then repaints and tells accessibility
 * clients that the description changed.
 */
#include "ColorBubble.h"

#include "AccessibleFactory.h"
#include "ColorBubbleAccessible.h"
#include "HexColor.h"
#include "PreferencesStyle.h"

#include <QAccessible>
#include <QColorDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>
#include <QTextLayout>
#include <algorithm>

ColorBubble::ColorBubble(QString label, Binding colorHex, QWidget* parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_colorHex(std::move(colorHex))
    , m_captionFont(PreferencesStyle::scaledFont(11, QFont::Medium))
{
    installAccessibleFactory<ColorBubble, ColorBubbleAccessible>();
    // StrongFocus lets the swatch take focus by Tab or click, which keyPressEvent needs so the
    // keyboard can open the picker.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(m_label);
    setToolTip(m_label);
}

QColor ColorBubble::discColor() const
{
    // Text that does not parse yields no colour, and the disc is then fully transparent. An opaque
    // colour gets alpha 0.15, and one at alpha 0.5 gets 0.075.
    const std::optional<QColor> color = HexColor::colorFromHex(colorHex());
    if (!color)
        return QColor(Qt::transparent);
    QColor tint = *color;
    tint.setAlphaF(color->alphaF() * tintOpacity);
    return tint;
}

QColor ColorBubble::pickerColor() const
{
    // When the text does not parse, the well and the dialog fall back to the palette's WindowText
    // colour.
    return HexColor::colorFromHex(colorHex()).value_or(palette().color(QPalette::WindowText));
}

QString ColorBubble::colorDescription() const
{
    const QString text = colorHex().trimmed();
    // The trimmed text is both parsed and reported, so " #FF0000 " is read out without its spaces.
    return HexColor::colorFromHex(text) ? text : QStringLiteral("Aucune couleur");
}

void ColorBubble::pickColor(const QColor& color)
{
    m_colorHex.write(HexColor::hexFromColor(color));
    // The write alone does not repaint this widget or notify accessibility, so refresh follows it.
    refresh();
}

void ColorBubble::refresh()
{
    update();
    // DescriptionChanged matches what the accessible object returns for its Description text,
    // which is colorDescription.
    QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
}

QColorDialog* ColorBubble::openPicker()
{
    auto* dialog = new QColorDialog(pickerColor(), this);
    // The dialog deletes itself once closed, so the returned pointer is only good until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QColorDialog::ShowAlphaChannel);
    dialog->setWindowTitle(m_label);
    connect(dialog, &QColorDialog::colorSelected, this, &ColorBubble::pickColor);
    // Window modality with open() returns at once instead of running a nested loop; the choice
    // arrives later through colorSelected.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

QStringList ColorBubble::wrapCaption(const QString& text, const QFont& font, int width, int maximumLines)
{
    QString flat = text;
    // Newlines become spaces so the layout wraps the caption as a single paragraph.
    flat.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QTextLayout layout(flat, font);
    QTextOption option;
    // Breaking inside a word happens only when one word alone is wider than the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const QFontMetrics metrics(font);
    QStringList lines;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With maximumLines 2, the first line keeps its own text and the second takes everything
        // from its start, elided on the right. With 1, the first line does this. With 0 or less,
        // the test never matches and every line is kept.
        if (lines.size() == maximumLines - 1) {
            // The last line allowed takes the rest of the text, elided.
            lines.append(metrics.elidedText(flat.mid(line.textStart()).trimmed(), Qt::ElideRight, width));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

QStringList ColorBubble::captionLines() const
{
    // Wrapping never uses less than the disc's 60 px, even in a narrower widget.
    return wrapCaption(m_label, m_captionFont, std::max(width(), discDiameter), 2);
}

int ColorBubble::captionFrameHeight() const
{
    // The caption area is at least 28 px, or two caption lines if that is taller, so a one-line
    // caption gives the same height as a two-line one.
    return std::max(captionHeight, 2 * QFontMetrics(m_captionFont).lineSpacing());
}

QSize ColorBubble::sizeHint() const
{
    // The preferred width fits the caption on one line, but is never narrower than the disc.
    const int textWidth = QFontMetrics(m_captionFont).horizontalAdvance(m_label);
    return { std::max(discDiameter, textWidth), discDiameter + spacing + captionFrameHeight() };
}

QSize ColorBubble::minimumSizeHint() const
{
    return { discDiameter, discDiameter + spacing + captionFrameHeight() };
}

QRectF ColorBubble::discRect() const
{
    // The disc is centred horizontally and sits at the top: a widget 100 px wide puts it at x 20.
    return { (width() - discDiameter) / 2.0, 0, double(discDiameter), double(discDiameter) };
}

QRectF ColorBubble::wellRect() const
{
    const QPointF centre = discRect().center();
    // The well shares the disc's centre: 40 px inside 60 px leaves a 10 px band of tint around it.
    return { centre.x() - wellDiameter / 2.0, centre.y() - wellDiameter / 2.0, double(wellDiameter),
        double(wellDiameter) };
}

void ColorBubble::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF disc = discRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(discColor());
    painter.drawEllipse(disc);

    // The well: the colour itself, over a checkerboard where it is translucent.
    const QRectF well = wellRect().adjusted(2, 2, -2, -2);
    QPainterPath wellPath;
    wellPath.addEllipse(well);
    const QColor colour = pickerColor();
    // The checkerboard is drawn only under translucent colours; opaque ones fill the well
    // directly.
    if (colour.alpha() < 255) {
        painter.save();
        // The clip keeps the square fills inside the ellipse, and restore drops the clip before
        // the colour fill.
        painter.setClipPath(wellPath);
        painter.fillRect(well, Qt::white);
        painter.fillRect(well, QBrush(QColor(0xCC, 0xCC, 0xCC), Qt::Dense4Pattern));
        painter.restore();
    }
    painter.fillPath(wellPath, colour);
    QColor wellBorder = palette().color(QPalette::WindowText);
    // The well border goes from 25 % to 50 % opacity while the disc is pressed, which is the only
    // press feedback.
    wellBorder.setAlphaF(m_pressed ? 0.5 : 0.25);
    painter.setPen(QPen(wellBorder, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(well);

    // The ring over the whole swatch: secondary colour at 10 %.
    QColor ring = PreferencesStyle::secondaryText(palette());
    ring.setAlphaF(0.1);
    QPen ringPen(ring, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    ringPen.setMiterLimit(10);
    painter.setPen(ringPen);
    // The half-pixel inset puts the 1 px ring on pixel centres just inside the disc's edge.
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));

    if (hasFocus()) {
        QColor focus = palette().color(QPalette::Highlight);
        painter.setPen(QPen(focus, 2));
        // A 2 px pen inset by 1 px keeps the focus ring within the disc's bounds.
        painter.drawEllipse(disc.adjusted(1, 1, -1, -1));
    }

    painter.setFont(m_captionFont);
    painter.setPen(palette().color(QPalette::WindowText));
    const int lineSpacing = QFontMetrics(m_captionFont).lineSpacing();
    // Caption lines start below the disc and its spacing, one line spacing apart.
    int top = discDiameter + spacing;
    for (const QString& line : captionLines()) {
        painter.drawText(QRect(0, top, width(), lineSpacing), Qt::AlignHCenter | Qt::AlignTop, line);
        top += lineSpacing;
    }
}

void ColorBubble::mousePressEvent(QMouseEvent* event)
{
    // Presses outside the disc, including on the caption, go to the default QWidget handling.
    if (event->button() == Qt::LeftButton && discRect().contains(event->position())) {
        m_pressed = true;
        update();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ColorBubble::mouseReleaseEvent(QMouseEvent* event)
{
    // The picker opens only when both the press and the release land on the disc; dragging off the
    // disc before releasing cancels it.
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        if (discRect().contains(event->position()))
            openPicker();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ColorBubble::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openPicker();
        return;
    }
    QWidget::keyPressEvent(event);
}
