#pragma once

#include <QFont>
#include <QStringView>

#include <optional>
#include <vector>

// Where an unwrapped text layout places the end of a text, found by adding
// up the advances of its characters rather than by shaping it. Only
// characters that a layout places on their own, whatever stands around them
// (ASCII, Latin, Greek and Cyrillic letters, CJK, kana, Hangul, TAB), are
// added up; each is measured once, in a layout. Positions are in 1/64 of a
// pixel, as a layout counts them.
class CharacterAdvances
{
public:
    CharacterAdvances(const QFont& font, qreal tabStopDistance);

    // Where a layout of `text` ends when it starts at `x` on a row whose TAB
    // stops fall every tabInterval() from the row's start. Nothing when
    // `text` holds a character whose place depends on its neighbours.
    std::optional<qint64> endOf(QStringView text, qint64 x);
    // The next TAB stop after `x`, as a layout rounds it.
    qint64 tabStopAfter(qint64 x) const;
    qint64 tabInterval() const { return m_tab; }

    // True for a character placed on its own.
    static bool standsAlone(char16_t c);

private:
    // Measures the characters of `text` not measured yet.
    void measure(QStringView text);

    QFont m_font;
    qint64 m_tab = 0;
    std::vector<int> m_advances; // by UTF-16 unit; -1 when not measured
};
