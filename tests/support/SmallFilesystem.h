#pragma once

// A real filesystem of a few KiB (tmpfs) mounted on a temporary folder, to
// fill up as a full disk. Mounting needs root: the mount lives in a mount
// namespace of this test's main thread only, so nothing outlives the test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace TestSupport {

class SmallFilesystem
{
public:
    explicit SmallFilesystem(int kibibytes)
    {
        if (!m_dir.isValid() || ::geteuid() != 0 || !privateMounts())
            return;
        const QByteArray options = "size=" + QByteArray::number(kibibytes) + "k,mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallFilesystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallFilesystem(const SmallFilesystem&) = delete;
    SmallFilesystem& operator=(const SmallFilesystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free byte with one file; true when the disk is full.
    bool fill()
    {
        const int fd
            = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Byte by byte: the last page is filled too.
        const char byte = 'x';
        while (::write(fd, &byte, 1) == 1) { }
        const int error = errno;
        ::close(fd);
        return error == ENOSPC;
    }
    // Frees the space that `fill` took.
    void free() { QFile::remove(fillerPath()); }

private:
    QString fillerPath() const { return m_dir.filePath(QStringLiteral(".filler")); }

    static bool privateMounts()
    {
        static const bool done
            = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        return done;
    }

    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace TestSupport
