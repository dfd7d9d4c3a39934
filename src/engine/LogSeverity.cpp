#include "LogSeverity.h"

#include "AsciiChars.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace LogSeverities {

QString text(LogSeverity severity)
{
    switch (severity) {
    case LogSeverity::fatal:
        return QStringLiteral("fatal");
    case LogSeverity::error:
        return QStringLiteral("error");
    case LogSeverity::warning:
        return QStringLiteral("warning");
    case LogSeverity::notice:
        return QStringLiteral("notice");
    case LogSeverity::deprecated:
        return QStringLiteral("deprecated");
    case LogSeverity::info:
        return QStringLiteral("info");
    case LogSeverity::debug:
        return QStringLiteral("debug");
    case LogSeverity::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

std::optional<LogSeverity> fromText(const QString& value)
{
    for (LogSeverity severity : all) {
        if (text(severity) == value)
            return severity;
    }
    return std::nullopt;
}

namespace {

struct Rule
{
    std::string_view needle; // lowercase ASCII
    LogSeverity result;
};

// The order decides a line that holds several of these.
constexpr std::array<Rule, 9> rules = { {
    { "fatal error", LogSeverity::fatal },
    { "php fatal", LogSeverity::fatal },
    { "error", LogSeverity::error },
    { "php warning", LogSeverity::warning },
    { "warning", LogSeverity::warning },
    { "notice", LogSeverity::notice },
    { "deprecated", LogSeverity::deprecated },
    { "info", LogSeverity::info },
    { "debug", LogSeverity::debug },
} };

using RuleSet = quint16; // bit i: rules[i]
static_assert(rules.size() <= 16);

// For each ASCII character, the rules whose needle starts with it in either case.
constexpr std::array<RuleSet, 128> rulesStartingWith = [] {
    std::array<RuleSet, 128> table {};
    for (size_t i = 0; i < rules.size(); ++i) {
        const auto first = static_cast<unsigned char>(rules[i].needle.front());
        table[first] = RuleSet(table[first] | (1u << i));
        if (first >= 'a' && first <= 'z')
            table[first - ('a' - 'A')] = RuleSet(table[first - ('a' - 'A')] | (1u << i));
    }
    return table;
}();

// Bit (a << 7 | b): some needle starts with the characters a, b in either case.
// Testing the first two characters at once keeps the scan's branches rare.
constexpr std::array<quint64, 256> openingPairs = [] {
    std::array<quint64, 256> bits {};
    const auto set = [&bits](unsigned a, unsigned b) {
        const unsigned index = a << 7 | b;
        bits[index >> 6] |= quint64(1) << (index & 63);
    };
    for (const Rule& rule : rules) {
        const auto a = static_cast<unsigned char>(rule.needle[0]);
        const auto b = static_cast<unsigned char>(rule.needle[1]);
        const auto upper = [](unsigned c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; };
        set(a, b);
        set(upper(a), b);
        set(a, upper(b));
        set(upper(a), upper(b));
    }
    return bits;
}();

// The distinct lowercase openings (first three characters) of the needles.
static_assert(std::all_of(rules.begin(), rules.end(), [](const Rule& rule) { return rule.needle.size() >= 3; }));
struct OpeningTripleList
{
    std::array<std::array<char, 3>, rules.size()> triples {};
    size_t count = 0;
};
constexpr OpeningTripleList openingTripleList = [] {
    OpeningTripleList list;
    for (const Rule& rule : rules) {
        const std::array<char, 3> triple { rule.needle[0], rule.needle[1], rule.needle[2] };
        if (std::find(list.triples.begin(), list.triples.begin() + list.count, triple)
            == list.triples.begin() + list.count)
            list.triples[list.count++] = triple;
    }
    return list;
}();

// `needle` at `at` in `text`, ASCII letters in either case.
inline bool matchesAt(const char16_t* text, qsizetype size, qsizetype at, std::string_view needle)
{
    const auto length = static_cast<qsizetype>(needle.size());
    if (size - at < length)
        return false;
    for (qsizetype i = 1; i < length; ++i) {
        if (AsciiChars::lower(text[at + i]) != char16_t(needle[static_cast<size_t>(i)]))
            return false;
    }
    return true;
}

// The whole-line lowering path, for text beyond ASCII.
LogSeverity classifyLowered(QStringView lowered)
{
    for (const Rule& rule : rules) {
        if (lowered.contains(QLatin1StringView(rule.needle.data(), static_cast<qsizetype>(rule.needle.size()))))
            return rule.result;
    }
    return LogSeverity::unknown;
}

} // namespace

LogSeverity classify(const QString& line)
{
    // Most log lines are ASCII: one case-folding pass looks for every needle
    // at once and keeps the first rule found anywhere, without a copy. Text
    // beyond ASCII takes QString's full, locale-independent Unicode lower-casing.
    const char16_t* text = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype size = line.size();
    if (size > 0 && text[size - 1] >= 0x80)
        return classifyLowered(line.toLower());
    size_t best = rules.size();
    // Checks the needles that start at `at`; true when the first rule is found,
    // which wins whatever follows, also text beyond ASCII: lowering never
    // changes an ASCII match.
    const auto firstRuleAt = [&](qsizetype at) {
        // Only rules before the best one found so far can still change the result.
        RuleSet candidates = RuleSet(rulesStartingWith[text[at]] & ((1u << best) - 1));
        while (candidates != 0) {
            const auto rule = static_cast<size_t>(std::countr_zero(candidates));
            candidates = RuleSet(candidates & (candidates - 1));
            if (matchesAt(text, size, at, rules[rule].needle)) {
                best = rule;
                return rule == 0; // later candidates come after it in the order
            }
        }
        return false;
    };
    qsizetype at = 0;
#if defined(__SSE2__)
    // Sixteen starts at a time, as bytes: any character beyond ASCII sends
    // the line to the lowering path; otherwise the starts whose first three
    // characters, with the case bit set, open a needle are checked in full.
    // The last block ends at the end of the line, overlapping the one before
    // it (a start checked twice finds nothing new): no needle is shorter than
    // three characters, so no start is left for the loop below.
    const __m128i beyondAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i caseBit = _mm_set1_epi8(0x20);
    const __m128i zero = _mm_setzero_si128();
    const auto load = [text](qsizetype from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from)); };
    for (bool last = size < 18; !last; at = std::min(at + 16, size - 18)) {
        last = at + 18 >= size;
        const __m128i low = load(at);
        const __m128i high = load(at + 8);
        const __m128i highShifted = load(at + 10); // with `low`, characters at .. at + 17
        const __m128i anyBeyond = _mm_and_si128(_mm_or_si128(_mm_or_si128(low, high), highShifted), beyondAscii);
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(anyBeyond, zero)) != 0xFFFF)
            return classifyLowered(line.toLower());
        const __m128i first = _mm_or_si128(_mm_packus_epi16(low, high), caseBit);
        const __m128i second = _mm_or_si128(_mm_packus_epi16(load(at + 1), load(at + 9)), caseBit);
        const __m128i third = _mm_or_si128(_mm_packus_epi16(load(at + 2), highShifted), caseBit);
        __m128i hits = zero;
        for (size_t k = 0; k < openingTripleList.count; ++k) {
            const auto& triple = openingTripleList.triples[k];
            hits = _mm_or_si128(hits,
                _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8(triple[0])),
                                  _mm_cmpeq_epi8(second, _mm_set1_epi8(triple[1]))),
                    _mm_cmpeq_epi8(third, _mm_set1_epi8(triple[2]))));
        }
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            if (firstRuleAt(at + std::countr_zero(mask)))
                return rules[0].result;
        }
    }
    if (size >= 18)
        at = size; // every start is checked
#endif
    for (; at + 1 < size; ++at) {
        const char16_t c = text[at];
        const char16_t next = text[at + 1];
        if ((c | next) >= 0x80)
            return classifyLowered(line.toLower());
        const unsigned pair = unsigned(c) << 7 | next;
        if (((openingPairs[pair >> 6] >> (pair & 63)) & 1) && firstRuleAt(at))
            return rules[0].result;
    }
    return best < rules.size() ? rules[best].result : LogSeverity::unknown;
}

} // namespace LogSeverities

size_t qHash(LogSeverity severity, size_t seed) noexcept
{
    return qHash(LogSeverities::text(severity), seed);
}
