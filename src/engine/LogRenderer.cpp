#include "LogRenderer.h"

#include "AsciiChars.h"
#include "CodeUnitSearch.h"
#include "DefaultSettings.h"
#include "HexColor.h"
#include "PreferenceStore.h"
#include "SystemColors.h"

#include <QLocale>

#include <algorithm>
#include <string_view>

using namespace Qt::StringLiterals;

namespace {

// The fixed patterns. Hand-written scanners below find their matches in the
// usual ASCII line and hand the rare line they cannot decide to the pattern.
enum class FixedPattern { dateStamp, timeOfDay, arrayDump };

// Compiled once per thread; each thread matches with its own scratch space.
const Pcre2Expression& fixedPattern(FixedPattern which)
{
    using Case = Pcre2Expression::CaseSensitivity;
    // The array dump is only tried where the scanner found one of its words.
    thread_local const std::array<std::unique_ptr<Pcre2Expression>, 3> compiled = {
        Pcre2Expression::compile(uR"(\[\d{2}-[A-Za-z]{3}-\d{4} (\d{2}:\d{2}:\d{2}) UTC\])", Case::sensitive),
        Pcre2Expression::compile(uR"(\d{2}:\d{2}:\d{2})", Case::sensitive),
        Pcre2Expression::compile(uR"((?:\bArray\b\s*\(|\bprint_r\s*\(|\bvar_dump\s*\())", Case::insensitive,
            Pcre2Expression::Anchoring::atSearchStart),
    };
    const auto& expression = compiled[static_cast<size_t>(which)];
    Q_ASSERT(expression);
    return *expression;
}

// Runs a fixed pattern on any text: lone surrogates, which the engine
// refuses, stand as U+FFFD (neither digit, letter nor space) at their place.
std::optional<Pcre2Expression::Match> findFixed(FixedPattern which, QStringView text, qsizetype from = 0)
{
    const Pcre2Expression& expression = fixedPattern(which);
    if (Pcre2Expression::isValidUtf16(text))
        return expression.find(text, from);
    QString repaired = text.toString();
    char16_t* s = reinterpret_cast<char16_t*>(repaired.data());
    for (qsizetype i = 0; i < repaired.size(); ++i) {
        if ((s[i] & 0xFC00) == 0xD800 && i + 1 < repaired.size() && (s[i + 1] & 0xFC00) == 0xDC00)
            ++i;
        else if ((s[i] & 0xF800) == 0xD800)
            s[i] = u'\uFFFD';
    }
    return expression.find(repaired, from);
}

// Below U+0660 the only decimal digits (\d with Unicode properties) are
// ASCII; from there on a unit may be one, or half of one (a surrogate).
inline bool mayBeOtherDigit(char16_t c)
{
    return c >= 0x0660;
}

enum class Scan { match, mismatch, undecided };

// Matches `layout` at `at`, one unit per element: 'd' a digit, 'a' an ASCII
// letter, anything else itself. Each element before the first non-ASCII
// digit takes exactly one unit, so a unit that may be such a digit at its
// place leaves the answer to the pattern.
Scan scanLayout(const char16_t* s, qsizetype size, qsizetype at, std::u16string_view layout)
{
    if (at < 0)
        return Scan::mismatch;
    for (size_t k = 0; k < layout.size(); ++k) {
        const qsizetype i = at + static_cast<qsizetype>(k);
        if (i >= size)
            return Scan::mismatch; // other digits only take more units
        const char16_t c = s[i];
        switch (layout[k]) {
        case u'd':
            if (AsciiChars::isDigit(c))
                break;
            return mayBeOtherDigit(c) ? Scan::undecided : Scan::mismatch;
        case u'a':
            if (AsciiChars::isLetter(c))
                break;
            return Scan::mismatch;
        default:
            if (c != layout[k])
                return Scan::mismatch;
        }
    }
    return Scan::match;
}

using Match = Pcre2Expression::Match;

// hh:mm:ss in ASCII digits at `p`.
inline bool isAsciiTimeAt(const char16_t* p)
{
    return AsciiChars::isDigit(p[0]) && AsciiChars::isDigit(p[1]) && p[2] == u':' && AsciiChars::isDigit(p[3])
        && AsciiChars::isDigit(p[4]) && p[5] == u':' && AsciiChars::isDigit(p[6]) && AsciiChars::isDigit(p[7]);
}

constexpr std::u16string_view stampLayout = u"[dd-aaa-dddd dd:dd:dd UTC]";
constexpr qsizetype stampLength = static_cast<qsizetype>(stampLayout.size());
constexpr std::u16string_view timeLayout = u"dd:dd:dd";
constexpr qsizetype timeLength = static_cast<qsizetype>(timeLayout.size());

// The usual stamp, all ASCII, at `p` (which has room for it).
inline bool isAsciiStampAt(const char16_t* p)
{
    return p[0] == u'[' && AsciiChars::isDigit(p[1]) && AsciiChars::isDigit(p[2]) && p[3] == u'-'
        && AsciiChars::isLetter(p[4]) && AsciiChars::isLetter(p[5]) && AsciiChars::isLetter(p[6]) && p[7] == u'-'
        && AsciiChars::isDigit(p[8]) && AsciiChars::isDigit(p[9]) && AsciiChars::isDigit(p[10])
        && AsciiChars::isDigit(p[11]) && p[12] == u' ' && isAsciiTimeAt(p + 13) && p[21] == u' ' && p[22] == u'U'
        && p[23] == u'T' && p[24] == u'C' && p[25] == u']';
}

// First match of the date stamp pattern.
std::optional<Match> findDateStamp(QStringView text)
{
    const char16_t* s = text.utf16();
    for (qsizetype i = CodeUnitSearch::find(text, u'['); i >= 0; i = CodeUnitSearch::find(text, u'[', i + 1)) {
        if (i + stampLength <= text.size() && isAsciiStampAt(s + i))
            return Match { i, stampLength, i + stampLength };
        // Not the usual stamp: unless a unit may be another digit, none.
        if (scanLayout(s, text.size(), i, stampLayout) == Scan::undecided) {
            // Every '[' before this one was no stamp.
            return findFixed(FixedPattern::dateStamp, text, i);
        }
    }
    return std::nullopt;
}

// First match of the time-of-day pattern. A match's first ':' comes two
// digits after its start, so the first ':' that starts one gives the first.
std::optional<Match> findTimeOfDay(QStringView text)
{
    const char16_t* s = text.utf16();
    for (qsizetype colon = CodeUnitSearch::find(text, u':'); colon >= 0;
         colon = CodeUnitSearch::find(text, u':', colon + 1)) {
        const qsizetype start = colon - 2;
        if (start >= 0 && start + timeLength <= text.size() && isAsciiTimeAt(s + start))
            return Match { start, timeLength, start + timeLength };
        if (scanLayout(s, text.size(), start, timeLayout) == Scan::undecided)
            return findFixed(FixedPattern::timeOfDay, text);
    }
    return std::nullopt;
}

// ASCII white space, as \s matches it.
inline bool isAsciiSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// True when `text` ends at `end` with `word`, ASCII letters in either case.
inline bool endsWithWord(const char16_t* text, qsizetype end, QLatin1StringView word)
{
    if (end < word.size())
        return false;
    const char16_t* start = text + end - word.size();
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = start[i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(word[i].unicode()))
            return false;
    }
    return true;
}

