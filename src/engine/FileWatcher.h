#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <thread>

// Reports writes to an open file (inotify IN_MODIFY on /proc/self/fd/N, so
// bound to the inode, not the path) on a thread of its own. Cancelling wakes
// and joins that thread; it never closes the watched descriptor.
class FileWatcher final
{
public:
    using Handler = std::function<void()>;

    ~FileWatcher(); // cancels
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // Starts watching `fd`; `onEvent` runs on the watcher thread, once per
    // event. Null with `error` set when the watch cannot be set up.
    static std::unique_ptr<FileWatcher> watch(int fd, Handler onEvent, QString* error);

    // Stops the events and joins the thread; harmless when already cancelled.
    // Never call it from the handler.
    void cancel();

private:
    FileWatcher(int inotifyFd, int wakeFd, Handler onEvent);
    void run();

    int m_inotifyFd;
    int m_wakeFd;
    Handler m_onEvent;
    std::thread m_thread;
};
