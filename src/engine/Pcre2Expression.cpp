#include "Pcre2Expression.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Work allowed at each start position of a match call (reaching it ends the
// call). Sensible patterns need far less on a log line; nested or stacked
// quantifiers that would backtrack without end stop after some microseconds.
constexpr uint32_t matchLimit = 1'000;
constexpr uint32_t depthLimit = 2'000; // the interpreter's nesting, when there is no JIT
constexpr uint32_t heapLimitKiB = 4'096; // the interpreter's backtracking memory
constexpr PCRE2_SIZE jitStackStart = 32 * 1024;
constexpr PCRE2_SIZE jitStackMax = 512 * 1024;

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
};

Pcre2Expression::Pcre2Expression(std::unique_ptr<Resources> resources)
    : m_resources(std::move(resources))
{
}

Pcre2Expression::~Pcre2Expression() = default;

std::unique_ptr<Pcre2Expression> Pcre2Expression::compile(
    QStringView pattern, CaseSensitivity caseSensitivity, Anchoring anchoring)
{
    auto resources = std::make_unique<Resources>();
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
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
    pcre2_match_context* context = resources->matchContext.get();
    pcre2_set_match_limit(context, matchLimit);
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

std::optional<Pcre2Expression::Match> Pcre2Expression::run(
    QStringView subject, qsizetype from, unsigned options) const
{
    if (from < 0 || from > subject.size())
        return std::nullopt;
    Resources& r = *m_resources;
    const auto* units = reinterpret_cast<PCRE2_SPTR>(subject.utf16());
    const auto length = static_cast<PCRE2_SIZE>(subject.size());
    const auto start = static_cast<PCRE2_SIZE>(from);
    // The subject is known valid: no UTF check (the JIT call never makes one).
    const int result = r.jitCompiled
        ? pcre2_jit_match(r.code.get(), units, length, start, options, r.matchData.get(), r.matchContext.get())
        : pcre2_match(r.code.get(), units, length, start, options | PCRE2_NO_UTF_CHECK, r.matchData.get(),
              r.matchContext.get());
    // No match, or a limit reached: both are no match.
    if (result < 0)
        return std::nullopt;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(r.matchData.get());
    Match match;
    match.start = static_cast<qsizetype>(ovector[0]);
    // \K in a lookahead can report an end before the start.
    match.length = ovector[1] > ovector[0] ? static_cast<qsizetype>(ovector[1] - ovector[0]) : 0;
    return match;
}

std::optional<Pcre2Expression::Match> Pcre2Expression::find(QStringView subject, qsizetype from) const
{
    return run(subject, from, 0);
}

std::optional<Pcre2Expression::Match> Pcre2Expression::findNonEmpty(QStringView subject, qsizetype from) const
{
    std::optional<Match> match = run(subject, from, PCRE2_NOTEMPTY);
    if (match && match->length == 0)
        return std::nullopt;
    return match;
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
