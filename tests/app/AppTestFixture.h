#pragma once

// Shared by the app tests: a view model on throwaway settings, and a capture
// of this process's standard error.

#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "ServerPasswordStore.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <memory>

#include <unistd.h>

namespace AppTest {

// A LogViewModel of its own: settings in a temporary INI file, passwords
// under a service name used by no one else.
struct ViewModelFixture
{
    std::unique_ptr<QTemporaryDir> dir = TestSupport::makeTempDir();
    PreferenceStore preferences { dir->filePath(QStringLiteral("settings.conf")) };
    ServerPasswordStore passwords { QStringLiteral("ferrowick-app-test-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces),
        std::chrono::seconds(2) };
    LogViewModel viewModel { preferences, passwords };

    QString writeLog(const QString& name, const QByteArray& bytes) const
    {
        const QString path = dir->filePath(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }
};

// Sends what this process writes to standard error into a file while it lives.
class StderrCapture
{
public:
    StderrCapture()
    {
        m_file.setAutoRemove(true);
        if (!m_file.open())
            qFatal("cannot create a capture file");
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

// A tiny HTTP server on 127.0.0.1 that answers every request with one canned
// response, for the update feed.
class LocalHttpFeed
{
public:
    LocalHttpFeed()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("cannot listen on 127.0.0.1");
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
        m_clock.start();
    }

    void respond(int status, const QByteArray& body, const QByteArray& contentType = "application/json")
    {
        m_status = status;
        m_body = body;
        m_contentType = contentType;
    }

    QString url(const QString& path = QStringLiteral("/feed.json")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    int requestCount() const { return m_requests; }
    // Milliseconds from this object's creation to the first request, or -1.
    qint64 firstRequestAt() const { return m_firstRequestAt; }
    const QByteArray& lastRequest() const { return m_lastRequest; }

private:
    void serve(QTcpSocket* socket)
    {
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            *request += socket->readAll();
            if (!request->contains("\r\n\r\n"))
                return;
            ++m_requests;
            if (m_firstRequestAt < 0)
                m_firstRequestAt = m_clock.elapsed();
            m_lastRequest = *request;
            QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) + " Status\r\n";
            reply += "Content-Type: " + m_contentType + "\r\n";
            reply += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
            reply += "Connection: close\r\n\r\n";
            reply += m_body;
            socket->write(reply);
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QElapsedTimer m_clock;
    int m_status = 200;
    QByteArray m_body = "{}";
    QByteArray m_contentType = "application/json";
    int m_requests = 0;
    qint64 m_firstRequestAt = -1;
    QByteArray m_lastRequest;
};

} // namespace AppTest
