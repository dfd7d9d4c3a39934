#include "SearchField.h"

#include "SymbolLabel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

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
    m_edit->setMinimumWidth(minimumFieldWidth);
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

void SearchField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, palette().color(QPalette::Base));
}
