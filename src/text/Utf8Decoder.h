#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// UTF-8 to UTF-16. Every ill-formed sequence becomes one U+FFFD per maximal
// subpart (the Unicode practice), a byte order mark stays the character it
// is, and decoding never fails. An object decodes a text that comes in
// pieces: a character cut between two pieces is decoded whole.
class Utf8Decoder final
{
public:
    static QString decode(QByteArrayView bytes);
    // Decodes [in, end) to `out`, which has room for end - in units (a byte
    // never gives more than one unit). Returns the end of what it wrote.
    static char16_t* decodeInto(const unsigned char* in, const unsigned char* end, char16_t* out);

    // How many bytes at the end of `bytes` (0 to 3) begin a character that
    // bytes still to come may complete.
    static qsizetype incompleteEnd(QByteArrayView bytes);
    // The first offset from `offset` on where decode(bytes) starts a unit of
    // its text: `offset` itself unless it falls inside a character (or inside
    // an ill-formed sequence), else the end of that sequence.
    static qsizetype characterStart(QByteArrayView bytes, qsizetype offset);

    // Appends the text of `piece` to `text`. A character that `piece` leaves
    // unfinished waits for the next piece.
    void decodeAppend(QByteArrayView piece, QString& text);
    // Appends what waits (one U+FFFD: the text ended inside a character).
    void finish(QString& text);

private:
    QByteArray m_waiting; // the start of a character, at most 3 bytes
};
