#include "SshCommandSession.h"

#include "ConsoleLine.h"
#include "KnownHostKeyStore.h"
#include "LibSsh.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The library, once a session has loaded it: every call below comes after
// logIn has made a session, which it only does when the library loaded.
const LibSsh& libssh()
{
    const LibSsh* library = LibSsh::load();
    Q_ASSERT(library);
    return *library;
}

struct KeyFree
{
    void operator()(ssh_key key) const { libssh().ssh_key_free(key); }
};
using KeyPtr = std::unique_ptr<ssh_key_struct, KeyFree>;

// Held output is passed on at this size even if more is waiting: the owner
// gets steady pieces rather than one huge one.
constexpr qsizetype outputBatchLimit = 64 * 1024;

} // namespace

void SshCommandSession::SessionFree::operator()(ssh_session_struct* session) const
{
    libssh().ssh_free(session);
}

void SshCommandSession::ChannelFree::operator()(ssh_channel_struct* channel) const
{
    libssh().ssh_channel_free(channel);
}

SshCommandSession::SshCommandSession(
    int wakeFd, Clock::time_point setupDeadline, OutputCallback onOutput, SshKeepAlive keepAlive)
    : m_wakeFd(wakeFd)
    , m_setupDeadline(setupDeadline)
    , m_onOutput(std::move(onOutput))
    , m_keepAlive(keepAlive)
{ }

SshCommandSession::~SshCommandSession()
{
    close();
}

SshCommandSession::Wait SshCommandSession::waitForSocket(bool watchSocket, std::optional<Clock::time_point> until)
{
    for (;;) {
        int timeoutMs = -1;
        if (until) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<qint64>(left, 0, 60'000));
        }
        short events = POLLIN;
        int fd = -1;
        if (watchSocket && m_session) {
            fd = libssh().ssh_get_fd(m_session.get());
            if (libssh().ssh_get_poll_flags(m_session.get()) & SSH_WRITE_PENDING)
                events |= POLLOUT;
        }
        pollfd entries[2] = { { fd, events, 0 }, { m_wakeFd, POLLIN, 0 } };
        const int rc = ::poll(entries, 2, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc == 0) {
            if (timeoutMs == 0)
                return Wait::TimedOut;
            continue; // the time left is measured again
        }
        if (entries[1].revents != 0)
            return Wait::Woken;
        if (rc < 0 || entries[0].revents != 0)
            return Wait::Ready; // libssh sees the error on its next call
    }
}

// Calls a non-blocking libssh step until it stops asking to be called again.
template <typename Call> SshCommandSession::Outcome SshCommandSession::drive(Call call, int again, int& rc)
{
    for (;;) {
        rc = call();
        if (rc != again)
            return Outcome::Done;
        switch (waitForSocket(true, m_setupDeadline)) {
        case Wait::Woken:
            return Outcome::Stopped;
        case Wait::TimedOut:
            return Outcome::TimedOut;
        case Wait::Ready:
            break;
        }
    }
}

QString SshCommandSession::lastError() const
{
    const char* text = m_session ? libssh().ssh_get_error(m_session.get()) : nullptr;
    return text && *text ? QString::fromUtf8(text) : u"erreur inconnue de la bibliothèque SSH"_s;
}

