#include "MainThreadQueue.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <iterator>

#include <sys/eventfd.h>
#include <unistd.h>

MainThreadQueue::MainThreadQueue(QObject* parent)
    : QObject(parent)
    , m_eventFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_eventFd < 0)
        qFatal("eventfd: %s", qPrintable(qt_error_string(errno)));
    m_notifier = std::make_unique<QSocketNotifier>(m_eventFd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &MainThreadQueue::drain);
}

MainThreadQueue::~MainThreadQueue()
{
    m_notifier.reset();
    ::close(m_eventFd);
}

void MainThreadQueue::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    wake();
}

void MainThreadQueue::wake()
{
    const std::uint64_t one = 1;
    while (::write(m_eventFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

void MainThreadQueue::drain()
{
    std::uint64_t count = 0;
    while (::read(m_eventFd, &count, sizeof count) < 0 && errno == EINTR) { }
    std::deque<std::function<void()>> tasks;
    {
        const std::lock_guard lock(m_mutex);
        tasks.swap(m_tasks);
    }
    // Run without the lock: a task may stop (join) a thread that posts. A
    // backlog runs in slices, so that the event loop (input, painting,
    // timers) gets a turn between them; what is left goes first next time.
    const QPointer<MainThreadQueue> alive(this);
    QDeadlineTimer slice(timeSlice);
    while (!tasks.empty()) {
        const std::function<void()> task = std::move(tasks.front());
        tasks.pop_front();
        task();
        if (!alive)
            return; // a task ended the queue's owner: the rest would act on it
        if (!tasks.empty() && slice.hasExpired()) {
            {
                const std::lock_guard lock(m_mutex);
                m_tasks.insert(m_tasks.begin(), std::make_move_iterator(tasks.begin()),
                    std::make_move_iterator(tasks.end()));
            }
            wake();
            return;
        }
    }
}
