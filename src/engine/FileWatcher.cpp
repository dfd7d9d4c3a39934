/*
 * Watches an open file for writes on a thread of its own. `watch` creates a non-blocking inotify
 * instance watching the descriptor through its /proc link, plus an eventfd whose only use is to
 * wake that thread. `run` polls both descriptors and calls the handler for each modify or
 * queue-overflow event. The thread ends when the eventfd becomes readable, when the watch is
 * removed, or on any poll or read error other than EINTR/EAGAIN. `cancel` signals the eventfd and
 * joins, and the destructor cancels before closing both descriptors, so the thread never polls a
 * closed one.
 */
#include "FileWatcher.h"

#include <QByteArray>

#include <cerrno>
#include <cstdint>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

std::unique_ptr<FileWatcher> FileWatcher::watch(int fd, Handler onEvent, QString* error)
{
    // Non-blocking, so a read after a readiness report that finds nothing returns EAGAIN, which
    // `run` retries instead of blocking.
    const int inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd < 0) {
        *error = u"Surveillance du fichier impossible : "_s + qt_error_string(errno);
        return nullptr;
    }
    // The magic link resolves to the open file itself, even once it has
    // been renamed or deleted.
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    if (::inotify_add_watch(inotifyFd, link.constData(), IN_MODIFY) < 0) {
        *error = u"Surveillance du fichier impossible : "_s + qt_error_string(errno);
        ::close(inotifyFd);
        return nullptr;
    }
    // Each failure path closes what was already opened; the watched `fd` itself is never closed
    // here.
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        *error = u"Surveillance du fichier impossible : "_s + qt_error_string(errno);
        ::close(inotifyFd);
        return nullptr;
    }
    return std::unique_ptr<FileWatcher>(new FileWatcher(inotifyFd, wakeFd, std::move(onEvent)));
}

FileWatcher::FileWatcher(int inotifyFd, int wakeFd, Handler onEvent)
    : m_inotifyFd(inotifyFd)
    , m_wakeFd(wakeFd)
    , m_onEvent(std::move(onEvent))
{
    // Started in the body, after every member is initialised, because `run` reads all of them.
    m_thread = std::thread([this] { run(); });
}

FileWatcher::~FileWatcher()
{
    cancel();
    ::close(m_wakeFd);
    ::close(m_inotifyFd);
}

void FileWatcher::cancel()
{
    // A thread already joined is not joinable, so a second call or the destructor after `cancel`
    // does nothing.
    if (!m_thread.joinable())
        return;
    const std::uint64_t one = 1;
    // The eventfd counter stays non-zero because `run` never reads it, so the wake descriptor
    // remains readable for every later poll.
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
    m_thread.join();
}

void FileWatcher::run()
{
    alignas(struct inotify_event) char buffer[4096];
    // The wake descriptor is checked first, so a cancel wins even when inotify events are pending
    // in the same poll.
    pollfd fds[2] = { { m_wakeFd, POLLIN, 0 }, { m_inotifyFd, POLLIN, 0 } };
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents != 0)
            return; // cancelled
        if (fds[1].revents == 0)
            continue;
        const ssize_t length = ::read(m_inotifyFd, buffer, sizeof buffer);
        if (length < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return;
        }
        bool watchGone = false;
        // One read returns whole records; each step moves past the fixed header plus `len` bytes
        // of name.
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            // An overflow lost events: one more lets the reader catch up.
            if (event->mask & (IN_MODIFY | IN_Q_OVERFLOW))
                m_onEvent();
            if (event->mask & IN_IGNORED)
                watchGone = true;
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
        // IN_IGNORED means the watch was removed (for example, the inode was deleted), so no
        // further events can come; events earlier in the same buffer were still reported.
        if (watchGone)
            return;
    }
}
