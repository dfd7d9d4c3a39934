/*
 * Runs one SSHClient start on a Worker thread. That thread makes a TCP connection the wake event
 * can cancel, then an SshCommandSession logs in, opens a channel, executes the command and pumps
 * its output until stop. The Worker copies the login, command, callbacks and keepalive settings,
 * so later changes to the SSHClient's public members do not reach a running thread. Every failure
 * goes to onError once, after which the thread idles on the wake descriptor until stop() signals
 * it and joins it. testConnection stands apart from this, on a detached thread with no Worker.
 */
#include "SSHClient.h"

#include "ConsoleLine.h"
#include "KnownHostKeyStore.h"
#include "SshCommandSession.h"
#include "TcpConnector.h"
#include "WakeEvent.h"

#include <QtGlobal>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Used by the TCP connect and, through setupDeadline, by the whole SSH setup. The same value is
// shown in the timeout message.
constexpr auto connectTimeout = 10s;
constexpr auto testTimeout = 5s;

const QString connectPrefix = u"Échec connexion : "_s;
const QString sessionPrefix = u"Erreur channel session: "_s;
const QString execPrefix = u"Erreur execution: "_s;

} // namespace

// The network thread of one started client.
class SSHClient::Worker
{
public:
    Worker(const SshLogin& login, const QString& command, TextCallback onOutput, TextCallback onError,
        SshKeepAlive keepAlive, QString knownHostsPath)
        : m_login(login)
        , m_command(command)
        , m_onOutput(std::move(onOutput))
        , m_onError(std::move(onError))
        , m_keepAlive(keepAlive)
        , m_knownHostsPath(std::move(knownHostsPath))
    { }

    ~Worker() { stop(); }

    void start()
    {
        // The thread uses this Worker's members throughout, so the Worker must outlive it. Its
        // destructor joins the thread through stop().
        m_thread = std::thread([this] { run(); });
    }

    // Wakes the thread from any wait and joins it.
    void stop()
    {
        // Signalled before joining so that whichever wait run() is in returns. joinable() is false
        // when start() never ran or the thread was already joined.
        m_wake.signal();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool isOwnThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    void report(const QString& message) const
    {
        if (m_onError)
            m_onError(message);
    }

    // Example: host "srv" on port 22 reads "…la session SSH avec srv, port 22 n’a pas pu être
    // établie en 10 secondes".
    QString setupTimeoutMessage() const
    {
        return connectPrefix
            + u"Délai dépassé : la session SSH avec %1, port %2 n’a pas pu être établie en %3 secondes"_s
                  .arg(m_login.host)
                  .arg(m_login.port)
                  .arg(std::chrono::seconds(connectTimeout).count());
    }

    // A failed client keeps its thread until stop(), as a streaming one does.
    void waitForStop() const
    {
        pollfd entry { m_wake.fd(), POLLIN, 0 };
        // Retried only on EINTR. It returns as soon as the wake descriptor becomes readable.
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) { }
    }

    const SshLogin m_login;
    const QString m_command;
    const TextCallback m_onOutput;
    const TextCallback m_onError;
    const SshKeepAlive m_keepAlive;
    const QString m_knownHostsPath;
    WakeEvent m_wake;
    std::thread m_thread;
};

