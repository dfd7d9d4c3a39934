#pragma once

// Shared by the app tests: a view model on throwaway settings, and a capture
// of this process's standard error.

#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "ServerPasswordStore.h"
#include "support/StderrCapture.h"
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

using StderrCapture = TestSupport::StderrCapture;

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
