/*
 * Tests RequiredLiterals, which reads a regular expression and derives, for each top-level
 * alternative, lowercased literal runs that any matching line must contain, so mayMatch can rule
 * lines out before a full PCRE2 match. An empty list means the pattern gets no prefilter, and
 * mayMatch then passes every line. The cases fix the exact runs for many pattern shapes and check
 * mayMatch against lines at every offset and with near-miss characters. They then compare mayMatch
 * with Pcre2Expression compiled case-insensitively, so that a line ruled out is never one the
 * expression matches. isPlain is checked against PCRE2's own caseless matching over every code
 * point.
 */
#include "Pcre2Expression.h"
#include "RequiredLiterals.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Case = Pcre2Expression::CaseSensitivity;
// The literals of each alternative.
using Alternatives = QList<QStringList>;

// Lone surrogates, which no literal can write.
const QString high(QChar(0xD800));
// Two different lone high surrogates and one lone low surrogate, placed around text in lines to
// show that unpaired units neither break mayMatch nor produce a match.
const QString otherHigh(QChar(0xDBFF));
const QString low(QChar(0xDC00));

// The renderer's queries, and patterns of every shape the reading meets.
const QStringList patterns = {
    u"undefined (array key|variable)|fatal.*database"_s,
    u"undefined"_s,
    u"Fatal Error"_s,
    u"colou?r"_s,
    u"ab+cde"_s,
    u"abcd{2}"_s,
    u"a{0}bc"_s,
    u"x{,2}yz"_s,
    u"foo(bar|baz)qux|zip"_s,
    u"[]a]bcd|[^]a]efg"_s,
    u"[\\]x]yz"_s,
    u"[|(]abc"_s,
    u"(?<=price: )\\d+ euro"_s,
    u"foo(?!bar)"_s,
    u"\\d+ items?"_s,
    u"\\bword\\b"_s,
    u"file\\.php"_s,
    u"kelvin"_s,
    u"class"_s,
    u"keep"_s,
    u"sks"_s,
    u"caf\u00E9"_s,
    u"\u00C9T\u00C9"_s,
    u"(?i)abc"_s,
    u"(?-i)abc"_s,
    u"ab(?-i)cd"_s,
    u"a\\Kbc"_s,
    u"#0 /var"_s,
    u"<b>bold</b>"_s,
    u"x*"_s,
    u"a|"_s,
    u".*"_s,
    u"\\x{41}bc"_s,
    u"\\Qa.b\\E"_s,
};

// Lines that the literals meet: cases, look-alikes beyond ASCII, bad text.
const QStringList lines = {
    QString(),
    u"PHP Warning:  Undefined array key \"id\" in /var/www/a.php on line 3"_s,
    u"PHP Warning:  UNDEFINED VARIABLE $x"_s,
    u"undefined\u00A0variable"_s,
    u"PHP Fatal error:  Uncaught PDOException: database gone"_s,
    u"FATAL: DataBase"_s,
    u"\u212Aeep \u212Aelvin"_s,
    u"cla\u017F\u017F \u017F\u212A\u017F"_s,
    u"\u017F\u212A\u017F"_s,
    u"CLASS KEEP SKS"_s,
    u"caf\u00E9 CAF\u00C9 \u00E9t\u00E9"_s,
    u"color colour COLR"_s,
    u"abcde ABBBCDE acde"_s,
    u"abcdd ABCDDD bc BC"_s,
    u"xyz XXYZ yz"_s,
    u"]bcd ^bcd efg ]yz xyz |abc (abc"_s,
    u"price: 12 euro"_s,
    u"foobar FOO"_s,
    u"3 items 1 item"_s,
    u"a word; a WORD"_s,
    u"file.php FILE-PHP"_s,
    u"abc ABC aBc abbc"_s,
    u"#0 /var/www #0 /VAR"_s,
    u"<b>bold</b> <B>BOLD</B>"_s,
    u"Abc a.b A.B"_s,
    high + u"abc undefined "_s + low,
    u"fatal database "_s + otherHigh,
    u"\U0001F600 undefined variable \U0001F600"_s,
    u"zip ZIP qux"_s,
};

} // namespace

