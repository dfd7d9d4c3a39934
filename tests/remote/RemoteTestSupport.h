#pragma once

// Helpers for the tests that talk to the private sshd of scripts/test-sshd.sh and
// to sockets on 127.0.0.1. Header-only: each test executable includes it.

#include "support/ClosedPort.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMultiHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace RemoteTestSupport {

using namespace std::chrono_literals;

// The private sshd exported by scripts/test-sshd.sh.
struct SshServer {
    QString host;
    qint64 port = 0;
    QString user;
    QString password;
    QString dir; // the server's private folder
    QString share; // the test user's home: files there are readable by the server
    QString script; // scripts/test-sshd.sh
    QString log;

    static std::optional<SshServer> fromEnvironment()
    {
        const auto env = [](const char* name) { return qEnvironmentVariable(name); };
        SshServer server { env("FERROWICK_TEST_SSH_HOST"), env("FERROWICK_TEST_SSH_PORT").toLongLong(),
            env("FERROWICK_TEST_SSH_USER"), env("FERROWICK_TEST_SSH_PASSWORD"), env("FERROWICK_TEST_SSH_DIR"),
            env("FERROWICK_TEST_SSH_SHARE"), env("FERROWICK_TEST_SSH_SCRIPT"), env("FERROWICK_TEST_SSH_LOG") };
        if (server.host.isEmpty() || server.port == 0 || server.share.isEmpty())
            return std::nullopt;
        return server;
    }
};

// Skips the test when no test sshd runs (the binary started by hand).
#define REQUIRE_SSH_SERVER(var)                                                                                        \
    const std::optional<RemoteTestSupport::SshServer> var##Opt = RemoteTestSupport::SshServer::fromEnvironment();      \
    if (!var##Opt)                                                                                                     \
        QSKIP("no test sshd: run through scripts/test.sh");                                                            \
    const RemoteTestSupport::SshServer& var = *var##Opt

// A folder in the test user's home that the user may read and write.
inline std::unique_ptr<QTemporaryDir> makeSharedDir(const SshServer& server)
{
    auto dir = std::make_unique<QTemporaryDir>(server.share + QStringLiteral("/tst-XXXXXX"));
    if (!dir->isValid())
        qFatal("cannot create a folder in %s", qPrintable(server.share));
    ::chmod(QFile::encodeName(dir->path()).constData(), 0777);
    return dir;
}

// Writes a file that the test user can read and write.
inline void writeSharedFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
    file.close();
    ::chmod(QFile::encodeName(path).constData(), 0666);
}

// Writes such a file of this name in `dir`; returns its path.
inline QString writeSharedFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    writeSharedFile(path, bytes);
    return path;
}

// The POSIX shell quoting of the remote command: single quotes, each inner
// single quote written as '\''.
inline QString shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Numbered lines "line 1\n" ... "line n\n".
inline QByteArray numberedLines(int first, int last, const QByteArray& prefix = "line ")
{
    QByteArray bytes;
    for (int i = first; i <= last; ++i)
        bytes += prefix + QByteArray::number(i) + '\n';
    return bytes;
}

// Collects what a client reports on its network thread.
class Recorder {
public:
    void output(const QString& text)
    {
        std::lock_guard lock(m_mutex);
        m_output += text;
        m_outputCalls += 1;
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
    }
    void error(const QString& message)
    {
        std::lock_guard lock(m_mutex);
        m_errors.append(message);
        m_threads.push_back(std::this_thread::get_id());
        m_changed.notify_all();
    }

    QString text() const
    {
        std::lock_guard lock(m_mutex);
        return m_output;
    }
    // The output with carriage returns removed.
    QString plainText() const { return QString(text()).remove(QLatin1Char('\r')); }
    QStringList errors() const
    {
        std::lock_guard lock(m_mutex);
        return m_errors;
    }
    int outputCalls() const
    {
        std::lock_guard lock(m_mutex);
        return m_outputCalls;
    }
    bool anyCallOn(std::thread::id thread) const
    {
        std::lock_guard lock(m_mutex);
        return std::find(m_threads.begin(), m_threads.end(), thread) != m_threads.end();
    }

    // Waits until the predicate holds on (plain output, errors) or the time is up.
    bool waitFor(const std::function<bool(const QString&, const QStringList&)>& done,
        std::chrono::milliseconds timeout = 15s) const
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(
            lock, timeout, [&] { return done(QString(m_output).remove(QLatin1Char('\r')), m_errors); });
    }
    bool waitForText(const QString& needle, std::chrono::milliseconds timeout = 15s) const
    {
        return waitFor([&](const QString& text, const QStringList&) { return text.contains(needle); }, timeout);
    }
    bool waitForError(std::chrono::milliseconds timeout = 15s) const
    {
        return waitFor([](const QString&, const QStringList& errors) { return !errors.isEmpty(); }, timeout);
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    QString m_output;
    int m_outputCalls = 0;
    QStringList m_errors;
    std::vector<std::thread::id> m_threads;
};

