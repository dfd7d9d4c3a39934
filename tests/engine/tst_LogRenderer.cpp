#include "DefaultSettings.h"
#include "HexColor.h"
#include "LogRenderer.h"
#include "PreferenceStore.h"
#include "SystemColors.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The attributes that the layers leave on one character.
struct Effective
{
    QColor foreground;
    QColor background;
    bool bold = false;
};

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
    QPair<int, int> stamp { -1, 0 }; // date colour, when the line is no array dump
    QPair<int, int> bold { -1, 0 };
    bool dump = false;

    friend bool operator==(const FixedLayers&, const FixedLayers&) = default;
};

const QColor dateColour(0x12, 0x34, 0x56);
const QColor dumpColour(1, 2, 3);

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

QString describe(const FixedLayers& layers)
{
    return u"stamp %1+%2 bold %3+%4 dump %5"_s.arg(layers.stamp.first)
        .arg(layers.stamp.second)
        .arg(layers.bold.first)
        .arg(layers.bold.second)
        .arg(layers.dump);
}

} // namespace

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
    void catastrophicBacktrackingFinishes();
    void statusCountUsesLocaleGrouping();
    void renderKeptFilters();
    void linesAlikeInLayoutKeepTheirOwnLayers();

private:
    LogRenderer renderer(RenderSettings settings = {}) const
    {
        return LogRenderer(*m_preferences, std::move(settings));
    }
    static RenderSettings withQuery(const QString& query)
    {
        RenderSettings settings;
        settings.query = query;
        return settings;
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PreferenceStore> m_preferences;
};

void tst_LogRenderer::init()
{
    m_dir = TestSupport::makeTempDir();
    m_preferences = std::make_unique<PreferenceStore>(m_dir->filePath(u"prefs.conf"_s));
    m_preferences->registerDefaults(defaultSettings());
}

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
    settings.showWarning = settings.showNotice = settings.showDeprecated = showSwitches;
    const LogRenderer r = renderer(settings);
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
    QTest::newRow("single slash is the pattern") << u"/"_s << u"/var/log"_s << true << true;
    QTest::newRow("single slash misses") << u"/"_s << u"no slash"_s << false << true;
    QTest::newRow("invalid falls back to substring") << u"foo("_s << u"call FOO(1)"_s << true << false;
    QTest::newRow("invalid substring misses") << u"foo("_s << u"foo bar"_s << false << false;
    QTest::newRow("invalid slashed keeps its slashes") << u"/[/"_s << u"path /[/ here"_s << true << false;
    QTest::newRow("invalid slashed needs the slashes") << u"/[/"_s << u"just ["_s << false << false;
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
    QTest::newRow("backtracking at the limit is no match")
        << u"(\\w+\\s?)*$"_s << QString(5'000, u'a') + u'!' << false << true;
    QTest::newRow("stacked quantifiers at the limit")
        << u"/(.*a){20}/"_s << (u"a"_s + QString(100, u'b')).repeated(19) << false << true;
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
    if (!query.isEmpty())
        QCOMPARE(r.hasQueryExpression(), isExpression);
}

void tst_LogRenderer::queryAgreesWithCheckedMatch_data()
{
    QTest::addColumn<QString>("text");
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
    const QRegularExpression checked(u"error|\\x{1F600}"_s, QRegularExpression::CaseInsensitiveOption);
    const LogRenderer r = renderer(withQuery(u"/error|\\x{1F600}/"_s));
    QCOMPARE(r.keeps(LogLine(1, text)), checked.match(text).hasMatch());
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
    for (const QString& pattern : { u"undefined (array key|variable)|fatal.*database"_s, u"undefined"_s,
             u"Undefined variable"_s, u"ARRAY \\w+"_s, u"FATAL|KEY"_s }) {
        const auto expression = Pcre2Expression::compile(pattern, Pcre2Expression::CaseSensitivity::insensitive);
        QVERIFY(expression);
        for (const QString& query : { pattern, u'/' + pattern + u'/' }) {
            const LogRenderer r = renderer(withQuery(query));
            for (const QString& text : texts) {
                const bool matches = Pcre2Expression::isValidUtf16(text) && expression->find(text).has_value();
                QVERIFY2(r.keeps(LogLine(1, text)) == matches, qPrintable(query + u" on "_s + text));
                // And it highlights every match the expression finds, one after the other.
                const StyledLine line = r.renderLine(LogLine(1, text));
                QList<QPair<int, int>> expected;
                for (qsizetype from = 0; Pcre2Expression::isValidUtf16(line.text);) {
                    const auto match = expression->findNonEmpty(line.text, from);
                    if (!match)
                        break;
                    expected.append({ static_cast<int>(match->start), static_cast<int>(match->length) });
                    from = match->start + match->length;
                }
                QCOMPARE(highlightedRanges(line), expected);
            }
        }
    }
}

