#include "RequiredLiterals.h"

#include "AsciiChars.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline bool isAsciiLetterOrDigit(char16_t c)
{
    return AsciiChars::isLetter(c) || AsciiChars::isDigit(c);
}

// Escapes of one atom that take no argument.
constexpr std::u16string_view singleAtomEscapes = u"dDsSwWbBhHvVRAzZGKX";
// Inline options that leave the pattern's syntax and literals as they are
// (caseless matching is assumed throughout, so turning it off only narrows).
constexpr std::u16string_view harmlessOptions = u"imnsUJ^-";

// True when `text` (lower case, `folds` beside it) stands at `s`.
inline bool matchesAt(const char16_t* s, const std::u16string& text, const std::u16string& folds)
{
    for (size_t j = 0; j < text.size(); ++j) {
        if (char16_t(s[j] | folds[j]) != text[j])
            return false;
    }
    return true;
}

} // namespace

// Reads a pattern once, front to back. At group depth 0 it gathers runs of
// plain characters: each one is part of every match of its alternative.
// Anything inside groups, classes and lookarounds is only stepped over.
class RequiredLiterals::PatternReader
{
public:
    explicit PatternReader(QStringView pattern)
        : m_pattern(pattern)
    { }

    // The runs of each top-level alternative, longest first, or nothing when
    // the pattern goes beyond this reading or an alternative has no run.
    std::optional<std::vector<std::vector<std::u16string>>> read()
    {
        const qsizetype size = m_pattern.size();
        while (m_at < size) {
            const char16_t c = at(m_at);
            switch (c) {
            case u'\\':
                if (!stepOverEscape())
                    return std::nullopt;
                break;
            case u'[':
                if (!stepOverClass())
                    return std::nullopt;
                break;
            case u'(':
                if (!openGroup())
                    return std::nullopt;
                break;
            case u')':
                if (m_depth == 0)
                    return std::nullopt;
                --m_depth;
                ++m_at;
                endRun();
                break;
            case u'|':
                ++m_at;
                if (m_depth == 0 && !endAlternative())
                    return std::nullopt;
                break;
            case u'?':
            case u'*':
            case u'+':
                ++m_at;
                quantifier();
                break;
            case u'{':
                ++m_at;
                quantifier();
                stepOverCounts();
                break;
            default:
                ++m_at;
                if (m_depth == 0 && RequiredLiterals::isPlain(c)) {
                    m_run.push_back(AsciiChars::lower(c));
                    m_lastWasPlain = true;
                } else {
                    endRun();
                }
            }
        }
        if (m_depth != 0 || !endAlternative())
            return std::nullopt;
        return std::move(m_alternatives);
    }

private:
    char16_t at(qsizetype index) const { return index < m_pattern.size() ? m_pattern[index].unicode() : u'\0'; }

    void endRun()
    {
        if (!m_run.empty())
            m_runs.push_back(std::move(m_run));
        m_run.clear();
        m_lastWasPlain = false;
    }

    bool endAlternative()
    {
        endRun();
        if (m_runs.empty())
            return false;
        // The longest first: it most often rules a line out at once.
        std::stable_sort(m_runs.begin(), m_runs.end(),
            [](const std::u16string& a, const std::u16string& b) { return a.size() > b.size(); });
        m_alternatives.push_back(std::move(m_runs));
        m_runs.clear();
        return true;
    }

    // The character before a quantifier may be absent or repeated.
    void quantifier()
    {
        if (m_lastWasPlain)
            m_run.pop_back();
        endRun();
    }

    // After the '{' of a possible count: its digits, commas, blanks and '}'.
    // When the brace is a literal instead, skipping them only loses a run.
    void stepOverCounts()
    {
        qsizetype end = m_at;
        while (end < m_pattern.size() && (AsciiChars::isDigit(at(end)) || at(end) == u',' || at(end) == u' '))
            ++end;
        if (at(end) == u'}')
            m_at = end + 1;
    }

    bool stepOverEscape()
    {
        if (m_at + 1 >= m_pattern.size())
            return false;
        const char16_t escaped = at(m_at + 1);
        // Letters and digits start escapes, some with arguments that could
        // pass for literals (\x41, \p{L}, \1): only argument-free ones are read.
        if (isAsciiLetterOrDigit(escaped) && singleAtomEscapes.find(escaped) == std::u16string_view::npos)
            return false;
        m_at += 2;
        if (QChar::isHighSurrogate(escaped) && QChar::isLowSurrogate(at(m_at)))
            ++m_at;
        endRun(); // an escaped character is one literal, simply not gathered
        return true;
    }

    bool stepOverClass()
    {
        qsizetype i = m_at + 1;
        if (at(i) == u'^')
            ++i;
        if (at(i) == u']')
            ++i; // a ']' first is a member
        while (i < m_pattern.size()) {
            const char16_t c = at(i);
            if (c == u'\\') {
                const char16_t escaped = at(i + 1);
                if (escaped == u'Q' || escaped == u'\0')
                    return false;
                i += escaped == u'c' ? 3 : 2; // \c takes the next character, ']' included
            } else if (c == u'[' && (at(i + 1) == u':' || at(i + 1) == u'.' || at(i + 1) == u'=')) {
                return false; // POSIX classes are not followed
            } else if (c == u']') {
                m_at = i + 1;
                endRun();
                return true;
            } else {
                ++i;
            }
        }
        return false;
    }

