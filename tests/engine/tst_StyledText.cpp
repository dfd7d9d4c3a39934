/*
 * Tests StyledText, a value-like text of styled lines. appended copies share storage with an older
 * copy only while that copy is the newest, and extends reports that relation. filtered and
 * withLinesFrom build a text from LogLines through a LogRenderer: the renderer's test decides
 * which lines are kept, and those lines are styled on demand. Line feed counts, unverified counts,
 * line lengths and the highlights of a range are each checked against the same line styled whole.
 * init and cleanup give every test a fresh temporary directory and a PreferenceStore holding the
 * defaults, and renderer builds LogRenderers on that store.
 */
#include "StyledText.h"

#include "DefaultSettings.h"
#include "LogRenderer.h"
#include "PreferenceStore.h"
#include "support/TestSupport.h"

#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Each line is "N\tline\n" with no runs, so numbers() can recover N from the text before the tab.
std::vector<StyledLine> makeLines(int first, int count)
{
    std::vector<StyledLine> lines;
    for (int i = first; i < first + count; ++i)
        lines.push_back(StyledLine { QString::number(i) + u"\tline\n"_s, {} });
    return lines;
}

// Collects each line's text up to its first tab: the line number for both makeLines and the
// renderer's output.
QStringList numbers(const StyledText& text)
{
    QStringList result;
    for (qsizetype i = 0; i < text.lineCount(); ++i)
        result << text.line(i).text.section(u'\t', 0, 0);
    return result;
}

// Lines numbered from `first`: "PHP Warning" on every third, "PHP Fatal
// error" on the others.
QList<LogLine> logLines(int first, int count)
{
    QList<LogLine> lines;
    for (int i = first; i < first + count; ++i)
        lines.append(LogLine(i, (i % 3 == 0 ? u"PHP Warning: w"_s : u"PHP Fatal error: f"_s) + QString::number(i)));
    return lines;
}

} // namespace

class tst_StyledText : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PreferenceStore> m_preferences;

    // Returns a new renderer on each call, all reading the same preference store.
    std::shared_ptr<const LogRenderer> renderer(RenderSettings settings = {}) const
    {
        return std::make_shared<const LogRenderer>(*m_preferences, std::move(settings));
    }
    // showWarning off makes the renderer drop "PHP Warning" lines. fontSize and wrapLines become
    // the text's attributes.
    static RenderSettings withoutWarnings(double fontSize = 13.0, bool wrapLines = true)
    {
        RenderSettings settings;
        settings.showWarning = false;
        settings.fontSize = fontSize;
        settings.wrapLines = wrapLines;
        return settings;
    }

private slots:
    void init()
    {
        m_dir = TestSupport::makeTempDir();
        m_preferences = std::make_unique<PreferenceStore>(m_dir->filePath(u"settings.ini"_s));
        // Registering the defaults gives renderers settings to read from a settings file that is
        // otherwise empty.
        m_preferences->registerDefaults(defaultSettings());
    }
    void cleanup()
    {
        // The store is released before the directory that holds its file is removed.
        m_preferences.reset();
        m_dir.reset();
    }

    // Lines styled beforehand.
    void emptyText();
    void appendKeepsOlderCopiesUnchanged();
    void branchFromOlderCopyCopiesItsPrefix();
    void lineFeedCount();
    void extendsNeedsSameAttributes();

    // Lines styled on demand.
    void filteredStylesKeptLinesOnDemand();
    void laterLinesDoNotReachAnEarlierText();
    void appendingTestsOnlyTheNewLines();
    void appendedTextTakesTheRenderersAttributes();
    void appendingToAnotherLogStartsAfresh();
    void countsLineFeedsOfLazyLines();
    void unverifiedLinesAreShownWithoutHighlight();
    void lineLengthIsThatOfTheStyledLine();
    void highlightsOfARangeAreThoseOfTheWholeLine_data();
    void noTimeLeftSearchesNothing_data();
    void noTimeLeftSearchesNothing();
    void highlightsOfARangeAreThoseOfTheWholeLine();
};

