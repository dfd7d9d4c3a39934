#include "TextLines.h"

#include "LargeArrays.h"
#include "Utf8Decoder.h"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextLines {

QString decodeUtf8(QByteArrayView bytes)
{
    return Utf8Decoder::decode(bytes);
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
        const __m128i other
            = _mm_or_si128(_mm_cmpeq_epi16(c, nel), _mm_cmpeq_epi16(_mm_and_si128(c, separatorMask), separator));
        if (const int mask = _mm_movemask_epi8(_mm_or_si128(control, other)); mask != 0)
            return i + std::countr_zero(static_cast<unsigned>(mask)) / 2;
    }
#endif
    while (i < size && !isTerminator(data[i]))
        ++i;
    return i;
}

// Calls `onLine(from, to)` for each line of `data`: `to` is where its
// terminator starts, or `size` for a last line without one.
template <typename OnLine> inline void forEachUnitLine(const char16_t* data, qsizetype size, OnLine&& onLine)
{
    qsizetype start = 0;
    qsizetype i = 0;
    while ((i = nextCandidate(data, i, size)) < size) {
        const char16_t c = data[i];
        if (!isTerminator(c)) {
            ++i;
            continue;
        }
        onLine(start, i);
        ++i;
        if (c == u'\r' && i < size && data[i] == u'\n')
            ++i; // CR LF is one terminator
        start = i;
    }
    if (start < size)
        onLine(start, size);
}

} // namespace

void forEachLine(QStringView text, const std::function<void(QStringView)>& onLine)
{
    const char16_t* const data = text.utf16();
    forEachUnitLine(
        data, text.size(), [&](qsizetype from, qsizetype to) { onLine(QStringView(data + from, to - from)); });
}

void forEachDecodedLine(QByteArrayView utf8, const std::function<void(QString&&)>& onLine)
{
    if (utf8.isEmpty())
        return;
    // The whole text is decoded at once into one block, and each line is a
    // string of its own that holds a counted reference to the block, ended by
    // a NUL written over its terminator (the last one by the block's spare
    // unit): the text is allocated once and written once. Since every line
    // counts as a sharer, Qt copies a line before any change to it. No
    // terminator's bytes are ever part of a sequence the decoder reads, so
    // splitting the decoded text finds the lines of the bytes.
    const auto* const data = reinterpret_cast<const unsigned char*>(utf8.data());
    QString block = LargeArrays::uninitializedString(utf8.size() + 1); // never more units than bytes
    char16_t* const text = reinterpret_cast<char16_t*>(block.data());
    const qsizetype size = Utf8Decoder::decodeInto(data, data + utf8.size(), text) - text;
    text[size] = u'\0';
    QString::DataPointer& shared = block.data_ptr();
    forEachUnitLine(text, size, [&](qsizetype from, qsizetype to) {
        // Written before the line exists, outside every line handed out.
        text[to] = u'\0';
        shared.d_ptr()->ref();
        onLine(QString(QString::DataPointer(shared.d_ptr(), text + from, to - from)));
    });
}

qsizetype afterLastTerminator(QStringView text)
{
    for (qsizetype i = text.size(); i-- > 0;) {
        if (isTerminator(text.at(i).unicode()))
            return i + 1;
    }
    return 0;
}

qsizetype afterLastTerminator(QByteArrayView utf8)
{
    // NEL is C2 85, U+2028 and U+2029 are E2 80 A8 and E2 80 A9. A lead byte
    // is never a continuation byte, so the decoder always starts a character
    // at C2 or E2, and these bytes are those characters.
    const auto* const data = reinterpret_cast<const unsigned char*>(utf8.data());
    for (qsizetype i = utf8.size(); i-- > 0;) {
        const unsigned char byte = data[i];
        if (byte == '\n' || byte == '\r')
            return i + 1;
        if (byte == 0x85 && i >= 1 && data[i - 1] == 0xC2)
            return i + 1;
        if ((byte == 0xA8 || byte == 0xA9) && i >= 2 && data[i - 1] == 0x80 && data[i - 2] == 0xE2)
            return i + 1;
    }
    return 0;
}

End endOf(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return End::terminator;
    if (utf8.back() == '\r')
        return End::cr;
    // The longest terminator is three bytes long.
    const QByteArrayView last = utf8.last(std::min<qsizetype>(3, utf8.size()));
    return afterLastTerminator(last) == last.size() ? End::terminator : End::line;
}

} // namespace TextLines
