#pragma once

#include "SshKeepAlive.h"
#include "UniqueFd.h"
#include "Utf8Decoder.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_channel_callbacks_struct;

// One SSH connection that runs one command, driven by libssh in non-blocking
// mode on the calling thread. Every wait also watches a wake descriptor, so the
// owner can end any step at once, every step up to the running command ends by
// a deadline, and the running command's connection is watched by keepalive
// requests. Not thread-safe: one thread uses it.
class SshCommandSession
{
public:
    enum class Outcome {
        Done,
        Failed, // the error text says why
        Untrusted, // the server's host key was refused; the error text says why
        Stopped, // the wake descriptor fired
        Refused, // the server would not run the command
        TimedOut, // the setup deadline passed first
    };
    using Clock = std::chrono::steady_clock;
    using OutputCallback = std::function<void(const QString&)>;

    // `onOutput` receives the decoded text of what arrived at one wake-up,
    // standard output and standard error alike, in arrival order. logIn,
    // openChannel and execute give up with TimedOut at `setupDeadline`.
    SshCommandSession(int wakeFd, Clock::time_point setupDeadline, OutputCallback onOutput, SshKeepAlive keepAlive);
    ~SshCommandSession();
    SshCommandSession(const SshCommandSession&) = delete;
    SshCommandSession& operator=(const SshCommandSession&) = delete;

    // SSH exchange on a connected socket, host key checked against the known
    // hosts file, then one password attempt.
    Outcome logIn(UniqueFd socket, const QString& host, quint16 port, const QString& username, const QString& password,
        const QString& knownHostsPath, QString* error);
    Outcome openChannel(QString* error);
    // Runs the command (no terminal: its output comes as written, LF only).
    Outcome execute(const QString& command, QString* error);
    // Passes output on, what arrived at one time in one piece, until woken
    // (Stopped), or until the command is lost while it runs (Failed, the error
    // text naming the server): its connection closed or reset, a server silent
    // past the keepalive limit, or the command killed by a signal. A command
    // that ends by itself is no failure: then this only waits to be woken.
    Outcome pump(QString* error);
    // Ends the command (TERM, channel close) and the connection, without waiting.
    void close();

private:
    enum class Wait { Ready, Woken, TimedOut };
    // Waits for the socket (when `watchSocket`) or the wake descriptor, and
    // no later than `until` when given (TimedOut once it has passed).
    Wait waitForSocket(bool watchSocket, std::optional<Clock::time_point> until);
    template <typename Call> Outcome drive(Call call, int again, int& rc);
    QString lastError() const;
    bool connectionEnded() const;
    bool commandEnded() const;
    void readArrived();
    void sendKeepAlive();
    std::chrono::milliseconds serverSilence() const;
    void passOutputOn();
    // The output has ended: a character it left unfinished is shown as such.
    void finishOutput();
    void closeLeftOverDescriptor();
    static int receiveData(ssh_session_struct* session, ssh_channel_struct* channel, void* data, uint32_t length,
        int isStderr, void* self);
    static void receiveExitStatus(ssh_session_struct* session, ssh_channel_struct* channel, int status, void* self);
    static void receiveExitSignal(ssh_session_struct* session, ssh_channel_struct* channel, const char* signal,
        int coreDumped, const char* message, const char* language, void* self);

    struct SessionFree
    {
        void operator()(ssh_session_struct* session) const;
    };
    struct ChannelFree
    {
        void operator()(ssh_channel_struct* channel) const;
    };

    int m_wakeFd;
    Clock::time_point m_setupDeadline;
    OutputCallback m_onOutput;
    SshKeepAlive m_keepAlive;
    QString m_server; // "host, port N", for the messages
    // The connection's descriptor; libssh works on a duplicate of it
    // (m_libsshFd). The connection lives until both are closed.
    UniqueFd m_socket;
    int m_libsshFd = -1;
    std::unique_ptr<ssh_session_struct, SessionFree> m_session;
    std::unique_ptr<ssh_channel_struct, ChannelFree> m_channel;
    std::unique_ptr<ssh_channel_callbacks_struct> m_callbacks;
    // Separate decoders so that a character split between two messages of one
    // stream stays whole.
    Utf8Decoder m_stdoutDecoder;
    Utf8Decoder m_stderrDecoder;
    QString m_pendingOutput; // decoded, not yet passed on
    bool m_exitReported = false; // the server has said how the command ended
    QString m_exitSignal; // the signal that ended it, if one did
};
