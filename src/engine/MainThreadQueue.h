#pragma once

#include <QObject>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QSocketNotifier;

// Hands work from other threads to the thread that created the queue (the
// main thread), in order. Producers only take a mutex and write an eventfd, so
// the hand-over is plain to ThreadSanitizer as well. Threads that post must
// be joined before the queue is destroyed. A backlog is run in time slices,
// with a turn of the event loop between them.
class MainThreadQueue final : public QObject
{
    Q_OBJECT
public:
    explicit MainThreadQueue(QObject* parent = nullptr);
    ~MainThreadQueue() override;

    // Any thread. `task` runs later on the queue's thread; never at once.
    void post(std::function<void()> task);

    // Longest run of tasks before the event loop gets a turn (at least one task runs).
    static constexpr std::chrono::milliseconds timeSlice { 10 };

private:
    void drain();
    void wake();

    int m_eventFd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
};