class tst_RequiredLiterals : public QObject
{
    Q_OBJECT
private slots:
    void literalsOfPattern_data();
    void literalsOfPattern();
    void mayMatchFindsLiteralsAnywhere_data();
    void mayMatchFindsLiteralsAnywhere();
    void literalFoundAtEveryPlace();
    void ruledOutLinesNeverMatch();
    void plainCharactersMatchOnlyTheirAsciiCase();
};

void tst_RequiredLiterals::literalsOfPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<Alternatives>("literals"); // empty: no prefilter
    const Alternatives none;
    // Runs stop at groups, quantifiers and metacharacters. Here "database" loses its s, leaving
    // databa and e, and in these expectations longer runs come first.
    QTest::newRow("two alternatives, groups skipped")
        << u"undefined (array key|variable)|fatal.*database"_s
        << Alternatives { { u"undefined "_s }, { u"databa"_s, u"fatal"_s, u"e"_s } };
    QTest::newRow("plain word") << u"undefined"_s << Alternatives { { u"undefined"_s } };
    QTest::newRow("lower case") << u"Fatal Error"_s << Alternatives { { u"fatal error"_s } };
    // u? makes u optional, so the run before it ends at colo and the r after it starts a new run.
    QTest::newRow("optional character") << u"colou?r"_s << Alternatives { { u"colo"_s, u"r"_s } };
    // b+ needs at least one b, but a run cannot span a quantified character, so a and cde remain,
    // the longer first.
    QTest::newRow("repeated character") << u"ab+cde"_s << Alternatives { { u"cde"_s, u"a"_s } };
    // A quantified character is dropped from its run, since d* may match nothing.
    QTest::newRow("star") << u"abcd*"_s << Alternatives { { u"abc"_s } };
    QTest::newRow("lazy plus") << u"abcd+?"_s << Alternatives { { u"abc"_s } };
    QTest::newRow("count") << u"abcd{2}"_s << Alternatives { { u"abc"_s } };
    // The braces and digits of a count are syntax, not text, so 12 and 34 never become literals.
    QTest::newRow("count is no literal") << u"a{12,34}bc"_s << Alternatives { { u"bc"_s } };
    QTest::newRow("brace without count") << u"a{b"_s << Alternatives { { u"b"_s } };
    QTest::newRow("quantified escape") << u"abc\\.+de"_s << Alternatives { { u"abc"_s, u"de"_s } };
    QTest::newRow("every run of each alternative")
        << u"foo(bar|baz)qux|zip"_s << Alternatives { { u"foo"_s, u"qux"_s }, { u"zip"_s } };
    QTest::newRow("class with ] first") << u"[]a]bcd"_s << Alternatives { { u"bcd"_s } };
    QTest::newRow("negated class with ] first") << u"[^]a]bcd"_s << Alternatives { { u"bcd"_s } };
    QTest::newRow("escaped ] in a class") << u"[\\]x]yz"_s << Alternatives { { u"yz"_s } };
    // Class contents are skipped whole: a ] placed first, an escaped ] or backslash, and \c] all
    // stay inside the class, so the class ends at the right bracket.
    QTest::newRow("escaped backslash in a class") << u"[\\\\]word"_s << Alternatives { { u"word"_s } };
    QTest::newRow("control escape of ] in a class") << u"[\\c]]abc"_s << Alternatives { { u"abc"_s } };
    QTest::newRow("| and ( in a class") << u"[|(]abc"_s << Alternatives { { u"abc"_s } };
    QTest::newRow("quantified class") << u"ab[c-z]*cde"_s << Alternatives { { u"cde"_s, u"ab"_s } };
    QTest::newRow("lookbehind") << u"(?<=price: )\\d+ euro"_s << Alternatives { { u" euro"_s } };
    QTest::newRow("lookahead") << u"(?=x)abc"_s << Alternatives { { u"abc"_s } };
    QTest::newRow("negative lookahead") << u"foo(?!bar)"_s << Alternatives { { u"foo"_s } };
    QTest::newRow("named group") << u"(?<n>x|y)zz"_s << Alternatives { { u"zz"_s } };
    // \d and \b are single atoms that end runs, and the optional s of items cuts the run at "
    // item".
    QTest::newRow("single-atom escapes") << u"\\d+ items?\\b"_s << Alternatives { { u" item"_s } };
    QTest::newRow("escaped punctuation") << u"file\\.php"_s << Alternatives { { u"file"_s, u"php"_s } };
    QTest::newRow("anchors") << u"^abc$"_s << Alternatives { { u"abc"_s } };
    // k and s never join a run because, caselessly, they also match the Kelvin sign U+212A and the
    // long s U+017F, which the line check does not fold. Hence the runs elvin, cla and the space
    // between the words.
    QTest::newRow("k and s end runs") << u"class kelvin"_s << Alternatives { { u"elvin"_s, u"cla"_s, u" "_s } };
    // Nothing remains, so the pattern gets no prefilter.
    QTest::newRow("only k and s") << u"sks"_s << none;
    // Non-ASCII characters end runs just as k and s do.
    QTest::newRow("non-ASCII ends runs") << u"caf\u00E9 na\u00EFve"_s
                                         << Alternatives { { u"caf"_s, u" na"_s, u"ve"_s } };
    // Punctuation that is not a metacharacter stays in the run.
    QTest::newRow("punctuation") << u"#0 /var/www"_s << Alternatives { { u"#0 /var/www"_s } };
    QTest::newRow("inline caseless") << u"(?i)abc"_s << Alternatives { { u"abc"_s } };
    QTest::newRow("inline case-sensitive") << u"(?-i)abc"_s << Alternatives { { u"abc"_s } };
    QTest::newRow("option group") << u"(?i:xyz)abc"_s << Alternatives { { u"abc"_s } };
    // An inline option splits the runs on either side of it.
    QTest::newRow("options split runs") << u"ab(?m)cde"_s << Alternatives { { u"cde"_s, u"ab"_s } };
    // An empty alternative matches every line, so no literal can be required of it.
    QTest::newRow("empty last alternative") << u"abc|"_s << none;
    QTest::newRow("empty first alternative") << u"|abc"_s << none;
    QTest::newRow("empty middle alternative") << u"abc||def"_s << none;
    QTest::newRow("empty pattern") << QString() << none;
    QTest::newRow("matches empty text") << u"x*"_s << none;
    QTest::newRow("dot star") << u".*"_s << none;
    QTest::newRow("alternative without literal") << u"abc|\\d+"_s << none;
    // From here on, the prefilter is given up because the syntax can change what the text means:
    // quoting, verbs, comments, extended mode that ignores spaces, escapes naming characters,
    // properties and references.
    QTest::newRow("quoted") << u"\\Qa.b\\Eabc"_s << none;
    QTest::newRow("quoted in a class") << u"[\\Q]\\E]abc"_s << none;
    QTest::newRow("verb") << u"(*ACCEPT)abc"_s << none;
    QTest::newRow("start option") << u"(*UCP)abc"_s << none;
    QTest::newRow("comment") << u"(?#)abc"_s << none;
    QTest::newRow("callout") << u"(?C\")\")abc"_s << none;
    QTest::newRow("extended") << u"(?x)abc"_s << none;
    QTest::newRow("extended more") << u"(?xx)abc"_s << none;
    QTest::newRow("extended after reset") << u"(?^x)abc"_s << none;
    QTest::newRow("extended group") << u"(?x:a b)c"_s << none;
    QTest::newRow("extended off") << u"(?-x)abc"_s << none;
    QTest::newRow("extended deep inside") << u"abc(d(?x)e)"_s << none;
    QTest::newRow("hex escape") << u"abc\\x41"_s << none;
    QTest::newRow("octal escape") << u"abc\\o{101}"_s << none;
    QTest::newRow("property") << u"abc\\p{L}"_s << none;
    QTest::newRow("not a property") << u"abc\\P{L}"_s << none;
    QTest::newRow("back-reference") << u"(x)abc\\1"_s << none;
    QTest::newRow("octal digits") << u"abc\\012"_s << none;
    QTest::newRow("control escape") << u"abc\\cA"_s << none;
    QTest::newRow("named character") << u"abc\\N{U+41}"_s << none;
    QTest::newRow("relative reference") << u"(x)abc\\g{-1}"_s << none;
    QTest::newRow("named reference") << u"(?<n>x)abc\\k<n>"_s << none;
    QTest::newRow("POSIX class") << u"[[:alpha:]]abc"_s << none;
    // Malformed patterns also get no prefilter.
    QTest::newRow("unbalanced open") << u"abc("_s << none;
    QTest::newRow("unbalanced close") << u"abc)"_s << none;
    QTest::newRow("unterminated class") << u"abc[d"_s << none;
    QTest::newRow("trailing backslash") << u"abc\\"_s << none;
}

