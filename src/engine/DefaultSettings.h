/*
 * Names every stored preference key in one place and declares the accessors for the registered
 * defaults. Only the twelve prefs.* keys have entries in the default table; the favourites, remote
 * servers, pending password removals and start tab have none.
 */
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

namespace PreferenceKeys {
inline const QString colorFatal = QStringLiteral("prefs.color.fatal");
inline const QString colorError = QStringLiteral("prefs.color.error");
inline const QString colorWarning = QStringLiteral("prefs.color.warning");
inline const QString colorNotice = QStringLiteral("prefs.color.notice");
inline const QString colorDeprecated = QStringLiteral("prefs.color.deprecated");
inline const QString colorInfo = QStringLiteral("prefs.color.info");
inline const QString colorDebug = QStringLiteral("prefs.color.debug");
inline const QString colorDate = QStringLiteral("prefs.color.date");
inline const QString colorArrayDump = QStringLiteral("prefs.color.arraydump");
inline const QString wrapDefault = QStringLiteral("prefs.wrap.default");
inline const QString fontDefault = QStringLiteral("prefs.font.default");
inline const QString defaultFolder = QStringLiteral("prefs.default.folder");
// The keys from here on have no registered default, so lookups in defaultSettings find nothing for
// them.
inline const QString favorites = QStringLiteral("Favorites");
inline const QString remoteServers = QStringLiteral("RemoteServers");
// Ids of deleted servers whose password entries are still to be removed.
inline const QString serverPasswordsToRemove = QStringLiteral("RemoteServerPasswordsToRemove");
inline const QString startTab = QStringLiteral("startTab");
} // namespace PreferenceKeys

// The twelve registered defaults, built once.
const QHash<QString, QVariant>& defaultSettings();
// Their keys in table order.
const QList<QString>& defaultSettingKeys();
