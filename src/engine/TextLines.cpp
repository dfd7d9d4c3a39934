#include "TextLines.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextLines {

namespace {

constexpr char16_t replacement = 0xFFFD;

inline bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

} // namespace

// Qt's decoder replaces a truncated sequence byte by byte and holds back an
// incomplete one at the end; this one follows the Unicode practice instead:
// one U+FFFD for each maximal subpart of an ill-formed sequence.
QString decodeUtf8(const QByteArray& bytes)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    QString text(size, Qt::Uninitialized); // never more units than bytes
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    char16_t* const outStart = out;
    qsizetype i = 0;
    while (i < size) {
        // ASCII runs, eight bytes at a time.
        while (i + 8 <= size) {
            quint64 chunk;
            std::memcpy(&chunk, in + i, sizeof chunk);
            if (chunk & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                out[k] = in[i + k];
            out += 8;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            *out++ = lead;
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0; // no overlong forms
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing above U+10FFFF
        } else {
            *out++ = replacement; // stray continuation byte or a byte never used
            ++i;
            continue;
        }
        qsizetype next = i + 1;
        bool complete = true;
        for (int k = 1; k < length; ++k, ++next) {
            const bool inRange
                = next < size && (k == 1 ? (in[next] >= low && in[next] <= high) : isContinuation(in[next]));
            if (!inRange) {
                complete = false;
                break;
            }
            code = (code << 6) | (in[next] & 0x3F);
        }
        if (!complete) {
            *out++ = replacement; // the valid prefix read so far is one subpart
            i = next;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            *out++ = char16_t(0xD800 + (code >> 10));
            *out++ = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            *out++ = char16_t(code);
        }
        i = next;
    }
    text.truncate(out - outStart);
    return text;
}

namespace {

inline bool isTerminator(char16_t c)
{
    // One compare rejects almost every character of a log line.
    if (c > u'\r' && c != 0x0085 && (c < 0x2028 || c > 0x2029))
        return false;
    return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

// The first index from `i` on that may hold a terminator (every one that
// does, and a few other control characters), or `size`.
inline qsizetype nextCandidate(const char16_t* data, qsizetype i, qsizetype size)
{
#if defined(__SSE2__)
    // Eight characters at a time: c <= CR, c == NEL, or c is U+2028/U+2029.
    const __m128i cr = _mm_set1_epi16(0x0D);
    const __m128i nel = _mm_set1_epi16(0x85);
    const __m128i separatorMask = _mm_set1_epi16(static_cast<short>(0xFFFE));
    const __m128i separator = _mm_set1_epi16(0x2028);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= size; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(c, cr), zero);
        const __m128i other = _mm_or_si128(
            _mm_cmpeq_epi16(c, nel), _mm_cmpeq_epi16(_mm_and_si128(c, separatorMask), separator));
        if (const int mask = _mm_movemask_epi8(_mm_or_si128(control, other)); mask != 0)
            return i + std::countr_zero(static_cast<unsigned>(mask)) / 2;
    }
#endif
    while (i < size && !isTerminator(data[i]))
        ++i;
    return i;
}

} // namespace

void forEachLine(QStringView text, const std::function<void(QStringView)>& onLine)
{
    const char16_t* const data = text.utf16();
    const qsizetype size = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while ((i = nextCandidate(data, i, size)) < size) {
        const char16_t c = data[i];
        if (!isTerminator(c)) {
            ++i;
            continue;
        }
        onLine(QStringView(data + start, i - start));
        ++i;
        if (c == u'\r' && i < size && data[i] == u'\n')
            ++i; // CR LF is one terminator
        start = i;
    }
    if (start < size)
        onLine(QStringView(data + start, size - start));
}

} // namespace TextLines
