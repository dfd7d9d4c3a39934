#pragma once

#include <QStringView>

#include <algorithm>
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
    const __m128i ones = _mm_set1_epi16(1);
    while (i + 8 <= size) {
        // Each of the eight lanes counts its matches (a match compares as
        // -1), for at most 0x7FFF steps: a lane stays a positive int16.
        const qsizetype steps = std::min<qsizetype>((size - i) / 8, 0x7FFF);
        __m128i lanes = _mm_setzero_si128();
        for (qsizetype step = 0; step < steps; ++step, i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            lanes = _mm_sub_epi16(lanes, _mm_cmpeq_epi16(units, wanted));
        }
        // Pairs of lanes into four int32, then those four into one.
        __m128i sums = _mm_madd_epi16(lanes, ones);
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(1, 0, 3, 2)));
        sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, _MM_SHUFFLE(2, 3, 0, 1)));
        found += _mm_cvtsi128_si32(sums);
    }
#endif
    for (; i < size; ++i)
        found += s[i] == unit ? 1 : 0;
    return found;
}

} // namespace CodeUnitSearch
