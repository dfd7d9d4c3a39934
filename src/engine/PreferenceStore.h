#pragma once

#include <QHash>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

// The user defaults domain: QSettings for the user's values, plus an in-memory
// registration domain that answers for keys the user never set (never written).
// `changed` is emitted after every write made through this object.
// The file and its lock and temporary files are the owner's only (0600): it may
// hold a legacy clear-text password and the server list. A write that does not
// reach the disk keeps its value in memory for the session, is written again
// with the next write, and is reported by `writeFailed`: the first failure,
// and again the first one after a write that succeeded.
// Data values typed into the file by hand are read from the file's own
// bytes, so that raw UTF-8 of any script comes through as typed (QSettings
// would keep one byte per character); the next write puts them back in
// QSettings' escaped form, which reads the same.
class PreferenceStore final : public QObject
{
    Q_OBJECT
public:
    // The user's settings (~/.config/Ferrowick/Ferrowick.conf, or under XDG_CONFIG_HOME).
    static PreferenceStore& standard();

    // A store backed by the given INI file (tests).
    explicit PreferenceStore(const QString& iniPath, QObject* parent = nullptr);
    ~PreferenceStore() override;

    // Adds registered defaults; never overwrites the user's values, never written.
    void registerDefaults(const QHash<QString, QVariant>& defaults);

    // The user's value, else the registered default, else an invalid QVariant.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const; // user value present
    QString string(const QString& key) const; // empty when not a string
    bool boolValue(const QString& key) const; // false when absent
    double doubleValue(const QString& key) const; // 0 when absent or not a number
    QByteArray data(const QString& key) const;

    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();

    // Writes again what earlier writes could not (before quitting): true
    // when everything is on disk. A failure again is not signalled again.
    bool writeUnsaved();

    QString fileName() const { return m_settings->fileName(); }
    // Whether the last write of this store failed (reported by `writeFailed`).
    bool hasFailedToWrite() const { return m_writeFailed; }
    // The sentence that names the file and the reason of the last failed
    // write; empty after a write that succeeded.
    const QString& lastWriteFailure() const { return m_lastWriteFailure; }

signals:
    void changed(const QString& key);
    // A write that failed: a sentence naming the file and the reason, for
    // the user (also written to standard error). Emitted once per run of
    // failures: not again until a write has succeeded.
    void writeFailed(const QString& message);

private:
    PreferenceStore(std::unique_ptr<QSettings> settings, QObject* parent);
    void readDataAsTyped();
    void keepDataAsTyped();
    void writeToDisk();

    std::unique_ptr<QSettings> m_settings;
    QHash<QString, QVariant> m_registered;
    // Data values as typed in the file, where QSettings read them otherwise;
    // handed to QSettings with the next write.
    QHash<QString, QByteArray> m_dataAsTyped;
    bool m_writeFailed = false;
    QString m_lastWriteFailure;
};
