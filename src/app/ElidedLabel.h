#pragma once

#include <QWidget>

// One line of text, cut with an ellipsis when it does not fit: in the middle
// and aligned to the trailing edge (a path), or at its end and aligned to the
// leading edge (a status). Its tooltip holds the whole text.
class ElidedLabel final : public QWidget
{
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode = Qt::ElideMiddle, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The text as it is drawn at the current width.
    QString shownText() const;
    // The narrowest the label lets the layout make it, short texts aside.
    void setMinimumTextWidth(int width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    int m_minimumTextWidth = -1;
};
