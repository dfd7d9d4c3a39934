#pragma once

#include <QStringView>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Searches for one UTF-16 code unit, eight at a time, inline: cheaper than
// QStringView::indexOf on the short strings of log lines, where the call's
// set-up costs more than the scan.
namespace CodeUnitSearch {

// Index of the first `unit` at `from` or later in `text`, or -1.
inline qsizetype find(QStringView text, char16_t unit, qsizetype from = 0)
{
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted));
        if (mask != 0)
            return i + std::countr_zero(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < size; ++i) {
        if (s[i] == unit)
            return i;
    }
    return -1;
}

// How many times `unit` occurs in `text`.
inline qsizetype count(QStringView text, char16_t unit)
{
    const char16_t* s = text.utf16();
    const qsizetype size = text.size();
    qsizetype found = 0;
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(unit));
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Two mask bits per matching unit.
        found += std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted)))) / 2;
    }
#endif
    for (; i < size; ++i)
        found += s[i] == unit ? 1 : 0;
    return found;
}

} // namespace CodeUnitSearch
