/*
 * Qt Test suite for LogRenderer. It checks which log lines a renderer keeps under its severity
 * switches and its query, and which styled runs it lays on each rendered line "number TAB text
 * LF": the dimmed number, the severity colour, the date stamp, the bold time, the array-dump
 * colour and the query highlight. Expected results come from two references in the anonymous
 * namespace: UnlimitedExpression runs the query's pattern through PCRE2 with its match, depth and
 * heap limits raised to the maximum, and patternLayers reruns the fixed patterns through
 * QRegularExpression. effectiveAt, highlightedRanges and renderedLayers read a StyledLine's runs
 * back into values the tests can compare. init gives every test a fresh PreferenceStore in a
 * temporary directory, and many tests pass deadlines to test and renderLine to reach the
 * keptUnverified verdict and the unhighlighted render.
 */
#include "DefaultSettings.h"
#include "HexColor.h"
#include "LogRenderer.h"
#include "PreferenceStore.h"
#include "SystemColors.h"
#include "support/TestSupport.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

// Set before pcre2.h so that the generic pcre2_* names resolve to the 16-bit library, whose code
// units match QString's UTF-16 storage; the casts of utf16() to PCRE2_SPTR below depend on it.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

using namespace Qt::StringLiterals;

namespace {

// The query's pattern run by the engine's interpreter without any limit on
// its work: what a query must agree with. Its matches one after the other
// are found the engine's documented way (after an empty match, a non-empty
// one anchored at the same place, else one character on).
class UnlimitedExpression
{
public:
    // Compiles with UTF, UCP and CASELESS, so \d, \w, \s and \b follow Unicode properties and
    // letters fold case as the renderer's queries do. If compilation fails, m_code stays null and
    // isValid reports it; the error code and offset are not used. The match data holds 16 offset
    // pairs, but only the pair of the whole match is read, and pcre2_match returning 0 for too few
    // pairs still counts as a match in run.
    explicit UnlimitedExpression(const QString& pattern)
    {
        int error = 0;
        PCRE2_SIZE offset = 0;
        m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
            PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, nullptr);
        m_data = pcre2_match_data_create(16, nullptr);
        m_context = pcre2_match_context_create(nullptr);
        // The three limits are raised to the largest value so that a search ends only with a match
        // or a no-match; a search that still fails in some other way stops the whole test run in
        // run.
        pcre2_set_match_limit(m_context, UINT32_MAX);
        pcre2_set_depth_limit(m_context, UINT32_MAX);
        pcre2_set_heap_limit(m_context, UINT32_MAX);
    }
    // Frees the context, the match data and then the code, reversing the order in which the
    // constructor created them.
    ~UnlimitedExpression()
    {
        pcre2_match_context_free(m_context);
        pcre2_match_data_free(m_data);
        pcre2_code_free(m_code);
    }
    // Copying is deleted because the object owns three raw PCRE2 handles that the destructor
    // frees; a copy would free them twice.
    UnlimitedExpression(const UnlimitedExpression&) = delete;
    UnlimitedExpression& operator=(const UnlimitedExpression&) = delete;

    bool isValid() const { return m_code != nullptr; }

    // One search from offset 0 with no options; true on any match, empty ones included, which is
    // how a query decides whether a line is kept.
    bool matches(const QString& text) const { return run(text, 0, 0) >= 0; }

    // Every non-empty match, as (start, length).
    QList<QPair<int, int>> matchRanges(const QString& text) const
    {
        QList<QPair<int, int>> ranges;
        qsizetype from = 0;
        uint32_t options = 0;
        // "<=" lets a search start at the very end, where an empty match is still possible.
        while (from <= text.size()) {
            if (run(text, from, options) < 0) {
                // A failed search without options means no match anywhere from here on, so the
                // walk ends; a failed anchored retry only means nothing non-empty at this place.
                if (options == 0)
                    break;
                // Nothing non-empty here: one character on, surrogate pairs whole.
                from += (from + 1 < text.size() && text.at(from).isHighSurrogate()) ? 2 : 1;
                options = 0;
                continue;
            }
            const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_data);
            const auto start = qsizetype(ovector[0]);
            const auto end = qsizetype(ovector[1]);
            // Empty matches are walked past but never recorded, as they cover nothing to
            // highlight.
            if (end > start)
                ranges.append({ int(start), int(end - start) });
            // With \K inside a lookahead the reported start can lie after the end; taking the
            // larger of the two keeps the walk moving forward. When start >= end, the next search
            // is the anchored non-empty retry at that place.
            from = std::max(start, end);
            options = start >= end ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
        }
        return ranges;
    }

private:
    // Returns pcre2_match's result: 0 or more on a match, PCRE2_ERROR_NOMATCH otherwise. A null
    // QString is replaced by a one-unit static buffer so that the engine always gets a non-null
    // subject, while the length passed stays text.size(), which is zero. Any other negative
    // result, such as invalid UTF-16 in the subject, stops the test run through qFatal, so callers
    // check a text's UTF-16 before asking for its ranges.
    int run(const QString& text, qsizetype from, uint32_t options) const
    {
        static const char16_t empty[1] = { 0 };
        const char16_t* units = text.isNull() ? empty : reinterpret_cast<const char16_t*>(text.utf16());
        const int result = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(units), PCRE2_SIZE(text.size()),
            PCRE2_SIZE(from), options, m_data, m_context);
        if (result < 0 && result != PCRE2_ERROR_NOMATCH)
            qFatal("the unlimited engine failed with %d", result);
        return result;
    }

    // The compiled pattern; null when the pattern did not compile.
    pcre2_code* m_code = nullptr;
    // Filled by every run; matchRanges reads the whole-match offsets from it right after a
    // successful run.
    pcre2_match_data* m_data = nullptr;
    // Carries the raised limits into every pcre2_match call.
    pcre2_match_context* m_context = nullptr;
};

// The attributes that the layers leave on one character.
struct Effective
{
    // An invalid QColor means that no covering run set this attribute.
    QColor foreground;
    QColor background;
    bool bold = false;
};

// Applies every run that covers index, in list order, so for each attribute the last covering run
// that sets it wins: a colour only when it is valid, bold only when setsBold is true. For example,
// a stamp run listed after the severity run gives the stamp colour.
Effective effectiveAt(const StyledLine& line, qsizetype index)
{
    Effective result;
    for (const TextRun& run : line.runs) {
        if (index < run.start || index >= run.start + run.length)
            continue;
        if (run.foreground.isValid())
            result.foreground = run.foreground;
        if (run.background.isValid())
            result.background = run.background;
        if (run.setsBold)
            result.bold = run.bold;
    }
    return result;
}

// Any run with a valid background counts as a highlight; ranges appear in the order of the runs,
// which the tests compare with match order.
QList<QPair<int, int>> highlightedRanges(const StyledLine& line)
{
    QList<QPair<int, int>> ranges;
    for (const TextRun& run : line.runs) {
        if (run.background.isValid())
            ranges.append({ run.start, run.length });
    }
    return ranges;
}

// Where the fixed patterns land in one rendered line.
struct FixedLayers
{
    // (-1, 0) means the layer was not found; positions are in the rendered string, number and TAB
    // included.
    QPair<int, int> stamp { -1, 0 }; // date colour, when the line is no array dump
    QPair<int, int> bold { -1, 0 };
    bool dump = false;

    // Defaulted equality compares all three members, so a single difference shows up in the
    // per-character sweep.
    friend bool operator==(const FixedLayers&, const FixedLayers&) = default;
};

// The colours that the preferences "#123456" and "#010203" give; renderedLayers recognises layers
// only by these exact colours, so every test using it first sets colorDate and colorArrayDump to
// these texts.
const QColor dateColour(0x12, 0x34, 0x56);
const QColor dumpColour(1, 2, 3);

// When several runs carry the date colour or set bold, the last one's range is kept; a run counts
// as the bold layer whenever it sets bold, whatever value it sets.
FixedLayers renderedLayers(const StyledLine& line)
{
    FixedLayers layers;
    for (const TextRun& run : line.runs) {
        if (run.foreground == dateColour)
            layers.stamp = { run.start, run.length };
        if (run.foreground == dumpColour)
            layers.dump = true;
        if (run.setsBold)
            layers.bold = { run.start, run.length };
    }
    return layers;
}

