#include "PreferenceStore.h"

#include <QStandardPaths>

PreferenceStore& PreferenceStore::standard()
{
    static PreferenceStore store(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Ferrowick/Ferrowick.conf"));
    return store;
}

PreferenceStore::PreferenceStore(const QString& iniPath, QObject* parent)
    : PreferenceStore(std::make_unique<QSettings>(iniPath, QSettings::IniFormat), parent)
{
}

PreferenceStore::PreferenceStore(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
{
}

PreferenceStore::~PreferenceStore() = default;

void PreferenceStore::registerDefaults(const QHash<QString, QVariant>& defaults)
{
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariant PreferenceStore::value(const QString& key) const
{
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
    m_settings->setValue(key, value);
    m_settings->sync(); // on disk at once: a crash loses nothing
    emit changed(key);
}

void PreferenceStore::remove(const QString& key)
{
    m_settings->remove(key);
    m_settings->sync();
    emit changed(key);
}

void PreferenceStore::sync()
{
    m_settings->sync();
}
