#pragma once

#include "LogLine.h"
#include "Pcre2Expression.h"
#include "RequiredLiterals.h"
#include "StyledText.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <memory>
#include <vector>

class PreferenceStore;

// What a render depends on besides the lines.
struct RenderSettings
{
    QString query;
    bool wrapLines = true;
    double fontSize = 13.0;
    bool showDeprecated = true;
    bool showWarning = true;
    bool showNotice = true;
    bool onlyErrors = false;
};

// Filters and styles lines for one render call: the query is compiled once,
// colours are read from the preferences when the renderer is made. Patterns
// follow Unicode (\w, \d, \s, \b, case folding). Main thread only: matching
// reuses scratch space inside the const methods.
//
// The query's work (expression or substring) is bounded in time: by a
// deadline for a whole render (the keep test of every line) and one for the
// highlights of the lines that a screen shows. A line whose test is not decided in time is
// kept, unverified, and shown without highlight: a query never hides a line
// that matches. A highlight not decided in time is left out.
class LogRenderer
{
public:
    LogRenderer(const PreferenceStore& preferences, RenderSettings settings);

    enum class Verdict { hidden, kept, keptUnverified };
    // The time the keep tests of one render may take, from now.
    static QDeadlineTimer renderDeadline() { return QDeadlineTimer(renderMilliseconds); }
    // The time the highlights of one screen (or of one line asked alone) may
    // take, from now.
    static QDeadlineTimer highlightDeadline() { return QDeadlineTimer(highlightMilliseconds); }
    // Below the bounds of the whole work (250 and 100 ms): the last short
    // engine call may end after the deadline (a long one is not waited for).
    static constexpr int renderMilliseconds = 180;
    static constexpr int highlightMilliseconds = 60;

    // Past the deadline, a line that the query would have to decide is kept
    // unverified.
    Verdict test(const LogLine& line, const QDeadlineTimer& deadline) const;
    // test() with a deadline of its own: false only when the line is hidden.
    bool keeps(const LogLine& line) const;
    enum class Highlighting { matches, none };
    StyledLine renderLine(const LogLine& line, Highlighting highlighting = Highlighting::matches) const;
    // With the highlights that the query finds before the deadline (an
    // expired one: none).
    StyledLine renderLine(const LogLine& line, const QDeadlineTimer& highlightDeadline) const;
    // The highlights that renderLine gives over [from, to) of `rendered`, a
    // line as renderLine makes it, found before the deadline. The text is
    // shared, not copied, with an engine call that runs on a worker thread.
    QList<TextRun> highlightsIn(
        const QString& rendered, qsizetype from, qsizetype to, const QDeadlineTimer& deadline) const;
    // Reads the level's colour preference at each call.
    QColor severityColor(LogSeverity severity) const;

    // renderLine of each line that the test keeps, in order, under one
    // deadline for the tests and highlights.
    std::vector<StyledLine> renderKept(const QList<LogLine>& lines) const;
    // An empty text with this render's base attributes.
    StyledText emptyText() const { return StyledText(m_settings.fontSize, m_settings.wrapLines); }
    const RenderSettings& settings() const { return m_settings; }
    bool hasQueryExpression() const { return m_queryExpression != nullptr; }

    // A count in the user's locale integer format (digit grouping).
    static QString statusCount(qsizetype count);

private:
    QColor colorPreference(const QString& key, const QColor& fallback) const;
    Pcre2Expression::Outcome matchesQuery(const QString& text, const QDeadlineTimer& deadline) const;
    using RunBuffer = QVarLengthArray<TextRun, 8>;
    // `textKnownValid`: the line's text is known to be valid UTF-16. No
    // deadline: no highlight.
    StyledLine styleLine(const LogLine& line, bool textKnownValid, const QDeadlineTimer* highlightDeadline) const;
    // The highlights that overlap [from, to), in their order.
    void addHighlights(const QString& text, bool textKnownValid, RunBuffer& runs, const QDeadlineTimer& deadline,
        qsizetype from = 0, qsizetype to = -1) const;
    void addExpressionHighlights(
        const QString& text, RunBuffer& runs, const QDeadlineTimer& deadline, qsizetype from, qsizetype to) const;

    TextRun highlightRun(qsizetype start, qsizetype length) const;
    // Where the fixed layers of one line go.
    struct LineLayout
    {
        int length = -1; // of the whole string
        int numberLength = 0;
        int severity = 0;
        bool arrayDump = false;
        int stampStart = -1;
        int stampLength = 0;
        int timeStart = -1;
        int timeLength = 0;

        friend bool operator==(const LineLayout&, const LineLayout&) = default;
    };
    void appendLayers(const LineLayout& layout, RunBuffer& runs) const;
    QList<TextRun> sharedLayers(const LineLayout& layout) const;

    const PreferenceStore& m_preferences;
    RenderSettings m_settings;

    std::unique_ptr<Pcre2Expression> m_queryExpression;
    // Rules out, before the expression runs, lines that cannot match it.
    RequiredLiterals m_requiredLiterals;
    QString m_lowerQuery;
    // Two occurrences of the query (searched as plain text) may overlap.
    bool m_queryOverlapsItself = false;
    // Colours resolved once per render: nothing can change them meanwhile.
    std::array<QColor, 8> m_severityColors;
    QColor m_dateColor;
    QColor m_arrayDumpColor;
    QColor m_textColor;
    QColor m_lineNumberColor;
    QColor m_highlightBackground;
    // Lines of the same layout get the same layers: recent lists, shared by
    // such lines rather than allocated for each (made on first use).
    struct LayersSlot
    {
        LineLayout layout;
        QList<TextRun> runs;
    };
    static constexpr size_t layersSlots = 512;
    mutable std::unique_ptr<std::array<LayersSlot, layersSlots>> m_sharedLayers;
};