    bool openGroup()
    {
        endRun();
        if (at(m_at + 1) == u'*')
            return false; // verbs and start-of-pattern options
        if (at(m_at + 1) != u'?') {
            ++m_at;
            ++m_depth;
            return true;
        }
        const qsizetype kind = m_at + 2;
        if (at(kind) == u'#' || at(kind) == u'C')
            return false; // comments and callouts, whose text may hold anything
        qsizetype end = kind;
        while (AsciiChars::isLetter(at(end)) || at(end) == u'-' || at(end) == u'^')
            ++end;
        if (end > kind && (at(end) == u')' || at(end) == u':')) {
            // Inline options, for the rest of the group or for a group of their own.
            for (qsizetype i = kind; i < end; ++i) {
                if (harmlessOptions.find(at(i)) == std::u16string_view::npos)
                    return false;
            }
            m_at = end + 1;
            if (at(end) == u':')
                ++m_depth;
            return true;
        }
        // Any other group: what follows "(?" is read as the group's contents.
        m_at += 2;
        ++m_depth;
        return true;
    }

    QStringView m_pattern;
    qsizetype m_at = 0;
    int m_depth = 0;
    std::u16string m_run;
    bool m_lastWasPlain = false;
    std::vector<std::u16string> m_runs; // of the alternative being read
    std::vector<std::vector<std::u16string>> m_alternatives;
};

RequiredLiterals::RequiredLiterals(QStringView pattern)
{
    std::optional<std::vector<std::vector<std::u16string>>> alternatives = PatternReader(pattern).read();
    if (!alternatives)
        return;
    m_alternatives.reserve(alternatives->size());
    for (std::vector<std::u16string>& runs : *alternatives) {
        std::vector<Literal>& literals = m_alternatives.emplace_back();
        for (std::u16string& text : runs) {
            Literal literal;
            for (const char16_t c : text)
                literal.folds.push_back(AsciiChars::isLetter(c) ? u'\x20' : u'\0');
            literal.first.fill(text.front());
            literal.firstFold.fill(literal.folds.front());
            literal.last.fill(text.back());
            literal.lastFold.fill(literal.folds.back());
            literal.text = std::move(text);
            literals.push_back(std::move(literal));
        }
    }
}

QList<QStringList> RequiredLiterals::literals() const
{
    QList<QStringList> alternatives;
    for (const std::vector<Literal>& literals : m_alternatives) {
        QStringList& texts = alternatives.emplace_back();
        for (const Literal& literal : literals)
            texts.append(QString::fromStdU16String(literal.text));
    }
    return alternatives;
}

bool RequiredLiterals::isPlain(char16_t c)
{
    // With caseless Unicode matching 'k' also matches U+212A (Kelvin sign)
    // and 's' U+017F (long s).
    constexpr std::u16string_view punctuation = u" -_:;,=<>/@!%&'\"~#";
    if (AsciiChars::isLetter(c))
        return AsciiChars::lower(c) != u'k' && AsciiChars::lower(c) != u's';
    return AsciiChars::isDigit(c) || punctuation.find(c) != std::u16string_view::npos;
}

bool RequiredLiterals::mayMatch(QStringView line) const
{
    if (m_alternatives.empty())
        return true;
    return std::any_of(m_alternatives.cbegin(), m_alternatives.cend(), [line](const std::vector<Literal>& literals) {
        return std::all_of(
            literals.cbegin(), literals.cend(), [line](const Literal& literal) { return contains(literal, line); });
    });
}

bool RequiredLiterals::contains(const Literal& literal, QStringView line)
{
    const char16_t* s = line.utf16();
    const auto length = static_cast<qsizetype>(literal.text.size());
    const qsizetype starts = line.size() - length + 1; // places where the literal fits
#if defined(__SSE2__)
    if (starts >= 8) {
        // Where both the first and the last character fit, the whole literal
        // is compared. Sixteen places per step, the last ones in a step that
        // may go over places seen already; fewer in two overlapping halves.
        const auto lanes = [](const std::array<char16_t, 8>& units) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(units.data()));
        };
        const __m128i first = lanes(literal.first);
        const __m128i firstFold = lanes(literal.firstFold);
        const __m128i last = lanes(literal.last);
        const __m128i lastFold = lanes(literal.lastFold);
        const auto candidates = [&](qsizetype at) {
            const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
            const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at + length - 1));
            return _mm_and_si128(_mm_cmpeq_epi16(_mm_or_si128(heads, firstFold), first),
                _mm_cmpeq_epi16(_mm_or_si128(tails, lastFold), last));
        };
        // One bit per place from `at` on.
        const auto foundIn = [&](qsizetype at, __m128i low, __m128i high) {
            for (auto places = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(low, high))); places != 0;
                 places &= places - 1) {
                if (matchesAt(s + at + std::countr_zero(places), literal.text, literal.folds))
                    return true;
            }
            return false;
        };
        if (starts < 16)
            return foundIn(0, candidates(0), _mm_setzero_si128())
                || foundIn(starts - 8, candidates(starts - 8), _mm_setzero_si128());
        qsizetype at = 0;
        for (; at + 16 <= starts; at += 16) {
            if (foundIn(at, candidates(at), candidates(at + 8)))
                return true;
        }
        return at < starts && foundIn(starts - 16, candidates(starts - 16), candidates(starts - 8));
    }
#endif
    for (qsizetype at = 0; at < starts; ++at) {
        if (matchesAt(s + at, literal.text, literal.folds))
            return true;
    }
    return false;
}
