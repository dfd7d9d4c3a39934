#include "LogTextView.h"

#include "LogDocumentLayout.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

LogTextView::LogTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    auto* document = new QTextDocument(this);
    m_layout = new LogDocumentLayout(document);
    document->setDocumentLayout(m_layout);
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(lineFragmentPadding);
    setDocument(document);

    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setViewportMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    // The inset around the viewport shows the same background as the text.
    QPalette colors = palette();
    colors.setColor(QPalette::Window, colors.color(QPalette::Base));
    setPalette(colors);
    setAutoFillBackground(true);

    applyFont(m_fontSize);
    setWrapped(true);
}

void LogTextView::updateView(const StyledText& text, bool wrapped, double fontSize)
{
    setFontSize(fontSize);
    setWrapped(wrapped);
    setText(text);
}

void LogTextView::setWrapped(bool wrapped)
{
    m_wrapped = wrapped;
    setHorizontalScrollBarPolicy(wrapped ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    const LineWrapMode mode = wrapped ? WidgetWidth : NoWrap;
    if (lineWrapMode() != mode)
        setLineWrapMode(mode);
}

void LogTextView::setFontSize(double fontSize)
{
    m_fontSize = fontSize;
    // Fonts carried by a shown text win over the view's own.
    if (m_shown.isEmpty())
        applyFont(fontSize);
}

void LogTextView::setText(const StyledText& text)
{
    const bool queued = m_pending.has_value();
    m_pending = text;
    if (!queued)
        QTimer::singleShot(0, this, &LogTextView::applyPendingText);
}

void LogTextView::applyPendingText()
{
    if (!m_pending)
        return;
    const StyledText text = std::move(*m_pending);
    m_pending.reset();

    applyFont(text.isEmpty() ? m_fontSize : text.fontSize());
    if (!m_shown.isEmpty() && text.extends(m_shown))
        appendLines(text, m_shown.lineCount());
    else
        replaceText(text);
    m_shown = text;
    scrollToEnd();
}

void LogTextView::replaceText(const StyledText& text)
{
    m_layout->setStyledText(text);
    setPlainText(text.toPlainText());
}

void LogTextView::appendLines(const StyledText& text, qsizetype from)
{
    const qsizetype count = text.lineCount();
    if (from >= count) {
        m_layout->setStyledText(text);
        return;
    }
    QString added;
    for (qsizetype i = from; i < count; ++i)
        added += text.line(i).text;
    m_layout->setStyledText(text);
    // The empty block after the last line receives the first new line.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    // The block that receives the first new line was the empty last one,
    // which never had formats of its own.
    cursor.insertText(added);
}

void LogTextView::applyFont(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(pointSize > 0 ? pointSize : 13.0);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::TypeWriter);
    if (this->font() != font) {
        setFont(font);
        // The default tab interval of the rendered text: 28 points.
        setTabStopDistance(28.0 * logicalDpiX() / 72.0);
    }
}

void LogTextView::scrollToEnd()
{
    // Moving the cursor drops any selection, as a new text does.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogTextView::paintEvent(QPaintEvent* event)
{
    // Blocks laid out by a path that bypassed the layout's hook still get
    // their formats before they are painted.
    QTextBlock block = firstVisibleBlock();
    const qreal bottom = viewport()->height();
    qreal top = blockBoundingGeometry(block).translated(contentOffset()).top();
    while (block.isValid() && top <= bottom) {
        m_layout->ensureFormats(block);
        top += blockBoundingRect(block).height();
        block = block.next();
    }
    QPlainTextEdit::paintEvent(event);
}
