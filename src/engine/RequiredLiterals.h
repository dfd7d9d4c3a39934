#pragma once

#include <QStringList>
#include <QStringView>

#include <array>
#include <string>
#include <vector>

// ASCII literals that the matches of a query pattern hold, for patterns
// compiled caselessly with Unicode rules (as the renderer's are): each
// top-level alternative has literals that all its matches hold. A line that
// lacks a literal of every alternative cannot match, so the engine need not
// run on it. The reading is conservative: a pattern with a construct it does
// not follow gives no literals, and then every line may match.
class RequiredLiterals
{
public:
    RequiredLiterals() = default;
    explicit RequiredLiterals(QStringView pattern);

    // True when some lines can be ruled out.
    bool filters() const { return !m_alternatives.empty(); }
    // The literals of each top-level alternative in lower case, longest first.
    QList<QStringList> literals() const;
    // False only when `line` lacks a literal of each alternative (ASCII
    // letters compared in either case). No allocation.
    bool mayMatch(QStringView line) const;

    // A character that, outside a class, matches exactly itself and its other
    // ASCII case under caseless Unicode matching, and is no metacharacter.
    static bool isPlain(char16_t c);

private:
    class PatternReader;
    struct Literal
    {
        std::u16string text; // lower case
        std::u16string folds; // 0x20 under each letter, 0 elsewhere
        // The first and the last character and their folds, eight times over:
        // what the vector compares take.
        alignas(16) std::array<char16_t, 8> first {};
        alignas(16) std::array<char16_t, 8> firstFold {};
        alignas(16) std::array<char16_t, 8> last {};
        alignas(16) std::array<char16_t, 8> lastFold {};
    };
    static bool contains(const Literal& literal, QStringView line);

    std::vector<std::vector<Literal>> m_alternatives;
};
