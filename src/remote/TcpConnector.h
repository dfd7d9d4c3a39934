#pragma once

#include "UniqueFd.h"

#include <QString>
#include <chrono>

// Opens a TCP connection to a host name or address and port. One deadline
// covers name resolution and the connection; a wake descriptor abandons the
// attempt at once.
class TcpConnector {
public:
    struct Result {
        UniqueFd socket; // connected and non-blocking; invalid when the attempt failed
        QString error; // readable French description of the failure
        bool cancelled = false; // abandoned because the wake descriptor fired
    };

    // Blocks the calling thread until connected, failed, timed out or woken.
    // `wakeFd` is -1 when nothing can wake the attempt.
    static Result connect(const QString& host, qint64 port, std::chrono::milliseconds timeout, int wakeFd = -1);
};
