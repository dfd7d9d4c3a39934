#pragma once

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port on 127.0.0.1 where nothing listens (connections are refused). It
// stays bound, without listening and without address reuse, while this object
// lives: a port merely found free could be taken by another test's listener
// meanwhile, and a server that accepts and never speaks SSH gives no error.
class ClosedPort
{
public:
    ClosedPort()
        : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) < 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) < 0)
            qFatal("cannot bind a port on 127.0.0.1");
        m_port = ntohs(address.sin_port);
    }
    ~ClosedPort() { ::close(m_fd); }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