void tst_RequiredLiterals::literalsOfPattern()
{
    QFETCH(QString, pattern);
    QFETCH(Alternatives, literals);
    const RequiredLiterals required(pattern);
    QCOMPARE(required.literals(), literals);
    QCOMPARE(required.filters(), !literals.isEmpty());
    // Without a prefilter, every line may match.
    if (!required.filters())
        QVERIFY(required.mayMatch(u"anything"));
}

void tst_RequiredLiterals::mayMatchFindsLiteralsAnywhere_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("mayMatch");
    QTest::newRow("first literal") << u"undefined |fatal"_s << u"PHP Warning: Undefined variable"_s << true;
    QTest::newRow("second literal") << u"undefined |fatal"_s << u"PHP FATAL error"_s << true;
    // fata lacks the final l, and "undefined," lacks the space the literal requires.
    QTest::newRow("neither") << u"undefined |fatal"_s << u"PHP Warning: undefined, fata"_s << false;
    QTest::newRow("every literal of an alternative")
        << u"undefined |fatal.*database"_s << u"PHP Fatal error: no DATABASE"_s << true;
    // The literals of one alternative may appear apart and in any order, but all of them must be
    // present.
    QTest::newRow("literals in another order") << u"undefined |fatal.*database"_s << u"database fatal"_s << true;
    QTest::newRow("one literal of an alternative missing")
        << u"undefined |fatal.*database"_s << u"WordPress database error"_s << false;
    QTest::newRow("empty line") << u"abc"_s << QString() << false;
    QTest::newRow("line shorter than the literal") << u"abcdef"_s << u"abcde"_s << false;
    QTest::newRow("exactly the literal") << u"abcdef"_s << u"ABCDEF"_s << true;
    // The run must be found contiguously, not just its first and last characters.
    QTest::newRow("first and last only") << u"abcdef"_s << u"axxxxf abcdxf"_s << false;
    // Non-ASCII units must never be taken for ASCII letters.
    QTest::newRow("letter against a non-ASCII unit") << u"a"_s << u"\u0141\u0161\u0101"_s << false;
    // Only letters fold: A matches a, while !, @ and ` stay distinct.
    QTest::newRow("letter against punctuation") << u"a"_s << u"!@`A"_s << true;
    // @ and ` differ only in the bit that switches ASCII case, yet they are not letters and must
    // not fold together.
    QTest::newRow("punctuation is not folded") << u"@"_s << u"`\u0060"_s << false;
    // Digits and the space are likewise not folded, though U+0011 and U+0000 differ from them only
    // in that bit.
    QTest::newRow("digit is not folded") << u"1"_s << u"\u0011"_s << false;
    QTest::newRow("space is not folded") << u" x"_s << u"\u0000X"_s << false;
    // Lone surrogates around the text neither hide the match nor break the search.
    QTest::newRow("lone surrogates around") << u"abc"_s << high + u"ABC"_s + low << true;
}