bool hasArrayDump(QStringView text)
{
    // Every alternative is a word, white space and '('. Walking back from a
    // '(' over ASCII blanks and any non-ASCII unit (Unicode has more white
    // space) reaches the only place where a word of a match ending there can
    // end, since the words end in ASCII letters; the pattern, anchored at the
    // word's start, decides. None of the words' letters has a case partner
    // outside ASCII, so a word the pattern takes is always found.
    const char16_t* s = text.utf16();
    for (qsizetype at = CodeUnitSearch::find(text, u'('); at >= 0; at = CodeUnitSearch::find(text, u'(', at + 1)) {
        qsizetype end = at;
        while (end > 0 && (isAsciiSpace(s[end - 1]) || s[end - 1] >= 0x80))
            --end;
        for (const QLatin1StringView word : { "array"_L1, "print_r"_L1, "var_dump"_L1 }) {
            if (endsWithWord(s, end, word)) {
                if (findFixed(FixedPattern::arrayDump, text, end - word.size()))
                    return true;
                break;
            }
        }
    }
    return false;
}

TextRun foregroundRun(qsizetype start, qsizetype length, const QColor& color)
{
    TextRun run;
    run.start = static_cast<int>(start);
    run.length = static_cast<int>(length);
    run.foreground = color;
    return run;
}

