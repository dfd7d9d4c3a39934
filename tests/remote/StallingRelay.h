#pragma once

// A TCP relay on 127.0.0.1 to a port of 127.0.0.1, on a thread of its own. It
// forwards both ways until stall() is called; from then on it forwards nothing,
// either way, and keeps every connection open: a network that went silent
// without a word, as when a cable is pulled.

#include <QtGlobal>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

class StallingRelay
{
public:
    explicit StallingRelay(quint16 targetPort)
        : m_targetPort(targetPort)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) < 0
            || ::listen(m_listener, 8) < 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) < 0
            || ::pipe2(m_wake, O_CLOEXEC) < 0)
            qFatal("cannot set up the relay on 127.0.0.1");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~StallingRelay()
    {
        ::close(m_wake[1]); // wakes the thread: its end of the pipe reads end of file
        m_thread.join();
        for (Pair& pair : m_pairs)
            pair.close();
        ::close(m_wake[0]);
        ::close(m_listener);
    }
    StallingRelay(const StallingRelay&) = delete;
    StallingRelay& operator=(const StallingRelay&) = delete;

    quint16 port() const { return m_port; }

    // From now on nothing goes through, either way; the connections stay open.
    void stall() { m_stalled = true; }

private:
    struct Pair
    {
        int client;
        int server;

        void close()
        {
            if (client >= 0)
                ::close(client);
            if (server >= 0)
                ::close(server);
            client = server = -1; // poll() skips them
        }
    };

    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    void run()
    {
        for (;;) {
            // Stalled: the connections are no longer looked at, only the wake-up.
            const bool forwarding = !m_stalled;
            std::vector<pollfd> entries { { m_wake[0], POLLIN, 0 }, { m_listener, POLLIN, 0 } };
            if (forwarding) {
                for (const Pair& pair : m_pairs) {
                    entries.push_back({ pair.client, POLLIN, 0 });
                    entries.push_back({ pair.server, POLLIN, 0 });
                }
            }
            // A short wait, so that stall() takes effect at once.
            if (::poll(entries.data(), entries.size(), 50) < 0 && errno != EINTR)
                return;
            if (entries[0].revents != 0)
                return;
            if (entries[1].revents & POLLIN)
                accept();
            if (!forwarding)
                continue;
            for (size_t i = 2; i < entries.size(); ++i) {
                if (entries[i].revents == 0 || m_stalled)
                    continue;
                Pair& pair = m_pairs[(i - 2) / 2];
                const bool fromClient = (i - 2) % 2 == 0;
                if (pair.client >= 0
                    && !forward(fromClient ? pair.client : pair.server, fromClient ? pair.server : pair.client))
                    pair.close();
            }
        }
    }

    void accept()
    {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(m_targetPort);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        m_pairs.push_back({ client, server });
    }

    // Passes on what one side has sent. False once either side has ended.
    static bool forward(int from, int to)
    {
        char bytes[16384];
        const ssize_t received = ::recv(from, bytes, sizeof bytes, MSG_DONTWAIT);
        if (received < 0)
            return errno == EAGAIN || errno == EINTR;
        if (received == 0)
            return false;
        for (ssize_t sent = 0; sent < received;) {
            const ssize_t written = ::send(to, bytes + sent, static_cast<size_t>(received - sent), MSG_NOSIGNAL);
            if (written < 0 && errno != EINTR)
                return false;
            sent += std::max<ssize_t>(written, 0);
        }
        return true;
    }

    const quint16 m_targetPort;
    int m_listener = -1;
    int m_wake[2] { -1, -1 };
    quint16 m_port = 0;
    std::atomic<bool> m_stalled { false };
    std::vector<Pair> m_pairs; // the relay's thread only, until it has ended
    std::thread m_thread;
};
