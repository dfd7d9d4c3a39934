#pragma once

#include "UniqueFd.h"

// A descriptor that becomes readable once signal() has been called, so that a
// thread waiting in poll() can be woken from another thread. Stays signalled.
class WakeEvent {
public:
    WakeEvent();

    // Thread-safe; harmless when already signalled.
    void signal();
    bool isSignalled() const;
    int fd() const { return m_fd.get(); }

private:
    UniqueFd m_fd;
};
