#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class MainThreadQueue;

// Hands text from a producer thread to the thread of a MainThreadQueue, in
// order. Text that comes while an earlier piece still waits there is joined
// to that piece (up to joinLimit characters), so a busy receiver gets fewer,
// bigger pieces instead of a backlog of small ones. Copies share one state.
class TextHandOver
{
public:
    using Receiver = std::function<void(const QString&)>;

    // `receiver` runs on the queue's thread, once for each piece.
    TextHandOver(MainThreadQueue& queue, Receiver receiver);

    // Any thread. The queue must outlive the producers, as for its own posts.
    void post(const QString& text) const;

    static constexpr qsizetype joinLimit = 64 * 1024;

private:
    struct State
    {
        std::mutex mutex;
        QList<QString> waiting; // one queued task for each piece
        Receiver receiver;
    };

    MainThreadQueue* m_queue;
    std::shared_ptr<State> m_state;
};