// The same by Qt's engine with Unicode properties: what the patterns give.
FixedLayers patternLayers(const QString& rendered)
{
    const auto unicode = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression stamp(uR"(\[\d{2}-[A-Za-z]{3}-\d{4} (\d{2}:\d{2}:\d{2}) UTC\])"_s, unicode);
    static const QRegularExpression time(uR"(\d{2}:\d{2}:\d{2})"_s, unicode);
    static const QRegularExpression dump(
        uR"((?:\bArray\b\s*\(|\bprint_r\s*\(|\bvar_dump\s*\())"_s, unicode | QRegularExpression::CaseInsensitiveOption);
    FixedLayers layers;
    layers.dump = dump.match(rendered).hasMatch();
    const QRegularExpressionMatch stampMatch = stamp.match(rendered);
    if (stampMatch.hasMatch()) {
        if (!layers.dump)
            layers.stamp = { int(stampMatch.capturedStart()), int(stampMatch.capturedLength()) };
        const QRegularExpressionMatch timeMatch = time.match(rendered);
        if (timeMatch.hasMatch())
            layers.bold = { int(timeMatch.capturedStart()), int(timeMatch.capturedLength()) };
    }
    return layers;
}

// Turns the layers into text so that a failing QCOMPARE prints both sides; true and false print as
// 1 and 0.
QString describe(const FixedLayers& layers)
{
    return u"stamp %1+%2 bold %3+%4 dump %5"_s.arg(layers.stamp.first)
        .arg(layers.stamp.second)
        .arg(layers.bold.first)
        .arg(layers.bold.second)
        .arg(layers.dump);
}

} // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that its test of the
// same name fetches with QFETCH.
class tst_LogRenderer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void severitySwitches_data();
    void severitySwitches();
    void queryKeeps_data();
    void queryKeeps();
    void queryAgreesWithCheckedMatch_data();
    void queryAgreesWithCheckedMatch();
    void queryKeepsWhatItsExpressionMatches();
    void lineStringAndBaseLayers();
    void dateStampAndBoldTime_data();
    void dateStampAndBoldTime();
    void arrayDump_data();
    void arrayDump();
    void fixedPatternsFollowUnicode_data();
    void fixedPatternsFollowUnicode();
    void fixedPatternsFollowUnicodeForEveryCharacter();
    void fixedPatternsPassOverLoneSurrogates();
    void regexHighlightCoversNumberToo();
    void substringHighlightDoesNotOverlap();
    void highlightColours();
    void severityColoursFromPreferences();
    void badColourTextsFallBack();
    void undecidedLineIsShownWithoutHighlight();
    void pastTheDeadlineOnlyTheEngineWaits_data();
    void pastTheDeadlineOnlyTheEngineWaits();
    void matchingLinesAreNeverHidden_data();
    void matchingLinesAreNeverHidden();
    void queryAgreesWithUnlimitedEngine();
    void splitSearchesGiveTheResultOfOneSearch_data();
    void splitSearchesGiveTheResultOfOneSearch();
    void callsLeftToAWorkerEndOnTheirOwn();
    void substringHighlightsAsThePlainSearch();
    void nullTextIsEmptyText();
    void highlightsExactlyTheReportedMatches_data();
    void highlightsExactlyTheReportedMatches();
    void statusCountUsesLocaleGrouping();
    void renderKeptFilters();
    void linesAlikeInLayoutKeepTheirOwnLayers();

private:
    // Reads colours from the current m_preferences, so any preference a test sets before calling
    // this reaches the renderer.
    LogRenderer renderer(RenderSettings settings = {}) const
    {
        return LogRenderer(*m_preferences, std::move(settings));
    }
    // The settings are default except for the query; an empty query keeps every line.
    static RenderSettings withQuery(const QString& query)
    {
        RenderSettings settings;
        settings.query = query;
        return settings;
    }

    // Members are destroyed in reverse order, so the preference store goes before the temporary
    // directory that holds its file.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PreferenceStore> m_preferences;
};

// Qt Test calls init before every test function and data row, so preference values set by one test
// never reach another. Defaults are registered, which badColourTextsFallBack avoids on purpose by
// building its own store.
void tst_LogRenderer::init()
{
    m_dir = TestSupport::makeTempDir();
    m_preferences = std::make_unique<PreferenceStore>(m_dir->filePath(u"prefs.conf"_s));
    m_preferences->registerDefaults(defaultSettings());
}

// keptSeverities lists the severity names of the kept lines in the order of the texts in
// severitySwitches. With the switches off, warning, notice and deprecated lines drop out while
// info, debug and unknown stay; onlyErrors leaves fatal and error lines whatever the switches say.
void tst_LogRenderer::severitySwitches_data()
{
    QTest::addColumn<bool>("onlyErrors");
    QTest::addColumn<bool>("showSwitches");
    QTest::addColumn<QString>("keptSeverities");
    QTest::newRow("defaults show all") << false << true
                                       << u"fatal error warning notice deprecated info debug unknown"_s;
    QTest::newRow("only errors, switches on") << true << true << u"fatal error"_s;
    QTest::newRow("only errors, switches off") << true << false << u"fatal error"_s;
    QTest::newRow("switches off") << false << false << u"fatal error info debug unknown"_s;
}

void tst_LogRenderer::severitySwitches()
{
    QFETCH(bool, onlyErrors);
    QFETCH(bool, showSwitches);
    QFETCH(QString, keptSeverities);
    RenderSettings settings;
    settings.onlyErrors = onlyErrors;
    // The chained assignment sets all three switches to the same value.
    settings.showWarning = settings.showNotice = settings.showDeprecated = showSwitches;
    const LogRenderer r = renderer(settings);
    // The parse error line is expected to count as an error and the stack frame line as unknown,
    // which is what the expected lists assume.
    const QStringList texts = { u"PHP Fatal error: x"_s, u"PHP Parse error: y"_s, u"PHP Warning: z"_s,
        u"PHP Notice: n"_s, u"PHP Deprecated: d"_s, u"info: i"_s, u"debug: g"_s, u"#0 /var/www/a.php(3): f()"_s };
    QStringList kept;
    for (const QString& text : texts) {
        const LogLine line(1, text);
        if (r.keeps(line))
            kept << LogSeverities::text(line.severity());
    }
    QCOMPARE(kept.join(u' '), keptSeverities);
}

// isExpression is the expected hasQueryExpression: an unslashed valid pattern and a /.../ pattern
// are expressions, and an invalid pattern falls back to a case-insensitive substring, keeping any
// slashes. Example: "foo(" does not compile, so "call FOO(1)" is kept as a substring hit.
void tst_LogRenderer::queryKeeps_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("isExpression");
    QTest::newRow("empty keeps all") << QString() << u"anything"_s << true << false;
    QTest::newRow("dot is a regex dot") << u"a.c"_s << u"xxabcxx"_s << true << true;
    QTest::newRow("regex is case-insensitive") << u"/ERROR/"_s << u"an error here"_s << true << true;
    QTest::newRow("slashes taken off") << u"/^err/"_s << u"error"_s << true << true;
    // A query of a single slash has no pair of slashes to remove, so the slash itself is the
    // pattern.
    QTest::newRow("single slash is the pattern") << u"/"_s << u"/var/log"_s << true << true;
    QTest::newRow("single slash misses") << u"/"_s << u"no slash"_s << false << true;
    QTest::newRow("invalid falls back to substring") << u"foo("_s << u"call FOO(1)"_s << true << false;
    QTest::newRow("invalid substring misses") << u"foo("_s << u"foo bar"_s << false << false;
    QTest::newRow("invalid slashed keeps its slashes") << u"/[/"_s << u"path /[/ here"_s << true << false;
    QTest::newRow("invalid slashed needs the slashes") << u"/[/"_s << u"just ["_s << false << false;
    // The query is tested against the log text, not the rendered line, so "^" anchors at the
    // text's first character and the case folds.
    QTest::newRow("anchored on the text") << u"^PHP"_s << u"php warning"_s << true << true;
    QTest::newRow("no match") << u"xyz"_s << u"abc"_s << false << true;
    QTest::newRow("empty slashed pattern") << u"//"_s << u"abc"_s << true << true;
    QTest::newRow("empty-matching pattern keeps") << u"x*"_s << u"abc"_s << true << true;
    QTest::newRow("word class takes accents") << u"caf\\w"_s << u"un café"_s << true << true;
    QTest::newRow("word class is not white space") << u"caf\\w"_s << u"caf\u00A0x"_s << false << true;
    QTest::newRow("boundaries around accents") << u"/\\bété\\b/"_s << u"un été chaud"_s << true << true;
    QTest::newRow("no boundary inside a word") << u"/\\bté\\b/"_s << u"un été chaud"_s << false << true;
    QTest::newRow("case folds beyond ASCII") << u"/ÉTÉ/"_s << u"un été"_s << true << true;
    QTest::newRow("Greek case folds") << u"ΣΟΦΊΑ"_s << u"σοφία"_s << true << true;
    QTest::newRow("digit class takes Arabic-Indic") << u"^\\d+$"_s << u"١٢٣"_s << true << true;
    QTest::newRow("space class takes no-break space") << u"a\\sb"_s << u"a\u00A0b"_s << true << true;
    QTest::newRow("space class takes em space") << u"a\\sb"_s << u"a\u2003b"_s << true << true;
    QTest::newRow("invalid falls back, accents in any case") << u"ÉTÉ("_s << u"un été( chaud"_s << true << false;
    // Both backtracking rows expect the line to be kept: a line whose search cannot finish within
    // its limits is shown rather than hidden.
    QTest::newRow("backtracking without end is shown")
        << u"(\\w+\\s?)*$"_s << QString(5'000, u'a') + u'!' << true << true;
    QTest::newRow("stacked quantifiers without end are shown")
        << u"/(.*a){20}/"_s << (u"a"_s + QString(100, u'b')).repeated(19) << true << true;
    QTest::newRow("stacked quantifiers on a short line") << u"/(.*a){3}/"_s << u"banana"_s << true << true;
}

