#include "LogDocumentLayout.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QVarLengthArray>

#include <algorithm>

namespace {

// Block user state meaning "formats applied"; new blocks start at -1.
constexpr int formattedState = 1;
constexpr int longBlockLength = 8192;

// The characters of a line that its block holds: all but the final LF.
int shownLength(const StyledLine& line)
{
    const auto size = static_cast<int>(line.text.size());
    return line.text.endsWith(u'\n') ? size - 1 : size;
}

} // namespace

LogDocumentLayout::LogDocumentLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document)
{ }

void LogDocumentLayout::ensureFormats(const QTextBlock& block) const
{
    if (!block.isValid() || block.userState() == formattedState)
        return;
    QTextLayout* layout = block.layout();
    QList<QTextLayout::FormatRange> ranges;
    const int number = block.blockNumber();
    const int length = block.length() - 1;
    if (number < m_text.lineCount() && shownLength(m_text.line(number)) == length) {
        ranges = formatRanges(m_text.line(number), length);
        QTextBlock target = block;
        target.setUserState(formattedState);
    }
    // A block that does not hold its line yet (the empty one after the last
    // line, or one laid out while the text is being replaced) stays unmarked.
    if (ranges.isEmpty() && layout->formats().isEmpty())
        return;

    // setFormats only records a change; markContentsDirty hands it to us at
    // once. A block not laid out yet needs no relayout (the caller is about to
    // lay it out), so that notification is swallowed.
    const bool laidOut = layout->lineCount() > 0;
    m_quiet = !laidOut;
    layout->setFormats(ranges);
    document()->markContentsDirty(block.position(), block.length());
    m_quiet = false;
}

QRectF LogDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    ensureFormats(block);
    // A very long line would be shaped again at every paint without its
    // glyphs; ordinary lines are cheap to shape and not worth the memory.
    if (block.length() > longBlockLength)
        block.layout()->setCacheEnabled(true);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void LogDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    if (m_quiet)
        return;
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
}

QList<QTextLayout::FormatRange> LogDocumentLayout::formatRanges(const StyledLine& line, int length)
{
    QList<QTextLayout::FormatRange> result;
    if (length <= 0 || line.runs.isEmpty())
        return result;

    QVarLengthArray<int, 32> cuts;
    cuts.append(0);
    cuts.append(length);
    for (const TextRun& run : line.runs) {
        const int start = std::clamp(run.start, 0, length);
        const int end = std::clamp(run.start + run.length, 0, length);
        if (start < end) {
            cuts.append(start);
            cuts.append(end);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
        const int start = cuts[i];
        const int end = cuts[i + 1];
        QColor foreground;
        QColor background;
        bool setsBold = false;
        bool bold = false;
        for (const TextRun& run : line.runs) {
            if (run.start > start || run.start + run.length < end || run.length <= 0)
                continue;
            if (run.foreground.isValid())
                foreground = run.foreground;
            if (run.background.isValid())
                background = run.background;
            if (run.setsBold) {
                setsBold = true;
                bold = run.bold;
            }
        }
        if (!foreground.isValid() && !background.isValid() && !setsBold)
            continue;
        QTextCharFormat format;
        if (foreground.isValid())
            format.setForeground(foreground);
        if (background.isValid())
            format.setBackground(background);
        if (setsBold)
            format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        if (!result.isEmpty()) {
            QTextLayout::FormatRange& last = result.last();
            if (last.start + last.length == start && last.format == format) {
                last.length += end - start;
                continue;
            }
        }
        result.append({ start, end - start, format });
    }
    return result;
}
