/*
 * Tests how log lines are sorted into severities and how log line records are built.
 * LogSeverities::classify is checked three ways: against fixed expected results, against
 * loweredSearch (a simple reference that lowers the whole line and lets the first matching rule
 * decide), and against that reference again for needles and near misses placed at many offsets. It
 * also checks the severity names in the order of LogSeverities::all, parsing a name back with
 * fromText, and that a severity hashes like its name. The LogLine tests check the stored fields,
 * that copies are equal, and that ids are random and distinct, including ids made on several
 * threads.
 */
#include "LogLine.h"
#include "LogSeverity.h"

#include <QSet>
#include <QTest>

#include <array>
#include <thread>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

class tst_LogSeverity : public QObject
{
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void classifyAgreesWithLoweredSearch_data();
    void classifyAgreesWithLoweredSearch();
    void classifyAgreesAtEveryOffset();
    void textValues();
    void fromText_data();
    void fromText();
    void hashIsHashOfText();
    void lineBuildsClassifiedRecord();
    void linesBuiltSeparatelyDiffer();
    void idsAreRandomVersion4();
    void idsDifferAcrossThreads();
};

void tst_LogSeverity::classify_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<LogSeverity>("expected");
    const auto row
        = [](const char* name, const QString& line, LogSeverity expected) { QTest::newRow(name) << line << expected; };
    // "Fatal error" reaches fatal because "fatal error" comes before the plain "error" rule. Row
    // 43 has no "php " before "Fatal" and no "error" after it, so no rule matches.
    row("php fatal error", u"PHP Fatal error:  Uncaught Exception"_s, LogSeverity::fatal);
    row("parse error is error", u"PHP Parse error:  syntax error"_s, LogSeverity::error);
    row("php fatal without error", u"PHP Fatal:  out of memory"_s, LogSeverity::fatal);
    row("bare fatal is unknown", u"Fatal: something broke"_s, LogSeverity::unknown);
    row("warning", u"PHP Warning:  file_get_contents(): failed to open stream"_s, LogSeverity::warning);
    // Rule order wins over position in the line: "error" inside error_code outranks "Notice", even
    // though Notice comes first in the text.
    row("error before notice", u"PHP Notice:  Undefined index: error_code"_s, LogSeverity::error);
    row("upper case", u"WARNING"_s, LogSeverity::warning);
    row("title case", u"Warning"_s, LogSeverity::warning);
    row("lower case", u"warning"_s, LogSeverity::warning);
    row("deprecated", u"[13-Dec-2026 10:00:01 UTC] PHP Deprecated:  Function create_function() is deprecated"_s,
        LogSeverity::deprecated);
    // "Debugging information" contains both "debug" and "info", and info is checked first.
    row("info before debug", u"Debugging information"_s, LogSeverity::info);
    row("phpinfo", u"phpinfo()"_s, LogSeverity::info);
    // Needles are found inside words, so "terror" counts as an error.
    row("inside a word", u"terror"_s, LogSeverity::error);
    row("notice", u"PHP Notice:  Undefined variable $x"_s, LogSeverity::notice);
    row("debug", u"DEBUG: cache hit"_s, LogSeverity::debug);
    row("empty", QString(), LogSeverity::unknown);
    row("stack frame", u"#0 /var/www/html/index.php(17): main()"_s, LogSeverity::unknown);
    row("stack trace", u"Stack trace:"_s, LogSeverity::unknown);
    row("non-ascii text", u"Ünïcödé WARNING ✓"_s, LogSeverity::warning);
    // "ÉRREUR" lowers to "érreur", which is not "error", so only the ASCII word ERROR decides this
    // row.
    row("non-ascii capitals lowered", u"ÉRREUR: ERROR à la ligne"_s, LogSeverity::error);
    // Fullwidth letters lower to fullwidth letters, never to ASCII, so no needle matches.
    row("fullwidth letters are not ascii", u"ＥＲＲＯＲ"_s, LogSeverity::unknown);
    row("long line", QString(5000, u'x') + u"Notice"_s, LogSeverity::notice);
}

void tst_LogSeverity::classify()
{
    QFETCH(QString, line);
    QFETCH(LogSeverity, expected);
    QCOMPARE(LogSeverities::classify(line), expected);
}

// The rule in its plainest form: lower the whole line, then the first needle
// of the ordered list found anywhere decides.
static LogSeverity loweredSearch(const QString& line)
{
    // The order of this list is the rule. The first entry that occurs anywhere in the line wins,
    // whatever its position. For example, "debug ... fatal error" gives fatal.
    static const std::pair<QString, LogSeverity> rules[] = {
        { u"fatal error"_s, LogSeverity::fatal },
        { u"php fatal"_s, LogSeverity::fatal },
        { u"error"_s, LogSeverity::error },
        { u"php warning"_s, LogSeverity::warning },
        { u"warning"_s, LogSeverity::warning },
        { u"notice"_s, LogSeverity::notice },
        { u"deprecated"_s, LogSeverity::deprecated },
        { u"info"_s, LogSeverity::info },
        { u"debug"_s, LogSeverity::debug },
    };
    // QString::toLower applies Unicode case mapping, and some of it lands on ASCII. The Kelvin
    // sign lowers to "k", for example. The rows below check that classify matches this on such
    // characters.
    const QString lowered = line.toLower();
    for (const auto& [needle, severity] : rules) {
        // This is a plain substring test, so "fatal\terror" matches only "error", not "fatal
        // error".
        if (lowered.contains(needle))
            return severity;
    }
    // This also covers the empty line.
    return LogSeverity::unknown;
}