void tst_StyledText::emptyText()
{
    const StyledText text(15.0, false);
    QVERIFY(text.isEmpty());
    QCOMPARE(text.lineFeedCount(), 0);
    QCOMPARE(text.toPlainText(), QString());
    QCOMPARE(text.fontSize(), 15.0);
    QVERIFY(!text.wrapLines());
    // Appending no lines to a default text yields no lines.
    QCOMPARE(StyledText().appended({}).lineCount(), 0);
}

void tst_StyledText::appendKeepsOlderCopiesUnchanged()
{
    const StyledText base = StyledText().appended(makeLines(1, 3));
    const StyledText longer = base.appended(makeLines(4, 2));
    QCOMPARE(base.lineCount(), 3);
    QCOMPARE(longer.lineCount(), 5);
    QCOMPARE(numbers(base), QStringList({ u"1"_s, u"2"_s, u"3"_s }));
    QCOMPARE(numbers(longer), QStringList({ u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s }));
    QCOMPARE(longer.toPlainText(), u"1\tline\n2\tline\n3\tline\n4\tline\n5\tline\n"_s);
}

void tst_StyledText::branchFromOlderCopyCopiesItsPrefix()
{
    const StyledText base = StyledText().appended(makeLines(1, 2));
    const StyledText first = base.appended(makeLines(10, 1));
    // base already has a longer copy (first), so this append must copy base's two lines instead of
    // sharing them.
    const StyledText second = base.appended(makeLines(20, 2)); // base is no longer the newest
    QCOMPARE(numbers(first), QStringList({ u"1"_s, u"2"_s, u"10"_s }));
    QCOMPARE(numbers(second), QStringList({ u"1"_s, u"2"_s, u"20"_s, u"21"_s }));
    QCOMPARE(numbers(base), QStringList({ u"1"_s, u"2"_s }));
    QVERIFY(first.extends(base));
    // second copied its prefix instead of sharing base's storage, so it does not extend base.
    QVERIFY(!second.extends(base)); // a branch has storage of its own
    QVERIFY(!second.extends(first));
    const StyledText third = first.appended(makeLines(11, 1));
    QCOMPARE(numbers(third), QStringList({ u"1"_s, u"2"_s, u"10"_s, u"11"_s }));
}

void tst_StyledText::lineFeedCount()
{
    std::vector<StyledLine> lines = makeLines(1, 3);
    lines.push_back(StyledLine { u"no line feed"_s, {} });
    lines.push_back(StyledLine { u"two\n\n"_s, {} });
    const StyledText text = StyledText().appended(std::move(lines));
    // Three lines with one feed each, none, and two: 3 + 0 + 2 = 5. Appending two more gives 7,
    // while text itself stays at 5.
    QCOMPARE(text.lineFeedCount(), 5);
    const StyledText more = text.appended(makeLines(4, 2));
    QCOMPARE(more.lineFeedCount(), 7);
    QCOMPARE(text.lineFeedCount(), 5);
}

void tst_StyledText::extendsNeedsSameAttributes()
{
    const StyledText a(13.0, true);
    QVERIFY(a.extends(a));
    // Equal attributes are not enough: a separately built empty text does not extend a.
    QVERIFY(!StyledText(13.0, true).extends(a)); // another text
    const StyledText b = a.appended(makeLines(1, 1));
    QVERIFY(b.extends(a));
    QVERIFY(!a.extends(b)); // shorter
}

void tst_StyledText::filteredStylesKeptLinesOnDemand()
{
    const LogLines lines = LogLines::from(logLines(1, 9));
    const auto styler = renderer(withoutWarnings(17.0, false));
    const StyledText text = StyledText::filtered(lines, styler);
    QCOMPARE(numbers(text), QStringList({ u"1"_s, u"2"_s, u"4"_s, u"5"_s, u"7"_s, u"8"_s }));
    QCOMPARE(text.fontSize(), 17.0);
    QVERIFY(!text.wrapLines());
    // Each line is what the renderer makes of it, runs included.
    const StyledLine expected = styler->renderLine(lines.at(4));
    const StyledLine shown = text.line(3);
    QCOMPARE(shown.text, expected.text);
    QCOMPARE(shown.runs, expected.runs);
    QCOMPARE(text.toPlainText(),
        u"1\tPHP Fatal error: f1\n2\tPHP Fatal error: f2\n4\tPHP Fatal error: f4\n"
        u"5\tPHP Fatal error: f5\n7\tPHP Fatal error: f7\n8\tPHP Fatal error: f8\n"_s);

    QVERIFY(StyledText::filtered(LogLines(), styler).isEmpty());
}

