/*
 * Resolves a host and port, then connects a non-blocking TCP socket to one of its addresses, all
 * under one deadline taken when connect starts. A literal address is parsed in place. A name is
 * looked up by getaddrinfo on a detached thread, which fills a shared Lookup and signals its
 * WakeEvent while the caller polls that event together with the wake descriptor. The resolved
 * addresses are then tried in order, and the first that connects is returned. A wake returns at
 * once as cancelled; otherwise the last failure becomes a French message.
 */
#include "TcpConnector.h"

#include "WakeEvent.h"

#include <QUrl>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

enum class WaitResult { Ready, TimedOut, Woken };

// Waits for `events` on `fd` (or only for the wake descriptor when fd is -1).
WaitResult waitFor(int fd, short events, int wakeFd, Clock::time_point deadline)
{
    // Polls in slices of at most a minute and recomputes the time left each round, so the deadline
    // holds however long it is. A negative descriptor, such as fd or wakeFd at -1, is ignored by
    // poll. A poll error other than EINTR is reported as a timeout.
    for (;;) {
        pollfd entries[2] = { { fd, events, 0 }, { wakeFd, POLLIN, 0 } };
        // Rounded up, so 0.4 ms left polls for 1 ms instead of reporting a timeout before the
        // deadline has passed.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return WaitResult::TimedOut;
        const int rc = ::poll(entries, 2, static_cast<int>(std::min<qint64>(left.count(), 60'000)));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0)
            return WaitResult::TimedOut;
        // The wake entry is checked first, so a wake wins when both descriptors fire in the same
        // round.
        if (entries[1].revents != 0)
            return WaitResult::Woken;
        if (entries[0].revents != 0)
            return WaitResult::Ready;
    }
}

struct AddrInfoFree {
    void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

// A name lookup on a helper thread: getaddrinfo cannot be interrupted, so an
// abandoned lookup finishes on its own and the last owner frees the result.
struct Lookup {
    std::mutex mutex;
    AddrInfoList result;
    // The thread overwrites these before it signals done. The caller reads them only under the
    // mutex, after the event fired.
    int status = EAI_SYSTEM;
    int savedErrno = 0;
    WakeEvent done;
};

QString secondsText(std::chrono::milliseconds timeout)
{
    // Three significant digits: 2500 ms gives "2.5" and 10000 ms gives "10".
    const auto seconds = std::chrono::duration<double>(timeout).count();
    return QString::number(seconds, 'g', 3);
}

QString resolutionError(const QString& host, int status, int savedErrno)
{
    switch (status) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return u"Hôte introuvable : %1"_s.arg(host);
    case EAI_AGAIN:
        return u"Le nom %1 ne peut pas être résolu pour le moment (serveur de noms injoignable)"_s.arg(host);
    case EAI_FAIL:
        return u"Échec de la résolution du nom %1"_s.arg(host);
    case EAI_SYSTEM:
        // The thread saved errno right after getaddrinfo, because for EAI_SYSTEM the detail lives
        // only there.
        return u"Résolution du nom %1 impossible : %2"_s.arg(host, QString::fromLocal8Bit(std::strerror(savedErrno)));
    default:
        return u"Résolution du nom %1 impossible : %2"_s.arg(host, QString::fromLocal8Bit(::gai_strerror(status)));
    }
}

QString connectError(const QString& host, qint64 port, int error, std::chrono::milliseconds timeout)
{
    const QString where = u"%1, port %2"_s.arg(host).arg(port);
    switch (error) {
    case ECONNREFUSED:
        return u"Connexion refusée par %1"_s.arg(where);
    case ETIMEDOUT:
        return u"Délai dépassé : aucune réponse de %1 en %2 secondes"_s.arg(where, secondsText(timeout));
    case EHOSTUNREACH:
        return u"Hôte injoignable (%1)"_s.arg(where);
    case ENETUNREACH:
        return u"Réseau injoignable (%1)"_s.arg(where);
    default:
        return u"Connexion impossible à %1 : %2"_s.arg(where, QString::fromLocal8Bit(std::strerror(error)));
    }
}

} // namespace

TcpConnector::Result TcpConnector::connect(
    const QString& host, qint64 port, std::chrono::milliseconds timeout, int wakeFd)
{
    Result result;
    // Taken before any check, so resolution and every connection attempt share one budget.
    const Clock::time_point deadline = Clock::now() + timeout;

    if (port < 1 || port > 65535) {
        result.error = u"Port invalide : %1 (il doit être compris entre 1 et 65535)"_s.arg(port);
        return result;
    }
    if (host.isEmpty()) {
        result.error = u"Aucun hôte indiqué"_s;
        return result;
    }
    // Non-ASCII names go through IDNA; a NUL would cut the name short.
    QByteArray name;
    bool ascii = true;
    for (const QChar c : host)
        ascii = ascii && c.unicode() < 0x80;
    // Pure ASCII keeps its bytes as they are. Any other name goes through ACE, and the empty check
    // below catches a name that converts to nothing.
    name = ascii ? host.toLatin1() : QUrl::toAce(host);
    if (name.isEmpty() || name.contains('\0')) {
        result.error = u"Nom d’hôte invalide : %1"_s.arg(host);
        return result;
    }
    const QByteArray service = QByteArray::number(port);

    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;

    AddrInfoList addresses;
    {
        // Literal addresses need no lookup thread.
        addrinfo numericHints = hints;
        // With numeric-only flags, a host name fails at once without touching the network and
        // falls through to the lookup thread.
        numericHints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
        addrinfo* list = nullptr;
        if (::getaddrinfo(name.constData(), service.constData(), &numericHints, &list) == 0)
            addresses.reset(list);
    }
    if (!addresses) {
        auto lookup = std::make_shared<Lookup>();
        // The thread holds its own reference and copies of name, service and hints, so an early
        // return on wake or timeout leaves it nothing dangling.
        std::thread([lookup, name, service, hints] {
            addrinfo* list = nullptr;
            const int status = ::getaddrinfo(name.constData(), service.constData(), &hints, &list);
            // Read at once, before any later call can overwrite it.
            const int savedErrno = errno;
            std::lock_guard lock(lookup->mutex);
            lookup->result.reset(list);
            lookup->status = status;
            lookup->savedErrno = savedErrno;
            // Signalled under the lock after the fields are set, so Ready means they are complete.
            lookup->done.signal();
        }).detach();
        switch (waitFor(lookup->done.fd(), POLLIN, wakeFd, deadline)) {
        case WaitResult::Woken:
            result.cancelled = true;
            return result;
        case WaitResult::TimedOut:
            result.error
                = u"Délai dépassé : le nom %1 n’a pas pu être résolu en %2 secondes"_s.arg(host, secondsText(timeout));
            return result;
        case WaitResult::Ready:
            break;
        }
        std::lock_guard lock(lookup->mutex);
        if (lookup->status != 0) {
            result.error = resolutionError(host, lookup->status, lookup->savedErrno);
            return result;
        }
        addresses = std::move(lookup->result);
    }

    // Stays the reported error only when no address gets tried at all.
    int lastError = ECONNREFUSED;
    for (const addrinfo* address = addresses.get(); address; address = address->ai_next) {
        UniqueFd socket(
            ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol));
        if (!socket) {
            lastError = errno;
            continue;
        }
        if (::connect(socket.get(), address->ai_addr, address->ai_addrlen) == 0) {
            result.socket = std::move(socket);
            return result;
        }
        if (errno != EINPROGRESS) {
            lastError = errno;
            continue;
        }
        // A timeout ends the loop rather than moving to the next address, since the remaining
        // addresses would share the same spent deadline.
        const WaitResult waited = waitFor(socket.get(), POLLOUT, wakeFd, deadline);
        if (waited == WaitResult::Woken) {
            result.cancelled = true;
            return result;
        }
        if (waited == WaitResult::TimedOut) {
            lastError = ETIMEDOUT;
            break;
        }
        int error = 0;
        socklen_t length = sizeof error;
        // SO_ERROR gives the outcome of the asynchronous connect. If getsockopt itself fails, its
        // errno stands in.
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) < 0)
            error = errno;
        if (error == 0) {
            result.socket = std::move(socket);
            return result;
        }
        // Each failed address closes its socket as UniqueFd leaves scope, and the next address
        // gets whatever time remains.
        lastError = error;
    }
    result.error = connectError(host, port, lastError, timeout);
    return result;
}
