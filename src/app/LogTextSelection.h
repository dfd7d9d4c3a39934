#pragma once

#include "StyledText.h"
#include "TextPosition.h"

#include <QList>
#include <QStringView>
#include <QTextLayout>

#include <utility>

// The selection of a log view: an anchor that stays and a cursor that moves,
// as places between characters of the shown text, and the steps they move by:
// user-perceived characters, words and lines.
class LogTextSelection
{
public:
    // What a drag extends by: after a press, a double or a triple click.
    enum class Granularity { character, word, line };

    TextPosition anchor() const { return m_anchor; }
    TextPosition cursor() const { return m_cursor; }
    TextPosition start() const { return std::min(m_anchor, m_cursor); }
    TextPosition end() const { return std::max(m_anchor, m_cursor); }
    bool isEmpty() const { return m_anchor == m_cursor; }

    // Both ends at `position`: nothing selected.
    void collapse(const TextPosition& position) { m_anchor = m_cursor = position; }
    void select(const TextPosition& anchor, const TextPosition& cursor);
    void moveCursor(const TextPosition& position) { m_cursor = position; }

    // A gesture that selects `from`..`to` (a word, a line) and then extends,
    // by the same granularity, to wherever dragTo() takes it.
    void startGesture(Granularity granularity, const TextPosition& from, const TextPosition& to);
    Granularity granularity() const { return m_granularity; }
    // The cursor follows a drag to the span [from, to) under the pointer.
    void dragTo(const TextPosition& from, const TextPosition& to);

    // The selected characters of `text` as shown: numbers, TABs and LFs included.
    QString text(const StyledText& shown) const;
    // The selected part of `line` in [from, to), as a format range from `from`.
    QList<QTextLayout::FormatRange> ranges(qsizetype line, int from, int to, const QTextCharFormat& format) const;
    // The line feed after `line` (of `length` characters) is selected.
    bool lineFeedSelected(qsizetype line, int length) const;

    // Steps in a line's text, column to column; they stop at its ends.
    static int nextCharacter(QStringView text, int column);
    static int previousCharacter(QStringView text, int column);
    // As in a standard text area: over the rest of a word (or of a row of
    // separators) and the blanks after it; back over blanks and the run
    // before them. A word is as long as it is: the step scans it once.
    static int nextWord(QStringView text, int column);
    static int previousWord(QStringView text, int column);
    // What a double-click at `column` selects, as in a standard text area: a
    // run of characters that are neither blanks nor word separators, or a run
    // of separators; never a part of a user-perceived character.
    static std::pair<int, int> wordAt(QStringView text, int column);
    // The nearest boundary of a user-perceived character at or before (at or
    // after) `column`.
    static int characterStart(QStringView text, int column);
    static int characterEnd(QStringView text, int column);

private:
    TextPosition m_anchor;
    TextPosition m_cursor;
    Granularity m_granularity = Granularity::character;
    TextPosition m_gestureFrom;
    TextPosition m_gestureTo;
};
