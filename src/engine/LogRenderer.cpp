#include "LogRenderer.h"

#include "DefaultSettings.h"
#include "HexColor.h"
#include "PreferenceStore.h"
#include "SystemColors.h"

#include <QLocale>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// "[dd-Mon-yyyy hh:mm:ss UTC]", the stamp of the PHP error log.
constexpr qsizetype stampLength = 26;
constexpr qsizetype timeLength = 8;
constexpr qsizetype stampTimeOffset = 13; // where the stamp's time starts

inline bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

inline bool isAsciiLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

// hh:mm:ss at `at` (two ASCII digits each, as \d without Unicode properties).
inline bool isTimeAt(const char16_t* s, qsizetype at)
{
    return isDigit(s[at]) && isDigit(s[at + 1]) && s[at + 2] == u':' && isDigit(s[at + 3]) && isDigit(s[at + 4])
        && s[at + 5] == u':' && isDigit(s[at + 6]) && isDigit(s[at + 7]);
}

// First match of \[\d{2}-[A-Za-z]{3}-\d{4} (\d{2}:\d{2}:\d{2}) UTC\], or -1.
// The pattern has a fixed length, so the first start that fits is the match.
qsizetype findDateStamp(QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype lastStart = text.size() - stampLength;
    for (qsizetype i = text.indexOf(u'['); i >= 0 && i <= lastStart; i = text.indexOf(u'[', i + 1)) {
        const char16_t* p = s + i;
        if (isDigit(p[1]) && isDigit(p[2]) && p[3] == u'-' && isAsciiLetter(p[4]) && isAsciiLetter(p[5])
            && isAsciiLetter(p[6]) && p[7] == u'-' && isDigit(p[8]) && isDigit(p[9]) && isDigit(p[10]) && isDigit(p[11])
            && p[12] == u' ' && isTimeAt(p, stampTimeOffset) && p[21] == u' ' && p[22] == u'U' && p[23] == u'T' && p[24] == u'C'
            && p[25] == u']')
            return i;
    }
    return -1;
}

// First match of \d{2}:\d{2}:\d{2}, or -1.
qsizetype findTimeOfDay(QStringView text)
{
    const char16_t* s = text.utf16();
    for (qsizetype i = 0; i + timeLength <= text.size(); ++i) {
        if (isTimeAt(s, i))
            return i;
    }
    return -1;
}

const QRegularExpression& arrayDumpPattern()
{
    static const QRegularExpression pattern = [] {
        QRegularExpression expression(QStringLiteral(R"((?:\bArray\b\s*\(|\bprint_r\s*\(|\bvar_dump\s*\())"),
            QRegularExpression::CaseInsensitiveOption);
        expression.optimize();
        return expression;
    }();
    return pattern;
}

// ASCII white space as \s matches it without Unicode properties.
inline bool isPatternSpace(char16_t c)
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

bool hasArrayDump(const QString& text)
{
    // Every alternative is a word, optional blanks and '('. Look behind each
    // '(' for one of the words before running the expression, which also
    // checks the word boundaries. None of the words' letters has a case
    // partner outside ASCII, so this never skips a line the expression takes.
    const char16_t* s = QStringView(text).utf16();
    for (qsizetype at = text.indexOf(u'('); at >= 0; at = text.indexOf(u'(', at + 1)) {
        qsizetype end = at;
        while (end > 0 && isPatternSpace(s[end - 1]))
            --end;
        if (endsWithWord(s, end, "array"_L1) || endsWithWord(s, end, "print_r"_L1)
            || endsWithWord(s, end, "var_dump"_L1))
            return arrayDumpPattern().match(text).hasMatch();
    }
    return false;
}

// Text without surrogates is valid UTF-16, so the engine need not check it
// again; anything else it checks itself (a lone surrogate is no match).
QRegularExpression::MatchOptions subjectCheck(QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i surrogateMask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    __m128i found = _mm_setzero_si128();
    for (; i + 8 <= size; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        found = _mm_or_si128(found, _mm_cmpeq_epi16(_mm_and_si128(c, surrogateMask), surrogate));
    }
    if (_mm_movemask_epi8(found) != 0)
        return QRegularExpression::NoMatchOption;
#endif
    for (; i < size; ++i) {
        if ((s[i] & 0xF800) == 0xD800)
            return QRegularExpression::NoMatchOption;
    }
    return QRegularExpression::DontCheckSubjectStringMatchOption;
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
        QRegularExpression expression(
            slashed ? query.mid(1, query.size() - 2) : query, QRegularExpression::CaseInsensitiveOption);
        if (expression.isValid()) {
            expression.optimize();
            m_queryExpression = std::move(expression);
        }
    }
    m_lowerQuery = query.toLower();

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