void tst_RequiredLiterals::mayMatchFindsLiteralsAnywhere()
{
    QFETCH(QString, pattern);
    QFETCH(QString, line);
    QFETCH(bool, mayMatch);
    const RequiredLiterals required(pattern);
    QVERIFY(required.filters());
    QCOMPARE(required.mayMatch(line), mayMatch);
}

void tst_RequiredLiterals::literalFoundAtEveryPlace()
{
    // Lines of every length around the block sizes, the literal at each
    // place, whole or with its last or first character changed.
    const RequiredLiterals required(u"fatal"_s);
    // Every size from 0 to 48, and every offset at which the five letters fit; the mixed-case
    // spelling must still match.
    for (qsizetype size = 0; size <= 48; ++size) {
        for (qsizetype at = 0; at + 5 <= size; ++at) {
            QString line(size, u'.');
            line.replace(at, 5, u"FaTaL"_s);
            QVERIFY2(required.mayMatch(line), qPrintable(line));
            // Changing the last character shows that the whole run is compared, not only a prefix.
            line[at + 4] = u'x';
            QVERIFY2(!required.mayMatch(line), qPrintable(line));
            line[at + 4] = u'l';
            // A non-ASCII unit in the first place must fail, so the search compares whole units.
            line[at] = QChar(0x0166); // its low byte is 'f'
            QVERIFY2(!required.mayMatch(line), qPrintable(line));
        }
    }
}