void tst_LogRenderer::queryKeeps()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(bool, kept);
    QFETCH(bool, isExpression);
    const LogRenderer r = renderer(withQuery(query));
    QCOMPARE(r.keeps(LogLine(1, text)), kept);
    // The empty-query row's isExpression is not checked, as hasQueryExpression is only compared
    // for non-empty queries.
    if (!query.isEmpty())
        QCOMPARE(r.hasQueryExpression(), isExpression);
}

void tst_LogRenderer::queryAgreesWithCheckedMatch_data()
{
    QTest::addColumn<QString>("text");
    // Halves of one surrogate pair, used alone or swapped so that the texts hold invalid UTF-16;
    // the 20-character padding puts the bad unit further into the line.
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    const QString padding(20, u'x');
    QTest::newRow("ascii") << u"PHP Warning: error here"_s;
    QTest::newRow("surrogate pair") << u"\U0001F600 error \U0001F600"_s;
    QTest::newRow("surrogate pair after a block") << padding + u"\U0001F600 error"_s;
    QTest::newRow("lone high surrogate") << high + u" error"_s;
    QTest::newRow("lone low surrogate after a block") << padding + low + u" error"_s;
    QTest::newRow("lone surrogate at the end") << u"error "_s + high;
    QTest::newRow("swapped pair") << padding + low + high + u" error"_s;
}

void tst_LogRenderer::queryAgreesWithCheckedMatch()
{
    // Whatever the text holds, the query decides as the engine's own checked
    // match does, and a bad text is never handed over unchecked.
    QFETCH(QString, text);
    // The reference is QRegularExpression's own match on the same text, so the verdict and
    // highlights for broken UTF-16 must agree with whatever that checked match reports.
    const QRegularExpression checked(u"error|\\x{1F600}"_s, QRegularExpression::CaseInsensitiveOption);
    const LogRenderer r = renderer(withQuery(u"/error|\\x{1F600}/"_s));
    QCOMPARE(r.keeps(LogLine(1, text)), checked.match(text).hasMatch());
    // Highlights are compared with every global match over the rendered string, in order.
    const StyledLine line = r.renderLine(LogLine(1, text));
    QList<QPair<int, int>> expected;
    for (QRegularExpressionMatchIterator it = checked.globalMatch(line.text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        expected.append({ static_cast<int>(match.capturedStart()), static_cast<int>(match.capturedLength()) });
    }
    QCOMPARE(highlightedRanges(line), expected);
}

void tst_LogRenderer::queryKeepsWhatItsExpressionMatches()
{
    // The renderer rules out lines and rests of lines before its expression
    // runs: it keeps and highlights exactly what the expression alone finds.
    const QString lowS(QChar(0x017F));
    const QString kelvin(QChar(0x212A));
    const QStringList texts = { u"PHP Warning:  Undefined array key \"id\" in /var/www/a.php on line 3"_s,
        u"PHP Warning:  UNDEFINED ARRAY KEY 3"_s, u"PHP Warning:  undefined\u00A0variable $x"_s,
        u"PHP Warning:  Undefined  variable $x"_s, u"PHP Warning:  Undefined variable $x"_s,
        u"PHP Warning:  undefined array \u212Aey"_s, u"PHP Warning:  undefined array "_s + kelvin + u"EY"_s,
        u"PHP Fatal error:  Uncaught PDOException: DATABASE gone"_s,
        u"PHP Fatal error:  Uncaught PDOException: data"_s + lowS + u"e"_s, u"FATAL: databas"_s,
        u"fatal in /var/www/database.php"_s, u"key: fatal, KEY: FATAL database undefined variable"_s,
        u"PHP Notice:  undefined offset"_s, u"#0 {main}"_s, QString(),
        u"undefined variable "_s + QString(QChar(0xD800)) };
    // Each pattern is tried both bare and between slashes, since either form must give the same
    // verdicts and highlights.
    for (const QString& pattern : { u"undefined (array key|variable)|fatal.*database"_s, u"undefined"_s,
             u"Undefined variable"_s, u"ARRAY \\w+"_s, u"FATAL|KEY"_s }) {
        // Compiled once per pattern with Pcre2Expression as the keep reference; the QVERIFY makes
        // sure the compilation succeeded before it is used.
        const auto expression = Pcre2Expression::compile(pattern, Pcre2Expression::CaseSensitivity::insensitive);
        QVERIFY(expression);
        for (const QString& query : { pattern, u'/' + pattern + u'/' }) {
            const LogRenderer r = renderer(withQuery(query));
            for (const QString& text : texts) {
                // A text that is not valid UTF-16 is expected to be hidden, whatever the pattern,
                // since it is never searched.
                const bool matches = Pcre2Expression::isValidUtf16(text) && expression->find(text).has_value();
                QVERIFY2(r.keeps(LogLine(1, text)) == matches, qPrintable(query + u" on "_s + text));
                // And it highlights every match the expression finds, one after the other.
                const StyledLine line = r.renderLine(LogLine(1, text));
                // A rendered line with invalid UTF-16 expects no highlight at all, and is kept
                // away from UnlimitedExpression, whose run would stop the test on such input.
                const QList<QPair<int, int>> expected = Pcre2Expression::isValidUtf16(line.text)
                    ? UnlimitedExpression(pattern).matchRanges(line.text)
                    : QList<QPair<int, int>>();
                QCOMPARE(highlightedRanges(line), expected);
            }
        }
    }
}

void tst_LogRenderer::lineStringAndBaseLayers()
{
    const LogRenderer r = renderer();
    const StyledLine line = r.renderLine(LogLine(1234, u"PHP Warning:  plain"_s));
    // The rendered string is the line number, a TAB, the text and one line feed.
    QCOMPARE(line.text, u"1234\tPHP Warning:  plain\n"_s);
    const QColor warning = *HexColor::colorFromHex(u"#FF9500"_s);
    // Dimmed number up to the TAB, severity colour from the TAB to the line feed.
    QCOMPARE(effectiveAt(line, 0).foreground, SystemColors::secondaryLabel());
    QCOMPARE(effectiveAt(line, 3).foreground, SystemColors::secondaryLabel());
    QCOMPARE(effectiveAt(line, 4).foreground, warning);
    QCOMPARE(effectiveAt(line, line.text.size() - 1).foreground, warning);
    QVERIFY(!effectiveAt(line, 5).bold);
    // With no query, no run carries a background, so the character has no highlight.
    QVERIFY(!effectiveAt(line, 5).background.isValid());
    QCOMPARE(line.text.count(u'\n'), 1);
}

void tst_LogRenderer::dateStampAndBoldTime_data()
{
    QTest::addColumn<QString>("text");
    // Offsets within the log text. A stamp covers 26 characters and its time starts 13 characters
    // in (bracket, two-digit day, dash, three-letter month, dash, four-digit year, space), so a
    // stamp at 3 puts the bold at 16.
    QTest::addColumn<int>("stampAt"); // in the text, -1 for none
    QTest::addColumn<int>("boldAt"); // in the text, -1 for none
    QTest::newRow("php stamp") << u"[13-Dec-2026 10:00:01 UTC] PHP Notice: x"_s << 0 << 13;
    QTest::newRow("lower-case month") << u"[13-dec-2026 09:33:34 UTC] x"_s << 0 << 13;
    QTest::newRow("gmt is no stamp") << u"[13-Dec-2026 09:33:34 GMT] x"_s << -1 << -1;
    QTest::newRow("stamp later in line") << u"at [01-Jan-2027 23:59:59 UTC]"_s << 3 << 16;
    // The first time in the line takes the bold even when it lies before the stamp; the stamp
    // itself still gets the date colour.
    QTest::newRow("earlier time wins the bold") << u"12:00:00 then [13-Dec-2026 10:00:01 UTC]"_s << 14 << 0;
    QTest::newRow("one-digit day") << u"[3-Dec-2026 10:00:01 UTC]"_s << -1 << -1;
    QTest::newRow("second bracket matches") << u"[[13-Dec-2026 10:00:01 UTC]"_s << 1 << 14;
    // Digits of any script count, so a day written in Arabic-Indic digits still forms a stamp.
    QTest::newRow("arabic-indic digits are digits") << u"[١٣-Dec-2026 10:00:01 UTC]"_s << 0 << 13;
    QTest::newRow("time without stamp is not bold") << u"took 00:00:05"_s << -1 << -1;
}

void tst_LogRenderer::dateStampAndBoldTime()
{
    QFETCH(QString, text);
    QFETCH(int, stampAt);
    QFETCH(int, boldAt);
    m_preferences->setValue(PreferenceKeys::colorDate, u"#123456"_s);
    const StyledLine line = renderer().renderLine(LogLine(7, text));
    // Rendered text starts with "7" and a TAB, so text index i is rendered index i + 2.
    const int offset = 2; // "7\t"
    for (int i = 0; i < text.size(); ++i) {
        const Effective at = effectiveAt(line, offset + i);
        // Exactly the 26 characters of the stamp must carry the date colour, and exactly the 8 of
        // the time must be bold; every other character must have neither.
        const bool inStamp = stampAt >= 0 && i >= stampAt && i < stampAt + 26;
        QCOMPARE(at.foreground == QColor(0x12, 0x34, 0x56), inStamp);
        const bool inBold = boldAt >= 0 && i >= boldAt && i < boldAt + 8;
        QCOMPARE(at.bold, inBold);
    }
}

// With Unicode properties, \s also matches a vertical tab, a no-break space and an em space, and
// an accented letter is a word character, so it leaves no \b boundary next to the word.
void tst_LogRenderer::arrayDump_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dump");
    QTest::newRow("Array(") << u"Array("_s << true;
    QTest::newRow("ARRAY( upper case") << u"x ARRAY("_s << true;
    QTest::newRow("Array with blanks") << u"Array \t ("_s << true;
    QTest::newRow("var_dump (") << u"var_dump ($x)"_s << true;
    QTest::newRow("print_r(") << u"print_r($x, true)"_s << true;
    QTest::newRow("Arrays( is not") << u"Arrays("_s << false;
    QTest::newRow("myprint_r( is not") << u"myprint_r("_s << false;
    QTest::newRow("Array alone is not") << u"Array"_s << false;
    QTest::newRow("Array newline paren") << u"Array"_s + QChar(0x0B) + u"("_s << true;
    QTest::newRow("accented letter is no boundary") << u"éArray("_s << false;
    QTest::newRow("accented letter after is no boundary") << u"Arrayé("_s << false;
    QTest::newRow("no-break space before paren") << u"Array\u00A0("_s << true;
    QTest::newRow("em space before paren") << u"print_r\u2003("_s << true;
}

