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
// folding follow Unicode, as in ICU. Each match runs under limits on the
// engine's work, so that no pattern can take long on one subject; a match
// that reaches a limit counts as no match. Matching reuses one match-data
// block: one thread at a time.
class Pcre2Expression
{
public:
    enum class CaseSensitivity { sensitive, insensitive };
    // Where a match may start: anywhere from the search's start, or only there.
    enum class Anchoring { anywhere, atSearchStart };

    struct Match
    {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    // nullptr when the pattern does not compile.
    static std::unique_ptr<Pcre2Expression> compile(
        QStringView pattern, CaseSensitivity caseSensitivity, Anchoring anchoring = Anchoring::anywhere);
    ~Pcre2Expression();
    Pcre2Expression(const Pcre2Expression&) = delete;
    Pcre2Expression& operator=(const Pcre2Expression&) = delete;

    // The first match that starts at `from` or later. `subject` must be
    // valid UTF-16 (see isValidUtf16) and `from` a code point boundary.
    std::optional<Match> find(QStringView subject, qsizetype from = 0) const;
    // The same, but only a match of at least one code unit counts.
    std::optional<Match> findNonEmpty(QStringView subject, qsizetype from = 0) const;

    // No lone or swapped surrogates.
    static bool isValidUtf16(QStringView text);

private:
    struct Resources;
    explicit Pcre2Expression(std::unique_ptr<Resources> resources);
    std::optional<Match> run(QStringView subject, qsizetype from, unsigned options) const;

    std::unique_ptr<Resources> m_resources;
};