bool LogRenderer::matchesQuery(const QString& text) const
{
    if (m_settings.query.isEmpty())
        return true;
    if (m_queryExpression) {
        // A match that hits the engine's limits (catastrophic backtracking)
        // ends with an error, which hasMatch() reports as no match.
        return m_queryExpression->match(text, 0, QRegularExpression::NormalMatch, subjectCheck(text)).hasMatch();
    }
    return text.toLower().contains(m_lowerQuery);
}

bool LogRenderer::keeps(const LogLine& line) const
{
    switch (line.severity()) {
    case LogSeverity::fatal:
    case LogSeverity::error:
        break;
    case LogSeverity::warning:
        if (m_settings.onlyErrors || !m_settings.showWarning)
            return false;
        break;
    case LogSeverity::notice:
        if (m_settings.onlyErrors || !m_settings.showNotice)
            return false;
        break;
    case LogSeverity::deprecated:
        if (m_settings.onlyErrors || !m_settings.showDeprecated)
            return false;
        break;
    case LogSeverity::info:
    case LogSeverity::debug:
    case LogSeverity::unknown:
        if (m_settings.onlyErrors)
            return false;
        break;
    }
    return matchesQuery(line.text());
}

void LogRenderer::addHighlights(const QString& text, RunBuffer& runs) const
{
    const auto add = [&](qsizetype start, qsizetype length) {
        TextRun run = foregroundRun(start, length, m_textColor);
        run.background = m_highlightBackground;
        runs.append(run);
    };
    if (m_queryExpression) {
        QRegularExpressionMatchIterator matches
            = m_queryExpression->globalMatch(text, 0, QRegularExpression::NormalMatch, subjectCheck(text));
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedLength() > 0)
                add(match.capturedStart(), match.capturedLength());
        }
        return;
    }
    const QString& query = m_settings.query;
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
        add(at, query.size());
}

StyledLine LogRenderer::renderLine(const LogLine& line) const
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
    const qsizetype length = text.size();
    // Layers gather on the stack; the line gets a list of exactly their size.
    RunBuffer runs;

    // An array dump recolours the whole line, so the colours under it are skipped.
    const bool arrayDump = hasArrayDump(text);
    if (!arrayDump)
        runs.append(foregroundRun(0, length, m_severityColors[static_cast<size_t>(line.severity())]));
    const qsizetype stamp = findDateStamp(text);
    if (stamp >= 0) {
        if (!arrayDump)
            runs.append(foregroundRun(stamp, stampLength, m_dateColor));
        // The stamp holds a time, so the first one starts no later than that.
        const qsizetype time = findTimeOfDay(QStringView(text).first(stamp + stampTimeOffset + timeLength));
        if (time >= 0) {
            TextRun bold;
            bold.start = static_cast<int>(time);
            bold.length = static_cast<int>(timeLength);
            bold.setsBold = true;
            bold.bold = true;
            runs.append(bold);
        }
    }
    if (arrayDump)
        runs.append(foregroundRun(0, length, m_arrayDumpColor));
    else
        runs.append(foregroundRun(0, digitCount, m_lineNumberColor)); // up to the TAB
    if (!m_settings.query.isEmpty())
        addHighlights(text, runs);
    rendered.runs = QList<TextRun>(runs.cbegin(), runs.cend());
    return rendered;
}

std::vector<StyledLine> LogRenderer::renderKept(const QList<LogLine>& lines) const
{
    std::vector<StyledLine> rendered;
    for (const LogLine& line : lines) {
        if (keeps(line))
            rendered.push_back(renderLine(line));
    }
    return rendered;
}

QString LogRenderer::statusCount(qsizetype count)
{
    return QLocale().toString(static_cast<qint64>(count));
}
