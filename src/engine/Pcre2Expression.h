#pragma once

#include <QDeadlineTimer>
#include <QStringView>

#include <memory>
#include <optional>

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;
struct pcre2_real_match_context_16;
struct pcre2_real_jit_stack_16;

// A regular expression compiled once by PCRE2 (16-bit code units, JIT when
// the platform has it) with Unicode properties: \w, \d, \s, \b and case
// folding follow Unicode, as in ICU. A search runs as a series of short engine
// calls, each under a small bound on the engine's work and over a few start
// positions, and stops at a deadline checked between them, so that no pattern
// holds its caller long on one subject. Matching reuses one match-data block:
// one thread at a time.
class Pcre2Expression
{
public:
    enum class CaseSensitivity { sensitive, insensitive };
    // Where a match may start: anywhere from the search's start, or only there.
    enum class Anchoring { anywhere, atSearchStart };
    // Which empty matches count: all, none at the search's start, or none.
    enum class EmptyMatches { allowed, notAtSearchStart, never };

    // Where the expression reports a match. \K can set the start after the
    // end; `length` is then 0.
    struct Match
    {
        qsizetype start = 0;
        qsizetype length = 0;
        qsizetype end = 0;
    };

    enum class Outcome { match, noMatch, undecided };
    struct Result
    {
        Outcome outcome = Outcome::noMatch;
        Match match; // when outcome is match
    };

    // nullptr when the pattern does not compile.
    static std::unique_ptr<Pcre2Expression> compile(
        QStringView pattern, CaseSensitivity caseSensitivity, Anchoring anchoring = Anchoring::anywhere);
    ~Pcre2Expression();
    Pcre2Expression(const Pcre2Expression&) = delete;
    Pcre2Expression& operator=(const Pcre2Expression&) = delete;

    // The first match that starts at `from` or later, or undecided when the
    // deadline passes first, or when one start position needs more work than
    // a call may do. `subject` must be valid UTF-16 (see isValidUtf16) and
    // `from` a code point boundary; a null subject is an empty one. A passed
    // deadline decides nothing.
    Result search(QStringView subject, qsizetype from, EmptyMatches emptyMatches, const QDeadlineTimer& deadline) const;
    // The same under a fixed generous bound, for patterns that cannot
    // backtrack without end: a search cut short is no match.
    std::optional<Match> find(QStringView subject, qsizetype from = 0) const;

    // True when the pattern may hold \K, which lets a match report a start
    // other than where it began (read conservatively: any backslash-K).
    bool mayResetMatchStart() const;

    // No lone or swapped surrogates.
    static bool isValidUtf16(QStringView text);

private:
    struct Resources;
    explicit Pcre2Expression(std::unique_ptr<Resources> resources);
    // One engine call under `matchLimit` (per start position), trying start
    // positions up to `lastStart` at most; the engine's result code.
    int run(QStringView subject, qsizetype from, uint32_t options, uint32_t matchLimit, qsizetype lastStart = -1) const;
    Match reportedMatch() const;

    std::unique_ptr<Resources> m_resources;
};
