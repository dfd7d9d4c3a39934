#pragma once

#include "StyledLineLayout.h"
#include "StyledText.h"

#include <memory>
#include <unordered_map>

// The laid-out lines of the text a view shows, built when first asked for and
// kept within a budget: the most recently used lines stay. The query's
// highlights of the lines built between two trims (what one paint shows)
// share one allowance of time; a line built after it is spent shows none.
// A line in pieces gets the highlights of each piece when it is drawn.
class LineLayoutCache
{
public:
    LineLayoutCache() = default;
    // Its lines' highlights ask it for time: it stays where it was made.
    LineLayoutCache(const LineLayoutCache&) = delete;
    LineLayoutCache& operator=(const LineLayoutCache&) = delete;

    // Starts over with `text` laid out with `settings`: every layout is dropped.
    void reset(const StyledText& text, const StyledLineLayout::Settings& settings);
    // `text` holds the current lines and more after them: the layouts stay.
    void extend(const StyledText& text) { m_text = text; }

    const StyledLineLayout::Settings& settings() const { return m_settings; }
    qsizetype lineCount() const { return m_text.lineCount(); }
    const StyledText& text() const { return m_text; }

    // The layout of line `index`, built on first use; valid until trim().
    StyledLineLayout& line(qsizetype index);
    // Frees what was not used since the last trim, down to the budget, and
    // renews the highlights' allowance.
    void trim();

    // Characters laid out since this cache was made (a measure of the work).
    qint64 laidOutCharacters() const;

    static constexpr size_t maxLines = 2048;
    static constexpr qsizetype maxHeldCharacters = 1 << 20;

private:
    void dropAll();
    // Runs `work` with a deadline at the end of what the highlights'
    // allowance leaves, and counts the time it takes as spent.
    template <typename Work> void spendAllowance(Work&& work);

    StyledText m_text;
    StyledLineLayout::Settings m_settings;
    std::unordered_map<qsizetype, std::unique_ptr<StyledLineLayout>> m_lines;
    qint64 m_highlightNanoseconds = 0; // spent since the last trim
    quint64 m_tick = 0;
    quint64 m_lastTrim = 0;
    qint64 m_dropped = 0;
};