struct SeverityKey
{
    const QString& key;
    QColor (*fallback)();
};

QColor deprecatedFallback()
{
    return QColor::fromRgbF(0.96f, 0.77f, 0.38f, 1.0f);
}

// Indexed by LogSeverity; unknown has no key.
const std::array<SeverityKey, 7>& severityKeys()
{
    static const std::array<SeverityKey, 7> keys = { {
        { PreferenceKeys::colorFatal, &SystemColors::red },
        { PreferenceKeys::colorError, &SystemColors::red },
        { PreferenceKeys::colorWarning, &SystemColors::orange },
        { PreferenceKeys::colorNotice, &SystemColors::yellow },
        { PreferenceKeys::colorDeprecated, &deprecatedFallback },
        { PreferenceKeys::colorInfo, &SystemColors::blue },
        { PreferenceKeys::colorDebug, &SystemColors::grey },
    } };
    return keys;
}

} // namespace

LogRenderer::LogRenderer(const PreferenceStore& preferences, RenderSettings settings)
    : m_preferences(preferences)
    , m_settings(std::move(settings))
{
    const QString& query = m_settings.query;
    if (!query.isEmpty()) {
        // "/pattern/" drops its slashes; any other query is a pattern as it is.
        const bool slashed = query.size() >= 2 && query.startsWith(u'/') && query.endsWith(u'/');
        const QStringView pattern = slashed ? QStringView(query).sliced(1, query.size() - 2) : QStringView(query);
        m_queryExpression = Pcre2Expression::compile(pattern, Pcre2Expression::CaseSensitivity::insensitive);
        if (m_queryExpression)
            m_requiredLiterals = RequiredLiterals(pattern);
    }
    m_lowerQuery = query.toLower();
    for (qsizetype overlap = 1; overlap < query.size() && !m_queryOverlapsItself; ++overlap) {
        m_queryOverlapsItself
            = QStringView(query).first(overlap).compare(QStringView(query).last(overlap), Qt::CaseInsensitive) == 0;
    }

    for (LogSeverity severity : LogSeverities::all)
        m_severityColors[static_cast<size_t>(severity)] = severityColor(severity);
    m_dateColor = colorPreference(PreferenceKeys::colorDate, SystemColors::blue());
    m_arrayDumpColor = colorPreference(PreferenceKeys::colorArrayDump, SystemColors::purple());
    m_textColor = SystemColors::text();
    m_lineNumberColor = SystemColors::secondaryLabel();
    m_highlightBackground = SystemColors::selectedTextBackground();
    m_highlightBackground.setAlphaF(0.35f);
}

QColor LogRenderer::colorPreference(const QString& key, const QColor& fallback) const
{
    return HexColor::colorFromHex(m_preferences.string(key)).value_or(fallback);
}

