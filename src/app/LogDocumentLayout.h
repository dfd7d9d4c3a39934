#pragma once

#include "StyledText.h"

#include <QList>
#include <QPlainTextDocumentLayout>
#include <QTextLayout>

// The plain-text layout of the log view's document, whose block N shows line
// N of a StyledText. A block gets the character formats of its line only when
// it is first laid out, so a new text of any length costs no more formatting
// than the lines actually shown.
class LogDocumentLayout final : public QPlainTextDocumentLayout
{
    Q_OBJECT
public:
    explicit LogDocumentLayout(QTextDocument* document);

    // The lines behind the blocks. Blocks past its end get no formats.
    void setStyledText(const StyledText& text) { m_text = text; }
    const StyledText& styledText() const { return m_text; }

    // Gives the block the formats of its line unless it has them already.
    void ensureFormats(const QTextBlock& block) const;

    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // The formatting layers of a line flattened into ranges that do not
    // overlap: for each character, the last layer that sets an attribute wins.
    static QList<QTextLayout::FormatRange> formatRanges(const StyledLine& line, int length);

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    StyledText m_text;
    mutable bool m_quiet = false;
};