// A listening TCP socket on 127.0.0.1 that never accepts.
class Listener {
public:
    explicit Listener(int backlog = 16)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) < 0 || ::listen(m_fd, backlog) < 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) < 0)
            qFatal("cannot listen on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        for (int fd : m_clients)
            ::close(fd);
        ::close(m_fd);
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    quint16 port() const { return m_port; }
    int fd() const { return m_fd; }

    // Waits for one pending connection and accepts it (kept open).
    bool acceptOne(std::chrono::milliseconds timeout = 10s)
    {
        pollfd entry { m_fd, POLLIN, 0 };
        if (::poll(&entry, 1, static_cast<int>(timeout.count())) <= 0)
            return false;
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return false;
        m_clients.push_back(client);
        return true;
    }

    // Writes bytes to the last accepted connection.
    bool sendToLast(const QByteArray& bytes) const
    {
        return !m_clients.empty()
            && ::send(m_clients.back(), bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL)
            == bytes.size();
    }

    // Whether the peer of the last accepted connection has closed it (what it
    // sent before is read and dropped).
    bool lastPeerClosed(std::chrono::milliseconds timeout = 5s) const
    {
        if (m_clients.empty())
            return false;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd entry { m_clients.back(), POLLIN, 0 };
            if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char bytes[4096];
            const ssize_t received = ::recv(m_clients.back(), bytes, sizeof bytes, 0);
            if (received <= 0)
                return received == 0;
        }
    }

    // Fills the accept queue so that further SYNs to this port are dropped:
    // a host that does not answer, simulated on the loopback only.
    void fillAcceptQueue()
    {
        for (int i = 0; i < 64; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(m_port);
            ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_clients.push_back(client);
            pollfd entry { client, POLLOUT, 0 };
            if (::poll(&entry, 1, 300) == 0)
                return; // this one's SYN was dropped: the queue is full
        }
        qFatal("could not fill the accept queue");
    }

private:
    int m_fd = -1;
    quint16 m_port = 0;
    std::vector<int> m_clients;
};

// Whether a socket could listen on `port` of 127.0.0.1 now (with address
// reuse, as servers ask for).
inline bool canListenOn(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool listening = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::listen(fd, 1) == 0;
    ::close(fd);
    return listening;
}

// Live (not zombie) processes whose command line contains `needle`.
inline QList<qint64> processesMentioning(const QString& needle)
{
    QList<qint64> pids;
    const QByteArray wanted = needle.toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == ::getpid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray statText = stat.readAll();
        const qsizetype close = statText.lastIndexOf(')');
        if (close < 0 || statText.mid(close + 2, 1) == "Z")
            continue;
        QByteArray args = cmdline.readAll();
        args.replace('\0', ' ');
        if (args.contains(wanted))
            pids.append(pid);
    }
    return pids;
}

// Direct and indirect children of a process.
inline QList<qint64> descendantsOf(qint64 root)
{
    QMultiHash<qint64, qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.insert(fields.at(1).toLongLong(), pid);
    }
    QList<qint64> found;
    QList<qint64> pending { root };
    while (!pending.isEmpty()) {
        const qint64 pid = pending.takeLast();
        const QList<qint64> direct = children.values(pid);
        found += direct;
        pending += direct;
    }
    return found;
}

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// One more sshd of our own (scripts/test-sshd.sh instance), for tests that
// change its host key, kill it or read its log without disturbing the others.
class SshInstance {
public:
    SshInstance(const SshServer& server, const QString& name)
        : m_server(server)
        , m_name(name)
    {
    }
    ~SshInstance() { stop(); }
    SshInstance(const SshInstance&) = delete;
    SshInstance& operator=(const SshInstance&) = delete;

    // Starts with a new host key of `keyType`, on the same port as before if any.
    bool start(const QString& keyType)
    {
        QStringList args { QStringLiteral("instance"), m_name, keyType };
        if (m_port != 0)
            args.append(QString::number(m_port));
        QProcess process;
        process.start(m_server.script, args);
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            qWarning("instance did not start: %s", process.readAllStandardError().constData());
            return false;
        }
        const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
        if (fields.size() != 2)
            return false;
        m_port = fields.at(0).toUShort();
        m_pid = fields.at(1).toLongLong();
        return m_port != 0 && m_pid > 0;
    }

    // Ends the listener only; sessions already open go on.
    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(static_cast<pid_t>(m_pid), SIGTERM);
        waitUntil([&] { return ::kill(static_cast<pid_t>(m_pid), 0) != 0 || isZombie(m_pid); }, 10s);
        m_pid = 0;
    }

    // SIGKILL to the listener and every process it started (a crashed server).
    void killAll()
    {
        if (m_pid <= 0)
            return;
        const QList<qint64> children = descendantsOf(m_pid);
        ::kill(static_cast<pid_t>(m_pid), SIGKILL);
        for (const qint64 pid : children)
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        m_pid = 0;
    }

    quint16 port() const { return m_port; }
    qint64 pid() const { return m_pid; }
    QString folder() const { return m_server.dir + QStringLiteral("/instances/") + m_name; }
    QByteArray log() const
    {
        QFile file(folder() + QStringLiteral("/sshd.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray hostPublicKey() const
    {
        QFile file(folder() + QStringLiteral("/host_key.pub"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    }

private:
    static bool isZombie(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        return text.mid(text.lastIndexOf(')') + 2, 1) == "Z";
    }

    SshServer m_server;
    QString m_name;
    quint16 m_port = 0;
    qint64 m_pid = 0;
};

// Sends this process's standard error to a file while it exists.
class StderrCapture {
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        m_file.open();
        ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    QByteArray restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
            m_file.seek(0);
            m_captured = m_file.readAll();
            // Shown again, so that the test log keeps it.
            std::fwrite(m_captured.constData(), 1, static_cast<size_t>(m_captured.size()), stderr);
        }
        return m_captured;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QByteArray m_captured;
};

// The CPU time this process has used.
inline std::chrono::milliseconds processCpuTime()
{
    timespec spec {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spec);
    return std::chrono::milliseconds(spec.tv_sec * 1000 + spec.tv_nsec / 1'000'000);
}

} // namespace RemoteTestSupport
