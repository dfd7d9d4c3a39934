#include "PreferenceStore.h"

#include "ConsoleLine.h"
#include "IniDataValues.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

// Takes group and other access away from an existing file (0644 becomes 0600;
// a file the user made read-only stays read-only).
void restrictToOwner(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status
    {
    };
    if (::stat(native.constData(), &status) != 0)
        return;
    const mode_t mode = status.st_mode & 07777;
    if ((mode & ~S_IRWXU) != 0)
        ::chmod(native.constData(), mode & S_IRWXU);
}

QString reasonForError(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return u"écriture refusée (fichier ou dossier en lecture seule)"_s;
    case EROFS:
        return u"système de fichiers en lecture seule"_s;
    case ENOSPC:
    case EDQUOT:
        return u"disque plein"_s;
    case EFBIG:
        return u"taille de fichier maximale atteinte"_s;
    case ENOENT:
    case ENOTDIR:
        return u"dossier introuvable"_s;
    default:
        return u"erreur d’écriture (code %1)"_s.arg(error);
    }
}

// QSettings only says that a write failed; the system says why: the file
// itself, then a scratch file filled next to it.
QString writeFailureReason(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (QFileInfo::exists(path)) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return reasonForError(errno);
        ::close(fd);
    }
    const QByteArray probePath = QFile::encodeName(QFileInfo(path).absolutePath()) + "/.Ferrowick-write-probe";
    const int fd = ::open(probePath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, ownerOnly);
    if (fd < 0)
        return reasonForError(errno);
    static const std::array<char, 4096> filler {};
    const ssize_t written = ::write(fd, filler.data(), filler.size());
    const int writeError = errno;
    ::close(fd);
    ::unlink(probePath.constData());
    if (written < 0)
        return reasonForError(writeError);
    if (written < static_cast<ssize_t>(filler.size()))
        return reasonForError(ENOSPC);
    return u"erreur d’écriture"_s;
}

} // namespace

PreferenceStore& PreferenceStore::standard()
{
    static PreferenceStore store(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Ferrowick/Ferrowick.conf"));
    return store;
}

PreferenceStore::PreferenceStore(const QString& iniPath, QObject* parent)
    : PreferenceStore(std::make_unique<QSettings>(iniPath, QSettings::IniFormat), parent)
{ }

PreferenceStore::PreferenceStore(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
    readDataAsTyped();
}

void PreferenceStore::readDataAsTyped()
{
    QFile file(m_settings->fileName());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QHash<QString, IniDataValues::Value> values = IniDataValues::read(file.readAll());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Only where both readings agree on everything but raw UTF-8.
        const QVariant read = m_settings->value(it.key());
        if (it->asTyped != it->asQtReads && read.typeId() == QMetaType::QByteArray
            && read.toByteArray() == it->asQtReads)
            m_dataAsTyped.insert(it.key(), it->asTyped);
    }
}

PreferenceStore::~PreferenceStore() = default;

void PreferenceStore::registerDefaults(const QHash<QString, QVariant>& defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

void PreferenceStore::keepDataAsTyped()
{
    // QSettings writes every value it holds: those it read otherwise than
    // typed go with the write as they were typed.
    for (auto it = m_dataAsTyped.cbegin(); it != m_dataAsTyped.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    m_dataAsTyped.clear();
}

QVariant PreferenceStore::value(const QString& key) const
{
    if (const auto typed = m_dataAsTyped.constFind(key); typed != m_dataAsTyped.cend())
        return *typed;
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

bool PreferenceStore::contains(const QString& key) const
{
    return m_settings->contains(key);
}

QString PreferenceStore::string(const QString& key) const
{
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::QString:
        return stored.toString();
    case QMetaType::Bool: // INI files give "true" back as a Bool
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return stored.toString(); // numbers and Booleans answer as their text
    default:
        return QString();
    }
}

bool PreferenceStore::boolValue(const QString& key) const
{
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::Bool:
        return stored.toBool();
    case QMetaType::QString: {
        // INI files hold every value as text: "true" after a round trip.
        const QString text = stored.toString().trimmed();
        if (text.compare(u"true", Qt::CaseInsensitive) == 0 || text.compare(u"yes", Qt::CaseInsensitive) == 0)
            return true;
        bool isNumber = false;
        const double number = text.toDouble(&isNumber);
        return isNumber && number != 0.0;
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return stored.toDouble() != 0.0;
    default:
        return false;
    }
}

double PreferenceStore::doubleValue(const QString& key) const
{
    const QVariant stored = value(key);
    switch (stored.typeId()) {
    case QMetaType::QString: {
        bool isNumber = false;
        const double number = stored.toString().trimmed().toDouble(&isNumber);
        return isNumber ? number : 0.0;
    }
    case QMetaType::Bool:
        return stored.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return stored.toDouble();
    default:
        return 0.0;
    }
}

QByteArray PreferenceStore::data(const QString& key) const
{
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QByteArray ? stored.toByteArray() : QByteArray();
}

void PreferenceStore::setValue(const QString& key, const QVariant& value)
{
    m_dataAsTyped.remove(key);
    keepDataAsTyped();
    m_settings->setValue(key, value);
    writeToDisk(); // on disk at once: a crash loses nothing
    emit changed(key);
}

void PreferenceStore::remove(const QString& key)
{
    m_dataAsTyped.remove(key);
    keepDataAsTyped();
    m_settings->remove(key);
    writeToDisk();
    emit changed(key);
}

void PreferenceStore::sync()
{
    writeToDisk();
}

bool PreferenceStore::writeUnsaved()
{
    if (m_writeFailed)
        writeToDisk();
    return !m_writeFailed;
}

void PreferenceStore::writeToDisk()
{
    const QString path = m_settings->fileName();
    restrictToOwner(path); // the new file takes the mode of the one it replaces
    // The file when it is new, its lock and temporary files, and a folder
    // created for it: owner only. The mask is the process's; a file another
    // thread creates meanwhile is only made more private.
    const mode_t previousMask = ::umask(S_IRWXG | S_IRWXO);
    if (m_writeFailed) {
        // A QSettings keeps its first error for good: a new one, made while
        // the old one still holds the values not written yet (they share
        // them), tells whether this write reaches the disk.
        m_settings = std::make_unique<QSettings>(path, m_settings->format());
    }
    m_settings->sync();
    ::umask(previousMask);
    const bool failedBefore = std::exchange(m_writeFailed, m_settings->status() != QSettings::NoError);
    if (!m_writeFailed) {
        m_lastWriteFailure.clear();
        return;
    }
    m_lastWriteFailure
        = u"Les réglages n’ont pas pu être enregistrés dans « "_s + path + u" » : "_s + writeFailureReason(path) + u'.';
    if (failedBefore)
        return;
    // The values stay in memory (QSettings keeps what it could not write and
    // tries again at the next write); the user hears of it once per run of
    // failures.
    const QString message
        = m_lastWriteFailure + u" Les modifications restent valables jusqu’à la fermeture de Ferrowick."_s;
    ConsoleLine::write(u"⚠️ "_s + message);
    emit writeFailed(message);
}
