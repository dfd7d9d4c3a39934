#include "LogTextSelection.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Character boundaries are first looked for in this much text on either side
// of a column, so that a step in a line of megabytes does not analyse all of it.
constexpr int boundaryWindow = 256;

// The punctuation that ends a word in a standard text area, as a table: a
// word step may scan a line of megabytes.
constexpr std::u16string_view wordSeparators = u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\";
constexpr auto wordSeparatorTable = [] {
    std::array<bool, 128> table {};
    for (const char16_t separator : wordSeparators)
        table[separator] = true;
    return table;
}();

bool isWordSeparator(QChar character)
{
    return character.unicode() < wordSeparatorTable.size() && wordSeparatorTable[character.unicode()];
}

bool isBlank(QChar character)
{
    return character.isSpace();
}

// The start of the blanks that end at `at`, and the end of those that start there.
int blanksStart(QStringView text, int at)
{
    while (at > 0 && isBlank(text[at - 1]))
        --at;
    return at;
}

int blanksEnd(QStringView text, int at)
{
    while (at < text.size() && isBlank(text[at]))
        ++at;
    return at;
}

// A run is a word (characters that are neither blanks nor separators) or a
// row of separators: where the one that ends at `at` starts, and where the
// one that starts at `at` ends. One pass over the run, however long.
int runStart(QStringView text, int at)
{
    if (at > 0 && isWordSeparator(text[at - 1])) {
        while (at > 0 && isWordSeparator(text[at - 1]))
            --at;
    } else {
        while (at > 0 && !isBlank(text[at - 1]) && !isWordSeparator(text[at - 1]))
            --at;
    }
    return at;
}

int runEnd(QStringView text, int at)
{
    const auto length = static_cast<int>(text.size());
    if (at < length && isWordSeparator(text[at])) {
        while (at < length && isWordSeparator(text[at]))
            ++at;
    } else {
        while (at < length && !isBlank(text[at]) && !isWordSeparator(text[at]))
            ++at;
    }
    return at;
}

// Where a double-click's word starts: back over blanks, then over a run of
// separators or of other characters.
int wordStart(QStringView text, int column)
{
    const auto length = static_cast<int>(text.size());
    if (column == 0)
        return 0;
    if (column == length && (isBlank(text[column - 1]) || isWordSeparator(text[column - 1])))
        return column;
    return runStart(text, blanksStart(text, column < length ? column + 1 : column));
}

bool isRegionalIndicatorBefore(QStringView text, int at)
{
    // U+1F1E6 to U+1F1FF: two of them make a flag.
    return at >= 2 && text[at - 2] == QChar(0xD83C) && text[at - 1] >= QChar(0xDDE6) && text[at - 1] <= QChar(0xDDFF);
}

// The boundaries of user-perceived characters in a window of a line around a
// column. Before its first boundary the window may have cut a cluster in two,
// and at its end it cuts the line: there it does not tell, a wider one does.
struct CharacterWindow
{
    QTextBoundaryFinder finder;
    int offset = 0; // where the window starts in the line
    int end = 0;
    int firstBoundary = 0;

    CharacterWindow(QStringView text, int column, int reach)
    {
        offset = std::max(0, column - reach);
        end = static_cast<int>(std::min<qsizetype>(text.size(), static_cast<qsizetype>(column) + reach));
        // It never cuts a surrogate pair, nor a row of flags, which pair up from its start.
        if (offset > 0 && text[offset].isLowSurrogate())
            --offset;
        while (isRegionalIndicatorBefore(text, offset))
            offset -= 2;
        if (end < text.size() && text[end].isLowSurrogate())
            ++end;
        finder = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, text.sliced(offset, end - offset));
        firstBoundary = offset + static_cast<int>(std::max<qsizetype>(0, finder.toNextBoundary()));
        finder.setPosition(column - offset);
    }

    bool tells(int at, qsizetype length) const
    {
        return (offset == 0 || at > firstBoundary) && (at < end || end == length);
    }
};

// What `look` finds in a window around `column`, in the narrowest window that
// tells: a cluster (a letter and its combining marks) can be as long as the line.
template <typename Look> int lookAround(QStringView text, int column, Look look)
{
    for (int reach = boundaryWindow;; reach *= 2) {
        CharacterWindow window(text, column, reach);
        const int at = look(window);
        if (window.tells(at, text.size()))
            return at;
    }
}

