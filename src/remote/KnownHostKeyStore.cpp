/*
 * Records and checks SSH host keys in a known_hosts-style text file with one "host type base64"
 * line per key. hostField turns a host and port into the first field of a line: lower-cased, in
 * ASCII form, and bracketed with the port unless the port is 22. check holds the process-wide
 * mutex and an exclusive flock across the whole read, compare and append. A key that is already
 * listed is Known, a host listed only with other keys is Changed, and an unlisted host has its key
 * appended and gets Recorded. recordedKeys reads the same lines under the mutex and a shared lock.
 */
#include "KnownHostKeyStore.h"

#include "UniqueFd.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Threads of this process take the mutex; other processes are kept out by flock.
std::mutex& fileMutex()
{
    // A function-local static is built on first use, and every caller in the process gets the same
    // mutex.
    static std::mutex mutex;
    return mutex;
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

std::optional<QByteArray> readAll(int fd)
{
    // Rewinds first, so the whole file is read whatever the descriptor's position was.
    if (::lseek(fd, 0, SEEK_SET) < 0)
        return std::nullopt;
    QByteArray bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried instead of being treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

bool appendAll(int fd, const QByteArray& bytes)
{
    // Seeks to the end so the new line goes after everything that was just read.
    if (::lseek(fd, 0, SEEK_END) < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes also counts as failure, so the loop cannot spin without making
        // progress.
        if (n <= 0)
            return false;
        written += n;
    }
    // The data is synced to disk before the key is reported as Recorded.
    return ::fdatasync(fd) == 0;
}

QList<KnownHostKeyStore::Key> keysFor(const QByteArray& contents, const QByteArray& field)
{
    QList<KnownHostKeyStore::Key> keys;
    for (const QByteArray& line : contents.split('\n')) {
        // simplified trims the ends, including a trailing carriage return, and collapses runs of
        // whitespace, so split(' ') below gives clean fields.
        const QByteArray simplified = line.simplified();
        // Comments, and marker lines (@cert-authority, @revoked) that we never write.
        if (simplified.isEmpty() || simplified.startsWith('#') || simplified.startsWith('@'))
            continue;
        const QList<QByteArray> fields = simplified.split(' ');
        // A line needs the host, type and key fields; anything after the third field is ignored.
        if (fields.size() < 3)
            continue;
        // The host patterns are split on commas and compared exactly after lower-casing, so a line
        // starting "alpha,beta" matches the field "beta"; wildcards and hashed names never match.
        const QList<QByteArray> patterns = fields.at(0).split(',');
        const bool matches = std::any_of(
            patterns.begin(), patterns.end(), [&](const QByteArray& pattern) { return pattern.toLower() == field; });
        if (matches)
            keys.append({ fields.at(1), fields.at(2) });
    }
    return keys;
}

bool onlyChars(const QByteArray& text, const char* extra)
{
    // Empty text is rejected, so an empty host or key never passes.
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        // The separate check for '\0' is needed because strchr also finds the string's terminating
        // zero.
        if (!alnum && (c == '\0' || !std::strchr(extra, c)))
            return false;
    }
    return true;
}

} // namespace

KnownHostKeyStore::KnownHostKeyStore(QString filePath)
    : m_filePath(std::move(filePath))
{
}

QString KnownHostKeyStore::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/Ferrowick/known_hosts"_s;
}

QByteArray KnownHostKeyStore::hostField(const QString& host, quint16 port)
{
    bool ascii = true;
    for (const QChar c : host)
        ascii = ascii && c.unicode() < 0x80;
    // Non-ASCII names are turned into their ASCII-compatible (punycode) form, so one host always
    // maps to the same field.
    const QByteArray name = ascii ? host.toLatin1().toLower() : QUrl::toAce(host).toLower();
    // Names and addresses only: anything else could break the line format.
    if (!onlyChars(name, ".-_:%"))
        return {};
    // Port 22 uses the bare name; for example "Server.Lan" on port 2222 becomes
    // "[server.lan]:2222".
    if (port == 22)
        return name;
    return '[' + name + "]:" + QByteArray::number(port);
}

