#pragma once

#include <QStringView>

#include <memory>
#include <optional>

struct pcre2_real_code_16;
struct pcre2_real_match_data_16;
struct pcre2_real_match_context_16;
struct pcre2_real_jit_stack_16;

// A regular expression compiled once by PCRE2 (16-bit code units, JIT when
// the platform has it) with Unicode properties: \w, \d, \s, \b and case
// folding follow Unicode, as in ICU. Every search runs under a bound on the
// engine's work, so that no pattern can take long on one subject. Matching
// reuses one match-data block: one thread at a time.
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

    // Work that searches may still do, in the engine's match-limit units
    // (about a backtracking step each). Each search first gets a small amount
    // for nothing; one that needs more draws ever larger amounts from here.
    class Budget
    {
    public:
        explicit Budget(quint64 units)
            : m_remaining(units)
        { }
        quint64 remaining() const { return m_remaining; }
        // Takes up to `wanted` units; returns how many were taken.
        quint64 take(quint64 wanted)
        {
            const quint64 taken = wanted < m_remaining ? wanted : m_remaining;
            m_remaining -= taken;
            return taken;
        }

    private:
        quint64 m_remaining;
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
    // search needs more work than `budget` grants. `subject` must be valid
    // UTF-16 (see isValidUtf16) and `from` a code point boundary; a null
    // subject is an empty one.
    Result search(QStringView subject, qsizetype from, EmptyMatches emptyMatches, Budget& budget) const;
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
    // One engine call under `matchLimit`; the engine's result code.
    int run(QStringView subject, qsizetype from, uint32_t options, uint32_t matchLimit) const;
    Match reportedMatch() const;

    std::unique_ptr<Resources> m_resources;
};
