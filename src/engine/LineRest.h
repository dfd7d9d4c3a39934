#pragma once

#include "TextLines.h"

#include <QByteArray>
#include <QString>

#include <utility>

// Joins text that arrives in pieces (the reads of a growing file, the chunks
// of a stream) so that a line cut between two pieces stays one line: what
// follows the last terminator is held until its terminator comes. `Text` is
// QString, or QByteArray of UTF-8 so that a character cut between two pieces
// is decoded whole. A CR that ends a piece may be the first half of a CR LF
// pair: an LF at the start of the next piece belongs to it.
//
// A rest that waited too long is handed out as a line of its own (takeRest).
// That line stays as it was shown: the text that comes next starts a new
// line, and a LF, CR or CR LF at its start is the terminator of the line
// shown, not an empty line.
template <typename Text> class LineRest
{
public:
    // The rest held and `piece`, up to and including their last terminator
    // (empty when there is none); what follows it is held.
    Text complete(Text piece)
    {
        if (piece.isEmpty())
            return {};
        if (std::exchange(m_restShown, false) && (piece.front() == u'\n' || piece.front() == u'\r')) {
            m_afterCr = piece.front() == u'\r';
            piece.remove(0, 1);
            if (piece.isEmpty())
                return {};
        }
        if (std::exchange(m_afterCr, false) && piece.front() == u'\n') {
            piece.remove(0, 1);
            if (piece.isEmpty())
                return {};
        }
        Text text = m_rest.isEmpty() ? std::move(piece) : m_rest + piece;
        const qsizetype end = TextLines::afterLastTerminator(text);
        if (end == 0) {
            m_rest = std::move(text); // still no terminator
            return {};
        }
        m_rest = text.sliced(end);
        text.truncate(end);
        m_afterCr = m_rest.isEmpty() && !text.isEmpty() && text.back() == u'\r';
        return text;
    }

    // The rest held, to be shown before its terminator came. It holds no terminator.
    Text takeRest()
    {
        Text rest = std::exchange(m_rest, Text());
        m_restShown = !rest.isEmpty();
        return rest;
    }

    bool isEmpty() const { return m_rest.isEmpty(); }
    qsizetype size() const { return m_rest.size(); }

    // For text that does not continue the text so far.
    void clear()
    {
        m_rest = Text();
        m_afterCr = false;
        m_restShown = false;
    }

private:
    Text m_rest;
    bool m_afterCr = false; // the last text handed out ended with a CR
    bool m_restShown = false; // and it was a rest, without its terminator
};
