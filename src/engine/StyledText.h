#pragma once

#include "StyledLine.h"

#include <QString>

#include <deque>
#include <memory>
#include <vector>

// The rendered log: styled lines plus the document-wide base attributes
// (monospaced font size, wrapping). A value type: copies are cheap, and
// appending to the newest copy does not copy the lines already there.
class StyledText
{
public:
    StyledText();
    StyledText(double fontSize, bool wrapLines);

    double fontSize() const { return m_fontSize; }
    bool wrapLines() const { return m_wrapLines; }

    qsizetype lineCount() const { return m_count; }
    bool isEmpty() const { return m_count == 0; }
    const StyledLine& line(qsizetype index) const { return m_storage->lines[static_cast<size_t>(index)]; }

    // A copy with `more` lines at the end. Amortised O(more) when this value is
    // the longest one sharing its storage; otherwise the prefix is copied once.
    StyledText appended(std::vector<StyledLine> more) const;

    // True when this text is `older` with zero or more lines added at its end
    // (same storage and base attributes), so a view can append the difference.
    bool extends(const StyledText& older) const;

    // Number of line feeds in the whole text.
    qsizetype lineFeedCount() const;

    QString toPlainText() const;

private:
    // Lines shared by every copy; a copy sees the first m_count of them.
    struct Storage
    {
        // deque: growing never moves the lines already there.
        std::deque<StyledLine> lines;
        std::deque<qsizetype> lineFeedsUpTo; // line feeds in lines [0, i]
    };

    std::shared_ptr<Storage> m_storage;
    qsizetype m_count = 0;
    double m_fontSize = 13.0;
    bool m_wrapLines = true;
};