void tst_LogRenderer::lineStringAndBaseLayers()
{
    const LogRenderer r = renderer();
    const StyledLine line = r.renderLine(LogLine(1234, u"PHP Warning:  plain"_s));
    QCOMPARE(line.text, u"1234\tPHP Warning:  plain\n"_s);
    const QColor warning = *HexColor::colorFromHex(u"#FF9500"_s);
    // Dimmed number up to the TAB, severity colour from the TAB to the line feed.
    QCOMPARE(effectiveAt(line, 0).foreground, SystemColors::secondaryLabel());
    QCOMPARE(effectiveAt(line, 3).foreground, SystemColors::secondaryLabel());
    QCOMPARE(effectiveAt(line, 4).foreground, warning);
    QCOMPARE(effectiveAt(line, line.text.size() - 1).foreground, warning);
    QVERIFY(!effectiveAt(line, 5).bold);
    QVERIFY(!effectiveAt(line, 5).background.isValid());
    QCOMPARE(line.text.count(u'\n'), 1);
}

void tst_LogRenderer::dateStampAndBoldTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stampAt"); // in the text, -1 for none
    QTest::addColumn<int>("boldAt"); // in the text, -1 for none
    QTest::newRow("php stamp") << u"[13-Dec-2026 10:00:01 UTC] PHP Notice: x"_s << 0 << 13;
    QTest::newRow("lower-case month") << u"[13-dec-2026 09:33:34 UTC] x"_s << 0 << 13;
    QTest::newRow("gmt is no stamp") << u"[13-Dec-2026 09:33:34 GMT] x"_s << -1 << -1;
    QTest::newRow("stamp later in line") << u"at [01-Jan-2027 23:59:59 UTC]"_s << 3 << 16;
    QTest::newRow("earlier time wins the bold") << u"12:00:00 then [13-Dec-2026 10:00:01 UTC]"_s << 14 << 0;
    QTest::newRow("one-digit day") << u"[3-Dec-2026 10:00:01 UTC]"_s << -1 << -1;
    QTest::newRow("second bracket matches") << u"[[13-Dec-2026 10:00:01 UTC]"_s << 1 << 14;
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
    const int offset = 2; // "7\t"
    for (int i = 0; i < text.size(); ++i) {
        const Effective at = effectiveAt(line, offset + i);
        const bool inStamp = stampAt >= 0 && i >= stampAt && i < stampAt + 26;
        QCOMPARE(at.foreground == QColor(0x12, 0x34, 0x56), inStamp);
        const bool inBold = boldAt >= 0 && i >= boldAt && i < boldAt + 8;
        QCOMPARE(at.bold, inBold);
    }
}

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
    const QString withStamp = u"[13-Dec-2026 10:00:01 UTC] "_s + text;
    const StyledLine line = renderer().renderLine(LogLine(99, withStamp));
    const QColor dumpColour(1, 2, 3);
    for (qsizetype i = 0; i < line.text.size(); ++i)
        QCOMPARE(effectiveAt(line, i).foreground == dumpColour, dump);
    QVERIFY(effectiveAt(line, 3 + 13).bold); // the bold time stays
}

