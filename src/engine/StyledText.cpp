/*
 * Builds rendered log text in two forms: on demand, where keepFrom records which log lines a
 * renderer keeps and line() styles each one only when asked, and styled beforehand, where
 * appended() stores finished lines. filtered and withLinesFrom set up the on-demand form, and
 * segments map each run of kept lines to the renderer that kept them, found again by rendererOf
 * with a binary search. m_identity ties a text to the copies derived from it, which extends()
 * combines with shared storage to tell a view that it can just append the difference.
 */
#include "StyledText.h"

#include "CodeUnitSearch.h"
#include "LogRenderer.h"

#include <algorithm>
#include <iterator>
#include <limits>

// Each text made here gets a fresh identity, so extends() never matches it with an unrelated text.
StyledText::StyledText()
    : m_identity(std::make_shared<const int>(0))
{ }

StyledText::StyledText(double fontSize, bool wrapLines)
    : m_identity(std::make_shared<const int>(0))
    , m_fontSize(fontSize)
    , m_wrapLines(wrapLines)
{ }

StyledText StyledText::filtered(const LogLines& lines, std::shared_ptr<const LogRenderer> renderer)
{
    StyledText text(renderer->settings().fontSize, renderer->settings().wrapLines);
    text.m_onDemand = true;
    text.m_lines = lines;
    text.keepFrom(0, std::move(renderer));
    return text;
}

StyledText StyledText::withLinesFrom(
    const LogLines& lines, qsizetype from, std::shared_ptr<const LogRenderer> renderer) const
{
    // The kept positions are reused only when this text is on demand and `lines` shares its
    // storage, unchanged or grown; otherwise the result starts empty, so no position points at a
    // different log's line.
    const bool continues
        = m_onDemand && m_lines.size() <= lines.size() && (m_lines.isEmpty() || m_lines.sharesStorageWith(lines));
    StyledText result = continues ? *this : StyledText();
    result.m_onDemand = true;
    result.m_fontSize = renderer->settings().fontSize;
    result.m_wrapLines = renderer->settings().wrapLines;
    result.m_lines = lines;
    result.keepFrom(from, std::move(renderer));
    return result;
}

void StyledText::keepFrom(qsizetype from, std::shared_ptr<const LogRenderer> renderer)
{
    // Positions are stored as quint32, so the log may hold at most 2^32-1 lines.
    Q_ASSERT(m_lines.size() <= qsizetype(std::numeric_limits<quint32>::max()));
    const qsizetype keptBefore = m_kept.size();
    const LogRenderer& keeper = *renderer;
    const QDeadlineTimer deadline = LogRenderer::renderDeadline();
    for (qsizetype i = from; i < m_lines.size(); ++i) {
        const LogLine& line = m_lines.at(i);
        const LogRenderer::Verdict verdict = keeper.test(line, deadline);
        if (verdict == LogRenderer::Verdict::hidden)
            continue;
        // The index recorded is the one this line is about to get in m_kept, so m_unverified stays
        // ascending, as the binary searches in line() and highlights() need.
        if (verdict == LogRenderer::Verdict::keptUnverified)
            m_unverified.append(static_cast<quint32>(m_kept.size()));
        m_kept.append(static_cast<quint32>(i));
        // A rendered line is its number, a TAB, its text and one line feed.
        m_lineFeeds += 1 + CodeUnitSearch::count(line.text(), u'\n');
    }
    // A segment opens only when lines were kept and the renderer differs from the last one; two
    // calls with one renderer leave a single segment starting at 0.
    if (m_kept.size() > keptBefore && (m_segments.isEmpty() || m_segments.constLast().renderer != renderer))
        m_segments.append(Segment { keptBefore, std::move(renderer) });
}

const LogRenderer& StyledText::rendererOf(qsizetype index) const
{
    // The last segment that starts at or before `index`; mostly the only one.
    const auto after = std::upper_bound(m_segments.begin(), m_segments.end(), index,
        [](qsizetype kept, const Segment& segment) { return kept < segment.firstKept; });
    return *std::prev(after)->renderer;
}

StyledText StyledText::appended(std::vector<StyledLine> more) const
{
    Q_ASSERT(!m_onDemand);
    StyledText result = *this;
    for (StyledLine& line : more) {
        // Lines styled beforehand carry their own terminators in their text, so only the line
        // feeds found there are counted, with no extra one as in keepFrom.
        result.m_lineFeeds += CodeUnitSearch::count(line.text, u'\n');
        result.m_styled.append(std::move(line));
    }
    return result;
}

StyledLine StyledText::line(qsizetype index) const
{
    return line(index, LogRenderer::highlightDeadline());
}

StyledLine StyledText::line(qsizetype index, const QDeadlineTimer& highlightDeadline) const
{
    if (m_onDemand) {
        const LogLine& shown = m_lines.at(m_kept.at(index));
        // No time left: no search at all (the plain text search has no deadline of its own).
        if (highlightDeadline.hasExpired()
            || std::binary_search(m_unverified.begin(), m_unverified.end(), quint32(index)))
            return rendererOf(index).renderLine(shown, LogRenderer::Highlighting::none);
        return rendererOf(index).renderLine(shown, highlightDeadline);
    }
    return m_styled.at(index);
}

StyledLine StyledText::lineWithoutHighlights(qsizetype index) const
{
    if (m_onDemand)
        return rendererOf(index).renderLine(m_lines.at(m_kept.at(index)), LogRenderer::Highlighting::none);
    return m_styled.at(index);
}

QList<TextRun> StyledText::highlights(
    qsizetype index, const QString& rendered, int from, int to, const QDeadlineTimer& deadline) const
{
    if (!m_onDemand || std::binary_search(m_unverified.begin(), m_unverified.end(), quint32(index)))
        return {};
    return rendererOf(index).highlightsIn(rendered, from, to, deadline);
}

qsizetype StyledText::lineLength(qsizetype index) const
{
    if (!m_onDemand)
        return m_styled.at(index).text.size();
    // "number TAB text LF"
    const LogLine& line = m_lines.at(m_kept.at(index));
    const qint64 number = line.number();
    // The start counts the first digit, plus the sign when negative: for -123 it is 2, then 123
    // becomes 12 and 1, giving 4 digits; with text "abc" the length is 4+1+3+1 = 9. Negating as
    // quint64 keeps the smallest qint64 from overflowing.
    qsizetype digits = number < 0 ? 2 : 1;
    for (quint64 value = number < 0 ? 0 - static_cast<quint64>(number) : static_cast<quint64>(number); value >= 10;
         value /= 10)
        ++digits;
    return digits + 1 + line.text().size() + 1;
}

bool StyledText::extends(const StyledText& older) const
{
    if (m_identity != older.m_identity || lineCount() < older.lineCount() || m_fontSize != older.m_fontSize
        || m_wrapLines != older.m_wrapLines)
        return false;
    if (older.isEmpty())
        return true;
    // A copy that branched off from an older one (see AppendOnlyList) has lines of its own.
    return m_onDemand ? m_kept.sharesStorageWith(older.m_kept) : m_styled.sharesStorageWith(older.m_styled);
}

QString StyledText::toPlainText() const
{
    QString text;
    // Each line is fully styled just to take its text, which already ends in its line feed.
    for (qsizetype i = 0; i < lineCount(); ++i)
        text += line(i).text;
    return text;
}