void tst_LogRenderer::arrayDump()
{
    QFETCH(QString, text);
    QFETCH(bool, dump);
    m_preferences->setValue(PreferenceKeys::colorArrayDump, u"#010203"_s);
    // The stamp is put in front so that the check can see the dump colour win over the date colour
    // across the whole line.
    const QString withStamp = u"[13-Dec-2026 10:00:01 UTC] "_s + text;
    const StyledLine line = renderer().renderLine(LogLine(99, withStamp));
    const QColor dumpColour(1, 2, 3);
    // The dump colour covers every character of the rendered line, number and line feed included,
    // or none of them.
    for (qsizetype i = 0; i < line.text.size(); ++i)
        QCOMPARE(effectiveAt(line, i).foreground == dumpColour, dump);
    // Rendered "99" plus TAB is 3 characters and the time starts 13 into the stamp, so index 16
    // must stay bold under the dump colour.
    QVERIFY(effectiveAt(line, 3 + 13).bold); // the bold time stays
}

void tst_LogRenderer::fixedPatternsFollowUnicode_data()
{
    QTest::addColumn<QString>("text");
    // Digits of other scripts, also beyond the BMP as surrogate pairs, white space, word
    // boundaries and letters outside ASCII placed where the fixed patterns look.
    QTest::newRow("ascii stamp") << u"[13-Dec-2026 10:00:01 UTC] PHP Notice: x"_s;
    QTest::newRow("arabic-indic day") << u"[١٣-Dec-2026 10:00:01 UTC] x"_s;
    QTest::newRow("fullwidth hour") << u"[13-Dec-2026 １０:00:01 UTC] x"_s;
    QTest::newRow("devanagari year") << u"[13-Dec-२०२६ 10:00:01 UTC]"_s;
    QTest::newRow("day beyond the BMP") << u"[\U0001D7CF\U0001D7D1-Dec-2026 10:00:01 UTC] x"_s;
    QTest::newRow("seconds beyond the BMP") << u"[13-Dec-2026 10:00:\U0001D7CE\U0001D7CF UTC] x"_s;
    QTest::newRow("earlier other-digit time is bold") << u"١٢:٠٠:٠٠ then [13-Dec-2026 10:00:01 UTC]"_s;
    QTest::newRow("undecided bracket before the stamp") << u"[١x-Dec] [13-Dec-2026 10:00:01 UTC]"_s;
    QTest::newRow("accents around colons") << u"é:é:é à 1:2 [13-Dec-2026 10:00:01 UTC]"_s;
    // The month pattern takes only ASCII letters, so a Kelvin sign there leaves no stamp, even
    // though it folds to k.
    QTest::newRow("kelvin sign is no ASCII letter") << u"[13-De\u212A-2026 10:00:01 UTC]"_s;
    QTest::newRow("letters stay ASCII") << u"[13-Déc-2026 10:00:01 UTC]"_s;
    QTest::newRow("other digits without a stamp") << u"١٢:٠٠:٠٠ only"_s;
    QTest::newRow("no-break space in a dump") << u"Array\u00A0("_s;
    QTest::newRow("ideographic space in a dump") << u"var_dump\u3000 ("_s;
    QTest::newRow("next line in a dump") << u"print_r\u0085("_s;
    QTest::newRow("mongolian vowel separator") << u"Array\u180E("_s;
    QTest::newRow("combining accent after the word") << u"Array\u0301("_s;
    QTest::newRow("ideographs before the word") << u"数组Array("_s;
    QTest::newRow("arabic-indic digit before the word") << u"١Array("_s;
    QTest::newRow("letter beyond the BMP before the word") << u"\U0001D400Array("_s;
    QTest::newRow("dotted capital I") << u"PR\u0130NT_R("_s;
    QTest::newRow("dotless small i") << u"pr\u0131nt_r("_s;
    QTest::newRow("long s") << u"Array (\u017F"_s;
    QTest::newRow("dump after a non-word") << u"x=Array ("_s;
}

void tst_LogRenderer::fixedPatternsFollowUnicode()
{
    // The stamp, the bold time and the array dump land where the patterns,
    // with Unicode's digits, white space and word characters, put them.
    QFETCH(QString, text);
    m_preferences->setValue(PreferenceKeys::colorDate, u"#123456"_s);
    m_preferences->setValue(PreferenceKeys::colorArrayDump, u"#010203"_s);
    const StyledLine line = renderer().renderLine(LogLine(42, text));
    // Compared as text so that a failure prints both sets of layers.
    QCOMPARE(describe(renderedLayers(line)), describe(patternLayers(line.text)));
}

void tst_LogRenderer::fixedPatternsFollowUnicodeForEveryCharacter()
{
    // Each character of the BMP in the places where the scanners look.
    m_preferences->setValue(PreferenceKeys::colorDate, u"#123456"_s);
    m_preferences->setValue(PreferenceKeys::colorArrayDump, u"#010203"_s);
    const LogRenderer r = renderer();
    // Each "@" marks the place under test: a digit of the day, seconds or earlier time, a letter
    // inside "Array", the place before or after the word, or white space before the bracket.
    const QStringList templates
        = { u"[1@-Dec-2026 10:00:01 UTC]"_s, u"[13-Dec-2026 10:00:0@ UTC]"_s, u"1@:00:00 [13-Dec-2026 10:00:01 UTC]"_s,
              u"Arr@y("_s, u"@Array("_s, u"Array@("_s, u"print_r@ ("_s, u"var_dum@("_s };
    QStringList differences;
    // A 32-bit counter so that the loop can reach 0xFFFF and then stop; a 16-bit counter would
    // wrap to 0 and never end.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue; // lone surrogates: see fixedPatternsPassOverLoneSurrogates
        // Replaces "@" in a copy of each template, as the loop variable is taken by value.
        const QString character(QChar(static_cast<char16_t>(c)));
        for (QString text : templates) {
            text.replace(u'@', character);
            const StyledLine line = r.renderLine(LogLine(1, text));
            const FixedLayers rendered = renderedLayers(line);
            const FixedLayers expected = patternLayers(line.text);
            // Only the first ten differences are kept so the failure message stays short;
            // comparing with an empty list prints them.
            if (!(rendered == expected) && differences.size() < 10)
                differences << u"U+%1 in %2: %3, pattern %4"_s.arg(uint(c), 4, 16, QChar(u'0'))
                                   .arg(text, describe(rendered), describe(expected));
        }
    }
    QCOMPARE(differences, QStringList());
}