SshCommandSession::Outcome SshCommandSession::logIn(UniqueFd socket, const QString& host, quint16 port,
    const QString& username, const QString& password, const QString& knownHostsPath, QString* error)
{
    m_socket = std::move(socket);
    m_server = u"%1, port %2"_s.arg(host).arg(port);
    if (!LibSsh::load(error))
        return Outcome::Failed;
    m_session.reset(libssh().ssh_new());
    ssh_session session = m_session.get();
    if (!session || !m_socket) {
        *error = u"impossible de préparer la session SSH"_s;
        return Outcome::Failed;
    }
    // Nothing from ~/.ssh/config (no proxy command, no other host or user).
    const int no = 0;
    libssh().ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &no);
    // The host and port name the known_hosts entry, from which libssh prefers
    // the host key type that we recorded. The host is set before the user, as
    // libssh reads "user@" out of a host text.
    const QByteArray hostText = host.toUtf8();
    libssh().ssh_options_set(session, SSH_OPTIONS_HOST, hostText.constData());
    const unsigned int portNumber = port;
    libssh().ssh_options_set(session, SSH_OPTIONS_PORT, &portNumber);
    const QByteArray userText = username.toUtf8();
    if (libssh().ssh_options_set(session, SSH_OPTIONS_USER, userText.constData()) < 0) {
        *error = u"nom d’utilisateur refusé : %1"_s.arg(lastError());
        return Outcome::Failed;
    }
    const QByteArray knownHosts = QFile::encodeName(knownHostsPath);
    if (!knownHosts.contains('%'))
        libssh().ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
    libssh().ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
    const int libsshFd = ::fcntl(m_socket.get(), F_DUPFD_CLOEXEC, 0);
    if (libsshFd < 0) {
        *error = u"impossible de préparer la session SSH"_s;
        return Outcome::Failed;
    }
    m_libsshFd = libsshFd;
    socket_t fd = libsshFd;
    libssh().ssh_options_set(session, SSH_OPTIONS_FD, &fd);
    libssh().ssh_set_blocking(session, 0);

    int rc = SSH_ERROR;
    if (const Outcome outcome = drive([&] { return libssh().ssh_connect(session); }, SSH_AGAIN, rc);
        outcome != Outcome::Done)
        return outcome;
    if (rc != SSH_OK) {
        *error = lastError();
        return Outcome::Failed;
    }

    ssh_key rawKey = nullptr;
    if (libssh().ssh_get_server_publickey(session, &rawKey) != SSH_OK || !rawKey) {
        *error = u"le serveur n’a présenté aucune clé d’hôte"_s;
        return Outcome::Untrusted;
    }
    const KeyPtr key(rawKey);
    char* base64 = nullptr;
    if (libssh().ssh_pki_export_pubkey_base64(key.get(), &base64) != SSH_OK || !base64) {
        *error = u"clé d’hôte illisible"_s;
        return Outcome::Untrusted;
    }
    const KnownHostKeyStore::Key presented {
        QByteArray(libssh().ssh_key_type_to_char(libssh().ssh_key_type(key.get()))), QByteArray(base64)
    };
    libssh().ssh_string_free_char(base64);
    const KnownHostKeyStore::Check check = KnownHostKeyStore(knownHostsPath).check(host, port, presented);
    if (check.verdict == KnownHostKeyStore::Verdict::Changed || check.verdict == KnownHostKeyStore::Verdict::Failed) {
        *error = check.message;
        return Outcome::Untrusted;
    }

    // "none" first: it tells which methods the server accepts.
    if (const Outcome outcome = drive([&] { return libssh().ssh_userauth_none(session, nullptr); }, SSH_AUTH_AGAIN, rc);
        outcome != Outcome::Done)
        return outcome;
    if (rc == SSH_AUTH_SUCCESS)
        return Outcome::Done;
    if (rc == SSH_AUTH_ERROR) {
        *error = lastError();
        return Outcome::Failed;
    }
    if (!(libssh().ssh_userauth_list(session, nullptr) & SSH_AUTH_METHOD_PASSWORD)) {
        *error = u"authentification refusée : le serveur n’accepte pas de mot de passe pour « %1 »"_s.arg(username);
        return Outcome::Failed;
    }
    // One attempt only: repeating a rejected password gets the user banned by
    // intrusion-prevention tools.
    QByteArray secret = password.toUtf8();
    const Outcome outcome = drive(
        [&] { return libssh().ssh_userauth_password(session, nullptr, secret.constData()); }, SSH_AUTH_AGAIN, rc);
    secret.fill('\0');
    if (outcome != Outcome::Done)
        return outcome;
    switch (rc) {
    case SSH_AUTH_SUCCESS:
        return Outcome::Done;
    case SSH_AUTH_DENIED:
        *error = u"authentification refusée : mot de passe rejeté par le serveur pour « %1 »"_s.arg(username);
        return Outcome::Failed;
    case SSH_AUTH_PARTIAL:
        *error
            = u"authentification refusée : le serveur demande une autre méthode en plus du mot de passe pour « %1 »"_s
                  .arg(username);
        return Outcome::Failed;
    default:
        *error = lastError();
        return Outcome::Failed;
    }
}

