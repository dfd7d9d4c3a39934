#include "StyledLineLayout.h"

#include "CharacterAdvances.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Unwrapped rows are never cut: wider than any piece can be.
constexpr qreal unwrappedRowWidth = 1e6;

int shownLength(const QString& text)
{
    const auto size = static_cast<int>(text.size());
    return text.endsWith(u'\n') ? size - 1 : size;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Union-find over segments: the first segment at or after `index` that no
// layer has claimed yet.
int nextFree(std::vector<int>& next, int index)
{
    int root = index;
    while (next[static_cast<size_t>(root)] != root)
        root = next[static_cast<size_t>(root)];
    while (next[static_cast<size_t>(index)] != root) {
        const int following = next[static_cast<size_t>(index)];
        next[static_cast<size_t>(index)] = root;
        index = following;
    }
    return root;
}

} // namespace

StyledLineLayout::StyledLineLayout(StyledLine line, const Settings& settings, Highlights highlights)
    : m_line(std::move(line))
    , m_settings(settings)
    , m_length(shownLength(m_line.text))
    , m_highlights(std::move(highlights))
{
    cutIntoPieces();
}

StyledLineLayout::~StyledLineLayout() = default;

void StyledLineLayout::cutIntoPieces()
{
    if (isWrapped() && m_length > pieceLength) {
        cutIntoRows();
        return;
    }
    const int step = pieceLength;
    const QString& text = m_line.text;
    int start = 0;
    do {
        int end = m_length;
        if (m_length - start > step) {
            end = start + step;
            // Prefer ending a piece after a TAB, so that the next one starts
            // at a TAB stop, as its own layout places its TABs; else after a
            // blank, where a row may break anyway.
            const int lowest = end - step / 4;
            const int afterTab = static_cast<int>(QStringView(text).sliced(lowest, end - lowest).lastIndexOf(u'\t'));
            int at = end;
            while (at > lowest && !isBlank(text[at - 1]))
                --at;
            if (afterTab >= 0)
                end = lowest + afterTab + 1;
            else if (at > lowest)
                end = at;
            // Never between a character and its marks or its second half.
            while (end > lowest && (text[end].isLowSurrogate() || text[end].isMark()))
                --end;
        }
        Piece piece;
        piece.start = start;
        piece.end = end;
        piece.cut = start;
        m_pieces.push_back(std::move(piece));
        start = end;
    } while (start < m_length);
}

void StyledLineLayout::cutIntoRows()
{
    // Piece 0 ends where the last row of a layout of its first characters
    // starts. The others are cut whole rows of monospaced cells after it,
    // and start where a layout from the piece before, up to a row past their
    // cut, starts its last row (placed when first asked for).
    const int perRow = cellsPerRow();
    const int step = std::max(perRow, pieceLength / perRow * perRow);
    const QString& text = m_line.text;
    auto cutAt = [&](int at) { return at < m_length && text[at - 1].isHighSurrogate() ? at - 1 : at; };
    const int first = lastRowStart(0, cutAt(std::min(m_length, step)));
    for (int cut = 0; cut < m_length; cut = cut == 0 ? first : cutAt(std::min(m_length, cut + step))) {
        Piece piece;
        piece.start = cut;
        piece.cut = cut;
        piece.placed = cut == 0 || cut == first;
        m_pieces.push_back(std::move(piece));
    }
    for (size_t i = 0; i < m_pieces.size(); ++i)
        m_pieces[i].end = i + 1 < m_pieces.size() ? m_pieces[i + 1].start : m_length;
}

int StyledLineLayout::cellsPerRow() const
{
    if (m_settings.cellWidth <= 0)
        return pieceLength;
    return std::max(1, static_cast<int>(m_settings.wrapWidth / m_settings.cellWidth));
}

void StyledLineLayout::place(int index)
{
    Piece& piece = m_pieces[static_cast<size_t>(index)];
    if (piece.placed)
        return;
    piece.placed = true;
    // The first pieces are laid out from the start of the one before, as one
    // layout of the line would break them; further on, from its cut, which a
    // line of cells of one width shares with that layout, and which other
    // text leaves behind within a few rows.
    const Piece& previous = m_pieces[static_cast<size_t>(index) - 1];
    const int from = index <= chainedPieces ? pieceStart(index - 1) : previous.cut;
    const int start = lastRowStart(from, std::min(m_length, piece.cut + cellsPerRow()));
    piece.start = std::max(start, previous.cut + 1);
    m_pieces[static_cast<size_t>(index) - 1].end = piece.start;
}

int StyledLineLayout::lastRowStart(int from, int to)
{
    qreal height = 0;
    qreal width = 0;
    const std::unique_ptr<QTextLayout> layout = laidOut(from, to, height, width);
    if (layout->lineCount() < 2)
        return to;
    return from + layout->lineAt(layout->lineCount() - 1).textStart();
}

