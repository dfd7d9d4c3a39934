#pragma once

#include "StyledLine.h"

#include <QFont>
#include <QList>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

class CharacterAdvances;

// One line of the log laid out for painting. Its text (without the final LF)
// is cut into pieces of a few thousand characters, each laid out on its own
// and only when needed, so a line of megabytes costs no more than the part of
// it that shows. Wrapped, the pieces stack: each starts where a layout of the
// text before it starts its last, unfinished row, so the rows fall as in one
// layout of the line. Unwrapped, they sit side by side on the line's one row,
// each where the one before it ends as drawn.
//
// A long line may get its search highlights piece by piece, when a piece is
// drawn, rather than all at once: its StyledLine then holds the other layers.
class StyledLineLayout
{
public:
    // The highlight layers over [from, to) of the line's text.
    using Highlights = std::function<QList<TextRun>(int from, int to)>;

    struct Settings
    {
        QFont font;
        qreal wrapWidth = 0; // 0: no wrapping
        qreal tabStopDistance = 80;
        qreal cellWidth = 8; // the monospaced advance

        friend bool operator==(const Settings&, const Settings&) = default;
    };

    // The most characters in one piece.
    static constexpr int pieceLength = 4096;
    // Unwrapped, pieces whose width cannot be added up from their characters
    // are laid out to measure it within this much time for the whole line;
    // past it, they count one cell per character.
    static constexpr int measuringMilliseconds = 100;
    // Wrapped, the rows of this many pieces after the first fall as in one
    // layout of the line whatever its text; further on, as long as its
    // characters are of one width or its breaks not in a pattern that
    // repeats with every row.
    static constexpr int chainedPieces = 8;

    StyledLineLayout(StyledLine line, const Settings& settings, Highlights highlights = {});
    ~StyledLineLayout();

    const StyledLine& line() const { return m_line; }
    // Characters shown, the final LF left out.
    int length() const { return m_length; }

    int pieceCount() const { return static_cast<int>(m_pieces.size()); }
    int pieceStart(int piece);
    int pieceEnd(int piece);
    // The piece that holds the place before `column` (the last for the end).
    int pieceAt(int column);

    // The piece laid out (on first use), rows placed from y = 0.
    QTextLayout& layout(int piece);

    // Vertical units: a piece each when wrapped, the whole line otherwise.
    bool isWrapped() const { return m_settings.wrapWidth > 0; }
    int unitCount() const { return isWrapped() ? pieceCount() : 1; }
    qreal unitHeight(int unit);
    // Rows of a unit: counted where laid out, else estimated from the length
    // in monospaced cells.
    int unitRows(int unit) const;
    // Rows of a unit as a scroller counts them. A line of one piece counts the
    // rows it is laid out in; a piece of a longer line, those estimated from
    // where it was cut, laid out or not, so that its count never changes.
    int scrollerRows(int unit);
    int scrollerRowCount();
    // Rows that `length` characters take at `settings` (at least one).
    static int estimatedRows(qsizetype length, const Settings& settings);
    // The height of one row of laid-out text in `font` (rounded up from the
    // font's height, as the layout places its rows).
    static qreal rowHeight(const QFont& font);

    // Unwrapped: where a piece starts on the row, and the row's width.
    qreal pieceX(int piece);
    // The formatting ranges of [from, to) (from 0 at `from`), the highlights
    // of that range included.
    QList<QTextLayout::FormatRange> formatsOf(int from, int to, bool withHighlights);
    qreal width();

    // Marks what layout() builds or uses from now on as used at `tick`.
    void touch(quint64 tick) { m_tick = tick; }
    quint64 lastUse() const { return m_tick; }
    // Frees the layouts of pieces not used since `tick` (their sizes stay).
    void releaseLayoutsOlderThan(quint64 tick);
    // Characters held in built layouts now, and laid out since creation.
    qsizetype heldCharacters() const { return m_held; }
    qint64 laidOutCharacters() const { return m_laidOut; }

    // The formatting layers of a line flattened into ranges that do not
    // overlap: for each character, the last layer that sets an attribute wins.
    static QList<QTextLayout::FormatRange> formatRanges(const StyledLine& line, int length);
    // The text as drawn: characters that a text layout would take as a break
    // or an object (U+2028, U+2029, U+FDD0..., NUL, FF, VT...) each replaced
    // by U+FFFD, so every column keeps its place and the line stays one row.
    static QString displayText(QStringView text);
    // One unit of the text as drawn.
    static char16_t displayedUnit(char16_t code);

private:
    struct Piece
    {
        int start = 0;
        int end = 0;
        // Where the piece was cut before its start was moved to a row's start.
        int cut = 0;
        bool placed = true;
        std::unique_ptr<QTextLayout> layout;
        qreal height = -1;
        int rows = -1;
        quint64 lastUse = 0;
    };

    void cutIntoPieces();
    void cutIntoRows();
    // Moves the start of piece `index` to the start of a row.
    void place(int index);
    // Monospaced cells in a wrapped row.
    int cellsPerRow() const;
    // Where the last row of a layout of [from, to) starts (`to` for one row).
    int lastRowStart(int from, int to);
    // `styled`: with the highlights (as drawn); else only what sets widths.
    std::unique_ptr<QTextLayout> laidOut(int from, int to, qreal& height, qreal& width, bool styled = false);
    void build(Piece& piece);
    QTextOption textOption(int start, int end);
    // Unwrapped: where piece `index` ends on the row, in 1/64 pixel.
    qint64 pieceEndX(int index);
    qint64 measuredWidth(int index, qint64 startX);
    bool setsBoldIn(int from, int to) const;
    CharacterAdvances& advances();

    StyledLine m_line;
    Settings m_settings;
    int m_length = 0;
    std::vector<Piece> m_pieces;
    Highlights m_highlights;
    // Unwrapped: where the pieces measured so far end.
    std::vector<qint64> m_pieceEnds;
    std::unique_ptr<CharacterAdvances> m_advances;
    qint64 m_measuringNanoseconds = 0;
    quint64 m_tick = 0;
    qsizetype m_held = 0;
    qint64 m_laidOut = 0;
};