void tst_StyledText::laterLinesDoNotReachAnEarlierText()
{
    LogLines lines = LogLines::from(logLines(1, 4));
    const StyledText early = StyledText::filtered(lines, renderer());
    const LogLines snapshot = lines;
    lines.append(logLines(5, 3));
    QCOMPARE(snapshot.size(), 4);
    QCOMPARE(lines.size(), 7);
    QCOMPARE(numbers(early), QStringList({ u"1"_s, u"2"_s, u"3"_s, u"4"_s }));

    const StyledText later = early.withLinesFrom(lines, 4, renderer());
    QCOMPARE(later.lineCount(), 7);
    QCOMPARE(early.lineCount(), 4);
    QVERIFY(later.extends(early));
    QVERIFY(!early.extends(later));

    // An older copy of the lines that grows on its own branches off.
    LogLines branch = snapshot;
    branch.append(LogLine(99, u"branch"_s));
    QCOMPARE(branch.size(), 5);
    QCOMPARE(branch.last().text(), u"branch"_s);
    QCOMPARE(lines.at(4).number(), 5);
    // Appending to the old snapshot gives it storage of its own, so lines still reads 5 at index 4
    // and not "branch".
    QVERIFY(!branch.sharesStorageWith(lines));
}

void tst_StyledText::appendingTestsOnlyTheNewLines()
{
    LogLines lines = LogLines::from(logLines(1, 6));
    const StyledText text = StyledText::filtered(lines, renderer(withoutWarnings()));
    QCOMPARE(text.lineCount(), 4);
    lines.append(logLines(7, 3));
    // Warnings are shown now, but the lines before 7 keep their earlier test.
    const StyledText more = text.withLinesFrom(lines, 6, renderer());
    QCOMPARE(numbers(more), QStringList({ u"1"_s, u"2"_s, u"4"_s, u"5"_s, u"7"_s, u"8"_s, u"9"_s }));
    QVERIFY(more.extends(text));
    // Each rendered line ends in a line feed, so seven lines give seven.
    QCOMPARE(more.lineFeedCount(), 7);
    QCOMPARE(text.lineFeedCount(), 4);

    // Nothing kept: the same lines.
    lines.append(LogLine(10, u"PHP Warning: hidden"_s));
    const StyledText same = more.withLinesFrom(lines, 9, renderer(withoutWarnings()));
    QCOMPARE(same.lineCount(), more.lineCount());
    QVERIFY(same.extends(more));
}

void tst_StyledText::appendedTextTakesTheRenderersAttributes()
{
    LogLines lines = LogLines::from(logLines(1, 2));
    const StyledText text = StyledText::filtered(lines, renderer());
    QCOMPARE(text.fontSize(), 13.0);
    lines.append(logLines(3, 1));
    const StyledText more = text.withLinesFrom(lines, 2, renderer(withoutWarnings(21.0, false)));
    QCOMPARE(more.fontSize(), 21.0);
    QVERIFY(!more.wrapLines());
    QCOMPARE(more.lineCount(), 2); // line 3 is a warning
    QVERIFY(!more.extends(text)); // other attributes: shown again as a whole

    // An empty text of other attributes (a cleared view) takes the new ones too.
    const LogLines fresh = LogLines::from(logLines(1, 2));
    const StyledText cleared;
    // A default-built text starts from index 0 and takes the renderer's size 18 and no-wrap.
    const StyledText first = cleared.withLinesFrom(fresh, 0, renderer(withoutWarnings(18.0, false)));
    QCOMPARE(first.lineCount(), 2);
    QCOMPARE(first.fontSize(), 18.0);
    QVERIFY(!first.wrapLines());
}

