#include "Pcre2Expression.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

#include <time.h>

namespace {

// A search calls the engine on a few start positions at a time: each start
// position first gets a small limit (some microseconds of work); where one
// needs more, the call is made again on fewer positions with ten times the
// limit, up to a limit that one call may spend. The limit counts the work
// of each start position on its own, so a call spends at most its positions
// times its limit; the deadline is checked between calls.
constexpr uint32_t freeMatchLimit = 1'000;
constexpr uint32_t matchLimitGrowth = 10;
constexpr quint64 callMatchWork = 200'000; // start positions times limit, per call
constexpr uint32_t maxMatchLimit = 200'000;
// For find(): patterns without nested quantifiers need about one unit per unit of text.
constexpr uint32_t fixedMatchLimit = 10'000'000;
constexpr uint32_t depthLimit = 1'000'000; // the interpreter's backtracking depth, when there is no JIT
constexpr uint32_t heapLimitKiB = 64 * 1024; // the interpreter's backtracking memory
// The JIT's stack is reserved up to its maximum and used as needed: long
// lines with nested groups need some MiB.
constexpr PCRE2_SIZE jitStackStart = 32 * 1024;
constexpr PCRE2_SIZE jitStackMax = 16 * 1024 * 1024;

// A backslash and `letter` anywhere, escapes read in pairs. Quoted text or
// a comment may give a false yes, never a false no.
bool holdsEscape(QStringView pattern, char16_t letter)
{
    for (qsizetype i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != u'\\')
            continue;
        if (pattern[i + 1] == letter)
            return true;
        ++i;
    }
    return false;
}

// The deadline read against the coarse monotonic clock (the clock of
// QDeadlineTimer, some milliseconds behind, at a fraction of the cost): it is
// checked before every engine call.
bool hasPassed(const QDeadlineTimer& deadline)
{
    if (deadline.isForever())
        return false;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec >= deadline.deadlineNSecs();
}

