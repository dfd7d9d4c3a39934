/*
 * Small file and timing helpers shared by the tests. Setup failures call qFatal and stop the whole
 * test run rather than failing one test. `readFile` is the exception and returns empty bytes on
 * error.
 */
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {

std::unique_ptr<QTemporaryDir> makeTempDir()
{
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid())
        qFatal("cannot create a temporary folder");
    return dir;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void appendFile(const QString& path, const QByteArray& bytes)
{
    // The file is created when absent, and each write lands at its current end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        qFatal("cannot append to %s", qPrintable(path));
    qsizetype written = 0;
    // Loops so that short writes still deliver every byte.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        // Zero is fatal too; otherwise a write making no progress would loop forever.
        if (n <= 0)
            qFatal("write failed on %s", qPrintable(path));
        written += n;
    }
    ::close(fd);
}

void spin(std::chrono::milliseconds duration)
{
    // Events are processed while waiting, so queued timers and signals fire.
    QTest::qWait(static_cast<int>(duration.count()));
}

QString sourcePath(const QString& relative)
{
    // When the variable is unset the result is "/" followed by `relative`.
    return QString::fromLocal8Bit(qgetenv("FERROWICK_SOURCE_DIR")) + QLatin1Char('/') + relative;
}

} // namespace TestSupport
