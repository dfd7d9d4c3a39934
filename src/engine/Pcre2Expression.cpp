#include "Pcre2Expression.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <time.h>

namespace {

// A search calls the engine on a few start positions at a time: each start
// position first gets a small limit (some microseconds of counted work);
// where one needs more, the call is made again on fewer positions with ten
// times the limit, up to a limit that one call may spend, and only when the
// time left allows it. The limit counts the work of each start position on
// its own; the JIT does not count all of it (a lookahead that scans the rest
// of the subject, possessive repeats, recursion), so calls are also sized by
// the text each start position may scan and by the time the last call took.
// The deadline is checked between calls.
constexpr uint32_t freeMatchLimit = 1'000;
constexpr uint32_t matchLimitGrowth = 10;
constexpr quint64 callMatchWork = 200'000; // start positions times limit, per call
constexpr uint32_t maxMatchLimit = 200'000;
// Start positions times the rest of the subject from them, for a first call.
constexpr qsizetype callScanUnits = 64 * 1024;
// What a call should take; the next call covers more or fewer positions.
constexpr qint64 callTargetNs = 1'000'000;
// A call that may take longer runs on a worker thread, so that the caller
// waits no longer than its deadline.
constexpr qint64 inlineCallNs = 2'000'000;
// A search that cannot be split runs here in one call only on a short rest.
constexpr qsizetype unsplitShortRest = 1024;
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

qint64 nanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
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

// The threads that run the calls that may take long. A call that its caller
// stopped waiting for ends there on its own.
QThreadPool& workers()
{
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool; // left to the process's end: a call may still run then
        made->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        return made;
    }();
    return *pool;
}

} // namespace

// What one thread needs to match: the engine's scratch space and limits.
struct Pcre2Expression::MatchState
{
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> matchData;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext;
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> jitStack;

    // False when memory ran out.
    bool make(const pcre2_code* code, bool jit)
    {
        matchData.reset(pcre2_match_data_create_from_pattern(code, nullptr));
        matchContext.reset(pcre2_match_context_create(nullptr));
        if (!matchData || !matchContext)
            return false;
        pcre2_set_depth_limit(matchContext.get(), depthLimit);
        pcre2_set_heap_limit(matchContext.get(), heapLimitKiB);
        if (jit) {
            jitStack.reset(pcre2_jit_stack_create(jitStackStart, jitStackMax, nullptr));
            if (!jitStack)
                return false;
            pcre2_jit_stack_assign(matchContext.get(), nullptr, jitStack.get());
        }
        return true;
    }
};

struct Pcre2Expression::Resources
{
    // Shared with the calls that run on a worker thread.
    std::shared_ptr<const pcre2_code> code;
    MatchState state;
    bool jitCompiled = false;
    bool mayResetMatchStart = false;
    // A search may be split into calls over a few start positions each: not
    // when the engine takes the pattern as anchored or starting only at a
    // line's start (it would try the first position of every call), nor when
    // \G (the search's start) or a backtracking verb, which acts on the start
    // positions after it, is in the pattern (read conservatively).
    bool splitsStartPositions = true;
    // What the calls over a long rest of a subject take, the slowest of the
    // last few, -1 before the first: while they stay short they run on the
    // caller's thread.
    qint64 slowestLongCallNs = -1;
    // The start positions that the last call over a long rest covered.
    qsizetype longCallPositions = 1;
};

// One engine call: start positions from `from` up to `lastStart` (-1: all).
struct Pcre2Expression::Call
{
    qsizetype from = 0;
    uint32_t options = 0;
    uint32_t matchLimit = freeMatchLimit;
    qsizetype lastStart = -1;
};

struct Pcre2Expression::CallResult
{
    int code = PCRE2_ERROR_NOMATCH; // the engine's result code
    Match match; // when code >= 0
    qint64 engineNs = 0; // what the engine took, without handing the call over
};

// A call handed to a worker: what it needs, kept alive by whichever of the
// caller and the worker ends last.
struct Pcre2Expression::WorkerCall
{
    std::shared_ptr<const pcre2_code> code;
    bool jit = false;
    QString subject;
    Call call;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    CallResult result;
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
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()),
        static_cast<PCRE2_SIZE>(pattern.size()), options, &error, &errorOffset, nullptr);
    if (!code)
        return nullptr;
    resources->code.reset(code, CodeDeleter());
    resources->mayResetMatchStart = holdsEscape(pattern, u'K');
    uint32_t allOptions = 0;
    uint32_t firstCodeType = 0;
    pcre2_pattern_info(code, PCRE2_INFO_ALLOPTIONS, &allOptions);
    pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &firstCodeType);
    constexpr uint32_t startsAtLineStart = 2;
    resources->splitsStartPositions = (allOptions & PCRE2_ANCHORED) == 0 && firstCodeType != startsAtLineStart
        && !holdsEscape(pattern, u'G') && !pattern.contains(u"(*");
    // Without JIT the interpreter runs, under the same limits.
    resources->jitCompiled = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
    if (!resources->state.make(code, resources->jitCompiled))
        return nullptr;
    return std::unique_ptr<Pcre2Expression>(new Pcre2Expression(std::move(resources)));
}

