#include "WrappingLabel.h"

WrappingLabel::WrappingLabel(QWidget* parent)
    : QLabel(parent)
{
    setWordWrap(true);
}

QSize WrappingLabel::sizeHint() const
{
    // QLabel's own hint for wrapped text is a guess at a pleasing shape, often
    // narrower than the room there is.
    const QMargins margins = contentsMargins();
    const int oneLine
        = fontMetrics().horizontalAdvance(text()) + 2 * margin() + margins.left() + margins.right() + 1;
    return { oneLine, heightForWidth(oneLine) };
}