void tst_LogRenderer::fixedPatternsPassOverLoneSurrogates()
{
    // A lone surrogate is no digit, letter nor space; the rest of the line
    // is styled as usual.
    m_preferences->setValue(PreferenceKeys::colorDate, u"#123456"_s);
    m_preferences->setValue(PreferenceKeys::colorArrayDump, u"#010203"_s);
    const QString high(QChar(0xD83D));
    const QString low(QChar(0xDE00));
    const LogRenderer r = renderer();
    struct Case
    {
        QString text;
        // Positions are in the rendered string. In the first case the prefix of 2 characters, the
        // high surrogate and a space put the stamp at 4 and its time at 4 + 13 = 17.
        FixedLayers expected; // in the rendered string, after "1\t"
    };
    const QList<Case> cases = {
        { high + u" [13-Dec-2026 10:00:01 UTC]"_s, { { 4, 26 }, { 17, 8 }, false } },
        { u"[1"_s + low + u"-Dec-2026 10:00:01 UTC]"_s, {} },
        { u"[13-Dec-2026 10:00:0"_s + high + u" UTC] 12:00:00"_s, { { -1, 0 }, { -1, 0 }, false } },
        { u"Array "_s + low + u"("_s, { { -1, 0 }, { -1, 0 }, false } },
        { low + u"Array("_s, { { -1, 0 }, { -1, 0 }, true } },
        { u"[13-Dec-2026 10:00:01 UTC] var_dump( "_s + high, { { -1, 0 }, { 15, 8 }, true } },
    };
    for (const Case& c : cases) {
        const StyledLine line = r.renderLine(LogLine(1, c.text));
        QCOMPARE(describe(renderedLayers(line)), describe(c.expected));
    }
}

void tst_LogRenderer::regexHighlightCoversNumberToo()
{
    // The rendered string is "121", TAB, "a1b", line feed; highlights are searched over the whole
    // rendered string, so the two 1s of the number at 0 and 2 are highlighted as well as the one
    // at 5.
    const StyledLine ones = renderer(withQuery(u"1"_s)).renderLine(LogLine(121, u"a1b"_s));
    QCOMPARE(ones.text, u"121\ta1b\n"_s);
    QCOMPARE(highlightedRanges(ones), (QList<QPair<int, int>> { { 0, 1 }, { 2, 1 }, { 5, 1 } }));
    // In the rendered string "^" falls before the line number, so "^PHP" highlights nothing
    // although queryKeeps shows the line is kept.
    const StyledLine anchored = renderer(withQuery(u"^PHP"_s)).renderLine(LogLine(1, u"PHP Warning"_s));
    QVERIFY(highlightedRanges(anchored).isEmpty());
    const StyledLine empty = renderer(withQuery(u"x*"_s)).renderLine(LogLine(1, u"axxb"_s));
    // "x*" highlights only its non-empty match "xx", at rendered offset 3 after "1" and the TAB.
    QCOMPARE(highlightedRanges(empty), (QList<QPair<int, int>> { { 3, 2 } }));
}

void tst_LogRenderer::substringHighlightDoesNotOverlap()
{
    // "A(a" is no valid pattern, so it is searched as a case-insensitive substring. In "5", TAB,
    // "a(a(a(a" the hits are at 2 and, with the search going on after that hit's end, at 6; an
    // overlapping search would also have found one at 4.
    const StyledLine line = renderer(withQuery(u"A(a"_s)).renderLine(LogLine(5, u"a(a(a(a"_s));
    QCOMPARE(highlightedRanges(line), (QList<QPair<int, int>> { { 2, 3 }, { 6, 3 } }));
}

void tst_LogRenderer::highlightColours()
{
    const StyledLine line = renderer(withQuery(u"needle"_s)).renderLine(LogLine(1, u"PHP Fatal error: NEEDLE"_s));
    const Effective at = effectiveAt(line, line.text.indexOf(u"NEEDLE"_s));
    QColor expected = SystemColors::selectedTextBackground();
    // The highlight is the selected-text background at 35 % opacity, and the text under it
    // switches from the fatal colour to the plain text colour.
    expected.setAlphaF(0.35f);
    QCOMPARE(at.background, expected);
    QCOMPARE(at.foreground, SystemColors::text());
}

void tst_LogRenderer::severityColoursFromPreferences()
{
    m_preferences->setValue(PreferenceKeys::colorError, u"#00FF00"_s);
    const LogRenderer r = renderer();
    QCOMPARE(r.severityColor(LogSeverity::error), QColor(0, 255, 0));
    // Fatal keeps its registered default as only the error colour was set; an unknown line takes
    // the plain text colour.
    QCOMPARE(r.severityColor(LogSeverity::fatal), QColor(0xFF, 0x3B, 0x30)); // registered default
    QCOMPARE(r.severityColor(LogSeverity::unknown), SystemColors::text());
    const StyledLine line = r.renderLine(LogLine(1, u"some error"_s));
    // "some error" is expected to count as an error, so index 3 (inside "some", after "1" and the
    // TAB) shows the preference's green.
    QCOMPARE(effectiveAt(line, 3).foreground, QColor(0, 255, 0));
}

void tst_LogRenderer::badColourTextsFallBack()
{
    // With no defaults registered, a key that was never set gives an empty text, so every colour
    // below comes from the renderer's own fallbacks.
    PreferenceStore bare(m_dir->filePath(u"bare.conf"_s)); // nothing registered: empty texts
    // The three-digit hex text, the text that is no colour and the value stored as bytes instead
    // of a string are all expected to fall back to the built-in colours.
    bare.setValue(PreferenceKeys::colorWarning, u"#FFF"_s);
    bare.setValue(PreferenceKeys::colorDeprecated, u"not a colour"_s);
    bare.setValue(PreferenceKeys::colorDate, QByteArray("#FFFFFF"));
    const LogRenderer r(bare, RenderSettings {});
    QCOMPARE(r.severityColor(LogSeverity::warning), SystemColors::orange());
    QCOMPARE(r.severityColor(LogSeverity::deprecated), QColor::fromRgbF(0.96f, 0.77f, 0.38f));
    QCOMPARE(r.severityColor(LogSeverity::notice), SystemColors::yellow());
    QCOMPARE(r.severityColor(LogSeverity::info), SystemColors::blue());
    QCOMPARE(r.severityColor(LogSeverity::debug), SystemColors::grey());
    QCOMPARE(r.severityColor(LogSeverity::error), SystemColors::red());
    const StyledLine stamped = r.renderLine(LogLine(1, u"[13-Dec-2026 10:00:01 UTC] Array("_s));
    // The stamped line also holds "Array(", so index 0 takes the fallback dump colour; the plain
    // stamped line takes the fallback date colour at index 3, inside the stamp.
    QCOMPARE(effectiveAt(stamped, 0).foreground, SystemColors::purple());
    const StyledLine dated = r.renderLine(LogLine(1, u"[13-Dec-2026 10:00:01 UTC] x"_s));
    QCOMPARE(effectiveAt(dated, 3).foreground, SystemColors::blue());
}

