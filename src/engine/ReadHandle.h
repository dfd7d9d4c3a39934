#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// An open, read-only descriptor on a regular file. Opening never blocks and
// refuses directories, FIFOs, devices and sockets, so reading "to the end"
// always ends. Failures come back as readable French sentences.
class ReadHandle final
{
public:
    ~ReadHandle();
    ReadHandle(const ReadHandle&) = delete;
    ReadHandle& operator=(const ReadHandle&) = delete;

    // The open handle, or null with `error` set.
    static std::unique_ptr<ReadHandle> open(const QString& path, QString* error);

    // Size of the file at `path` (stat, following links), or none with `error` set.
    static std::optional<quint64> sizeAt(const QString& path, QString* error);

    int descriptor() const { return m_fd; }

    bool seek(quint64 offset, QString* error);

    // Reads from the current offset to the end of the file.
    std::optional<QByteArray> readToEnd(QString* error);

    // Reads at most `maxBytes` from the current offset (fewer at the end of the file).
    std::optional<QByteArray> read(qint64 maxBytes, QString* error);

private:
    ReadHandle(int fd, QString path);

    // Reads until `maxBytes` or the end of the file; maxBytes < 0 means no limit.
    std::optional<QByteArray> readUpTo(qint64 maxBytes, QString* error);

    int m_fd;
    QString m_path;
};
