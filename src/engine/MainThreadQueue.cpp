#include "MainThreadQueue.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>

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
    // Run without the lock: a task may stop (join) a thread that posts.
    for (const std::function<void()>& task : tasks)
        task();
}
