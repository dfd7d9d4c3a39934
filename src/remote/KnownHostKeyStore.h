#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The SSH host keys seen so far, one per host and port, in an OpenSSH
// known_hosts file of our own ("[host]:port type key", the bare host for port
// 22; mode 0600). Trust on first use: the first key seen for a host and port is
// recorded, any other key later is refused and the recorded one stays.
// Safe to use from several threads and processes at once.
class KnownHostKeyStore {
public:
    struct Key {
        QByteArray type; // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
        QByteArray base64; // the public key blob as in a .pub file
        friend bool operator==(const Key&, const Key&) = default;
    };

    enum class Verdict {
        Known, // the recorded key
        Recorded, // first key for this host and port, now recorded
        Changed, // another key than the recorded one
        Failed, // the file could not be read or written
    };

    struct Check {
        Verdict verdict = Verdict::Failed;
        QString message; // readable French reason when Changed or Failed
    };

    explicit KnownHostKeyStore(QString filePath = defaultFilePath());

    // <data folder>/Ferrowick/known_hosts (XDG_DATA_HOME on Linux).
    static QString defaultFilePath();
    const QString& filePath() const { return m_filePath; }

    // Accepts the recorded key, records the first one, refuses any other.
    Check check(const QString& host, quint16 port, const Key& key) const;

    // Keys recorded for a host and port, in file order; none when the file is missing.
    QList<Key> recordedKeys(const QString& host, quint16 port) const;

    // The host field of the file for a host and port, or empty for a host
    // text that cannot be written there.
    static QByteArray hostField(const QString& host, quint16 port);

    // "SHA256:..." as OpenSSH prints it.
    static QString fingerprint(const Key& key);

private:
    QString m_filePath;
};