void tst_LogRenderer::fixedPatternsFollowUnicode_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii stamp") << u"[13-Dec-2026 10:00:01 UTC] PHP Notice: x"_s;
    QTest::newRow("arabic-indic day") << u"[١٣-Dec-2026 10:00:01 UTC] x"_s;
    QTest::newRow("fullwidth hour") << u"[13-Dec-2026 １０:00:01 UTC] x"_s;
    QTest::newRow("devanagari year") << u"[13-Dec-२०२६ 10:00:01 UTC]"_s;
    QTest::newRow("day beyond the BMP") << u"[\U0001D7CF\U0001D7D1-Dec-2026 10:00:01 UTC] x"_s;
    QTest::newRow("seconds beyond the BMP") << u"[13-Dec-2026 10:00:\U0001D7CE\U0001D7CF UTC] x"_s;
    QTest::newRow("earlier other-digit time is bold") << u"١٢:٠٠:٠٠ then [13-Dec-2026 10:00:01 UTC]"_s;
    QTest::newRow("undecided bracket before the stamp") << u"[١x-Dec] [13-Dec-2026 10:00:01 UTC]"_s;
    QTest::newRow("accents around colons") << u"é:é:é à 1:2 [13-Dec-2026 10:00:01 UTC]"_s;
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
    QCOMPARE(describe(renderedLayers(line)), describe(patternLayers(line.text)));
}

void tst_LogRenderer::fixedPatternsFollowUnicodeForEveryCharacter()
{
    // Each character of the BMP in the places where the scanners look.
    m_preferences->setValue(PreferenceKeys::colorDate, u"#123456"_s);
    m_preferences->setValue(PreferenceKeys::colorArrayDump, u"#010203"_s);
    const LogRenderer r = renderer();
    const QStringList templates
        = { u"[1@-Dec-2026 10:00:01 UTC]"_s, u"[13-Dec-2026 10:00:0@ UTC]"_s, u"1@:00:00 [13-Dec-2026 10:00:01 UTC]"_s,
              u"Arr@y("_s, u"@Array("_s, u"Array@("_s, u"print_r@ ("_s, u"var_dum@("_s };
    QStringList differences;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue; // lone surrogates: see fixedPatternsPassOverLoneSurrogates
        const QString character(QChar(static_cast<char16_t>(c)));
        for (QString text : templates) {
            text.replace(u'@', character);
            const StyledLine line = r.renderLine(LogLine(1, text));
            const FixedLayers rendered = renderedLayers(line);
            const FixedLayers expected = patternLayers(line.text);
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
    const StyledLine ones = renderer(withQuery(u"1"_s)).renderLine(LogLine(121, u"a1b"_s));
    QCOMPARE(ones.text, u"121\ta1b\n"_s);
    QCOMPARE(highlightedRanges(ones), (QList<QPair<int, int>> { { 0, 1 }, { 2, 1 }, { 5, 1 } }));
    const StyledLine anchored = renderer(withQuery(u"^PHP"_s)).renderLine(LogLine(1, u"PHP Warning"_s));
    QVERIFY(highlightedRanges(anchored).isEmpty());
    const StyledLine empty = renderer(withQuery(u"x*"_s)).renderLine(LogLine(1, u"axxb"_s));
    QCOMPARE(highlightedRanges(empty), (QList<QPair<int, int>> { { 3, 2 } }));
}

void tst_LogRenderer::substringHighlightDoesNotOverlap()
{
    const StyledLine line = renderer(withQuery(u"A(a"_s)).renderLine(LogLine(5, u"a(a(a(a"_s));
    QCOMPARE(highlightedRanges(line), (QList<QPair<int, int>> { { 2, 3 }, { 6, 3 } }));
}

void tst_LogRenderer::highlightColours()
{
    const StyledLine line = renderer(withQuery(u"needle"_s)).renderLine(LogLine(1, u"PHP Fatal error: NEEDLE"_s));
    const Effective at = effectiveAt(line, line.text.indexOf(u"NEEDLE"_s));
    QColor expected = SystemColors::selectedTextBackground();
    expected.setAlphaF(0.35f);
    QCOMPARE(at.background, expected);
    QCOMPARE(at.foreground, SystemColors::text());
}

void tst_LogRenderer::severityColoursFromPreferences()
{
    m_preferences->setValue(PreferenceKeys::colorError, u"#00FF00"_s);
    const LogRenderer r = renderer();
    QCOMPARE(r.severityColor(LogSeverity::error), QColor(0, 255, 0));
    QCOMPARE(r.severityColor(LogSeverity::fatal), QColor(0xFF, 0x3B, 0x30)); // registered default
    QCOMPARE(r.severityColor(LogSeverity::unknown), SystemColors::text());
    const StyledLine line = r.renderLine(LogLine(1, u"some error"_s));
    QCOMPARE(effectiveAt(line, 3).foreground, QColor(0, 255, 0));
}

void tst_LogRenderer::badColourTextsFallBack()
{
    PreferenceStore bare(m_dir->filePath(u"bare.conf"_s)); // nothing registered: empty texts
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
    QCOMPARE(effectiveAt(stamped, 0).foreground, SystemColors::purple());
    const StyledLine dated = r.renderLine(LogLine(1, u"[13-Dec-2026 10:00:01 UTC] x"_s));
    QCOMPARE(effectiveAt(dated, 3).foreground, SystemColors::blue());
}

void tst_LogRenderer::catastrophicBacktrackingFinishes()
{
    // Nested quantifiers on a long line that almost matches: the engine gives
    // up at its match limit, which counts as no match.
    const QString text = QString(30'000, u'a') + u'!';
    const LogRenderer r = renderer(withQuery(u"(a+)+$"_s));
    QVERIFY(r.hasQueryExpression());
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!r.keeps(LogLine(1, text)));
    const StyledLine line = r.renderLine(LogLine(1, text));
    QVERIFY(highlightedRanges(line).isEmpty());
    qInfo("catastrophic query took %lld ms", static_cast<long long>(timer.elapsed()));
    // A short line with the same query still matches normally.
    QVERIFY(r.keeps(LogLine(1, u"aaa"_s)));
}

void tst_LogRenderer::statusCountUsesLocaleGrouping()
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    const QString french = LogRenderer::statusCount(1234567);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString english = LogRenderer::statusCount(1234567);
    QLocale::setDefault(saved);
    QCOMPARE(english, u"1,234,567"_s);
    QCOMPARE(french, QLocale(QLocale::French, QLocale::France).toString(qint64(1234567)));
    QVERIFY(french.size() == 9 && !french.at(1).isDigit());
    QCOMPARE(LogRenderer::statusCount(0), u"0"_s);
}

