#include "Utf8Decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t replacement = 0xFFFD;

inline bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// What starts at a byte >= 0x80: one character, or the maximal subpart of an
// ill-formed sequence.
struct Sequence
{
    qsizetype length = 1; // bytes
    char32_t code = 0; // the character, when `complete`
    bool complete = false;
    bool cutByEnd = false; // a well-formed start that `end` cut short
};

// Never reads at or past `end`.
inline Sequence readSequence(const unsigned char* in, const unsigned char* end)
{
    const unsigned char lead = *in;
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
        return {}; // stray continuation byte or a byte never used
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char* next = in + k;
        if (next >= end)
            return { k, 0, false, true };
        if (k == 1 ? (*next < low || *next > high) : !isContinuation(*next))
            return { k, 0, false, false }; // the valid prefix read so far is one subpart
        code = (code << 6) | (*next & 0x3F);
    }
    return { length, code, true, false };
}

inline void decodeSequence(const unsigned char*& in, const unsigned char* end, char16_t*& out)
{
    const Sequence sequence = readSequence(in, end);
    in += sequence.length;
    if (!sequence.complete) {
        *out++ = replacement;
    } else if (sequence.code >= 0x10000) {
        const char32_t code = sequence.code - 0x10000;
        *out++ = char16_t(0xD800 + (code >> 10));
        *out++ = char16_t(0xDC00 + (code & 0x3FF));
    } else {
        *out++ = char16_t(sequence.code);
    }
}

} // namespace

char16_t* Utf8Decoder::decodeInto(const unsigned char* in, const unsigned char* const end, char16_t* out)
{
    while (in < end) {
#if defined(__SSE2__)
        // ASCII, sixteen bytes at a time. The room rule above lets a block be
        // widened whole even when only its ASCII prefix counts.
        const __m128i zero = _mm_setzero_si128();
        while (end - in >= 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(block, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(block, zero));
            const auto beyondAscii = static_cast<unsigned>(_mm_movemask_epi8(block));
            if (beyondAscii != 0) {
                const int ascii = std::countr_zero(beyondAscii);
                in += ascii;
                out += ascii;
                break;
            }
            in += 16;
            out += 16;
        }
#else
        while (end - in >= 8) {
            quint64 chunk;
            std::memcpy(&chunk, in, sizeof chunk);
            if (chunk & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                out[k] = in[k];
            in += 8;
            out += 8;
        }
#endif
        // The rest of a block: ASCII up to the next sequence, then that sequence.
        while (in < end && *in < 0x80)
            *out++ = *in++;
        if (in < end)
            decodeSequence(in, end, out);
    }
    return out;
}

QString Utf8Decoder::decode(QByteArrayView bytes)
{
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    QString text(bytes.size(), Qt::Uninitialized); // never more units than bytes
    char16_t* const out = reinterpret_cast<char16_t*>(text.data());
    const qsizetype written = decodeInto(in, in + bytes.size(), out) - out;
    if (written != text.size())
        text.truncate(written);
    return text;
}

qsizetype Utf8Decoder::incompleteEnd(QByteArrayView bytes)
{
    // A sequence is at most four bytes: its lead is among the last three.
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    for (qsizetype at = size - 1; at >= 0 && at >= size - 3; --at) {
        if (isContinuation(data[at]))
            continue;
        return data[at] >= 0x80 && readSequence(data + at, data + size).cutByEnd ? size - at : 0;
    }
    return 0;
}

qsizetype Utf8Decoder::characterStart(QByteArrayView bytes, qsizetype offset)
{
    // A unit starts at every byte that is no continuation byte (a lead byte
    // is never read as part of an earlier sequence). A continuation byte
    // continues the sequence of the nearest lead before it, at most three
    // bytes back, if that sequence reaches it; else it is a unit of its own.
    const auto* const data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    if (offset <= 0 || offset >= size || !isContinuation(data[offset]))
        return offset;
    for (qsizetype at = offset - 1; at >= 0 && at >= offset - 3; --at) {
        if (isContinuation(data[at]))
            continue;
        if (data[at] < 0x80)
            return offset;
        return std::max(offset, at + readSequence(data + at, data + size).length);
    }
    return offset;
}

void Utf8Decoder::decodeAppend(QByteArrayView piece, QString& text)
{
    const qsizetype held = text.size();
    // Never more units than bytes: the waiting start gives one unit at most
    // (or two with three bytes of the piece).
    text.resize(held + m_waiting.size() + piece.size());
    char16_t* out = reinterpret_cast<char16_t*>(text.data()) + held;
    if (!m_waiting.isEmpty()) {
        // The waiting start and the piece's first bytes: enough for one sequence.
        QByteArray head = m_waiting;
        head.append(piece.first(std::min<qsizetype>(4 - m_waiting.size(), piece.size())));
        const auto* const start = reinterpret_cast<const unsigned char*>(head.constData());
        const Sequence sequence = readSequence(start, start + head.size());
        if (sequence.cutByEnd) {
            m_waiting = std::move(head); // the whole piece, and still unfinished
            text.truncate(held);
            return;
        }
        const unsigned char* in = start;
        decodeSequence(in, start + head.size(), out);
        piece = piece.sliced(sequence.length - m_waiting.size());
        m_waiting.clear();
    }
    const qsizetype waiting = incompleteEnd(piece);
    const auto* const in = reinterpret_cast<const unsigned char*>(piece.data());
    out = decodeInto(in, in + piece.size() - waiting, out);
    m_waiting = piece.last(waiting).toByteArray();
    text.truncate(out - reinterpret_cast<const char16_t*>(text.constData()));
}

void Utf8Decoder::finish(QString& text)
{
    if (!m_waiting.isEmpty())
        text.append(QChar(replacement));
    m_waiting.clear();
}
