#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

// One running program per user: the first launch listens on a local socket
// in the user's runtime folder; a later launch hands its files to it and
// exits. A socket left behind by a program that crashed is replaced.
// Files handed over while the program still starts (its event loop may run
// then, e.g. while the credential store answers) are kept until setReady().
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        primary, // this process listens and receives later launches' files
        handedOver, // the running program took the files: exit now
        standalone, // no socket could be used: run on our own
    };

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // In $XDG_RUNTIME_DIR (a folder only the user can enter).
    static QString defaultSocketPath();

    // Hands `files` (absolute paths) to a running program, or becomes the one.
    Role start(const QStringList& files);
    // The program can take files now: those kept meanwhile are delivered at
    // once, in their order, and later ones as they come.
    void setReady();
    const QString& socketPath() const { return m_socketPath; }

    static constexpr int connectTimeoutMs = 1000;
    static constexpr int acknowledgeTimeoutMs = 5000;
    static constexpr qint64 maximumMessageBytes = 1 << 20;

signals:
    // Files handed over by a later launch, in its order (maybe none); only
    // once ready.
    void filesReceived(const QStringList& files);

private:
    bool handOver(const QStringList& files);
    bool listen();
    void acceptConnections();
    void readMessage(QLocalSocket* socket);

    QString m_socketPath;
    QLocalServer* m_server = nullptr;
    bool m_ready = false;
    QList<QStringList> m_waiting;
};