QColor LogRenderer::severityColor(LogSeverity severity) const
{
    if (severity == LogSeverity::unknown)
        return SystemColors::text();
    const SeverityKey& entry = severityKeys()[static_cast<size_t>(severity)];
    return colorPreference(entry.key, entry.fallback());
}

Pcre2Expression::Outcome LogRenderer::matchesQuery(const QString& text, const QDeadlineTimer& deadline) const
{
    using Outcome = Pcre2Expression::Outcome;
    if (m_settings.query.isEmpty())
        return Outcome::match;
    if (m_queryExpression) {
        // A line without the literals that any match would hold is no match.
        if (!m_requiredLiterals.mayMatch(text))
            return Outcome::noMatch;
        // A text with a lone surrogate is no match, as the engine's own check
        // would have it.
        if (!Pcre2Expression::isValidUtf16(text))
            return Outcome::noMatch;
        return m_queryExpression->search(text, 0, Pcre2Expression::EmptyMatches::allowed, deadline).outcome;
    }
    // The substring test is bounded by the same deadline, though it takes no
    // longer than a pass over the line.
    if (deadline.hasExpired())
        return Outcome::undecided;
    return text.toLower().contains(m_lowerQuery) ? Outcome::match : Outcome::noMatch;
}

bool LogRenderer::keeps(const LogLine& line) const
{
    return test(line, renderDeadline()) != Verdict::hidden;
}

LogRenderer::Verdict LogRenderer::test(const LogLine& line, const QDeadlineTimer& deadline) const
{
    switch (line.severity()) {
    case LogSeverity::fatal:
    case LogSeverity::error:
        break;
    case LogSeverity::warning:
        if (m_settings.onlyErrors || !m_settings.showWarning)
            return Verdict::hidden;
        break;
    case LogSeverity::notice:
        if (m_settings.onlyErrors || !m_settings.showNotice)
            return Verdict::hidden;
        break;
    case LogSeverity::deprecated:
        if (m_settings.onlyErrors || !m_settings.showDeprecated)
            return Verdict::hidden;
        break;
    case LogSeverity::info:
    case LogSeverity::debug:
    case LogSeverity::unknown:
        if (m_settings.onlyErrors)
            return Verdict::hidden;
        break;
    }
    switch (matchesQuery(line.text(), deadline)) {
    case Pcre2Expression::Outcome::match:
        return Verdict::kept;
    case Pcre2Expression::Outcome::noMatch:
        return Verdict::hidden;
    case Pcre2Expression::Outcome::undecided:
        break;
    }
    return Verdict::keptUnverified;
}

TextRun LogRenderer::highlightRun(qsizetype start, qsizetype length) const
{
    TextRun run = foregroundRun(start, length, m_textColor);
    run.background = m_highlightBackground;
    return run;
}

void LogRenderer::addHighlights(const QString& text, bool textKnownValid, RunBuffer& runs,
    const QDeadlineTimer& deadline, qsizetype from, qsizetype to) const
{
    if (to < 0)
        to = text.size();
    if (m_queryExpression) {
        if (textKnownValid || Pcre2Expression::isValidUtf16(text))
            addExpressionHighlights(text, runs, deadline, from, to);
        return;
    }
    // Occurrences that cannot overlap are all highlighted, so the search may
    // start just before the range; others follow one another from the start.
    // A line may hold a million occurrences: the deadline is read every few
    // of them, and the ones found before it stay highlighted.
    constexpr int occurrencesBetweenChecks = 256;
    const QString& query = m_settings.query;
    const qsizetype start = m_queryOverlapsItself ? 0 : std::max<qsizetype>(0, from - query.size() + 1);
    int sinceCheck = 0;
    for (qsizetype at = text.indexOf(query, start, Qt::CaseInsensitive); at >= 0 && at < to;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive)) {
        if (sinceCheck-- == 0) {
            if (deadline.hasExpired())
                return;
            sinceCheck = occurrencesBetweenChecks - 1;
        }
        if (at + query.size() > from)
            runs.append(highlightRun(at, query.size()));
    }
}

