#pragma once

#include "TextLines.h"
#include "Utf8Decoder.h"

#include <QByteArray>
#include <QString>

#include <type_traits>
#include <utility>

// Joins text that arrives in pieces (the reads of a growing file, the chunks
// of a stream) so that a line cut between two pieces stays one line: what
// follows the last terminator is held until its terminator comes. `Text` is
// QString, or QByteArray of UTF-8 so that a character cut between two pieces
// is decoded whole. A CR that ends a piece may be the first half of a CR LF
// pair: an LF at the start of the next piece belongs to it.
//
// A rest that waited too long is handed out as a line of its own (takePart).
// That line stays as it was shown: the text that comes next starts a new
// line, and a terminator at its start (CR LF included) is the terminator of
// the line shown, not an empty line. The same holds after text that was shown as
// lines without passing through here (continueAfter).
template <typename Text> class LineRest
{
public:
    // The rest held and `piece`, up to and including their last terminator
    // (empty when there is none); what follows it is held.
    Text complete(Text piece)
    {
        if (piece.isEmpty())
            return {};
        Text text = m_rest.isEmpty() ? std::move(piece) : m_rest + piece;
        m_rest = Text();
        if (m_restShown) {
            const qsizetype length = terminatorAtStart(text);
            if (length < 0) {
                m_rest = std::move(text); // the start of a terminator: the rest decides
                return {};
            }
            m_restShown = false;
            if (length > 0) { // it ends the line shown
                m_afterCr = text.front() == u'\r';
                text.remove(0, length);
            }
        }
        if (!text.isEmpty() && std::exchange(m_afterCr, false) && text.front() == u'\n')
            text.remove(0, 1);
        if (text.isEmpty())
            return {};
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

    // The rest held, to be shown at the end of the text, before its
    // terminator came. It holds no terminator.
    Text takeRest() { return takeFirst(m_rest.size()); }

    // The rest held, to be shown while the text may go on (it waited too
    // long, or grew too long): all of it but the start of a character cut at
    // its end, which stays held for the text that comes.
    Text takePart()
    {
        qsizetype cut = 0;
        if constexpr (std::is_same_v<Text, QByteArray>)
            cut = Utf8Decoder::incompleteEnd(m_rest);
        return takeFirst(m_rest.size() - cut);
    }

    // For text that continues a text shown as lines, which ended as `end`
    // says, followed by `unfinished`: the start of a character cut at its
    // end, not shown.
    void continueAfter(TextLines::End end, Text unfinished = Text())
    {
        clear();
        m_rest = std::move(unfinished);
        m_afterCr = end == TextLines::End::cr;
        m_restShown = end == TextLines::End::line;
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
    // The first `size` units of the rest, to be shown.
    Text takeFirst(qsizetype size)
    {
        Text part;
        if (size == m_rest.size()) {
            part = std::exchange(m_rest, Text());
        } else {
            part = m_rest.first(size);
            m_rest.remove(0, size);
        }
        m_restShown = m_restShown || !part.isEmpty();
        return part;
    }

    // The length of the terminator that `text` starts with: 0 when none, -1
    // when `text` is only the start of one.
    static qsizetype terminatorAtStart(const Text& text)
    {
        if constexpr (std::is_same_v<Text, QByteArray>) {
            bool undecided = false;
            for (const QByteArrayView terminator : { "\n", "\r", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9" }) {
                if (text.startsWith(terminator))
                    return terminator.size();
                undecided = undecided || terminator.startsWith(text);
            }
            return undecided ? -1 : 0;
        } else {
            const char16_t c = text.front().unicode();
            return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029 ? 1 : 0;
        }
    }

    Text m_rest;
    bool m_afterCr = false; // the last text handed out ended with a CR
    bool m_restShown = false; // and it was a rest, without its terminator
};