namespace {

// One engine call with `state`'s scratch space.
int match(const pcre2_code* code, bool jit, pcre2_match_data* data, pcre2_match_context* context, QStringView subject,
    qsizetype from, uint32_t options, uint32_t matchLimit, qsizetype lastStart)
{
    // A null text is an empty one: the engine gets a valid pointer.
    static constexpr char16_t empty[1] = { 0 };
    const char16_t* text = subject.utf16() ? subject.utf16() : empty;
    const auto* units = reinterpret_cast<PCRE2_SPTR>(text);
    const auto length = static_cast<PCRE2_SIZE>(subject.size());
    const auto start = static_cast<PCRE2_SIZE>(from);
    pcre2_set_match_limit(context, matchLimit);
    pcre2_set_offset_limit(context, lastStart < 0 ? PCRE2_UNSET : static_cast<PCRE2_SIZE>(lastStart));
    // The subject is known valid: no UTF check (the JIT call never makes one).
    return jit ? pcre2_jit_match(code, units, length, start, options, data, context)
               : pcre2_match(code, units, length, start, options | PCRE2_NO_UTF_CHECK, data, context);
}

Pcre2Expression::Match reportedMatch(pcre2_match_data* data)
{
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    Pcre2Expression::Match found;
    found.start = static_cast<qsizetype>(ovector[0]);
    found.end = static_cast<qsizetype>(ovector[1]);
    found.length = found.end > found.start ? found.end - found.start : 0;
    return found;
}

} // namespace

Pcre2Expression::CallResult Pcre2Expression::run(QStringView subject, const Call& call) const
{
    const Resources& r = *m_resources;
    CallResult result;
    result.code = match(r.code.get(), r.jitCompiled, r.state.matchData.get(), r.state.matchContext.get(), subject,
        call.from, call.options, call.matchLimit, call.lastStart);
    if (result.code >= 0)
        result.match = reportedMatch(r.state.matchData.get());
    return result;
}

std::optional<Pcre2Expression::CallResult> Pcre2Expression::runOnWorker(
    const QString& subject, const Call& call, const QDeadlineTimer& deadline) const
{
    auto shared = std::make_shared<WorkerCall>();
    shared->code = m_resources->code;
    shared->jit = m_resources->jitCompiled;
    shared->subject = subject; // shares the text, which no one changes
    shared->call = call;
    // No thread free (all busy with calls that no one waits for): undecided.
    const bool started = workers().tryStart([shared] {
        CallResult result;
        MatchState state;
        if (!state.make(shared->code.get(), shared->jit)) {
            result.code = PCRE2_ERROR_NOMEMORY;
        } else {
            const Call& c = shared->call;
            const auto engineStart = std::chrono::steady_clock::now();
            result.code = match(shared->code.get(), shared->jit, state.matchData.get(), state.matchContext.get(),
                shared->subject, c.from, c.options, c.matchLimit, c.lastStart);
            result.engineNs = nanosecondsSince(engineStart);
            if (result.code >= 0)
                result.match = reportedMatch(state.matchData.get());
        }
        const std::lock_guard lock(shared->mutex);
        shared->result = result;
        shared->done = true;
        shared->ended.notify_one();
    });
    if (!started)
        return std::nullopt;
    std::unique_lock lock(shared->mutex);
    const auto ended = [&] { return shared->done; };
    if (deadline.isForever())
        shared->ended.wait(lock, ended);
    else if (!shared->ended.wait_for(lock, std::chrono::nanoseconds(deadline.remainingTimeNSecs()), ended))
        return std::nullopt;
    return shared->result;
}

Pcre2Expression::Result Pcre2Expression::search(
    const QString& subject, qsizetype from, EmptyMatches emptyMatches, const QDeadlineTimer& deadline) const
{
    return search(QStringView(subject), &subject, from, emptyMatches, deadline);
}

Pcre2Expression::Result Pcre2Expression::search(
    QStringView subject, qsizetype from, EmptyMatches emptyMatches, const QDeadlineTimer& deadline) const
{
    return search(subject, nullptr, from, emptyMatches, deadline);
}