int characterBoundaryBeside(QStringView text, int column, bool after)
{
    return lookAround(text, column, [after](CharacterWindow& window) {
        const qsizetype found = after ? window.finder.toNextBoundary() : window.finder.toPreviousBoundary();
        return found < 0 ? (after ? window.end : window.offset) : window.offset + static_cast<int>(found);
    });
}

bool isCharacterBoundary(QStringView text, int column)
{
    bool boundary = false;
    lookAround(text, column, [column, &boundary](CharacterWindow& window) {
        boundary = window.finder.isAtBoundary();
        return column;
    });
    return boundary;
}

} // namespace

void LogTextSelection::select(const TextPosition& anchor, const TextPosition& cursor)
{
    m_anchor = anchor;
    m_cursor = cursor;
}

void LogTextSelection::startGesture(Granularity granularity, const TextPosition& from, const TextPosition& to)
{
    m_granularity = granularity;
    m_gestureFrom = from;
    m_gestureTo = to;
    select(from, to);
}

void LogTextSelection::dragTo(const TextPosition& from, const TextPosition& to)
{
    if (m_granularity == Granularity::character) {
        m_cursor = from;
        return;
    }
    // The first span stays whole; the selection grows from its far end.
    if (from < m_gestureFrom)
        select(m_gestureTo, from);
    else
        select(m_gestureFrom, std::max(to, m_gestureTo));
}

QString LogTextSelection::text(const StyledText& shown) const
{
    const TextPosition first = start();
    const TextPosition last = end();
    QString text;
    const qsizetype lastLine = std::min(last.line, shown.lineCount() - 1);
    for (qsizetype index = first.line; index <= lastLine; ++index) {
        const StyledLine line = shown.line(index, QDeadlineTimer()); // the text alone: no highlight
        const auto size = static_cast<int>(line.text.size());
        const int from = std::min(index == first.line ? first.column : 0, size);
        const int to = std::min(index == last.line ? last.column : size, size);
        if (from < to)
            text += QStringView(line.text).sliced(from, to - from);
    }
    return text;
}

QList<QTextLayout::FormatRange> LogTextSelection::ranges(
    qsizetype line, int from, int to, const QTextCharFormat& format) const
{
    const TextPosition first = start();
    const TextPosition last = end();
    if (isEmpty() || line < first.line || line > last.line)
        return {};
    const int selectedFrom = std::max(line == first.line ? first.column : 0, from);
    const int selectedTo = std::min(line == last.line ? last.column : to, to);
    if (selectedFrom >= selectedTo)
        return {};
    return { { selectedFrom - from, selectedTo - selectedFrom, format } };
}

bool LogTextSelection::lineFeedSelected(qsizetype line, int length) const
{
    const TextPosition lineEnd { line, length };
    return start() <= lineEnd && end() > lineEnd && end().line > line;
}

int LogTextSelection::nextCharacter(QStringView text, int column)
{
    if (column >= text.size())
        return static_cast<int>(text.size());
    return characterBoundaryBeside(text, std::max(column, 0), true);
}

int LogTextSelection::previousCharacter(QStringView text, int column)
{
    if (column <= 0)
        return 0;
    return characterBoundaryBeside(text, std::min(column, static_cast<int>(text.size())), false);
}

int LogTextSelection::nextWord(QStringView text, int column)
{
    // Over the rest of this run and the blanks after it.
    return blanksEnd(text, runEnd(text, std::clamp(column, 0, static_cast<int>(text.size()))));
}

int LogTextSelection::previousWord(QStringView text, int column)
{
    // Back over blanks, then to the start of the run before them.
    return runStart(text, blanksStart(text, std::clamp(column, 0, static_cast<int>(text.size()))));
}

std::pair<int, int> LogTextSelection::wordAt(QStringView text, int column)
{
    const int from = wordStart(text, column);
    return { characterStart(text, from), characterEnd(text, runEnd(text, from)) };
}

int LogTextSelection::characterStart(QStringView text, int column)
{
    if (column <= 0 || column >= text.size())
        return std::clamp(column, 0, static_cast<int>(text.size()));
    return isCharacterBoundary(text, column) ? column : characterBoundaryBeside(text, column, false);
}

int LogTextSelection::characterEnd(QStringView text, int column)
{
    if (column <= 0 || column >= text.size())
        return std::clamp(column, 0, static_cast<int>(text.size()));
    return isCharacterBoundary(text, column) ? column : characterBoundaryBeside(text, column, true);
}