struct CodeDeleter
{
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter
{
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter
{
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct JitStackDeleter
{
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

} // namespace

struct Pcre2Expression::Resources
{
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext;
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack;
    bool jitCompiled = false;
    bool mayResetMatchStart = false;
    // A search may be split into calls over a few start positions each:
    // not when \G (the search's start) or a backtracking verb, which acts on
    // the start positions after it, is in the pattern (read conservatively).
    bool splitsStartPositions = true;
};

Pcre2Expression::Pcre2Expression(std::unique_ptr<Resources> resources)
    : m_resources(std::move(resources))
{ }

Pcre2Expression::~Pcre2Expression() = default;

std::unique_ptr<Pcre2Expression> Pcre2Expression::compile(
    QStringView pattern, CaseSensitivity caseSensitivity, Anchoring anchoring)
{
    auto resources = std::make_unique<Resources>();
    uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_USE_OFFSET_LIMIT;
    if (caseSensitivity == CaseSensitivity::insensitive)
        options |= PCRE2_CASELESS;
    if (anchoring == Anchoring::atSearchStart)
        options |= PCRE2_ANCHORED; // at compile time, so that the JIT code honours it
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // A pattern with a lone surrogate is refused here (PCRE2_UTF checks it).
    resources->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
        static_cast<PCRE2_SIZE>(pattern.size()), options, &error, &errorOffset, nullptr));
    if (!resources->code)
        return nullptr;
    resources->matchData.reset(pcre2_match_data_create_from_pattern(resources->code.get(), nullptr));
    resources->matchContext.reset(pcre2_match_context_create(nullptr));
    if (!resources->matchData || !resources->matchContext)
        return nullptr;
    resources->mayResetMatchStart = holdsEscape(pattern, u'K');
    resources->splitsStartPositions = !holdsEscape(pattern, u'G') && !pattern.contains(u"(*");
    pcre2_match_context* context = resources->matchContext.get();
    pcre2_set_depth_limit(context, depthLimit);
    pcre2_set_heap_limit(context, heapLimitKiB);
    // Without JIT the interpreter runs, under the same limits.
    if (pcre2_jit_compile(resources->code.get(), PCRE2_JIT_COMPLETE) == 0) {
        resources->jitStack.reset(pcre2_jit_stack_create(jitStackStart, jitStackMax, nullptr));
        if (resources->jitStack) {
            pcre2_jit_stack_assign(context, nullptr, resources->jitStack.get());
            resources->jitCompiled = true;
        }
    }
    return std::unique_ptr<Pcre2Expression>(new Pcre2Expression(std::move(resources)));
}

int Pcre2Expression::run(
    QStringView subject, qsizetype from, uint32_t options, uint32_t matchLimit, qsizetype lastStart) const
{
    Resources& r = *m_resources;
    // A null text is an empty one: the engine gets a valid pointer.
    static constexpr char16_t empty[1] = { 0 };
    const char16_t* text = subject.utf16() ? subject.utf16() : empty;
    const auto* units = reinterpret_cast<PCRE2_SPTR>(text);
    const auto length = static_cast<PCRE2_SIZE>(subject.size());
    const auto start = static_cast<PCRE2_SIZE>(from);
    pcre2_set_match_limit(r.matchContext.get(), matchLimit);
    pcre2_set_offset_limit(r.matchContext.get(), lastStart < 0 ? PCRE2_UNSET : static_cast<PCRE2_SIZE>(lastStart));
    // The subject is known valid: no UTF check (the JIT call never makes one).
    return r.jitCompiled
        ? pcre2_jit_match(r.code.get(), units, length, start, options, r.matchData.get(), r.matchContext.get())
        : pcre2_match(
            r.code.get(), units, length, start, options | PCRE2_NO_UTF_CHECK, r.matchData.get(), r.matchContext.get());
}

Pcre2Expression::Match Pcre2Expression::reportedMatch() const
{
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(m_resources->matchData.get());
    Match match;
    match.start = static_cast<qsizetype>(ovector[0]);
    match.end = static_cast<qsizetype>(ovector[1]);
    match.length = match.end > match.start ? match.end - match.start : 0;
    return match;
}

Pcre2Expression::Result Pcre2Expression::search(
    QStringView subject, qsizetype from, EmptyMatches emptyMatches, const QDeadlineTimer& deadline) const
{
    Result result;
    if (from < 0 || from > subject.size())
        return result;
    // Empty matches at the search's start: only the first call starts there.
    uint32_t firstOptions = 0;
    uint32_t laterOptions = 0;
    if (emptyMatches == EmptyMatches::notAtSearchStart)
        firstOptions = PCRE2_NOTEMPTY_ATSTART;
    else if (emptyMatches == EmptyMatches::never)
        firstOptions = laterOptions = PCRE2_NOTEMPTY;
    const char16_t* units = subject.utf16();
    qsizetype start = from;
    uint32_t limit = freeMatchLimit;
    for (;;) {
        if (hasPassed(deadline)) {
            result.outcome = Outcome::undecided;
            return result;
        }
        // The last start position of this call, or -1 for all up to the end.
        qsizetype lastStart = -1;
        if (m_resources->splitsStartPositions) {
            const auto positions = static_cast<qsizetype>(std::max<quint64>(1, callMatchWork / limit));
            if (subject.size() - start >= positions)
                lastStart = start + positions - 1;
        }
        const int code = run(subject, start, start == from ? firstOptions : laterOptions, limit, lastStart);
        if (code >= 0) {
            result.outcome = Outcome::match;
            result.match = reportedMatch();
            return result;
        }
        if (code == PCRE2_ERROR_NOMATCH) {
            if (lastStart < 0)
                return result;
            // On with the next positions, from a code point boundary.
            start = lastStart + 1;
            if (start < subject.size() && (units[start] & 0xFC00) == 0xDC00 && (units[start - 1] & 0xFC00) == 0xD800)
                ++start;
            limit = freeMatchLimit;
            continue;
        }
        // Any other failure (the JIT stack, the interpreter's memory) cannot
        // be retried: the search is cut short.
        result.outcome = Outcome::undecided;
        if (code != PCRE2_ERROR_MATCHLIMIT || limit >= maxMatchLimit)
            return result;
        limit = std::min(limit * matchLimitGrowth, maxMatchLimit);
    }
}

std::optional<Pcre2Expression::Match> Pcre2Expression::find(QStringView subject, qsizetype from) const
{
    if (from < 0 || from > subject.size() || run(subject, from, 0, fixedMatchLimit) < 0)
        return std::nullopt;
    return reportedMatch();
}

bool Pcre2Expression::mayResetMatchStart() const
{
    return m_resources->mayResetMatchStart;
}

bool Pcre2Expression::isValidUtf16(QStringView text)
{
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // Text without any surrogate, the usual case, is valid: sixteen units at a time.
    const __m128i surrogateMask = _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = _mm_set1_epi16(static_cast<short>(0xD800));
    const auto surrogates = [&](qsizetype at) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        return _mm_cmpeq_epi16(_mm_and_si128(c, surrogateMask), surrogate);
    };
    for (; i + 16 <= size; i += 16) {
        if (_mm_movemask_epi8(_mm_or_si128(surrogates(i), surrogates(i + 8))) != 0)
            break;
    }
    if (i + 8 <= size && _mm_movemask_epi8(surrogates(i)) == 0)
        i += 8;
#endif
    for (; i < size; ++i) {
        const char16_t c = s[i];
        if ((c & 0xF800) != 0xD800)
            continue;
        if (c >= 0xDC00 || i + 1 == size || (s[i + 1] & 0xFC00) != 0xDC00)
            return false; // a low surrogate first, or a high one without its low one
        ++i;
    }
    return true;
}
