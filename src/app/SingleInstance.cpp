#include "SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A message: magic, body length (both 32-bit big-endian), then the paths in
// the file-name encoding, each followed by a NUL (no path contains one).
constexpr quint32 messageMagic = 0x46525701; // "FRW" + protocol 1
constexpr qsizetype headerBytes = 8;
constexpr char acknowledgement = '\x06';

QByteArray encodeMessage(const QStringList& files)
{
    QByteArray body;
    for (const QString& file : files) {
        body += QFile::encodeName(file);
        body += '\0';
    }
    QByteArray message(headerBytes, Qt::Uninitialized);
    qToBigEndian<quint32>(messageMagic, message.data());
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), message.data() + 4);
    return message + body;
}

// Only the user's own processes may hand files over.
bool peerIsSameUser(const QLocalSocket* socket)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    const auto descriptor = static_cast<int>(socket->socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
{ }

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::defaultSocketPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u"/ferrowick.socket"_s;
}

SingleInstance::Role SingleInstance::start(const QStringList& files)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (handOver(files))
            return Role::handedOver;
        // Nobody answers: a socket file left by a crashed program goes away.
        QLocalServer::removeServer(m_socketPath);
        if (listen())
            return Role::primary;
        // Another launch started listening meanwhile: hand over to it.
    }
    return Role::standalone;
}

bool SingleInstance::handOver(const QStringList& files)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(encodeMessage(files));
    if (!socket.waitForBytesWritten(acknowledgeTimeoutMs))
        return false;
    // The running program may be busy; once the message is written it will
    // read it, so a late acknowledgement still counts as handed over.
    socket.waitForReadyRead(acknowledgeTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    auto server = std::make_unique<QLocalServer>(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath))
        return false;
    m_server = server.release();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket)) {
            socket->abort();
            continue;
        }
        // A launch that never finishes its message is dropped.
        QTimer::singleShot(acknowledgeTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        if (socket->bytesAvailable() > 0)
            readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket* socket)
{
    if (socket->bytesAvailable() < headerBytes)
        return; // wait for the rest
    const QByteArray header = socket->peek(headerBytes);
    const quint32 magic = qFromBigEndian<quint32>(header.constData());
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 4);
    if (magic != messageMagic || length > maximumMessageBytes) {
        socket->disconnect(this);
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < headerBytes + length)
        return;
    socket->disconnect(this);
    socket->skip(headerBytes);
    const QByteArray body = socket->read(length);
    QStringList files;
    for (const QByteArray& name : body.split('\0')) {
        if (!name.isEmpty())
            files.append(QFile::decodeName(name));
    }
    socket->write(&acknowledgement, 1);
    socket->flush();
    socket->disconnectFromServer();
    if (!m_ready) {
        m_waiting.append(files);
        return;
    }
    emit filesReceived(files);
}

void SingleInstance::setReady()
{
    if (m_ready)
        return;
    m_ready = true;
    // A receiver may run the event loop: take each list off before it goes.
    while (!m_waiting.isEmpty())
        emit filesReceived(m_waiting.takeFirst());
}
