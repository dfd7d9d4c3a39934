#pragma once

#include "AppendOnlyList.h"
#include "LogLine.h"
#include "StyledLine.h"

#include <QDeadlineTimer>
#include <QString>

#include <memory>
#include <vector>

class LogRenderer;

// The rendered log and its base attributes (monospaced font size, wrapping).
// A value type: copies are O(1), and appending to the newest copy costs only
// what is appended.
//
// A text made by `filtered` holds no styled lines: it shares the log's lines,
// keeps the positions of the lines that its renderer keeps, and styles line i
// when it is asked for. Lines kept unverified (the query's test was cut
// short) are styled without highlight. A text made with the (fontSize, wrapLines) constructor
// holds the lines appended to it, styled beforehand.
class StyledText
{
public:
    StyledText();
    StyledText(double fontSize, bool wrapLines);

    // The lines of `lines` that `renderer` keeps, styled by it on demand. The
    // base attributes are the renderer's.
    static StyledText filtered(const LogLines& lines, std::shared_ptr<const LogRenderer> renderer);
    // This text followed by the lines of `lines` from `from` on that `renderer`
    // keeps and styles; the lines already there keep their renderer. `lines`
    // must extend the lines this text was made from; if it does not (or this
    // text holds lines styled beforehand), the result holds only the new
    // lines. The result carries the renderer's base attributes.
    StyledText withLinesFrom(const LogLines& lines, qsizetype from, std::shared_ptr<const LogRenderer> renderer) const;

    // A copy with `more` lines, styled beforehand, at the end. Only for a text
    // made with the (fontSize, wrapLines) constructor.
    StyledText appended(std::vector<StyledLine> more) const;

    double fontSize() const { return m_fontSize; }
    bool wrapLines() const { return m_wrapLines; }

    qsizetype lineCount() const { return m_onDemand ? m_kept.size() : m_styled.size(); }
    bool isEmpty() const { return lineCount() == 0; }
    // Line `index`, its highlights found within a time of their own.
    StyledLine line(qsizetype index) const;
    // The length of line(index).text, without styling the line.
    qsizetype lineLength(qsizetype index) const;
    // The same with the highlights found before `highlightDeadline`; an
    // expired deadline (such as QDeadlineTimer()) gives none.
    StyledLine line(qsizetype index, const QDeadlineTimer& highlightDeadline) const;

    // Line `index` without search highlights: its text and its other layers
    // (a line styled beforehand as it was given).
    StyledLine lineWithoutHighlights(qsizetype index) const;
    // The highlights that line(index) would hold over [from, to) of
    // `rendered`, its text, found before the deadline; none for a line styled
    // beforehand (its layers hold them) or kept unverified.
    QList<TextRun> highlights(
        qsizetype index, const QString& rendered, int from, int to, const QDeadlineTimer& deadline) const;

    // True when this text is `older` with zero or more lines added at its end
    // (same lines, same base attributes), so a view can append the difference.
    bool extends(const StyledText& older) const;

    // Number of line feeds in the whole text.
    qsizetype lineFeedCount() const { return m_lineFeeds; }
    // Number of lines kept because the query's test was cut short.
    qsizetype unverifiedCount() const { return m_unverified.size(); }

    QString toPlainText() const;

private:
    void keepFrom(qsizetype from, std::shared_ptr<const LogRenderer> renderer);
    const LogRenderer& rendererOf(qsizetype index) const;

    // The renderer of the kept lines from `firstKept` to the next segment's.
    struct Segment
    {
        qsizetype firstKept = 0;
        std::shared_ptr<const LogRenderer> renderer;
    };

    // Shared by a text and the texts appended from it; a fresh text gets its own.
    std::shared_ptr<const int> m_identity;
    // Styled on demand: the log's lines, the positions of those shown, and
    // their renderers.
    bool m_onDemand = false;
    LogLines m_lines;
    AppendOnlyList<quint32> m_kept;
    AppendOnlyList<quint32> m_unverified; // indexes into m_kept, ascending
    AppendOnlyList<Segment> m_segments;
    // Styled beforehand.
    AppendOnlyList<StyledLine> m_styled;

    qsizetype m_lineFeeds = 0;
    double m_fontSize = 13.0;
    bool m_wrapLines = true;
};