void tst_LogSeverity::classifyAgreesWithLoweredSearch_data()
{
    QTest::addColumn<QString>("line");
    const auto row = [](const char* name, const QString& line) { QTest::newRow(name) << line; };
    row("needle at the very end", u"xx debug"_s);
    row("needle cut by the end", u"xx debu"_s);
    row("needle at the very start", u"Info"_s);
    row("mixed case", u"pHp FaTaL eRrOr"_s);
    // Rule order beats text order here: fatal wins over the earlier "debug" and "WARNING".
    row("later rule first in the line", u"debug: then WARNING then fatal error"_s);
    row("overlapping prefixes", u"php php warning"_s);
    row("error then php fatal", u"Parse error in php fatal.php"_s);
    row("php warning after php fatal", u"php warning ... php fatal"_s);
    row("repeated first letters", u"eeeerror ffatal errror fatal  error"_s);
    row("needle split by a tab", u"fatal\terror"_s);
    row("needle split by a line feed", u"fatal\nerror"_s);
    // These four characters sit just before and after A–Z and a–z in ASCII. Lowering that is done
    // by a range check must not treat them as letters.
    row("letters next to the case gap", u"@[`{ERROR`"_s);
    row("only punctuation", u"[]{}()#$%^&*"_s);
    row("ascii after non-ascii", u"é warning"_s);
    row("fatal error then non-ascii", u"fatal error ü"_s);
    row("non-ascii then fatal error", u"ü fatal error"_s);
    row("warning then non-ascii notice", u"warning … NOTICE"_s);
    row("dotted capital I", u"\u0130NFO \u0130nfo"_s);
    row("non-ascii last", u"warning\u0130"_s);
    row("non-ascii alone", u"\u0130"_s);
    row("one ascii letter", u"E"_s);
    row("kelvin sign", u"\u212A debug"_s);
    row("long s", u"\u017Fome info"_s);
    row("capital sharp s", u"\u1E9E warning"_s);
    row("greek final sigma", u"\u03A3\u03A3 error"_s);
    row("surrogate pair", u"\U0001F600 deprecated"_s);
    // A lone surrogate is not valid UTF-16. Both sides must still agree, and notice must be found
    // after it.
    row("lone surrogate", QString(QChar(0xD800)) + u" notice"_s);
    row("replacement character", u"\uFFFD debug"_s);
    row("nul character", QString(QChar(0)) + u"INFO"_s);
    row("char 0x7f", QString(QChar(0x7F)) + u"error"_s);
    row("char 0x80", QString(QChar(0x80)) + u"error"_s);
    row("fullwidth", u"\uFF37\uFF21\uFF32\uFF2E\uFF29\uFF2E\uFF27"_s);
    row("long ascii", QString(700, u'a') + u"Deprecated"_s + QString(700, u'b'));
    row("long non-ascii", QString(700, u'\u00E9') + u"Notice"_s);
}

void tst_LogSeverity::classifyAgreesWithLoweredSearch()
{
    QFETCH(QString, line);
    QCOMPARE(LogSeverities::classify(line), loweredSearch(line));
}

