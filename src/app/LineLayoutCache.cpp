/*
 * Builds StyledLineLayouts lazily in a map keyed by line index, stamping each with a rising tick
 * whenever line() hands it out. Fetching a line's styled text runs through spendAllowance, which
 * gives the work a deadline from what remains of a budget shared since the last trim, then adds
 * the time it took. trim() frees piece layouts and least recently used lines and renews that
 * budget. Characters of freed layouts go into m_dropped, so laidOutCharacters() still counts them.
 */
#include "LineLayoutCache.h"

#include "LogRenderer.h"

#include <QElapsedTimer>

#include <algorithm>
#include <chrono>
#include <vector>

void LineLayoutCache::reset(const StyledText& text, const StyledLineLayout::Settings& settings)
{
    dropAll();
    m_text = text;
    m_settings = settings;
}

StyledLineLayout& LineLayoutCache::line(qsizetype index)
{
    std::unique_ptr<StyledLineLayout>& entry = m_lines[index];
    if (!entry) {
        // The line's length less its final character decides whether it is split into pieces.
        if (m_text.lineLength(index) - 1 > StyledLineLayout::pieceLength) {
            // A line in pieces gets the highlights of a piece when the piece
            // is drawn, under the same allowance.
            StyledLineLayout::Highlights highlights = [this, index](int from, int to) {
                QList<TextRun> runs;
                spendAllowance([&](const QDeadlineTimer& deadline) {
                    // The layout is looked up by index when the piece is drawn, not captured when
                    // the line is built.
                    const StyledLineLayout& line = *m_lines.at(index);
                    runs = m_text.highlights(index, line.line().text, from, to, deadline);
                });
                return runs;
            };
            StyledLine line;
            // A split line is styled without highlights here, but that work still counts against
            // the allowance.
            spendAllowance([&](const QDeadlineTimer&) { line = m_text.lineWithoutHighlights(index); });
            entry = std::make_unique<StyledLineLayout>(std::move(line), m_settings, std::move(highlights));
        } else {
            StyledLine line;
            spendAllowance([&](const QDeadlineTimer& deadline) { line = m_text.line(index, deadline); });
            entry = std::make_unique<StyledLineLayout>(std::move(line), m_settings);
        }
    }
    // The tick records use order, which trim() compares against m_lastTrim.
    entry->touch(++m_tick);
    return *entry;
}

template <typename Work> void LineLayoutCache::spendAllowance(Work&& work)
{
    // What the allowance leaves, measured as spent (the styling too).
    constexpr qint64 allowance = qint64(LogRenderer::highlightMilliseconds) * 1'000'000;
    QElapsedTimer spent;
    spent.start();
    const qint64 left = allowance - m_highlightNanoseconds;
    // With the allowance used up, the default QDeadlineTimer is already expired, so the work gets
    // no time for highlights. With 3 ms left, the deadline is 3,000,000 ns away.
    const QDeadlineTimer deadline = left > 0 ? QDeadlineTimer(std::chrono::nanoseconds(left)) : QDeadlineTimer();
    work(deadline);
    m_highlightNanoseconds += spent.nsecsElapsed();
}

void LineLayoutCache::trim()
{
    // Pieces of long lines that went out of sight are freed first.
    qsizetype held = 0;
    for (const auto& [index, entry] : m_lines) {
        if (entry->pieceCount() > 1)
            entry->releaseLayoutsOlderThan(m_lastTrim + 1);
        held += entry->heldCharacters();
    }
    if (m_lines.size() > maxLines || held > maxHeldCharacters) {
        std::vector<std::pair<quint64, qsizetype>> byAge;
        byAge.reserve(m_lines.size());
        for (const auto& [index, entry] : m_lines)
            byAge.emplace_back(entry->lastUse(), index);
        std::sort(byAge.begin(), byAge.end());
        for (const auto& [lastUse, index] : byAge) {
            // Eviction goes oldest first until both counts fall to three quarters of their limits:
            // 1536 lines and 786432 characters. A line used since the last trim is never dropped,
            // even if the cache stays over budget.
            const bool over = m_lines.size() > maxLines * 3 / 4 || held > maxHeldCharacters * 3 / 4;
            if (!over || lastUse > m_lastTrim)
                break;
            const auto found = m_lines.find(index);
            held -= found->second->heldCharacters();
            m_dropped += found->second->laidOutCharacters();
            m_lines.erase(found);
        }
    }
    m_lastTrim = m_tick;
    // Each trim starts a fresh allowance for the highlights of the next paint.
    m_highlightNanoseconds = 0;
}

qint64 LineLayoutCache::laidOutCharacters() const
{
    qint64 total = m_dropped;
    for (const auto& [index, entry] : m_lines)
        total += entry->laidOutCharacters();
    return total;
}

void LineLayoutCache::dropAll()
{
    for (const auto& [index, entry] : m_lines)
        m_dropped += entry->laidOutCharacters();
    m_lines.clear();
}