SshCommandSession::Outcome SshCommandSession::openChannel(QString* error)
{
    ssh_session session = m_session.get();
    m_channel.reset(libssh().ssh_channel_new(session));
    if (!m_channel) {
        *error = lastError();
        return Outcome::Failed;
    }
    m_callbacks = std::make_unique<ssh_channel_callbacks_struct>();
    m_callbacks->userdata = this;
    m_callbacks->channel_data_function = &SshCommandSession::receiveData;
    m_callbacks->channel_exit_status_function = &SshCommandSession::receiveExitStatus;
    m_callbacks->channel_exit_signal_function = &SshCommandSession::receiveExitSignal;
    ssh_callbacks_init(m_callbacks.get());
    libssh().ssh_set_channel_callbacks(m_channel.get(), m_callbacks.get());

    int rc = SSH_ERROR;
    if (const Outcome outcome
        = drive([&] { return libssh().ssh_channel_open_session(m_channel.get()); }, SSH_AGAIN, rc);
        outcome != Outcome::Done)
        return outcome;
    if (rc != SSH_OK) {
        *error = lastError();
        return Outcome::Failed;
    }
    return Outcome::Done;
}

SshCommandSession::Outcome SshCommandSession::execute(const QString& command, QString* error)
{
    ssh_channel channel = m_channel.get();
    int rc = SSH_ERROR;
    const QByteArray commandText = command.toUtf8();
    if (const Outcome outcome
        = drive([&] { return libssh().ssh_channel_request_exec(channel, commandText.constData()); }, SSH_AGAIN, rc);
        outcome != Outcome::Done)
        return outcome;
    if (rc != SSH_OK) {
        if (libssh().ssh_is_connected(m_session.get()) && libssh().ssh_channel_is_open(channel)) {
            ConsoleLine::write(u"[SSH] Command refused by the server"_s);
            return Outcome::Refused;
        }
        *error = lastError();
        return Outcome::Failed;
    }
    ConsoleLine::write(u"[SSH] Command started"_s);
    return Outcome::Done;
}

SshCommandSession::Outcome SshCommandSession::pump(QString* error)
{
    const auto fail = [&](const QString& message) {
        finishOutput();
        passOutputOn(); // what came before the end is shown
        *error = message;
        return Outcome::Failed;
    };
    auto nextKeepAlive = Clock::now() + m_keepAlive.interval;
    bool running = true; // until the command's end has come
    for (;;) {
        if (running) {
            if (connectionEnded()) {
                ConsoleLine::write(u"Error in pipeline: "_s + lastError());
                return fail(u"Connexion perdue avec %1"_s.arg(m_server));
            }
            if (commandEnded()) {
                running = false;
                finishOutput();
                if (!m_exitSignal.isEmpty())
                    return fail(u"Commande arrêtée sur %1 par le signal %2"_s.arg(m_server, m_exitSignal));
            }
        }
        if (running && Clock::now() >= nextKeepAlive) {
            if (serverSilence() >= m_keepAlive.interval * m_keepAlive.missedLimit) {
                ConsoleLine::write(u"[SSH] No answer from the server to keepalive requests"_s);
                return fail(u"Connexion perdue avec %1 : le serveur ne répond plus"_s.arg(m_server));
            }
            sendKeepAlive();
            nextKeepAlive = Clock::now() + m_keepAlive.interval;
            continue; // libssh may have read meanwhile: the end is looked for again
        }
        // While output is held, the socket is only looked at: what has arrived
        // goes on in one piece as soon as nothing more is there to read.
        std::optional<Clock::time_point> until;
        if (!m_pendingOutput.isEmpty())
            until = Clock::now();
        else if (running)
            until = nextKeepAlive;
        const Wait wait = waitForSocket(running, until);
        if (wait == Wait::Woken)
            return Outcome::Stopped;
        if (wait == Wait::TimedOut) {
            passOutputOn();
            continue;
        }
        if (running)
            readArrived();
        if (m_pendingOutput.size() >= outputBatchLimit)
            passOutputOn();
    }
}

bool SshCommandSession::connectionEnded() const
{
    return !libssh().ssh_is_connected(m_session.get())
        || (libssh().ssh_get_status(m_session.get()) & (SSH_CLOSED | SSH_CLOSED_ERROR));
}

// The server has closed the command's channel, or has said that no more
// output comes and how the command ended (the close that follows changes
// nothing).
bool SshCommandSession::commandEnded() const
{
    return libssh().ssh_channel_is_closed(m_channel.get())
        || (libssh().ssh_channel_is_eof(m_channel.get()) && m_exitReported);
}