void tst_LogSeverity::classifyAgreesAtEveryOffset()
{
    // Needles and near misses at every position, in texts scanned in blocks
    // and in the characters left after the last block; with text beyond
    // ASCII before, inside and after them.
    const QStringList needles = { u"FATAL ERROR"_s, u"php fatal"_s, u"Error"_s, u"PHP WARNING"_s, u"warninG"_s,
        u"notice"_s, u"DePrEcAtEd"_s, u"info"_s, u"debug"_s, u"fatal errxr"_s, u"php fata"_s, u"erro"_s,
        u"notic"_s, u"inf"_s, u"debu"_s, u"de bug"_s, u"F@tal"_s, u"\u0130nfo"_s, u"d\u212Abug"_s };
    const QStringList fillers = { u"x"_s, u"e"_s, u"."_s, u"\u00E9"_s };
    int checked = 0;
    for (const QString& needle : needles) {
        for (const QString& filler : fillers) {
            for (int at = 0; at <= 36; ++at) {
                // These lengths sit around multiples of 8 and 16, so needles fall inside blocks,
                // across block edges and in the characters left after the last block.
                for (int length : { 0, 3, 8, 9, 15, 16, 17, 18, 30, 33, 34, 50 }) {
                    // The insert point is clamped to the line length. With length 3 and at 5, the
                    // piece is inserted at 3, so it is appended after "xxx".
                    const int where = std::min(at, length);
                    const QString line = QString(length, u'x').insert(where, filler + needle + filler);
                    // The appended "Notice" is outranked by every rule before notice, and wins
                    // against near misses. The leading "info " does the same for the rules after
                    // it, so a false match or a missed match changes the result.
                    for (const QString& variant : { line, line + u"Notice"_s, u"info "_s + line }) {
                        ++checked;
                        if (LogSeverities::classify(variant) != loweredSearch(variant))
                            QFAIL(qPrintable(u"differs on \""_s + variant + u'"'));
                    }
                }
            }
        }
    }
    // There are 19 needles × 4 fillers × 37 offsets × 12 lengths × 3 variants, giving 101,232
    // checks. The bound only guards against the loops running empty.
    QVERIFY(checked > 10'000);
}

void tst_LogSeverity::textValues()
{
    QStringList names;
    for (LogSeverity severity : LogSeverities::all)
        names << LogSeverities::text(severity);
    // The expected list fixes both the names and the order of LogSeverities::all, with unknown
    // last.
    QCOMPARE(names,
        QStringList({ u"fatal"_s, u"error"_s, u"warning"_s, u"notice"_s, u"deprecated"_s, u"info"_s, u"debug"_s,
            u"unknown"_s }));
}

void tst_LogSeverity::fromText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<LogSeverity>("expected");
    QTest::newRow("fatal") << u"fatal"_s << true << LogSeverity::fatal;
    QTest::newRow("unknown") << u"unknown"_s << true << LogSeverity::unknown;
    // fromText accepts only the exact lowercase name. Case changes, blanks and the empty string
    // give no value.
    QTest::newRow("capitalised") << u"Fatal"_s << false << LogSeverity::unknown;
    QTest::newRow("leading blank") << u" fatal"_s << false << LogSeverity::unknown;
    QTest::newRow("empty") << QString() << false << LogSeverity::unknown;
}

void tst_LogSeverity::fromText()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(LogSeverity, expected);
    const std::optional<LogSeverity> severity = LogSeverities::fromText(text);
    QCOMPARE(severity.has_value(), valid);
    // When no value is returned, the expected column is not read.
    if (valid)
        QCOMPARE(*severity, expected);
}

void tst_LogSeverity::hashIsHashOfText()
{
    // Seed 7 is passed to both sides, so equal hashes show that the severity's hash is taken over
    // its name.
    for (LogSeverity severity : LogSeverities::all)
        QCOMPARE(qHash(severity, 7), qHash(LogSeverities::text(severity), 7));
}

void tst_LogSeverity::lineBuildsClassifiedRecord()
{
    // The severity is worked out at construction from the untrimmed text, here "php warning".
    const LogLine line(42, u"  PHP Warning:  x  "_s);
    QCOMPARE(line.number(), 42);
    QCOMPARE(line.text(), u"  PHP Warning:  x  "_s); // no trimming
    QCOMPARE(line.severity(), LogSeverity::warning);
    QVERIFY(!line.id().isNull());
    QCOMPARE(line.id().version(), QUuid::Random);
    // The copy keeps the id, so it compares equal and hashes the same as the original.
    const LogLine copy = line;
    QCOMPARE(copy, line);
    QCOMPARE(qHash(copy, 3), qHash(line, 3));
}

void tst_LogSeverity::linesBuiltSeparatelyDiffer()
{
    QSet<QUuid> ids;
    for (int i = 0; i < 1000; ++i)
        ids.insert(LogLine(1, u"same"_s).id());
    QCOMPARE(ids.size(), 1000);
    // Two lines with the same number and text still compare unequal, because each one built gets
    // its own id.
    QVERIFY(!(LogLine(1, u"same"_s) == LogLine(1, u"same"_s)));
}

void tst_LogSeverity::idsAreRandomVersion4()
{
    // Across several refills of any pool behind the ids.
    QSet<QUuid> ids;
    for (int i = 0; i < 5000; ++i) {
        const QUuid id = LogLine(1, u"same"_s).id();
        // The version must be Random (version 4) and the variant DCE for every id, not only the
        // first few.
        QCOMPARE(id.version(), QUuid::Random);
        QCOMPARE(id.variant(), QUuid::DCE);
        ids.insert(id);
    }
    QCOMPARE(ids.size(), 5000);
}

void tst_LogSeverity::idsDifferAcrossThreads()
{
    constexpr int perThread = 3000;
    // Each thread appends only to its own list, so the lists need no lock. The inner scope joins
    // all threads before the lists are read.
    std::array<QList<QUuid>, 4> made;
    {
        std::vector<std::thread> threads;
        for (QList<QUuid>& list : made) {
            threads.emplace_back([&list] {
                for (int i = 0; i < perThread; ++i)
                    list.append(LogLine(i, u"line"_s).id());
            });
        }
        for (std::thread& thread : threads)
            thread.join();
    }
    QSet<QUuid> ids;
    for (const QList<QUuid>& list : made) {
        for (const QUuid& id : list)
            ids.insert(id);
    }
    // 4 threads × 3000 gives 12,000 ids, and all of them must be distinct across threads.
    QCOMPARE(ids.size(), qsizetype(made.size()) * perThread);
}

QTEST_GUILESS_MAIN(tst_LogSeverity)
#include "tst_LogSeverity.moc"
