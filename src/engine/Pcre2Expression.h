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
// calls, each under a small bound on the engine's work and over the start
// positions that fit in a short time, and stops at a deadline checked between
// them. A call that may take long (a long rest of the subject to scan, or a
// raised bound) runs on a worker thread while the caller waits for it no
// longer than the deadline, so that no pattern holds its caller long on one
// subject. Matching reuses one match-data block: one calling thread at a time.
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
    // the time left allows. `subject` must be valid UTF-16 (see isValidUtf16)
    // and `from` a code point boundary; a null subject is an empty one. A
    // passed deadline decides nothing. The subject is shared with a worker
    // thread while a call runs there (it may outlive the search).
    Result search(
        const QString& subject, qsizetype from, EmptyMatches emptyMatches, const QDeadlineTimer& deadline) const;
    // The same on a view, copied for a call that runs on a worker thread.
    Result search(QStringView subject, qsizetype from, EmptyMatches emptyMatches, const QDeadlineTimer& deadline) const;
    // The same under a fixed generous bound, for patterns that cannot
    // backtrack without end: a search cut short is no match.
    std::optional<Match> find(QStringView subject, qsizetype from = 0) const;

    // True when the pattern may hold \K, which lets a match report a start
    // other than where it began (read conservatively: any backslash-K).
    bool mayResetMatchStart() const;
    // False when a search must be one engine call over all its start
    // positions: the engine takes the pattern as anchored or starting only at
    // a line's start, or it holds \G or a backtracking verb.
    bool splitsStartPositions() const;

    // No lone or swapped surrogates.
    static bool isValidUtf16(QStringView text);

private:
    struct Resources;
    struct MatchState;
    struct Call;
    struct CallResult;
    struct WorkerCall;
    explicit Pcre2Expression(std::unique_ptr<Resources> resources);
    // `sharedSubject`: the QString that `subject` views, or nullptr.
    Result search(QStringView subject, const QString* sharedSubject, qsizetype from, EmptyMatches emptyMatches,
        const QDeadlineTimer& deadline) const;
    // One engine call on this thread.
    CallResult run(QStringView subject, const Call& call) const;
    // One engine call on a worker thread, waited for until `deadline`;
    // nothing when it did not end by then.
    std::optional<CallResult> runOnWorker(
        const QString& subject, const Call& call, const QDeadlineTimer& deadline) const;

    std::unique_ptr<Resources> m_resources;
};
