/*
 * Wraps a read-only POSIX descriptor on a regular file and turns every failure into a French
 * sentence that names the file. `open` retries on EINTR and opens without blocking. It then checks
 * the descriptor with fstat and refuses anything that is not a regular file, closing the
 * descriptor before it returns null. The handle it returns owns the descriptor until the
 * destructor closes it. `seek`, `read` and `readToEnd` all move the same file offset, and both
 * reads go through `readUpTo`.
 */
#include "ReadHandle.h"

#include "LargeArrays.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString quotedName(const QString& path)
{
    // Only the last path component is quoted; a path with no file name, such as one ending in "/",
    // is quoted whole.
    const QString name = QFileInfo(path).fileName();
    return u"« "_s + (name.isEmpty() ? path : name) + u" »"_s;
}

QString describeOpenError(const QString& path, int code)
{
    const QString file = quotedName(path);
    switch (code) {
    case ENOENT:
        return u"Le fichier "_s + file + u" n’a pas pu être ouvert car il n’existe pas."_s;
    case EACCES:
    case EPERM:
        return u"Le fichier "_s + file
            + u" n’a pas pu être ouvert car vous n’avez pas l’autorisation de le consulter."_s;
    case ENOTDIR:
        return u"Le fichier "_s + file + u" n’a pas pu être ouvert : un élément du chemin n’est pas un dossier."_s;
    default:
        return u"Le fichier "_s + file + u" n’a pas pu être ouvert : "_s + qt_error_string(code);
    }
}

QString describeReadError(const QString& path, int code)
{
    return u"Le fichier "_s + quotedName(path) + u" n’a pas pu être lu : "_s + qt_error_string(code);
}

// Why a file of this type is refused, or empty for a regular file.
QString describeNonRegular(const QString& path, mode_t mode)
{
    const QString file = quotedName(path);
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return file + u" est un dossier, pas un fichier."_s;
    if (S_ISFIFO(mode))
        return file + u" est un tube nommé (FIFO), pas un fichier ordinaire."_s;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return file + u" est un périphérique, pas un fichier ordinaire."_s;
    if (S_ISSOCK(mode))
        return file + u" est une socket, pas un fichier ordinaire."_s;
    return file + u" n’est pas un fichier ordinaire."_s;
}

} // namespace

ReadHandle::ReadHandle(int fd, QString path)
    : m_fd(fd)
    , m_path(std::move(path))
{ }

ReadHandle::~ReadHandle()
{
    ::close(m_fd); // a failure to close is of no use to anyone here
}

std::unique_ptr<ReadHandle> ReadHandle::open(const QString& path, QString* error)
{
    // O_NONBLOCK: opening a FIFO without a writer must not wait; it is
    // refused below anyway. It changes nothing for regular files.
    const QByteArray encoded = QFile::encodeName(path);
    int fd;
    // A signal arriving during open makes it fail with EINTR, which is retried rather than
    // reported.
    do {
        fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = describeOpenError(path, errno);
        return nullptr;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        *error = describeOpenError(path, errno);
        ::close(fd);
        return nullptr;
    }
    // An empty refusal means a regular file; any other type closes the descriptor, so nothing
    // leaks on refusal.
    if (const QString refusal = describeNonRegular(path, info.st_mode); !refusal.isEmpty()) {
        *error = refusal;
        ::close(fd);
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<ReadHandle>(new ReadHandle(fd, path));
}

std::optional<quint64> ReadHandle::sizeAt(const QString& path, QString* error)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        *error = describeOpenError(path, errno);
        return std::nullopt;
    }
    return static_cast<quint64>(info.st_size);
}

bool ReadHandle::seek(quint64 offset, QString* error)
{
    // An offset above off_t's maximum would turn negative in the cast, so it is refused as EINVAL
    // before lseek sees it.
    if (offset > static_cast<quint64>(std::numeric_limits<off_t>::max())) {
        *error = describeReadError(m_path, EINVAL);
        return false;
    }
    if (::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) < 0) {
        *error = describeReadError(m_path, errno);
        return false;
    }
    return true;
}

std::optional<QByteArray> ReadHandle::readToEnd(QString* error)
{
    // -1 is the marker for no limit in readUpTo.
    return readUpTo(-1, error);
}

std::optional<QByteArray> ReadHandle::read(qint64 maxBytes, QString* error)
{
    // Negative sizes are clamped to 0 so a caller cannot ask for an unlimited read by mistake; 0
    // returns an empty array without reading.
    return readUpTo(std::max<qint64>(maxBytes, 0), error);
}

std::optional<QByteArray> ReadHandle::readUpTo(qint64 maxBytes, QString* error)
{
    // Size the buffer from what the file holds now; it still grows if the
    // file does while we read.
    qint64 expected = 64 * 1024;
    struct stat info
    {
    };
    // When lseek or fstat fails, the 64 KiB guess stands.
    const off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    if (::fstat(m_fd, &info) == 0 && position >= 0)
        expected = std::max<qint64>(static_cast<qint64>(info.st_size) - position, 0) + 1;
    if (maxBytes >= 0)
        expected = std::min(expected, maxBytes);

    // At least one byte, so the doubling below grows from a non-zero size.
    QByteArray data = LargeArrays::uninitializedBytes(std::max<qint64>(expected, 1));
    qint64 filled = 0;
    for (;;) {
        if (maxBytes >= 0 && filled >= maxBytes)
            break;
        if (filled == data.size())
            data.resize(maxBytes >= 0 ? std::min(data.size() * 2, maxBytes) : data.size() * 2);
        const ssize_t n = ::read(m_fd, data.data() + filled, static_cast<size_t>(data.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *error = describeReadError(m_path, errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        filled += n;
    }
    // The buffer may be larger than what was read; only the bytes actually filled are returned.
    data.truncate(filled);
    return data;
}