QString KnownHostKeyStore::fingerprint(const Key& key)
{
    // SHA-256 of the decoded key blob, in unpadded base64 after a "SHA256:" prefix, the form
    // OpenSSH shows.
    const QByteArray blob = QByteArray::fromBase64(key.base64);
    const QByteArray digest = QCryptographicHash::hash(blob, QCryptographicHash::Sha256);
    return u"SHA256:"_s + QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
}

QList<KnownHostKeyStore::Key> KnownHostKeyStore::recordedKeys(const QString& host, quint16 port) const
{
    const QByteArray field = hostField(host, port);
    // A host that cannot be written as a field has no recorded keys.
    if (field.isEmpty())
        return {};
    std::lock_guard guard(fileMutex());
    UniqueFd fd(::open(QFile::encodeName(m_filePath).constData(), O_RDONLY | O_CLOEXEC));
    // A missing or unreadable file gives an empty list, the same as a host with no entry.
    if (!fd)
        return {};
    ::flock(fd.get(), LOCK_SH);
    const std::optional<QByteArray> contents = readAll(fd.get());
    return contents ? keysFor(*contents, field) : QList<Key> {};
}

KnownHostKeyStore::Check KnownHostKeyStore::check(const QString& host, quint16 port, const Key& key) const
{
    const QByteArray field = hostField(host, port);
    if (field.isEmpty())
        return { Verdict::Failed, u"le nom d’hôte « %1 » ne peut pas être enregistré avec sa clé"_s.arg(host) };
    // The type and key are checked before the file is touched, so a space or newline in either
    // cannot add a malformed line.
    if (!onlyChars(key.type, "-.@") || !onlyChars(key.base64, "+/="))
        return { Verdict::Failed, u"clé d’hôte illisible présentée par %1 (port %2)"_s.arg(host).arg(port) };

    std::lock_guard guard(fileMutex());
    const QString folder = QFileInfo(m_filePath).absolutePath();
    // A new folder is made readable by the owner only.
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder))
            return { Verdict::Failed, u"impossible de créer le dossier %1"_s.arg(folder) };
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // The file is created if missing, with owner-only permissions.
    UniqueFd fd(::open(QFile::encodeName(m_filePath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd)
        return { Verdict::Failed, u"impossible d’ouvrir %1 : %2"_s.arg(m_filePath, systemError(errno)) };
    if (::flock(fd.get(), LOCK_EX) < 0)
        return { Verdict::Failed, u"impossible de verrouiller %1 : %2"_s.arg(m_filePath, systemError(errno)) };
    const std::optional<QByteArray> contents = readAll(fd.get());
    if (!contents)
        return { Verdict::Failed, u"impossible de lire %1 : %2"_s.arg(m_filePath, systemError(errno)) };

    const QList<Key> recorded = keysFor(*contents, field);
    // A host may have several lines; matching any of them is enough.
    if (recorded.contains(key))
        return { Verdict::Known, {} };
    // Only the first recorded key is quoted in the message, next to the presented key, both as
    // fingerprints.
    if (!recorded.isEmpty()) {
        const Key& first = recorded.first();
        return { Verdict::Changed,
            u"la clé d’hôte de %1 (port %2) ne correspond pas à celle enregistrée : connexion abandonnée "
            u"(clé présentée : %3 %4 ; clé enregistrée : %5 %6). Si le serveur a vraiment changé de clé, "
            u"retirez son entrée de %7."_s.arg(host)
                .arg(port)
                .arg(QString::fromLatin1(key.type), fingerprint(key), QString::fromLatin1(first.type),
                    fingerprint(first), m_filePath) };
    }

    QByteArray line;
    // If the file does not end with a newline, one is written first, so the new entry does not run
    // on from the last line.
    if (!contents->isEmpty() && !contents->endsWith('\n'))
        line += '\n';
    line += field + ' ' + key.type + ' ' + key.base64 + '\n';
    if (!appendAll(fd.get(), line))
        return { Verdict::Failed,
            u"impossible d’enregistrer la clé d’hôte dans %1 : %2"_s.arg(m_filePath, systemError(errno)) };
    ::fchmod(fd.get(), 0600);
    // The mutex and the lock are released when guard and fd go out of scope after this return.
    return { Verdict::Recorded, {} };
}
