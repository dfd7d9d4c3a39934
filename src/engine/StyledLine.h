#pragma once

#include <QColor>
#include <QList>
#include <QString>

// One layer of formatting over a character range of a line. Layers are applied
// in order; a later layer overrides only the attributes it sets.
struct TextRun
{
    int start = 0;
    int length = 0;
    QColor foreground; // invalid: not set by this layer
    QColor background; // invalid: not set by this layer
    bool setsBold = false;
    bool bold = false;

    friend bool operator==(const TextRun&, const TextRun&) = default;
};

// One rendered line: "number TAB text LF" and its formatting layers.
struct StyledLine
{
    QString text;
    QList<TextRun> runs;
};
