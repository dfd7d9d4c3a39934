#pragma once

#include "LocalTail.h"

#include <QString>

#include <thread>

// The tail of the log named at launch, read on a thread of its own while the
// window is being built. The first open of that same path takes it in place
// of reading the file then: the same steps, done a few milliseconds earlier.
class LocalTailPrefetch final
{
public:
    using Reader = LocalTail (*)(const QString& path);

    LocalTailPrefetch(const QString& path, Reader read);
    // Waits for the read when it was never taken.
    ~LocalTailPrefetch();
    LocalTailPrefetch(const LocalTailPrefetch&) = delete;
    LocalTailPrefetch& operator=(const LocalTailPrefetch&) = delete;

    const QString& path() const { return m_path; }

    // Waits for the read and hands its result over; once.
    LocalTail take();

private:
    const QString m_path;
    LocalTail m_tail; // written by the thread only until it is joined
    std::thread m_thread;
};
