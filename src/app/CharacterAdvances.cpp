/*
 * Predicts where an unwrapped QTextLayout row ends for a text by adding up per-character advances
 * in 1/64 pixel, with TABs snapping to the next stop. The constructor measures the TAB interval
 * once. endOf first calls measure, which lays out each newly seen character once. It does this in
 * a sample string, in forward and reversed order, and stores the advance in a table indexed by
 * UTF-16 unit, or a marker when the two orders disagree. endOf then walks the text and gives up on
 * any character outside standsAlone or marked as depending on its neighbours.
 */
#include "CharacterAdvances.h"

#include "StyledLineLayout.h"

#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Both markers are negative, so endOf rejects either with one `< 0` test.
constexpr int notMeasured = -1;
constexpr int dependsOnNeighbours = -2;

// Pixels to 1/64 units, rounded to nearest: 7.3 px gives 467.2, stored as 467.
qint64 fixed(qreal x)
{
    return std::llround(x * 64);
}

// One unwrapped row of `text` in `font`.
QTextLine laidOutRow(QTextLayout& layout, qreal tabStopDistance)
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tabStopDistance);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine row = layout.createLine();
    if (row.isValid())
        row.setLineWidth(1e6);
    layout.endLayout();
    return row;
}

} // namespace

CharacterAdvances::CharacterAdvances(const QFont& font, qreal tabStopDistance)
    : m_font(font)
    , m_advances(0x10000, notMeasured)
{
    // A TAB at the row's start reaches the first stop: the interval as the
    // layout counts it.
    QTextLayout layout(QStringLiteral("\t"), m_font);
    const QTextLine row = laidOutRow(layout, tabStopDistance);
    // cursorToX(1) is the x just after the TAB, which is the first stop. An invalid row leaves 0,
    // and endOf then returns nothing for every text.
    m_tab = row.isValid() ? fixed(row.cursorToX(1)) : 0;
}

bool CharacterAdvances::standsAlone(char16_t c)
{
    auto in = [c](char16_t from, char16_t to) { return c >= from && c <= to; };
    return in(0x20, 0x7E) || (in(0xA0, 0x24F) && c != 0xAD) || in(0x391, 0x3C9) || in(0x400, 0x45F)
        || in(0x3001, 0x303F) || in(0x3041, 0x3096) || in(0x30A1, 0x30FA) || in(0x4E00, 0x9FFF) || in(0xAC00, 0xD7A3)
        || in(0xFF01, 0xFF60) || c == 0xFFFD;
}

qint64 CharacterAdvances::tabStopAfter(qint64 x) const
{
    // As the layout divides in fixed point: rounded to 1/64, then truncated.
    const qint64 stops = ((x * 64 + m_tab / 2) / m_tab) >> 6;
    return (stops + 1) * m_tab;
}

void CharacterAdvances::measure(QStringView text)
{
    QString unknown;
    for (const QChar character : text) {
        // Looked up by the unit StyledLineLayout::displayedUnit returns for it, the same as endOf
        // uses.
        const char16_t c = StyledLineLayout::displayedUnit(character.unicode());
        if (c != u'\t' && standsAlone(c) && m_advances[c] == notMeasured) {
            // Marking it 0 keeps a repeated character out of the sample; the loop at the end
            // overwrites it.
            m_advances[c] = 0; // listed once
            unknown.append(QChar(c));
        }
    }
    if (unknown.isEmpty())
        return;
    // Laid out in two orders: a character whose advance changes with its
    // neighbours (one that no font has, drawn as a box) is never added up.
    const auto advancesIn = [this](const QString& sample) {
        QTextLayout layout(sample, m_font);
        // The sample holds no TAB, so the stop distance passed here does not change any advance.
        const QTextLine row = laidOutRow(layout, 80);
        std::vector<int> advances(static_cast<size_t>(sample.size()), notMeasured);
        for (int i = 0; row.isValid() && i < sample.size(); ++i)
            advances[static_cast<size_t>(i)] = static_cast<int>(fixed(row.cursorToX(i + 1)) - fixed(row.cursorToX(i)));
        return advances;
    };
    QString reversed = unknown;
    std::reverse(reversed.begin(), reversed.end());
    const std::vector<int> forward = advancesIn(unknown);
    const std::vector<int> backward = advancesIn(reversed);
    const size_t count = forward.size();
    for (size_t i = 0; i < count; ++i) {
        // Character i of the forward sample sits at count-1-i in the reversed one. For "ab", 'a'
        // is index 0 forward and index 1 in "ba".
        const bool alone = forward[i] == backward[count - 1 - i];
        m_advances[unknown[static_cast<qsizetype>(i)].unicode()] = alone ? forward[i] : dependsOnNeighbours;
    }
}

std::optional<qint64> CharacterAdvances::endOf(QStringView text, qint64 x)
{
    if (m_tab <= 0)
        return std::nullopt;
    // After this, every standsAlone character of `text` has a table entry other than notMeasured.
    measure(text);
    for (const QChar character : text) {
        const char16_t c = StyledLineLayout::displayedUnit(character.unicode());
        if (c == u'\t') {
            x = tabStopAfter(x);
            continue;
        }
        if (!standsAlone(c) || m_advances[c] < 0)
            return std::nullopt;
        x += m_advances[c];
    }
    return x;
}