void SSHClient::Worker::run()
{
    // A stop requested before the thread got this far ends it without connecting or reporting
    // anything.
    if (m_wake.isSignalled())
        return;
    ConsoleLine::write(u"[SSH] Connecting to "_s + m_login.host + u"..."_s);
    // One time limit from the TCP connection to the running command.
    const auto setupDeadline = SshCommandSession::Clock::now() + connectTimeout;
    // The wake descriptor lets stop() cut a connect that is still in progress. That cancellation
    // returns quietly, since stop() is already joining.
    TcpConnector::Result tcp = TcpConnector::connect(m_login.host, m_login.port, connectTimeout, m_wake.fd());
    if (tcp.cancelled)
        return;
    if (!tcp.socket) {
        report(connectPrefix + tcp.error);
        waitForStop();
        return;
    }
    // Turns off Nagle's algorithm so small SSH messages, such as keepalive requests, go out at
    // once.
    const int one = 1;
    ::setsockopt(tcp.socket.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // Gets the deadline taken before the TCP connect, so the connect's time comes out of the SSH
    // setup. For example, a 4 s connect leaves 6 s.
    SshCommandSession session(m_wake.fd(), setupDeadline, m_onOutput, m_keepAlive);
    // Ends the connection, reports, then waits for stop().
    const auto giveUp = [&](const QString& message) {
        session.close();
        report(message);
        waitForStop();
    };
    QString error;
    // The port was checked by the connection.
    const auto port = static_cast<quint16>(m_login.port);
    // The socket moves into the session, which resets it in close().
    SshCommandSession::Outcome outcome = session.logIn(
        std::move(tcp.socket), m_login.host, port, m_login.username, m_login.password, m_knownHostsPath, &error);
    // The channel is only opened after a full login. Any other outcome goes straight to the
    // switch.
    if (outcome == SshCommandSession::Outcome::Done)
        outcome = session.openChannel(&error);
    switch (outcome) {
    case SshCommandSession::Outcome::Done:
    // Refused goes on to execute, just as Done does.
    case SshCommandSession::Outcome::Refused:
        break;
    case SshCommandSession::Outcome::Stopped:
        // The session that was still being set up fails as the connection closes.
        session.close();
        report(sessionPrefix + u"la connexion a été fermée avant l’ouverture de la session"_s);
        // No waitForStop here: Stopped means the wake event fired, so stop() is already joining.
        return;
    case SshCommandSession::Outcome::Failed:
        giveUp(sessionPrefix + error);
        return;
    case SshCommandSession::Outcome::Untrusted:
        giveUp(error); // said as it is: no session was asked for
        return;
    case SshCommandSession::Outcome::TimedOut:
        giveUp(setupTimeoutMessage());
        return;
    }

    // A Stopped return leaves the closing to the session's destructor, which calls close().
    switch (session.execute(m_command, &error)) {
    case SshCommandSession::Outcome::Stopped:
        return;
    case SshCommandSession::Outcome::Failed:
    case SshCommandSession::Outcome::Untrusted:
        giveUp(execPrefix + error);
        return;
    case SshCommandSession::Outcome::TimedOut:
        giveUp(setupTimeoutMessage());
        return;
    case SshCommandSession::Outcome::Done:
    // A refused command still reaches pump, which then watches the channel as it would for a
    // started command.
    case SshCommandSession::Outcome::Refused:
        break;
    }
    // pump returns only Failed or Stopped. After the command's own end it keeps waiting on the
    // wake descriptor, so Stopped is the normal way out and goes unreported.
    if (session.pump(&error) == SshCommandSession::Outcome::Failed)
        giveUp(error);
}

SSHClient::SSHClient() = default;

SSHClient::~SSHClient()
{
    stop();
}

void SSHClient::start(const SshLogin& login, const QString& command)
{
    ConsoleLine::write(u"Connecting to "_s + login.host + u" with command: "_s + command);
    Q_ASSERT(keepAlive.interval.count() > 0 && keepAlive.missedLimit > 0);
    // Cleared first so isConnected() reads false while a previous worker is joined, then set again
    // before the new thread exists.
    m_isConnected = false;
    cleanup();
    m_isConnected = true;
    // The Worker gets copies of the callbacks and keepalive settings as they are at this moment.
    // The known_hosts path is always the default one here.
    m_worker
        = std::make_unique<Worker>(login, command, onOutput, onError, keepAlive, KnownHostKeyStore::defaultFilePath());
    m_worker->start();
}

void SSHClient::stop()
{
    m_isConnected = false;
    cleanup();
}

void SSHClient::cleanup()
{
    if (!m_worker)
        return;
    // Joining the network thread from itself would never return.
    if (m_worker->isOwnThread())
        qFatal("SSHClient::stop called on the client's own network thread");
    m_worker->stop();
    // Destroying the Worker calls stop() again, which now only signals, since the thread is no
    // longer joinable.
    m_worker.reset();
}

void SSHClient::testConnection(const SshLogin& login, TestCompletion completion)
{
    // Only the address goes to the thread: no login happens here.
    std::thread([host = login.host, port = login.port, completion = std::move(completion)] {
        // No wake descriptor is passed, so the attempt runs to success, failure or the 5-second
        // limit, even after the caller is gone. The completion is held by value inside the thread.
        TcpConnector::Result result = TcpConnector::connect(host, port, testTimeout);
        const bool success = result.socket.isValid();
        // The socket is released before the completion runs, so the test connection is not kept
        // open while the result is handled.
        result.socket.reset();
        // A missing completion still makes the connection attempt; only the report is skipped.
        if (!completion)
            return;
        if (success)
            completion(true, u"Connexion réussie !"_s);
        else
            completion(false, u"Erreur : "_s + result.error);
    }).detach();
}
