/*
 * Keeps the registered defaults in one ordered table. From that table it builds, once each, a
 * lookup by key and the list of keys in table order.
 */
#include "DefaultSettings.h"

namespace {

struct Entry
{
    // The key is held by reference to a PreferenceKeys constant, so each entry needs that global
    // to stay alive.
    const QString& key;
    QVariant value;
};

const QList<Entry>& table()
{
    // The function-local static builds the table on the first call, and every later call returns
    // that same table.
    static const QList<Entry> entries = {
        { PreferenceKeys::colorFatal, QStringLiteral("#FF3B30") },
        { PreferenceKeys::colorError, QStringLiteral("#FF3B30") },
        { PreferenceKeys::colorWarning, QStringLiteral("#FF9500") },
        { PreferenceKeys::colorNotice, QStringLiteral("#FFD60A") },
        { PreferenceKeys::colorDeprecated, QStringLiteral("#F4C361") },
        { PreferenceKeys::colorInfo, QStringLiteral("#0A84FF") },
        { PreferenceKeys::colorDebug, QStringLiteral("#8E8E93") },
        { PreferenceKeys::colorDate, QStringLiteral("#0A84FF") },
        { PreferenceKeys::colorArrayDump, QStringLiteral("#BF5AF2") },
        { PreferenceKeys::wrapDefault, true },
        { PreferenceKeys::fontDefault, 13.0 },
        { PreferenceKeys::defaultFolder, QString() },
    };
    return entries;
}

} // namespace

const QHash<QString, QVariant>& defaultSettings()
{
    static const QHash<QString, QVariant> settings = [] {
        QHash<QString, QVariant> result;
        // insert overwrites, so a key listed twice would keep its last value, while the key list
        // would hold it twice.
        for (const Entry& entry : table())
            result.insert(entry.key, entry.value);
        return result;
    }();
    return settings;
}

const QList<QString>& defaultSettingKeys()
{
    static const QList<QString> keys = [] {
        QList<QString> result;
        for (const Entry& entry : table())
            result.append(entry.key);
        return result;
    }();
    return keys;
}