void LogRenderer::addExpressionHighlights(
    const QString& text, RunBuffer& runs, const QDeadlineTimer& deadline, qsizetype rangeFrom, qsizetype rangeTo) const
{
    using EmptyMatches = Pcre2Expression::EmptyMatches;
    // The matches one after the other, as the engine reports them: after an
    // empty match the next one may not be empty at the same place. An empty
    // match is drawn as nothing. Without \K (and backtracking verbs aside)
    // the non-empty matches of that sequence are exactly what a search for
    // non-empty matches finds, so a pattern that matches empty text does not
    // step through every character. The sequence starts at the line's start
    // whatever the range: only those that overlap it are kept.
    const bool stepThroughEmptyMatches = m_queryExpression->mayResetMatchStart();
    EmptyMatches emptyMatches = stepThroughEmptyMatches ? EmptyMatches::allowed : EmptyMatches::never;
    qsizetype from = 0;
    // The rest of the line may lack the literals that any match would hold.
    while (from <= text.size() && m_requiredLiterals.mayMatch(QStringView(text).sliced(from))) {
        const Pcre2Expression::Result found = m_queryExpression->search(text, from, emptyMatches, deadline);
        // Out of time: the matches found so far stay highlighted.
        if (found.outcome != Pcre2Expression::Outcome::match)
            return;
        const Match& match = found.match;
        if (std::min(match.start, match.end) >= rangeTo)
            return;
        if (match.length > 0 && match.start + match.length > rangeFrom)
            runs.append(highlightRun(match.start, match.length));
        // \K may report a start after the end: the search goes on after both.
        const qsizetype next = std::max(match.start, match.end);
        if (next == from && emptyMatches == EmptyMatches::notAtSearchStart)
            return; // the engine reported what it was told not to: stop rather than loop
        if (stepThroughEmptyMatches)
            emptyMatches = match.start == match.end ? EmptyMatches::notAtSearchStart : EmptyMatches::allowed;
        from = next;
    }
}

QList<TextRun> LogRenderer::highlightsIn(
    const QString& rendered, qsizetype from, qsizetype to, const QDeadlineTimer& deadline) const
{
    if (m_settings.query.isEmpty())
        return {};
    RunBuffer runs;
    addHighlights(rendered, false, runs, deadline, from, to);
    return QList<TextRun>(runs.cbegin(), runs.cend());
}

StyledLine LogRenderer::renderLine(const LogLine& line, Highlighting highlighting) const
{
    if (highlighting == Highlighting::none)
        return styleLine(line, false, nullptr);
    return renderLine(line, highlightDeadline());
}

StyledLine LogRenderer::renderLine(const LogLine& line, const QDeadlineTimer& highlightDeadline) const
{
    return styleLine(line, false, &highlightDeadline);
}