int StyledLineLayout::pieceStart(int index)
{
    place(index);
    return m_pieces[static_cast<size_t>(index)].start;
}

int StyledLineLayout::pieceEnd(int index)
{
    if (index + 1 < pieceCount())
        place(index + 1);
    return m_pieces[static_cast<size_t>(index)].end;
}

int StyledLineLayout::pieceAt(int column)
{
    // A piece starts less than a piece away from where it was cut.
    const auto after = std::upper_bound(
        m_pieces.begin(), m_pieces.end(), column, [](int value, const Piece& piece) { return value < piece.cut; });
    const int index = std::max(0, static_cast<int>(after - m_pieces.begin()) - 1);
    if (index > 0 && column < pieceStart(index))
        return index - 1;
    return index + 1 < pieceCount() && column >= pieceStart(index + 1) ? index + 1 : index;
}

QTextLayout& StyledLineLayout::layout(int index)
{
    Piece& piece = m_pieces[static_cast<size_t>(index)];
    piece.lastUse = m_tick;
    if (!piece.layout) {
        place(index);
        pieceEnd(index);
        build(piece);
    }
    return *piece.layout;
}

QList<QTextLayout::FormatRange> StyledLineLayout::formatsOf(int from, int to, bool withHighlights)
{
    // The layers over the range, from its start, in their order: the same
    // ranges as those of the whole line cut to it.
    StyledLine range;
    auto add = [&](const TextRun& run) {
        const qint64 start = std::max<qint64>(run.start, from);
        const qint64 end = std::min<qint64>(qint64(run.start) + run.length, to);
        if (start >= end)
            return;
        TextRun cut = run;
        cut.start = static_cast<int>(start - from);
        cut.length = static_cast<int>(end - start);
        range.runs.append(cut);
    };
    for (const TextRun& run : m_line.runs)
        add(run);
    if (withHighlights && m_highlights) {
        for (const TextRun& run : m_highlights(from, to))
            add(run);
    }
    return formatRanges(range, to - from);
}

std::unique_ptr<QTextLayout> StyledLineLayout::laidOut(int from, int to, qreal& height, qreal& width, bool styled)
{
    const int length = to - from;
    auto layout
        = std::make_unique<QTextLayout>(displayText(QStringView(m_line.text).sliced(from, length)), m_settings.font);
    layout->setTextOption(textOption(from, to));
    layout->setFormats(formatsOf(from, to, styled));
    // The glyphs stay with the layout: painting it again shapes nothing.
    layout->setCacheEnabled(true);

    layout->beginLayout();
    qreal y = 0;
    width = 0;
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLineWidth(isWrapped() ? m_settings.wrapWidth : unwrappedRowWidth);
        row.setPosition(QPointF(0, y));
        y += row.height();
        width = std::max(width, row.naturalTextWidth());
    }
    layout->endLayout();
    height = y;
    m_laidOut += length;
    return layout;
}

void StyledLineLayout::build(Piece& piece)
{
    qreal y = 0;
    qreal width = 0;
    auto layout = laidOut(piece.start, piece.end, y, width, true);
    const int length = piece.end - piece.start;
    piece.height = y > 0 ? y : QFontMetricsF(m_settings.font).height();
    piece.rows = std::max(1, layout->lineCount());
    piece.layout = std::move(layout);
    m_held += length;
}

qreal StyledLineLayout::unitHeight(int unit)
{
    // Unwrapped, the row is as high as its first piece.
    const int index = isWrapped() ? unit : 0;
    if (m_pieces[static_cast<size_t>(index)].height < 0)
        layout(index);
    return m_pieces[static_cast<size_t>(index)].height;
}