void tst_RequiredLiterals::ruledOutLinesNeverMatch()
{
    // Every line the literals rule out is one the expression, compiled as the
    // renderer compiles it, does not match (or cannot be given at all).
    int ruledOut = 0;
    for (const QString& pattern : patterns) {
        const auto expression = Pcre2Expression::compile(pattern, Case::insensitive);
        QVERIFY2(expression, qPrintable(pattern));
        const RequiredLiterals required(pattern);
        for (const QString& line : lines) {
            // Only ruled-out lines are checked; a line that may match need not actually match.
            if (required.mayMatch(line))
                continue;
            ++ruledOut;
            // A line that is not valid UTF-16 cannot be given to the expression, so it counts as
            // not matching.
            const bool matches = Pcre2Expression::isValidUtf16(line) && expression->find(line).has_value();
            QVERIFY2(!matches, qPrintable(u"%1 matches %2"_s.arg(pattern, line)));
        }
    }
    // Guards against a pass in which no line was ever ruled out.
    QVERIFY(ruledOut > 0);
}

void tst_RequiredLiterals::plainCharactersMatchOnlyTheirAsciiCase()
{
    // One subject holding every code point (each supplementary one as its
    // pair) but a character and its other ASCII case: a caseless expression
    // of that character finds nothing there exactly when it is plain.
    QString everyCodePoint;
    // Room for every BMP code point plus two units for each supplementary one.
    everyCodePoint.reserve(0x10000 + 2 * 0x100000);
    // Starts at U+0001 and skips the surrogate range, whose values are not characters;
    // supplementary code points append as pairs.
    for (char32_t u = 1; u <= 0x10FFFF; ++u) {
        if (u < 0xD800 || u > 0xDFFF)
            everyCodePoint.append(QChar::fromUcs4(u));
    }
    const auto everyCodePointBut = [&](char16_t c) {
        QString text = everyCodePoint;
        // c, and for a letter its other case, are overwritten with U+0001, so a caseless hit can
        // come only from some other character.
        text.replace(QChar(c), QChar(1), Qt::CaseSensitive);
        // XOR with 0x20 flips an ASCII letter's case, for example a to A.
        if (QChar::isLetter(c)) // its other ASCII case
            text.replace(QChar(char16_t(c ^ 0x20)), QChar(1), Qt::CaseSensitive);
        return text;
    };
    for (char16_t c = 0x20; c < 0x7F; ++c) {
        const bool letterOrDigit = QChar::isLetterOrNumber(c);
        // Characters that are neither alphanumeric nor plain are skipped, since the test makes no
        // claim about them.
        if (!letterOrDigit && !RequiredLiterals::isPlain(c))
            continue; // metacharacters and punctuation left out
        // Punctuation stands for itself outside a class; letters and digits are plain.
        const QString pattern = letterOrDigit ? QString(QChar(c)) : u"\\"_s + QChar(c);
        const auto expression = Pcre2Expression::compile(pattern, Case::insensitive);
        QVERIFY(expression);
        const QString others = everyCodePointBut(c);
        const std::optional<Pcre2Expression::Match> other = expression->find(others);
        const QString what = QString(QChar(c))
            + (other ? u" matches U+%1"_s.arg(int(others.at(other->start).unicode()), 4, 16, QChar(u'0'))
                     : u" matches only itself"_s);
        // isPlain must hold exactly when no other code point matches caselessly; k and s fail this
        // through U+212A and U+017F.
        QVERIFY2(RequiredLiterals::isPlain(c) == !other.has_value(), qPrintable(what));
        // Punctuation judged plain must, unescaped too, match itself and nothing else.
        if (!letterOrDigit) {
            // Unescaped, it is still the same character.
            const auto bare = Pcre2Expression::compile(QString(QChar(c)), Case::insensitive);
            QVERIFY(bare);
            QVERIFY(!bare->find(others));
            QVERIFY(bare->find(QString(QChar(c))));
        }
    }
}

QTEST_GUILESS_MAIN(tst_RequiredLiterals)
#include "tst_RequiredLiterals.moc"
