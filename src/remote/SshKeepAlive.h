#pragma once

#include <chrono>

// How the connection of a running command is watched while the server has
// nothing to say: a keepalive request, which every SSH server answers, goes
// out each `interval`; a server from which nothing at all has come for
// `missedLimit` intervals is taken as gone. With the defaults a silent
// server is found within 25 seconds. Both values must be positive.
struct SshKeepAlive
{
    std::chrono::milliseconds interval = std::chrono::seconds(5);
    int missedLimit = 4;
};
