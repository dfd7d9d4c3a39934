/*
 * Queues text from any thread for a receiver on the queue's thread: each new piece posts one task,
 * and text arriving while the last piece waits is joined to it instead. Tasks run in order, so
 * each takeFirst gets its own piece.
 */
#include "TextHandOver.h"

#include "MainThreadQueue.h"

TextHandOver::TextHandOver(MainThreadQueue& queue, Receiver receiver)
    : m_queue(&queue)
    , m_state(std::make_shared<State>())
{
    m_state->receiver = std::move(receiver);
}

void TextHandOver::post(const QString& text) const
{
    {
        const std::lock_guard lock(m_state->mutex);
        // The last piece has not been taken yet: its task will carry this too.
        if (!m_state->waiting.isEmpty() && m_state->waiting.constLast().size() < joinLimit) {
            m_state->waiting.last().append(text);
            return;
        }
        m_state->waiting.append(text);
    }
    m_queue->post([state = m_state] {
        QString piece;
        {
            const std::lock_guard lock(state->mutex);
            piece = state->waiting.takeFirst();
        }
        state->receiver(piece);
    });
}
