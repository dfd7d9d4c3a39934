#pragma once

#include "LogTextGeometry.h"
#include "TextPosition.h"

#include <QStringView>

#include <utility>

// Where keys and click gestures take a place in the text of a log view: by
// user-perceived character, word, row, row end, and the word or line under
// the pointer.
class LogTextNavigation
{
public:
    explicit LogTextNavigation(LogTextGeometry& geometry);

    TextPosition nextCharacter(const TextPosition& position);
    TextPosition previousCharacter(const TextPosition& position);
    TextPosition nextWord(const TextPosition& position);
    TextPosition previousWord(const TextPosition& position);
    // `rows` rows down (up when negative), as near the same x as the rows allow.
    TextPosition rowsAway(const TextPosition& position, int rows);
    // One row up; from the first row, the start of the text (Shift+Up in a text area).
    TextPosition rowAbove(const TextPosition& position);
    // The start or end of the row on screen, where Home and End go in a text area.
    TextPosition rowEdge(const TextPosition& position, bool end);

    // The nearest place at or before (after) `position` that splits no
    // user-perceived character.
    TextPosition characterBoundary(const TextPosition& position, bool after);

    // The word under a place, and its line with the line feed.
    std::pair<TextPosition, TextPosition> wordSpanAt(const TextPosition& position);
    std::pair<TextPosition, TextPosition> lineSpanAt(const TextPosition& position) const;

private:
    // The characters shown of a line, its line feed left out.
    QStringView lineText(qsizetype line);

    LogTextGeometry& m_geometry;
};
