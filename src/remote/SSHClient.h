#pragma once

#include "SshKeepAlive.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Where and as whom to log in. The password stays in memory only.
struct SshLogin
{
    QString host;
    qint64 port = 22;
    QString username;
    QString password; // empty when the server has none
};

// Runs one remote command over SSH (password login, host key checked against
// KnownHostKeyStore) on a network thread of its own, and reports its output
// and failures through the callbacks, on that thread. Connecting, the SSH
// exchange and the start of the command share one 10-second limit. A
// connection lost while the command runs (closed, reset, or a server that no
// longer answers keepalive requests) is a failure too; the command's own end
// is not reported.
class SSHClient
{
public:
    using TextCallback = std::function<void(const QString&)>;
    using TestCompletion = std::function<void(bool success, const QString& message)>;

    SSHClient();
    ~SSHClient(); // stops the client if it is still running
    SSHClient(const SSHClient&) = delete;
    SSHClient& operator=(const SSHClient&) = delete;

    // Set before start(); called on the network thread. onOutput gets the
    // command's output (standard output and error) decoded, as it arrives:
    // what came at one time in one piece, not split into lines.
    TextCallback onOutput;
    TextCallback onError;
    // How the running command's connection is watched; read by start().
    SshKeepAlive keepAlive;

    bool isConnected() const { return m_isConnected.load(); }

    // Returns at once; the connection runs on the client's network thread.
    void start(const SshLogin& login, const QString& command);

    // Wakes the network thread, which closes the connection, and joins it.
    // Harmless when already stopped; never call it from a callback.
    void stop();

    // TCP connection with a 5-second timeout, closed as soon as it is up, on a
    // thread of its own. The completion runs once, off the calling thread.
    static void testConnection(const SshLogin& login, TestCompletion completion);

private:
    class Worker;
    void cleanup();

    std::atomic<bool> m_isConnected { false };
    std::unique_ptr<Worker> m_worker;
};
