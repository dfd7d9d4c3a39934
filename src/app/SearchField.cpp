#include "SearchField.h"

#include "SymbolLabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

SearchField::SearchField(QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);

    layout->addWidget(new SymbolLabel(u"magnifyingglass"_s, 16, this));

    m_edit->setFrame(false);
    m_edit->setPlaceholderText(u"Recherche… (regex ok)"_s);
    // A screen reader names the field by what its placeholder says.
    m_edit->setAccessibleName(m_edit->placeholderText());
    // The whole placeholder, its fractions of a pixel included, the field's
    // text margins and its 2 pixels on either side of the text.
    const QMargins margins = m_edit->textMargins();
    const auto placeholderWidth
        = static_cast<int>(std::ceil(QFontMetricsF(m_edit->font()).horizontalAdvance(m_edit->placeholderText())));
    m_edit->setMinimumWidth(placeholderWidth + margins.left() + margins.right() + 4);
    m_edit->setClearButtonEnabled(false);
    // No background of its own: the rounded rectangle shows through.
    QPalette colors = m_edit->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    m_edit->setPalette(colors);
    m_edit->setAutoFillBackground(false);
    layout->addWidget(m_edit);

    connect(m_edit, &QLineEdit::textEdited, this, &SearchField::textEdited);
}

void SearchField::setText(const QString& text)
{
    if (m_edit->text() != text)
        m_edit->setText(text);
}

QSize SearchField::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    const int fieldHint = std::max(m_edit->sizeHint().width(), m_edit->minimumWidth());
    hint.rwidth() += std::max(0, usualFieldWidth - fieldHint);
    return hint;
}

void SearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
}
