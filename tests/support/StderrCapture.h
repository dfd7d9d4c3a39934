/*
 * Redirects this process's standard error into a temporary file for the capture object's lifetime,
 * so a test can read back what it wrote. The constructor saves the old descriptor and swaps the
 * file in, `text` and `lines` read the file by name, and `restore` puts the saved descriptor back.
 */
#pragma once

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <cstdio>

#include <unistd.h>

namespace TestSupport {

// Sends what this process writes to standard error into a file while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.setAutoRemove(true);
        if (!m_file.open())
            qFatal("cannot create a capture file");
        // Flush first so that text still buffered by stdio reaches the real standard error, not
        // the capture file.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(static_cast<int>(m_file.handle()), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Everything written so far, as text.
    QString text()
    {
        // Pushes stdio's buffered output into the file before a second handle reads it.
        std::fflush(stderr);
        QFile reader(m_file.fileName());
        if (!reader.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(reader.readAll());
    }
    QStringList lines() { return text().split(u'\n', Qt::SkipEmptyParts); }

private:
    void restore()
    {
        // A negative value means already restored, so destruction after a restore does nothing.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace TestSupport