QTextOption StyledLineLayout::textOption(int start, int end)
{
    QTextOption option;
    option.setWrapMode(isWrapped() ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(m_settings.tabStopDistance);
    // Wrapped, every row starts at the left edge, as the first does: each
    // piece keeps the tab stops of the whole line.
    if (start != 0 && !isWrapped()) {
        // Unwrapped, a piece that starts after a TAB starts at a stop, and
        // its own stops fall where the line's do. Another one that holds a
        // TAB gets the line's stops moved to its start.
        const QStringView text = QStringView(m_line.text).sliced(start, end - start);
        const qsizetype tabs = text.count(u'\t');
        if (tabs == 0 || m_line.text[start - 1] == u'\t')
            return option;
        const int piece = pieceAt(start);
        const qint64 startX = pieceEndX(piece - 1);
        const qint64 interval = advances().tabInterval();
        // Enough stops for every TAB and the widest other characters.
        const qint64 reach
            = startX + (tabs + 2) * interval + qint64(text.size() - tabs) * std::llround(3 * m_settings.cellWidth * 64);
        QList<QTextOption::Tab> stops;
        for (qint64 stop = advances().tabStopAfter(startX); stop <= reach; stop += interval)
            stops.append(QTextOption::Tab(qreal(stop - startX) / 64, QTextOption::LeftTab));
        option.setTabs(stops);
        return option;
    }
    // The TAB after a line number leaves at least one cell of blank before the
    // text: when the number ends closer than that to a stop, the TAB goes on
    // to the next one.
    const QString& text = m_line.text;
    int digits = 0;
    while (digits < m_length && text[digits] >= u'0' && text[digits] <= u'9')
        ++digits;
    if (digits == 0 || digits >= m_length || text[digits] != u'\t')
        return option;
    const qreal numberEnd = QFontMetricsF(m_settings.font).horizontalAdvance(text.left(digits));
    const qreal interval = m_settings.tabStopDistance;
    const qreal stop = std::ceil((numberEnd + m_settings.cellWidth) / interval) * interval;
    option.setTabs({ QTextOption::Tab(stop, QTextOption::LeftTab) });
    return option;
}

qreal StyledLineLayout::rowHeight(const QFont& font)
{
    QTextLayout layout(QStringLiteral("x"), font);
    layout.beginLayout();
    const QTextLine row = layout.createLine();
    layout.endLayout();
    return row.isValid() ? row.height() : QFontMetricsF(font).height();
}

int StyledLineLayout::estimatedRows(qsizetype length, const Settings& settings)
{
    if (settings.wrapWidth <= 0 || length <= 0)
        return 1;
    const double perRow = std::max(1.0, std::floor(settings.wrapWidth / std::max<qreal>(1, settings.cellWidth)));
    return std::max(1, static_cast<int>(std::ceil(static_cast<double>(length) / perRow)));
}

int StyledLineLayout::unitRows(int unit) const
{
    if (!isWrapped())
        return 1;
    const Piece& piece = m_pieces[static_cast<size_t>(unit)];
    return piece.rows > 0 ? piece.rows : estimatedRows(piece.end - piece.start, m_settings);
}

int StyledLineLayout::scrollerRows(int unit)
{
    if (!isWrapped())
        return 1;
    if (pieceCount() == 1) {
        layout(0);
        return unitRows(0);
    }
    const size_t index = static_cast<size_t>(unit);
    const int end = index + 1 < m_pieces.size() ? m_pieces[index + 1].cut : m_length;
    return estimatedRows(end - m_pieces[index].cut, m_settings);
}

int StyledLineLayout::scrollerRowCount()
{
    int rows = 0;
    for (int unit = 0; unit < unitCount(); ++unit)
        rows += scrollerRows(unit);
    return rows;
}

qreal StyledLineLayout::pieceX(int piece)
{
    return piece == 0 ? 0 : qreal(pieceEndX(piece - 1)) / 64;
}

qreal StyledLineLayout::width()
{
    return qreal(pieceEndX(pieceCount() - 1)) / 64;
}

qint64 StyledLineLayout::pieceEndX(int index)
{
    // Each piece starts where the one before it ends; the ends are found in
    // order, once.
    while (static_cast<int>(m_pieceEnds.size()) <= index) {
        const int next = static_cast<int>(m_pieceEnds.size());
        const qint64 startX = next == 0 ? 0 : m_pieceEnds.back();
        m_pieceEnds.push_back(startX + measuredWidth(next, startX));
    }
    return m_pieceEnds[static_cast<size_t>(index)];
}

CharacterAdvances& StyledLineLayout::advances()
{
    if (!m_advances)
        m_advances = std::make_unique<CharacterAdvances>(m_settings.font, m_settings.tabStopDistance);
    return *m_advances;
}

bool StyledLineLayout::setsBoldIn(int from, int to) const
{
    return std::any_of(m_line.runs.cbegin(), m_line.runs.cend(),
        [&](const TextRun& run) { return run.setsBold && run.start < to && qint64(run.start) + run.length > from; });
}

qint64 StyledLineLayout::measuredWidth(int index, qint64 startX)
{
    Piece& piece = m_pieces[static_cast<size_t>(index)];
    const auto rowEnd = [](const QTextLayout& layout, int length) {
        return layout.lineCount() > 0 ? std::llround(layout.lineAt(0).cursorToX(length) * 64) : 0;
    };
    const int length = piece.end - piece.start;
    // The first piece holds the line number's own TAB stop: laid out as drawn.
    if (index == 0)
        return rowEnd(layout(0), length);
    if (!setsBoldIn(piece.start, piece.end)) {
        const QStringView text = QStringView(m_line.text).sliced(piece.start, length);
        if (const std::optional<qint64> end = advances().endOf(text, startX))
            return *end - startX;
    }
    if (piece.layout)
        return rowEnd(*piece.layout, length);
    if (m_measuringNanoseconds > qint64(measuringMilliseconds) * 1'000'000)
        return std::llround(length * m_settings.cellWidth * 64);
    QElapsedTimer spent;
    spent.start();
    qreal height = 0;
    qreal width = 0;
    const qint64 end = rowEnd(*laidOut(piece.start, piece.end, height, width), length);
    m_measuringNanoseconds += spent.nsecsElapsed();
    return end;
}

void StyledLineLayout::releaseLayoutsOlderThan(quint64 tick)
{
    for (Piece& piece : m_pieces) {
        if (piece.layout && piece.lastUse < tick) {
            piece.layout.reset();
            m_held -= piece.end - piece.start;
        }
    }
}

QList<QTextLayout::FormatRange> StyledLineLayout::formatRanges(const StyledLine& line, int length)
{
    QList<QTextLayout::FormatRange> result;
    if (length <= 0 || line.runs.isEmpty())
        return result;

    auto clamped = [length](const TextRun& run) {
        const qint64 end = qint64(run.start) + run.length;
        return std::pair { std::clamp(run.start, 0, length), static_cast<int>(std::clamp<qint64>(end, 0, length)) };
    };
    std::vector<int> cuts { 0, length };
    cuts.reserve(static_cast<size_t>(line.runs.size()) * 2 + 2);
    for (const TextRun& run : line.runs) {
        const auto [start, end] = clamped(run);
        if (start < end) {
            cuts.push_back(start);
            cuts.push_back(end);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const int segments = static_cast<int>(cuts.size()) - 1;

    struct Attributes
    {
        QColor foreground;
        QColor background;
        bool setsBold = false;
        bool bold = false;
    };
    std::vector<Attributes> values(static_cast<size_t>(segments));
    // Later layers win: walking them from the last, each attribute of a
    // segment is taken by the first layer that sets it, and never again.
    std::vector<int> freeForeground(static_cast<size_t>(segments) + 1);
    std::iota(freeForeground.begin(), freeForeground.end(), 0);
    std::vector<int> freeBackground = freeForeground;
    std::vector<int> freeBold = freeForeground;
    auto claim = [&](std::vector<int>& free, int from, int to, auto&& set) {
        for (int segment = nextFree(free, from); segment < to; segment = nextFree(free, segment + 1)) {
            set(values[static_cast<size_t>(segment)]);
            free[static_cast<size_t>(segment)] = segment + 1;
        }
    };
    for (auto run = line.runs.crbegin(); run != line.runs.crend(); ++run) {
        const auto [start, end] = clamped(*run);
        if (start >= end)
            continue;
        const auto from = static_cast<int>(std::lower_bound(cuts.begin(), cuts.end(), start) - cuts.begin());
        const auto to = static_cast<int>(std::lower_bound(cuts.begin(), cuts.end(), end) - cuts.begin());
        if (run->foreground.isValid())
            claim(freeForeground, from, to, [&](Attributes& a) { a.foreground = run->foreground; });
        if (run->background.isValid())
            claim(freeBackground, from, to, [&](Attributes& a) { a.background = run->background; });
        if (run->setsBold) {
            claim(freeBold, from, to, [&](Attributes& a) {
                a.setsBold = true;
                a.bold = run->bold;
            });
        }
    }

    for (int segment = 0; segment < segments; ++segment) {
        const Attributes& value = values[static_cast<size_t>(segment)];
        if (!value.foreground.isValid() && !value.background.isValid() && !value.setsBold)
            continue;
        QTextCharFormat format;
        if (value.foreground.isValid())
            format.setForeground(value.foreground);
        if (value.background.isValid())
            format.setBackground(value.background);
        if (value.setsBold)
            format.setFontWeight(value.bold ? QFont::Bold : QFont::Normal);
        const int start = cuts[static_cast<size_t>(segment)];
        const int end = cuts[static_cast<size_t>(segment) + 1];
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

QString StyledLineLayout::displayText(QStringView text)
{
    QString shown = text.toString();
    for (QChar& character : shown)
        character = QChar(displayedUnit(character.unicode()));
    return shown;
}

char16_t StyledLineLayout::displayedUnit(char16_t code)
{
    const bool control = (code < 0x20 && code != u'\t') || code == 0x7F || code == 0x85;
    const bool separator = code == 0x2028 || code == 0x2029;
    const bool nonCharacter = (code >= 0xFDD0 && code <= 0xFDEF) || code == 0xFFFE || code == 0xFFFF;
    if (control || separator || nonCharacter || code == 0xFFFC)
        return QChar::ReplacementCharacter;
    return code;
}
