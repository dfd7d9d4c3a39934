#include "LocalTailPrefetch.h"

LocalTailPrefetch::LocalTailPrefetch(const QString& path, Reader read)
    : m_path(path)
    // The thread gets its own copy of the path; the tail is read by this
    // object's thread only after the join.
    , m_thread([this, read, ownPath = QString(path)] { m_tail = read(ownPath); })
{ }

LocalTailPrefetch::~LocalTailPrefetch()
{
    if (m_thread.joinable())
        m_thread.join();
}

LocalTail LocalTailPrefetch::take()
{
    if (m_thread.joinable())
        m_thread.join();
    return std::move(m_tail);
}