// Reads what has arrived: output goes to the data callback, the command's end
// to the exit callbacks.
void SshCommandSession::readArrived()
{
    // Once the output has ended, the channel poll no longer reads; the exit
    // status call reads on (without waiting) until the end of the command.
    if (libssh().ssh_channel_is_eof(m_channel.get()))
        libssh().ssh_channel_get_exit_status(m_channel.get());
    else
        libssh().ssh_channel_poll(m_channel.get(), 0);
}

void SshCommandSession::sendKeepAlive()
{
    // libssh keeps one keepalive request at a time: a call sends one when none
    // is waiting, and the first call after its answer has come only clears it.
    // The second call thus sends the next request in that case.
    libssh().ssh_send_keepalive(m_session.get());
    libssh().ssh_send_keepalive(m_session.get());
}

// How long nothing has come from the server, as the kernel saw it arrive
// (libssh also reads inside its own calls, where the poll loop cannot see it).
// A server that is there answers each keepalive request within that time.
std::chrono::milliseconds SshCommandSession::serverSilence() const
{
    tcp_info info {};
    socklen_t length = sizeof info;
    if (::getsockopt(m_socket.get(), IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return {};
    return std::chrono::milliseconds(info.tcpi_last_data_recv);
}

void SshCommandSession::passOutputOn()
{
    if (m_pendingOutput.isEmpty())
        return;
    // Handed over whole: the next output starts a string of its own.
    const QString output = std::exchange(m_pendingOutput, QString());
    if (m_onOutput)
        m_onOutput(output);
}

void SshCommandSession::finishOutput()
{
    m_stdoutDecoder.finish(m_pendingOutput);
    m_stderrDecoder.finish(m_pendingOutput);
}

int SshCommandSession::receiveData(
    ssh_session_struct*, ssh_channel_struct*, void* data, uint32_t length, int isStderr, void* self)
{
    auto* session = static_cast<SshCommandSession*>(self);
    Utf8Decoder& decoder = isStderr ? session->m_stderrDecoder : session->m_stdoutDecoder;
    // Decoded straight into the held output, with the local files' decoder.
    // A message holding only the start of a character adds nothing until
    // the rest comes.
    decoder.decodeAppend(
        QByteArrayView(static_cast<const char*>(data), static_cast<qsizetype>(length)), session->m_pendingOutput);
    return static_cast<int>(length);
}

void SshCommandSession::receiveExitStatus(ssh_session_struct*, ssh_channel_struct*, int, void* self)
{
    static_cast<SshCommandSession*>(self)->m_exitReported = true;
}

void SshCommandSession::receiveExitSignal(
    ssh_session_struct*, ssh_channel_struct*, const char* signal, int, const char*, const char*, void* self)
{
    auto* session = static_cast<SshCommandSession*>(self);
    session->m_exitReported = true;
    session->m_exitSignal = QString::fromUtf8(signal && *signal ? signal : "?");
}

void SshCommandSession::close()
{
    if (m_channel) {
        if (m_session && libssh().ssh_is_connected(m_session.get()) && libssh().ssh_channel_is_open(m_channel.get())) {
            libssh().ssh_channel_request_send_signal(m_channel.get(), "TERM");
            libssh().ssh_channel_close(m_channel.get());
        }
        m_channel.reset();
    }
    m_callbacks.reset();
    if (m_session) {
        if (libssh().ssh_is_connected(m_session.get()))
            libssh().ssh_disconnect(m_session.get());
        m_session.reset();
    }
    closeLeftOverDescriptor();
    m_socket.reset();
}

void SshCommandSession::closeLeftOverDescriptor()
{
    // libssh closes the descriptor it was given on some paths only (not when
    // the exchange never completed). Still open and still this connection's
    // socket (ours keeps it from being reused): closed here.
    if (m_libsshFd >= 0 && m_socket) {
        struct stat given
        {
        };
        struct stat own
        {
        };
        if (::fstat(m_libsshFd, &given) == 0 && ::fstat(m_socket.get(), &own) == 0 && given.st_dev == own.st_dev
            && given.st_ino == own.st_ino)
            ::close(m_libsshFd);
    }
    m_libsshFd = -1;
}