void tst_LogRenderer::undecidedLineIsShownWithoutHighlight()
{
    // Nested quantifiers on a long line that almost matches: one start
    // position needs more work than an engine call may do, so the line is shown, unverified and
    // without highlight; the render goes on deciding the lines after it.
    const QString hostile = QString(30'000, u'a') + u'!';
    const LogRenderer r = renderer(withQuery(u"(a+)+$"_s));
    QVERIFY(r.hasQueryExpression());
    const QDeadlineTimer deadline = LogRenderer::renderDeadline();
    // The same deadline serves all three lines: after the undecided line, "baa" is still decided
    // as kept and "aab" as hidden.
    QCOMPARE(r.test(LogLine(1, hostile), deadline), LogRenderer::Verdict::keptUnverified);
    QCOMPARE(r.test(LogLine(2, u"baa"_s), deadline), LogRenderer::Verdict::kept);
    QCOMPARE(r.test(LogLine(3, u"aab"_s), deadline), LogRenderer::Verdict::hidden);
    QVERIFY(r.keeps(LogLine(1, hostile)));

    const QList<LogLine> lines = { LogLine(1, hostile), LogLine(2, u"baa"_s), LogLine(3, u"aab"_s) };
    // renderKept drops only the hidden line, so the undecided line comes first with no highlight
    // and "baa" second.
    const std::vector<StyledLine> kept = r.renderKept(lines);
    QCOMPARE(kept.size(), 2u);
    QCOMPARE(kept[0].text, u"1\t"_s + hostile + u'\n');
    QVERIFY(highlightedRanges(kept[0]).isEmpty());
    // In "2", TAB, "baa", line feed, the match "aa" at the end of the text starts at 3.
    QCOMPARE(highlightedRanges(kept[1]), (QList<QPair<int, int>> { { 3, 2 } }));
    // Highlighting::none gives no highlight even for a line that has matches.
    QVERIFY(highlightedRanges(r.renderLine(lines[0], LogRenderer::Highlighting::none)).isEmpty());
}

void tst_LogRenderer::pastTheDeadlineOnlyTheEngineWaits_data()
{
    // What a render decides once its time is up: lines that only the query
    // (expression or substring) can decide are kept unverified and shown
    // without highlight; the rest is decided as before.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("verdict"); // LogRenderer::Verdict past the deadline
    QTest::addColumn<bool>("highlighted"); // past the deadline
    // Verdicts are stored as int so that the column needs no metatype for the enum; the test turns
    // them back with int(...) to compare.
    const auto kept = int(LogRenderer::Verdict::kept);
    const auto hidden = int(LogRenderer::Verdict::hidden);
    const auto unverified = int(LogRenderer::Verdict::keptUnverified);
    // A line holding the expression's literal words cannot be ruled out without the engine, so
    // past the deadline it is kept unverified; a line lacking them is hidden without the engine.
    QTest::newRow("expression, line with its literals")
        << u"undefined.*variable"_s << u"Undefined variable $é"_s << unverified << false;
    QTest::newRow("expression, line without them") << u"undefined.*variable"_s << u"PHP Notice: x"_s << hidden << false;
    // showWarning is switched off in the test, so a warning line is hidden by its severity before
    // the query is considered.
    QTest::newRow("expression, hidden by severity") << u"/w/"_s << u"PHP Warning: w"_s << hidden << false;
    QTest::newRow("no query") << QString() << u"PHP Notice: x"_s << kept << false;
    QTest::newRow("substring (no expression)") << u"foo("_s << u"a FOO( b"_s << unverified << false;
}

void tst_LogRenderer::pastTheDeadlineOnlyTheEngineWaits()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(int, verdict);
    QFETCH(bool, highlighted);
    RenderSettings settings = withQuery(query);
    settings.showWarning = false;
    const LogRenderer r = renderer(settings);
    const LogLine line(7, text);
    // A default-constructed QDeadlineTimer is already expired; the QVERIFY confirms it before it
    // is used.
    const QDeadlineTimer expired;
    QVERIFY(expired.hasExpired());
    QCOMPARE(int(r.test(line, expired)), verdict);
    QCOMPARE(!highlightedRanges(r.renderLine(line, expired)).isEmpty(), highlighted);
    // In time, the same lines are decided and highlighted.
    const QDeadlineTimer unbounded(QDeadlineTimer::Forever);
    // Only the rows kept unverified are rechecked: with no deadline the same line must come out
    // kept and highlighted.
    if (verdict == int(LogRenderer::Verdict::keptUnverified)) {
        QCOMPARE(r.test(line, unbounded), LogRenderer::Verdict::kept);
        QVERIFY(!highlightedRanges(r.renderLine(line, unbounded)).isEmpty());
    }
}

void tst_LogRenderer::matchingLinesAreNeverHidden_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    // Each repetition is 18 characters, so 200 of them give 3,600.
    const QString words = u"lorem ipsum dolor "_s.repeated(200); // 3,600 characters
    QTest::newRow("lazy group before a bracket") << u"/(.+?)+]/"_s << u"a]yyyyyyyy"_s;
    QTest::newRow("lazy group on a stamp") << u"/(.+?)+]/"_s << u"[14-Dec-2026 10:00:00 UTC] PHP Notice: x"_s;
    // The only bracket is at the very end, after 20,000 characters.
    QTest::newRow("lazy group, bracket far away") << u"/(.+?)+]/"_s << QString(20'000, u'y') + u']';
    QTest::newRow("word groups before a colon") << u"/(\\w+\\s?)+:/"_s << words + u"end: x"_s;
    QTest::newRow("word groups, 30,000 characters")
        << u"/(\\w+\\s?)+:/"_s << u"café ошибка İx "_s.repeated(2'000) + u":"_s;
    QTest::newRow("dot-star pair") << u"(.*)error(.*)database"_s << words + u"error "_s + words + u"database"_s;
}

void tst_LogRenderer::matchingLinesAreNeverHidden()
{
    // Lines that need more of the engine's work than a search gets for
    // nothing are decided, kept and highlighted as the engine without
    // limits has them.
    QFETCH(QString, query);
    QFETCH(QString, text);
    const LogRenderer r = renderer(withQuery(query));
    // A slashed query loses its first and last character to give the pattern; these rows always
    // end in a slash.
    const QString pattern = query.startsWith(u'/') ? query.sliced(1, query.size() - 2) : query;
    const UnlimitedExpression unlimited(pattern);
    // Checks that the reference itself agrees the line matches, so that a kept verdict is the
    // expected one.
    QVERIFY(unlimited.matches(text));
    // No deadline: the limits of each engine call alone decide.
    const QDeadlineTimer deadline(QDeadlineTimer::Forever);
    QCOMPARE(r.test(LogLine(1, text), deadline), LogRenderer::Verdict::kept);
    const StyledLine line = r.renderLine(LogLine(1, text), deadline);
    QCOMPARE(highlightedRanges(line), unlimited.matchRanges(line.text));
}

void tst_LogRenderer::queryAgreesWithUnlimitedEngine()
{
    // Common queries (nested groups, dot-star pairs, alternations, a back
    // reference, \K, empty matches) on generated lines of up to 30,000
    // characters, in one render each: every line decided, kept and
    // highlighted as the engine without limits has it.
    const QStringList vocabulary
        = { u"undefined"_s, u"variable"_s, u"error"_s, u"database"_s, u"Array"_s, u"key"_s, u"Notice"_s, u"a"_s,
              u"ab"_s, u"abcd"_s, u"café"_s, u"ОШИБКА"_s, u"İstanbul"_s, u"\U0001F600"_s, u"x"_s, u"xx"_s,
              u"/var/www/html/index.php"_s, u"id"_s, u"12"_s, u"2026"_s, u"a/b/c"_s, u"(1)"_s, u"'ab'"_s, u"σοφός"_s };
    // Word characters alone: nested groups over them take linear work.
    const QStringList plainWords = { u"undefined"_s, u"variable"_s, u"café"_s, u"ОШИБКА"_s, u"id"_s, u"12"_s };
    // Fixed seed: the generated lines are the same on every run, so a failure can be reproduced.
    QRandomGenerator random(17);
    // Appends random words, each followed by a space, until the length is reached, so a text may
    // exceed its length by one word.
    const auto words = [&](const QStringList& from, qsizetype length) {
        QString text;
        while (text.size() < length)
            text += from.at(random.bounded(from.size())) + u' ';
        return text;
    };
    QStringList texts;
    QStringList bracketTexts;
    // Each length gives three lines for texts and one for bracketTexts, which is added to texts
    // after the loop.
    for (const qsizetype length : { 10, 100, 1'000, 3'000, 10'000, 30'000 }) {
        // A colon and a bracket early.
        texts << u"[14-Dec-2026 10:00:00 UTC] PHP Notice: "_s + words(vocabulary, length);
        texts << words(plainWords, length) + u": end"_s; // the first colon far away
        // Vocabulary words hold no "]", so the bracket at the end is the line's only one.
        bracketTexts << u"x "_s + words(vocabulary, length) + u"]"_s; // the only bracket at the end
        texts << words(vocabulary, length); // neither
    }
    texts += bracketTexts;
    // A lazy group repeated before a bracket takes work that doubles with
    // each character after the last bracket: only lines that end with one.
    const QList<std::pair<QString, QStringList>> cases = {
        { u"(\\w+\\s?)+:"_s, texts },
        { u"(.+?)+]"_s, bracketTexts },
        { u"(.*)error(.*)"_s, texts },
        { u".*undefined.*variable"_s, texts },
        { u"(Notice|Warning|Fatal error): (\\w+ )+"_s, texts },
        { u"(\\w+)\\s+\\1"_s, texts },
        { u"(?:[a-z]+/)+[a-z]+\\.php"_s, texts },
        { u"(é|ш|İ|\\x{1F600})+"_s, texts },
        { u"(a|ab)(c|bcd)(d*)"_s, texts },
        { u"[^:]+:\\s+\\w+"_s, texts },
        { u"x*"_s, texts },
        { u"a\\K\\w"_s, texts },
        { u"\\bkey\\b|ОШИБКА"_s, texts },
    };
    // Each pattern gets its own reference and its own renderer, queried with the bare pattern.
    for (const auto& [pattern, lines] : cases) {
        const UnlimitedExpression unlimited(pattern);
        QVERIFY(unlimited.isValid());
        const LogRenderer r = renderer(withQuery(pattern));
        // No deadline (a loaded machine must not fail the test): the limits
        // of each engine call alone must decide.
        const QDeadlineTimer deadline(QDeadlineTimer::Forever);
        for (const QString& text : lines) {
            const LogLine line(1, text);
            const QString what = pattern + u" on a line of "_s + QString::number(text.size());
            const LogRenderer::Verdict expected
                = unlimited.matches(text) ? LogRenderer::Verdict::kept : LogRenderer::Verdict::hidden;
            QVERIFY2(r.test(line, deadline) == expected, qPrintable(what));
            const StyledLine rendered = r.renderLine(line, deadline);
            // Highlights are compared over the rendered string, number and TAB included, as the
            // renderer searches it.
            QVERIFY2(highlightedRanges(rendered) == unlimited.matchRanges(rendered.text), qPrintable(what));
        }
    }
}

