#pragma once

#include "UniqueFd.h"

#include <QString>
#include <QStringDecoder>
#include <functional>
#include <memory>

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_channel_callbacks_struct;

// One SSH connection that runs one command, driven by libssh in non-blocking
// mode on the calling thread. Every wait also watches a wake descriptor, so the
// owner can end any step at once. Not thread-safe: one thread uses it.
class SshCommandSession {
public:
    enum class Outcome {
        Done,
        Failed, // the error text says why
        Stopped, // the wake descriptor fired
        Refused, // the server would not run the command
    };
    using OutputCallback = std::function<void(const QString&)>;

    // `onOutput` receives the decoded text of each data message, standard
    // output and standard error alike, in arrival order.
    SshCommandSession(int wakeFd, OutputCallback onOutput);
    ~SshCommandSession();
    SshCommandSession(const SshCommandSession&) = delete;
    SshCommandSession& operator=(const SshCommandSession&) = delete;

    // SSH exchange on a connected socket, host key checked against the known
    // hosts file, then one password attempt.
    Outcome logIn(UniqueFd socket, const QString& host, quint16 port, const QString& username, const QString& password,
        const QString& knownHostsPath, QString* error);
    Outcome openChannel(QString* error);
    // Asks for a terminal, so that the command gets a hangup when the session
    // ends however it ends, then runs the command.
    Outcome execute(const QString& command, QString* error);
    // Passes output on until woken; once the command's output or the connection
    // has ended, only waits to be woken.
    void pump();
    // Ends the command (TERM, channel close) and the connection, without waiting.
    void close();

private:
    enum class Wait { Ready, Woken };
    Wait waitForSocket(bool watchSocket);
    template <typename Call> Outcome drive(Call call, int again, int& rc);
    QString lastError() const;
    bool isStreaming() const;
    static int receiveData(ssh_session_struct* session, ssh_channel_struct* channel, void* data, uint32_t length,
        int isStderr, void* self);

    struct SessionFree {
        void operator()(ssh_session_struct* session) const;
    };
    struct ChannelFree {
        void operator()(ssh_channel_struct* channel) const;
    };

    int m_wakeFd;
    OutputCallback m_onOutput;
    // A duplicate of libssh's descriptor: the connection lives until both are closed.
    UniqueFd m_socket;
    std::unique_ptr<ssh_session_struct, SessionFree> m_session;
    std::unique_ptr<ssh_channel_struct, ChannelFree> m_channel;
    std::unique_ptr<ssh_channel_callbacks_struct> m_callbacks;
    // Separate decoders so that a character split between two messages of one
    // stream stays whole.
    QStringDecoder m_stdoutDecoder;
    QStringDecoder m_stderrDecoder;
    bool m_ended = false;
};
