/*
 * Backs WakeEvent with a non-blocking, close-on-exec eventfd whose counter starts at zero: signal
 * adds one to it, and isSignalled tests readability with a zero-timeout poll.
 */
#include "WakeEvent.h"

#include <QtGlobal>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>

WakeEvent::WakeEvent()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (!m_fd)
        qFatal("eventfd failed: %d", errno);
}

void WakeEvent::signal()
{
    const std::uint64_t one = 1;
    // Never read, so the counter only grows: the descriptor stays readable.
    while (::write(m_fd.get(), &one, sizeof one) < 0 && errno == EINTR) { }
}

bool WakeEvent::isSignalled() const
{
    pollfd entry { m_fd.get(), POLLIN, 0 };
    return ::poll(&entry, 1, 0) > 0 && (entry.revents & POLLIN);
}
