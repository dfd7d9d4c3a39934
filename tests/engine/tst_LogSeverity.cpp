#include "LogLine.h"
#include "LogSeverity.h"

#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_LogSeverity : public QObject
{
    Q_OBJECT
private slots:
    void classify_data();
    void classify();
    void textValues();
    void fromText_data();
    void fromText();
    void hashIsHashOfText();
    void lineBuildsClassifiedRecord();
    void linesBuiltSeparatelyDiffer();
};

void tst_LogSeverity::classify_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<LogSeverity>("expected");
    const auto row
        = [](const char* name, const QString& line, LogSeverity expected) { QTest::newRow(name) << line << expected; };
    row("php fatal error", u"PHP Fatal error:  Uncaught Exception"_s, LogSeverity::fatal);
    row("parse error is error", u"PHP Parse error:  syntax error"_s, LogSeverity::error);
    row("php fatal without error", u"PHP Fatal:  out of memory"_s, LogSeverity::fatal);
    row("bare fatal is unknown", u"Fatal: something broke"_s, LogSeverity::unknown);
    row("warning", u"PHP Warning:  file_get_contents(): failed to open stream"_s, LogSeverity::warning);
    row("error before notice", u"PHP Notice:  Undefined index: error_code"_s, LogSeverity::error);
    row("upper case", u"WARNING"_s, LogSeverity::warning);
    row("title case", u"Warning"_s, LogSeverity::warning);
    row("lower case", u"warning"_s, LogSeverity::warning);
    row("deprecated", u"[13-Dec-2026 10:00:01 UTC] PHP Deprecated:  Function create_function() is deprecated"_s,
        LogSeverity::deprecated);
    row("info before debug", u"Debugging information"_s, LogSeverity::info);
    row("phpinfo", u"phpinfo()"_s, LogSeverity::info);
    row("inside a word", u"terror"_s, LogSeverity::error);
    row("notice", u"PHP Notice:  Undefined variable $x"_s, LogSeverity::notice);
    row("debug", u"DEBUG: cache hit"_s, LogSeverity::debug);
    row("empty", QString(), LogSeverity::unknown);
    row("stack frame", u"#0 /var/www/html/index.php(17): main()"_s, LogSeverity::unknown);
    row("stack trace", u"Stack trace:"_s, LogSeverity::unknown);
    row("non-ascii text", u"Ünïcödé WARNING ✓"_s, LogSeverity::warning);
    row("non-ascii capitals lowered", u"ÉRREUR: ERROR à la ligne"_s, LogSeverity::error);
    row("fullwidth letters are not ascii", u"ＥＲＲＯＲ"_s, LogSeverity::unknown);
    row("long line", QString(5000, u'x') + u"Notice"_s, LogSeverity::notice);
}

void tst_LogSeverity::classify()
{
    QFETCH(QString, line);
    QFETCH(LogSeverity, expected);
    QCOMPARE(LogSeverities::classify(line), expected);
}

void tst_LogSeverity::textValues()
{
    QStringList names;
    for (LogSeverity severity : LogSeverities::all)
        names << LogSeverities::text(severity);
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
    if (valid)
        QCOMPARE(*severity, expected);
}

void tst_LogSeverity::hashIsHashOfText()
{
    for (LogSeverity severity : LogSeverities::all)
        QCOMPARE(qHash(severity, 7), qHash(LogSeverities::text(severity), 7));
}

void tst_LogSeverity::lineBuildsClassifiedRecord()
{
    const LogLine line(42, u"  PHP Warning:  x  "_s);
    QCOMPARE(line.number(), 42);
    QCOMPARE(line.text(), u"  PHP Warning:  x  "_s); // no trimming
    QCOMPARE(line.severity(), LogSeverity::warning);
    QVERIFY(!line.id().isNull());
    QCOMPARE(line.id().version(), QUuid::Random);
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
    QVERIFY(!(LogLine(1, u"same"_s) == LogLine(1, u"same"_s)));
}

QTEST_GUILESS_MAIN(tst_LogSeverity)
#include "tst_LogSeverity.moc"