Pcre2Expression::Result Pcre2Expression::search(QStringView subject, const QString* sharedSubject, qsizetype from,
    EmptyMatches emptyMatches, const QDeadlineTimer& deadline) const
{
    // What a worker reads: the caller's text when it is shared, else a copy
    // made for the first call that goes there.
    QString workerSubject = sharedSubject ? *sharedSubject : QString();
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
    const auto* units = reinterpret_cast<const char16_t*>(subject.utf16());
    const bool splits = m_resources->splitsStartPositions;
    Call call;
    call.from = from;
    // The first call's start positions: as many as may scan the rest of the
    // subject from each within a short time.
    qsizetype positions = std::max<qsizetype>(1, callScanUnits / std::max<qsizetype>(1, subject.size() - from));
    // What the next call may take. A first call over a long rest (or one
    // over all the start positions of a rest that is not short) may take as
    // long as the slowest such call of this expression so far; before the
    // first, it may take long.
    const qsizetype shortRest = splits ? callScanUnits : unsplitShortRest;
    qint64& slowestLongCallNs = m_resources->slowestLongCallNs;
    qint64 expectedNs = 0;
    if (subject.size() - from > shortRest) {
        expectedNs = slowestLongCallNs < 0 ? inlineCallNs + 1 : slowestLongCallNs;
        // Calls over long rests that all ended well within the time aimed at
        // may start where the last one ended (a search for each of many
        // matches on a giant line).
        if (slowestLongCallNs >= 0 && slowestLongCallNs < callTargetNs / 4)
            positions = std::max(positions, m_resources->longCallPositions);
    }
    for (;;) {
        if (hasPassed(deadline)) {
            result.outcome = Outcome::undecided;
            return result;
        }
        call.options = call.from == from ? firstOptions : laterOptions;
        call.lastStart = -1;
        qsizetype callPositions = subject.size() - call.from + 1;
        if (splits) {
            callPositions = std::min<qsizetype>(positions, std::max<quint64>(1, callMatchWork / call.matchLimit));
            if (subject.size() - call.from >= callPositions)
                call.lastStart = call.from + callPositions - 1;
        }
        const bool longRest = subject.size() - call.from > shortRest;
        const auto started = std::chrono::steady_clock::now();
        CallResult called;
        bool ranOnWorker = false;
        if (expectedNs > inlineCallNs && !deadline.isForever()) {
            if (!sharedSubject && workerSubject.isNull() && !subject.isNull())
                workerSubject = subject.toString();
            const std::optional<CallResult> onWorker = runOnWorker(workerSubject, call, deadline);
            if (!onWorker) {
                if (longRest)
                    slowestLongCallNs = std::max(slowestLongCallNs, inlineCallNs + 1);
                result.outcome = Outcome::undecided;
                return result;
            }
            called = *onWorker;
            ranOnWorker = true;
        } else {
            called = run(subject, call);
        }
        // Handing a call to a worker (a copy of the text, a thread to wake)
        // says nothing of what the next calls will take: only the engine's
        // time counts.
        const qint64 tookNs = std::max<qint64>(1, ranOnWorker ? called.engineNs : nanosecondsSince(started));
        if (longRest) {
            // Halved at each call, so that one call slowed by a busy machine
            // does not send every later one to a worker; an expression whose
            // calls are all slow keeps its figure.
            slowestLongCallNs = std::max(slowestLongCallNs / 2, tookNs);
            m_resources->longCallPositions = callPositions;
        }
        if (called.code >= 0) {
            result.outcome = Outcome::match;
            result.match = called.match;
            return result;
        }
        if (called.code == PCRE2_ERROR_NOMATCH) {
            if (call.lastStart < 0)
                return result;
            // On with the next positions, from a code point boundary: as many
            // as take about the time aimed at.
            call.from = call.lastStart + 1;
            if (call.from < subject.size() && (units[call.from] & 0xFC00) == 0xDC00
                && (units[call.from - 1] & 0xFC00) == 0xD800)
                ++call.from;
            call.matchLimit = freeMatchLimit;
            if (tookNs < callTargetNs / 4)
                positions = callPositions * 4;
            else if (tookNs > callTargetNs)
                positions = std::max<qsizetype>(1, qsizetype(double(callPositions) * callTargetNs / tookNs));
            else
                positions = callPositions;
            expectedNs = qint64(double(tookNs) * double(positions) / double(callPositions));
            continue;
        }
        // Any other failure (the JIT stack, the interpreter's memory) cannot
        // be retried: the search is cut short.
        result.outcome = Outcome::undecided;
        if (called.code != PCRE2_ERROR_MATCHLIMIT || call.matchLimit >= maxMatchLimit)
            return result;
        // A raise when the time left allows it: the work that the engine does
        // not count may grow with the square of the limit.
        expectedNs = tookNs * qint64(matchLimitGrowth * matchLimitGrowth);
        if (!deadline.isForever() && expectedNs > deadline.remainingTimeNSecs())
            return result;
        call.matchLimit = std::min(call.matchLimit * matchLimitGrowth, maxMatchLimit);
    }
}

std::optional<Pcre2Expression::Match> Pcre2Expression::find(QStringView subject, qsizetype from) const
{
    if (from < 0 || from > subject.size())
        return std::nullopt;
    Call call;
    call.from = from;
    call.matchLimit = fixedMatchLimit;
    const CallResult result = run(subject, call);
    if (result.code < 0)
        return std::nullopt;
    return result.match;
}

bool Pcre2Expression::mayResetMatchStart() const
{
    return m_resources->mayResetMatchStart;
}

bool Pcre2Expression::splitsStartPositions() const
{
    return m_resources->splitsStartPositions;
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