void tst_LogRenderer::renderKeptFilters()
{
    RenderSettings settings = withQuery(u"keep"_s);
    settings.fontSize = 17.0;
    settings.wrapLines = false;
    const LogRenderer r = renderer(settings);
    const QList<LogLine> lines = { LogLine(1, u"keep me"_s), LogLine(2, u"drop"_s), LogLine(3, u"KEEP too"_s) };
    const std::vector<StyledLine> kept = r.renderKept(lines);
    QCOMPARE(kept.size(), 2u);
    QCOMPARE(kept[0].text, u"1\tkeep me\n"_s);
    QCOMPARE(kept[1].text, u"3\tKEEP too\n"_s);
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
    const QStringList texts = { u"[13-Dec-2026 10:00:01 UTC] PHP Warning:  a"_s,
        u"[13-Dec-2026 10:00:01 UTC] PHP Notice:   a"_s, u"[13-Dec-2026 10:00:01 UTC] PHP Notice:   a"_s,
        u"[13-Dec-2026 10:00:01 GMT] PHP Notice:   a"_s, u"x[13-Dec-2026 10:00:01 UTC] PHP Notice:  a"_s,
        u"[13-Dec-2026 10:00:01 UTC] print_r(  $a)"_s, u"[13-Dec-2026 10:00:01 UTC] PHP Warning:  a"_s };
    for (const QString& query : { QString(), u"notice"_s }) {
        const LogRenderer shared = renderer(withQuery(query));
        QList<LogLine> lines;
        for (const QString& text : texts)
            lines.append(LogLine(lines.size() + 1, text));
        for (int round = 0; round < 2; ++round) {
            for (const LogLine& line : lines) {
                const StyledLine alone = renderer(withQuery(query)).renderLine(line);
                QCOMPARE(shared.renderLine(line).runs, alone.runs);
            }
        }
    }
}

QTEST_GUILESS_MAIN(tst_LogRenderer)
#include "tst_LogRenderer.moc"