namespace {

// A line of `count` x then c.
QString xsThenC(qsizetype count)
{
    // For example, a count of 3 gives "xxxc".
    return QString(count, u'x') + u'c';
}

// Log words with accents, Cyrillic, a dotted capital I and an emoji.
QString logWords(qsizetype length)
{
    const QStringList words = { u"PHP"_s, u"Warning:"_s, u"Undefined"_s, u"variable"_s, u"$post"_s, u"in"_s,
        u"/var/www/html/wp-content/plugins/café/ошибка.php"_s, u"İstanbul"_s, u"\U0001F600"_s, u"line"_s, u"42"_s };
    // Fixed seed: the words, and so the lines built from them, are the same on every run.
    QRandomGenerator random(29);
    QString text;
    while (text.size() < length)
        text += words.at(random.bounded(words.size())) + u' ';
    return text;
}

} // namespace

void tst_LogRenderer::splitSearchesGiveTheResultOfOneSearch_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("highlights"); // compared too
    // Around the old call size (200 start positions) and past the text that
    // a first call may scan (64 Ki code units).
    QStringList lengths;
    // Lines from 4 to 200,001 characters, each ending in the only c.
    for (const qsizetype count : { 3, 199, 200, 201, 400, 65'535, 65'536, 70'000, 200'000 })
        lengths << xsThenC(count);
    // The engine takes these as anchored, or as starting only at a line's
    // start: one search tries the first position only.
    QTest::newRow("anchored by a {0} group of ^") << u"(^a|^b){0}c"_s << lengths << true;
    QTest::newRow("anchored by a {0} group of \\A") << u"(\\Aa|\\Ab){0}c"_s << lengths << true;
    QTest::newRow("line start by a {0} group of .*") << u"(?:.*a|.*b){0}c"_s << lengths << true;
    QTest::newRow("^") << u"^x{3}c"_s << lengths << true;
    QTest::newRow("dot-star") << u".*c"_s << lengths << true;
    QTest::newRow("plain") << u"c"_s << lengths << true;
    // Lookaheads that scan the rest of the line from every start position.
    // Highlighting one that matches empty text walks every start position
    // of the rendered line, each scanning the rest (in both engines): only
    // the keep test on long lines. A possessive repeat takes the x as well:
    // that lookahead never matches, so its keep test is that walk too.
    const QStringList shortWords = { logWords(100), logWords(5'000), logWords(5'000) + u'x' };
    const QStringList longWords = { logWords(70'000) + u'x', logWords(300'000) + u'x', u'x' + logWords(300'000) };
    QTest::newRow("lookahead to the end") << u"(?=.*x)"_s << shortWords << true;
    // The long rows set highlights to false, so only their keep test is checked.
    QTest::newRow("lookahead to the end, long") << u"(?=.*x)"_s << longWords << false;
    QTest::newRow("possessive clusters") << u"(?=\\X*+x)"_s << shortWords << true;
    QTest::newRow("word then lookahead") << u"line(?=.*İstanbul)"_s << shortWords + longWords << true;
}

void tst_LogRenderer::splitSearchesGiveTheResultOfOneSearch()
{
    // Split into calls or not, on this thread or a worker, a search gives
    // what one unlimited search gives: no deadline, and one that leaves all
    // the time needed but lets long calls go to a worker.
    QFETCH(QString, pattern);
    QFETCH(QStringList, texts);
    QFETCH(bool, highlights);
    const UnlimitedExpression unlimited(pattern);
    QVERIFY(unlimited.isValid());
    const LogRenderer r = renderer(withQuery(pattern));
    for (const QString& text : texts) {
        const LogLine line(1, text);
        const QString what = pattern + u" on a line of "_s + QString::number(text.size());
        const LogRenderer::Verdict expected
            = unlimited.matches(text) ? LogRenderer::Verdict::kept : LogRenderer::Verdict::hidden;
        // Computed once per line: only the rendered text is used, and it is the same whatever the
        // deadline, so an expired timer is enough here.
        const QList<QPair<int, int>> ranges
            = highlights ? unlimited.matchRanges(r.renderLine(line, QDeadlineTimer()).text) : QList<QPair<int, int>>();
        // Once with no deadline and once with five minutes, which leaves time to finish but lets
        // long calls run on a worker.
        for (const QDeadlineTimer& deadline :
            { QDeadlineTimer(QDeadlineTimer::Forever), QDeadlineTimer(std::chrono::minutes(5)) }) {
            QVERIFY2(r.test(line, deadline) == expected, qPrintable(what));
            if (highlights)
                QVERIFY2(highlightedRanges(r.renderLine(line, deadline)) == ranges, qPrintable(what));
        }
    }
}

void tst_LogRenderer::callsLeftToAWorkerEndOnTheirOwn()
{
    // A long call that its caller stopped waiting for goes on on its worker
    // with its own copy of the line: the line and the renderer may go away
    // meanwhile, and the next searches are decided as before.
    const QString hostile = logWords(3 * 1024 * 1024); // neither x nor ok
    for (int round = 0; round < 3; ++round) {
        // Each round builds a new renderer and, with the round number appended, a line not seen
        // before.
        auto r = std::make_unique<LogRenderer>(renderer(withQuery(u"/(?=\\X*+x)|ok/"_s)));
        auto line = std::make_unique<LogLine>(1, hostile + QString::number(round));
        // A 20 ms deadline: the call runs past it, so the line is kept unverified and rendered
        // without highlight.
        QCOMPARE(r->test(*line, QDeadlineTimer(20)), LogRenderer::Verdict::keptUnverified);
        QVERIFY(highlightedRanges(r->renderLine(*line, QDeadlineTimer(20))).isEmpty());
        // The line and later the renderer are destroyed while the call may still run on its
        // worker; the two short lines between must still be decided as kept and hidden.
        line.reset();
        QCOMPARE(r->test(LogLine(2, u"é ok"_s), LogRenderer::renderDeadline()), LogRenderer::Verdict::kept);
        QCOMPARE(r->test(LogLine(3, u"a b"_s), LogRenderer::renderDeadline()), LogRenderer::Verdict::hidden);
        r.reset();
    }
}

void tst_LogRenderer::substringHighlightsAsThePlainSearch()
{
    // A query that is no expression highlights what a plain case-insensitive
    // search finds, one occurrence after the other; under a deadline, the
    // occurrences found before it (a first part of them), and none past it.
    const QStringList queries = { u"("_s, u"é("_s, u"ш("_s, u"İ("_s, u"\U0001F600("_s };
    for (const QString& query : queries) {
        // 100,000 repeats of the query once as is and once in upper case, so a case-insensitive
        // search finds it twice per repeat.
        const QString text = (u"a"_s + query + u" Ж "_s + query.toUpper()).repeated(100'000);
        const LogRenderer r = renderer(withQuery(query));
        QVERIFY(!r.hasQueryExpression());
        const LogLine line(1, text);
        const QString rendered = u"1\t"_s + text + u'\n';
        QList<QPair<int, int>> plain;
        // Non-overlapping occurrences: each search starts right after the previous hit.
        for (qsizetype at = rendered.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = rendered.indexOf(query, at + query.size(), Qt::CaseInsensitive))
            plain.append({ int(at), int(query.size()) });
        QCOMPARE(highlightedRanges(r.renderLine(line, QDeadlineTimer(QDeadlineTimer::Forever))), plain);
        const QList<QPair<int, int>> inTime = highlightedRanges(r.renderLine(line, QDeadlineTimer(5)));
        // With 5 ms, the highlights must be a leading run of the plain search's occurrences, of
        // whatever length was reached in time.
        QCOMPARE(inTime, plain.first(inTime.size()));
        // An expired deadline gives no highlight and an unverified verdict; with the render's
        // deadline the line is decided as kept.
        QVERIFY(highlightedRanges(r.renderLine(line, QDeadlineTimer())).isEmpty());
        QCOMPARE(r.test(line, QDeadlineTimer()), LogRenderer::Verdict::keptUnverified);
        QCOMPARE(r.test(line, LogRenderer::renderDeadline()), LogRenderer::Verdict::kept);
    }
}

void tst_LogRenderer::nullTextIsEmptyText()
{
    // A line without text is tested and highlighted as an empty one, and
    // the engine gets a valid subject (a null one crashed its JIT code).
    const QStringList queries = { u"/[KS]{0,2}(?x:\\cA)?k(?:[ks]=w){x}Fatal{x}|(?i)/"_s, u"ss|a*"_s, u"^$"_s, u"x*"_s,
        u"a"_s, u"/^\\s*$/"_s, u"a\\K|"_s, u"foo("_s };
    for (const QString& query : queries) {
        const LogRenderer r = renderer(withQuery(query));
        // Repeated 20 times with a fresh deadline each time; a null text and an empty one must get
        // the same verdict and the same highlights.
        for (int run = 0; run < 20; ++run) {
            const QDeadlineTimer deadline = LogRenderer::renderDeadline();
            const LogRenderer::Verdict empty = r.test(LogLine(1, u""_s), deadline);
            QCOMPARE(r.test(LogLine(1, QString()), deadline), empty);
            QCOMPARE(highlightedRanges(r.renderLine(LogLine(1, QString()))),
                highlightedRanges(r.renderLine(LogLine(1, u""_s))));
        }
        // Only expression queries have a pattern the reference can run; the substring query "foo("
        // is skipped.
        if (r.hasQueryExpression()) {
            // A slashed query loses its first and last character to give the pattern.
            const QString pattern = query.startsWith(u'/') ? query.sliced(1, query.size() - 2) : query;
            const QDeadlineTimer deadline = LogRenderer::renderDeadline();
            QCOMPARE(r.test(LogLine(1, QString()), deadline) == LogRenderer::Verdict::kept,
                UnlimitedExpression(pattern).matches(u""_s));
        }
    }
}

void tst_LogRenderer::highlightsExactlyTheReportedMatches_data()
{
    // Ranges in the rendered line "1<TAB>text<LF>".
    using Ranges = QList<QPair<int, int>>;
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Ranges>("ranges");
    // Each range is in the rendered "1", TAB, text, line feed, so text offset i is rendered offset
    // i + 2. Matches that end up empty after \K leave no highlight.
    QTest::newRow("empty match after \\K") << u"a\\K.*?"_s << u"ab"_s << Ranges {};
    // Matches are "ab" at text 0 and 2, each reported from the b after \K: rendered (3, 1) and (5,
    // 1).
    QTest::newRow("\\K before a character") << u"a\\Kb"_s << u"abab"_s << Ranges { { 3, 1 }, { 5, 1 } };
    QTest::newRow("\\K, then an empty alternative") << u"a\\K|ab"_s << u"ab"_s << Ranges {};
    QTest::newRow("\\K between digits") << u"\\d\\K\\d"_s << u"a12 345"_s << Ranges { { 4, 1 }, { 7, 1 } };
    QTest::newRow("\\K at the end") << u"x\\K"_s << u"xxx"_s << Ranges {};
    // "é" then \K then word characters: the first é reports "тé" at text 1, rendered 3, length 2;
    // the emoji is no word character, and the last é has nothing after it.
    QTest::newRow("\\K with non-ASCII") << u"é\\K\\w+"_s << u"éтé😀é"_s << Ranges { { 3, 2 } };
    QTest::newRow("empty matches between runs") << u"x*"_s << u"axxb"_s << Ranges { { 3, 2 } };
    // An empty match comes first at each place, so the anchored non-empty retry finds each a:
    // rendered 2 and 3.
    QTest::newRow("empty alternative first") << u"|a"_s << u"aa"_s << Ranges { { 2, 1 }, { 3, 1 } };
    // Empty first, then one character at each place of "1", TAB, "ab": 0 to 3; the line feed at 4
    // is not matched by a dot.
    QTest::newRow("lazy dot") << u".??"_s << u"ab"_s << Ranges { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 } };
    QTest::newRow("pair after an empty match") << u"x*\\x{1F600}?"_s << u"😀"_s << Ranges { { 2, 2 } };
    // Searched in one engine call, not split over start positions: \G is
    // the search's start, and a verb acts on the positions after its own.
    QTest::newRow("\\G on a long line") << u"\\Gx"_s << QString(300, u'x') << Ranges {};
    // The first a is followed by c, so after (*COMMIT) the whole search fails without trying later
    // places; the "ab" at the end is never reached.
    QTest::newRow("commit on a long line") << u"a(*COMMIT)b"_s << u"ac"_s + QString(300, u'x') + u"ab"_s << Ranges {};
}

void tst_LogRenderer::highlightsExactlyTheReportedMatches()
{
    using Ranges = QList<QPair<int, int>>;
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(Ranges, ranges);
    const StyledLine line = renderer(withQuery(query)).renderLine(LogLine(1, text));
    QCOMPARE(highlightedRanges(line), ranges);
    // Also checks that the unlimited engine reports the same ranges, so each row's expectation is
    // PCRE2's own.
    QCOMPARE(UnlimitedExpression(query).matchRanges(line.text), ranges);
}

void tst_LogRenderer::statusCountUsesLocaleGrouping()
{
    // The default locale is restored before any QCOMPARE, since a failing QCOMPARE returns from
    // the test and would leave the changed default for the tests after it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString french = LogRenderer::statusCount(1234567);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString english = LogRenderer::statusCount(1234567);
    QLocale::setDefault(saved);
    QCOMPARE(english, u"1,234,567"_s);
    QCOMPARE(french, QLocale(QLocale::French, QLocale::France).toString(qint64(1234567)));
    // Seven digits in three groups make 9 characters, with a separator that is no digit at index
    // 1.
    QVERIFY(french.size() == 9 && !french.at(1).isDigit());
    // Zero has no grouping.
    QCOMPARE(LogRenderer::statusCount(0), u"0"_s);
}

void tst_LogRenderer::renderKeptFilters()
{
    // "keep" is a valid pattern, so it is an expression; the query is case-insensitive, which
    // keeps "KEEP too" and hides "drop".
    RenderSettings settings = withQuery(u"keep"_s);
    settings.fontSize = 17.0;
    settings.wrapLines = false;
    const LogRenderer r = renderer(settings);
    const QList<LogLine> lines = { LogLine(1, u"keep me"_s), LogLine(2, u"drop"_s), LogLine(3, u"KEEP too"_s) };
    const std::vector<StyledLine> kept = r.renderKept(lines);
    QCOMPARE(kept.size(), 2u);
    QCOMPARE(kept[0].text, u"1\tkeep me\n"_s);
    QCOMPARE(kept[1].text, u"3\tKEEP too\n"_s);
    // emptyText carries the font size and wrap setting; appending the kept lines gives one line
    // feed per line.
    const StyledText text = r.emptyText().appended(kept);
    QCOMPARE(text.fontSize(), 17.0);
    QVERIFY(!text.wrapLines());
    QCOMPARE(text.lineFeedCount(), 2);
}

void tst_LogRenderer::linesAlikeInLayoutKeepTheirOwnLayers()
{
    // Lines of one length that differ in severity, stamp, time or dump, in
    // one render and each in a render of its own, get the same layers.
    m_preferences->setValue(PreferenceKeys::colorDate, u"#123456"_s);
    // The lines share one length but differ in severity, stamp, time zone or dump; the first and
    // last are identical, as are the second and third.
    const QStringList texts = { u"[13-Dec-2026 10:00:01 UTC] PHP Warning:  a"_s,
        u"[13-Dec-2026 10:00:01 UTC] PHP Notice:   a"_s, u"[13-Dec-2026 10:00:01 UTC] PHP Notice:   a"_s,
        u"[13-Dec-2026 10:00:01 GMT] PHP Notice:   a"_s, u"x[13-Dec-2026 10:00:01 UTC] PHP Notice:  a"_s,
        u"[13-Dec-2026 10:00:01 UTC] print_r(  $a)"_s, u"[13-Dec-2026 10:00:01 UTC] PHP Warning:  a"_s };
    // Checked with no query and with a query that highlights part of the lines.
    for (const QString& query : { QString(), u"notice"_s }) {
        const LogRenderer shared = renderer(withQuery(query));
        QList<LogLine> lines;
        for (const QString& text : texts)
            lines.append(LogLine(lines.size() + 1, text));
        // Two rounds over the same renderer: each line's runs must match a fresh renderer's runs
        // both times, so an earlier render never changes a later one.
        for (int round = 0; round < 2; ++round) {
            for (const LogLine& line : lines) {
                const StyledLine alone = renderer(withQuery(query)).renderLine(line);
                QCOMPARE(shared.renderLine(line).runs, alone.runs);
            }
        }
    }
}

// Builds the test's main on a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_LogRenderer)
#include "tst_LogRenderer.moc"