void tst_StyledText::appendingToAnotherLogStartsAfresh()
{
    const StyledText text = StyledText::filtered(LogLines::from(logLines(1, 5)), renderer());
    const LogLines other = LogLines::from(logLines(1, 2));
    // other is a different log, so the result holds only its own lines and shares nothing with
    // text.
    const StyledText next = text.withLinesFrom(other, 0, renderer());
    QCOMPARE(numbers(next), QStringList({ u"1"_s, u"2"_s }));
    QVERIFY(!next.extends(text));
}

void tst_StyledText::countsLineFeedsOfLazyLines()
{
    const LogLines lines = LogLines::from(QList<LogLine> { LogLine(1, u"a"_s), LogLine(2, u"b\nc"_s) });
    const StyledText text = StyledText::filtered(lines, renderer());
    // The count must equal the line feeds in the plain text, including the feed inside "b\nc".
    QCOMPARE(text.lineFeedCount(), 3);
    QCOMPARE(text.lineFeedCount(), text.toPlainText().count(u'\n'));
}

void tst_StyledText::unverifiedLinesAreShownWithoutHighlight()
{
    // Lines that the query's engine calls cannot decide are kept and counted,
    // and styled without highlight; decided lines keep theirs.
    const auto highlighted = [](const StyledLine& line) {
        return std::any_of(
            line.runs.cbegin(), line.runs.cend(), [](const TextRun& run) { return run.background.isValid(); });
    };
    // The nested quantifier in the query has to fail on "!" after 30000 a's. These are the lines
    // the engine cannot decide.
    const QString hostile = QString(30'000, u'a') + u'!';
    RenderSettings settings;
    settings.query = u"(a+)+$"_s;
    LogLines lines = LogLines::from(QList<LogLine> {
        LogLine(1, u"baa"_s), LogLine(2, hostile), LogLine(3, u"bbb"_s), LogLine(4, hostile), LogLine(5, u"xaa"_s) });
    const StyledText text = StyledText::filtered(lines, renderer(settings));
    // "bbb" holds no a, so it is dropped. "baa" and "xaa" match and are highlighted. The two
    // undecided lines are kept without highlight.
    QCOMPARE(numbers(text), QStringList({ u"1"_s, u"2"_s, u"4"_s, u"5"_s }));
    QCOMPARE(text.unverifiedCount(), 2);
    QVERIFY(highlighted(text.line(0)));
    QVERIFY(!highlighted(text.line(1)));
    QVERIFY(!highlighted(text.line(2)));
    QVERIFY(highlighted(text.line(3)));

    // An append counts on; the earlier text keeps its count.
    lines.append(LogLine(6, hostile));
    const StyledText more = text.withLinesFrom(lines, 5, renderer(settings));
    QCOMPARE(more.lineCount(), 5);
    // The appended undecided line raises the count from 2 to 3 in the new text only.
    QCOMPARE(more.unverifiedCount(), 3);
    QVERIFY(!highlighted(more.line(4)));
    QVERIFY(highlighted(more.line(3)));
    QCOMPARE(text.unverifiedCount(), 2);
}

void tst_StyledText::lineLengthIsThatOfTheStyledLine()
{
    // Numbers of every length and sign, texts with accents, Cyrillic, İ, emoji.
    QList<LogLine> log;
    // The values run from one digit to the most negative qint64, so the numbers printed with the
    // text vary in length and sign.
    const QList<qint64> lineNumbers { 1, 9, 10, 99, 100, 123'456'789, 0, -1, -42, std::numeric_limits<qint64>::min() };
    for (const qint64 number : lineNumbers)
        log.append(LogLine(number, u"PHP Fatal error: été Жук İstanbul 👍🏽 "_s + QString::number(number)));
    const StyledText filtered = StyledText::filtered(LogLines::from(log), renderer());
    const StyledText styled = StyledText().appended(makeLines(98, 4));
    // Covers both lines styled on demand (filtered) and lines styled beforehand (appended).
    for (const StyledText& text : { filtered, styled }) {
        QCOMPARE(text.lineCount() > 0, true);
        for (qsizetype i = 0; i < text.lineCount(); ++i)
            QCOMPARE(text.lineLength(i), text.line(i).text.size());
    }
}

void tst_StyledText::highlightsOfARangeAreThoseOfTheWholeLine_data()
{
    // Each body is repeated into one line of at least 20000 characters. Rows vary how matches
    // overlap, cross the cut points, change case or need text before the range.
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain text, a million-match shape") << u"("_s << u"a("_s;
    QTest::newRow("plain text that overlaps itself") << u"a(a"_s << u"a(a(a(a été "_s;
    QTest::newRow("plain text, accents in any case") << u"É("_s << u"xé(É(é( Жук İ "_s;
    QTest::newRow("expression, one letter") << u"a"_s << u"PHP Warning: Жук a été 👍🏽 "_s;
    QTest::newRow("expression, overlapping matches") << u"a.a"_s << u"ababab aaaa "_s;
    QTest::newRow("expression, words across any edge") << u"\\w+"_s << u"Жук été İstanbul naïve "_s;
    QTest::newRow("expression, lookbehind before the range") << u"(?<=ab)c"_s << u"abcabc "_s;
}

void tst_StyledText::highlightsOfARangeAreThoseOfTheWholeLine()
{
    // A piece of a long line asks for its own highlights: exactly those of
    // the whole line styled at once that overlap it, wherever it is cut.
    QFETCH(QString, query);
    QFETCH(QString, body);
    QString longText;
    while (longText.size() < 20'000)
        longText += body;
    RenderSettings settings;
    settings.query = query;
    const StyledText text
        = StyledText::filtered(LogLines::from(QList<LogLine> { LogLine(7, longText) }), renderer(settings));
    QCOMPARE(text.lineCount(), 1);
    const StyledLine whole = text.line(0, QDeadlineTimer(QDeadlineTimer::Forever));
    const StyledLine bare = text.lineWithoutHighlights(0);
    QCOMPARE(bare.text, whole.text);
    // A styled line's runs are its base runs followed by its highlight runs; the next check
    // confirms the base part.
    const QList<TextRun> highlights = whole.runs.mid(bare.runs.size());
    QVERIFY(highlights.size() > 100);
    QCOMPARE(whole.runs.first(bare.runs.size()), bare.runs);
    const int length = static_cast<int>(whole.text.size());
    // Ranges start every 997 characters and are 1, 5 or 4096 long, clamped to the line. A
    // highlight is expected when it overlaps the half-open range from to to.
    for (int from = 0; from < length; from += 997) {
        for (const int size : { 1, 5, 4096 }) {
            const int to = std::min(length, from + size);
            QList<TextRun> expected;
            for (const TextRun& run : highlights) {
                if (run.start < to && run.start + run.length > from)
                    expected.append(run);
            }
            QCOMPARE(text.highlights(0, whole.text, from, to, QDeadlineTimer(QDeadlineTimer::Forever)), expected);
        }
    }
}

void tst_StyledText::noTimeLeftSearchesNothing_data()
{
    QTest::addColumn<QString>("query");
    QTest::newRow("plain text") << u"("_s;
    QTest::newRow("expression") << u"a"_s;
}

void tst_StyledText::noTimeLeftSearchesNothing()
{
    // An expired deadline asks for the line alone (its copy, what a screen
    // reader reads): no highlight is searched for, plain text included, as a
    // line of a million matches would hold the window for seconds.
    QFETCH(QString, query);
    RenderSettings settings;
    settings.query = query;
    const StyledText text
        = StyledText::filtered(LogLines::from(QList<LogLine> { LogLine(1, u"a(a(a( été"_s) }), renderer(settings));
    // A default QDeadlineTimer has already expired, so the line comes back with only its base
    // runs, the same as lineWithoutHighlights.
    QCOMPARE(text.line(0, QDeadlineTimer()).runs, text.lineWithoutHighlights(0).runs);
    QVERIFY(
        text.line(0, QDeadlineTimer(QDeadlineTimer::Forever)).runs.size() > text.lineWithoutHighlights(0).runs.size());
}

QTEST_GUILESS_MAIN(tst_StyledText)
#include "tst_StyledText.moc"