StyledLine LogRenderer::styleLine(
    const LogLine& line, bool textKnownValid, const QDeadlineTimer* highlightDeadline) const
{
    StyledLine rendered;
    // "number TAB text LF", built in one allocation: this runs for every line.
    char16_t digits[24];
    qsizetype digitCount = 0;
    quint64 value = line.number() < 0 ? 0 - static_cast<quint64>(line.number()) : static_cast<quint64>(line.number());
    do {
        digits[digitCount++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (line.number() < 0)
        digits[digitCount++] = u'-';
    const QString& body = line.text();
    QString& text = rendered.text;
    text = QString(digitCount + 1 + body.size() + 1, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (qsizetype i = 0; i < digitCount; ++i)
        *out++ = digits[digitCount - 1 - i];
    *out++ = u'\t';
    std::copy_n(reinterpret_cast<const char16_t*>(body.constData()), body.size(), out);
    out[body.size()] = u'\n';
    LineLayout layout;
    layout.length = static_cast<int>(text.size());
    layout.numberLength = static_cast<int>(digitCount);
    layout.severity = static_cast<int>(line.severity());
    layout.arrayDump = hasArrayDump(text);
    if (const std::optional<Match> stamp = findDateStamp(text)) {
        layout.stampStart = static_cast<int>(stamp->start);
        layout.stampLength = static_cast<int>(stamp->length);
        // The stamp holds a time, so there is one, no later than the stamp's.
        if (const std::optional<Match> time = findTimeOfDay(text)) {
            layout.timeStart = static_cast<int>(time->start);
            layout.timeLength = static_cast<int>(time->length);
        }
    }
    if (!m_settings.query.isEmpty() && highlightDeadline) {
        // Layers gather on the stack; the line gets a list of exactly their size.
        RunBuffer runs;
        appendLayers(layout, runs);
        const qsizetype fixedLayers = runs.size();
        addHighlights(text, textKnownValid, runs, *highlightDeadline);
        if (runs.size() > fixedLayers) {
            rendered.runs = QList<TextRun>(runs.cbegin(), runs.cend());
            return rendered;
        }
    }
    rendered.runs = sharedLayers(layout);
    return rendered;
}

void LogRenderer::appendLayers(const LineLayout& layout, RunBuffer& runs) const
{
    // An array dump recolours the whole line, so the colours under it are skipped.
    if (!layout.arrayDump)
        runs.append(foregroundRun(0, layout.length, m_severityColors[static_cast<size_t>(layout.severity)]));
    if (layout.stampStart >= 0 && !layout.arrayDump)
        runs.append(foregroundRun(layout.stampStart, layout.stampLength, m_dateColor));
    if (layout.timeStart >= 0) {
        TextRun bold;
        bold.start = layout.timeStart;
        bold.length = layout.timeLength;
        bold.setsBold = true;
        bold.bold = true;
        runs.append(bold);
    }
    if (layout.arrayDump)
        runs.append(foregroundRun(0, layout.length, m_arrayDumpColor));
    else
        runs.append(foregroundRun(0, layout.numberLength, m_lineNumberColor)); // up to the TAB
}

QList<TextRun> LogRenderer::sharedLayers(const LineLayout& layout) const
{
    if (!m_sharedLayers)
        m_sharedLayers = std::make_unique<std::array<LayersSlot, layersSlots>>();
    size_t hash = static_cast<size_t>(layout.length);
    for (const int value : { layout.numberLength, layout.severity, int(layout.arrayDump), layout.stampStart,
             layout.stampLength, layout.timeStart, layout.timeLength })
        hash = hash * 31 + static_cast<size_t>(value);
    LayersSlot& slot = (*m_sharedLayers)[hash % layersSlots];
    if (!(slot.layout == layout)) {
        RunBuffer runs;
        appendLayers(layout, runs);
        slot.layout = layout;
        slot.runs = QList<TextRun>(runs.cbegin(), runs.cend());
    }
    return slot.runs;
}

std::vector<StyledLine> LogRenderer::renderKept(const QList<LogLine>& lines) const
{
    std::vector<StyledLine> rendered;
    // Without a query most lines are kept; with one, often few.
    if (m_settings.query.isEmpty())
        rendered.reserve(static_cast<size_t>(lines.size()));
    const QDeadlineTimer deadline = renderDeadline();
    for (const LogLine& line : lines) {
        switch (test(line, deadline)) {
        case Verdict::hidden:
            break;
        case Verdict::kept:
            // A line that the query expression keeps has valid text: the
            // expression never matches other text.
            rendered.push_back(styleLine(line, m_queryExpression != nullptr, &deadline));
            break;
        case Verdict::keptUnverified:
            rendered.push_back(styleLine(line, true, nullptr));
            break;
        }
    }
    return rendered;
}

QString LogRenderer::statusCount(qsizetype count)
{
    return QLocale().toString(static_cast<qint64>(count));
}
