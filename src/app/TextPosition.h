#pragma once

#include <QtGlobal>

#include <compare>

// A place between two characters of the shown text: a line and a column in
// that line's text ("number TAB text LF"). The place after the last line
// feed is {lineCount, 0}.
struct TextPosition
{
    qsizetype line = 0;
    int column = 0;

    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};
