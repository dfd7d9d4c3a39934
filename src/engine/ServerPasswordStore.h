#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

namespace QKeychain {
class Job;
}

// Server passwords in the Secret Service (QtKeychain), one entry per server id,
// labelled with the server's name for keyring managers ("Ferrowick — name").
// Every call waits for the store once, within a bound, so a missing or locked
// store never hangs the program. When a wait runs out, the store counts as not
// answering: later calls fail at once, without waiting, until it answers one
// of the requests left behind; then `answering` is emitted.
class ServerPasswordStore final : public QObject
{
    Q_OBJECT
public:
    explicit ServerPasswordStore(QString service = QStringLiteral("Ferrowick"),
        std::chrono::milliseconds timeout = std::chrono::seconds(2), QObject* parent = nullptr);
    ~ServerPasswordStore() override;

    static ServerPasswordStore& standard();

    // What one read learnt. An id in neither set is unknown: the store failed
    // or did not answer in time, which says nothing of its entry.
    struct Reads
    {
        QHash<QUuid, QString> found; // the entries read
        QSet<QUuid> absent; // the store answered that there is no entry
    };
    // Reads several entries at once, within one bounded wait.
    Reads read(const QList<QUuid>& ids);
    // The entry; none when there is none or it cannot be read.
    std::optional<QString> password(const QUuid& id);

    // One change of an entry: the new text, or none to remove the entry, and
    // the name of its server for the entry's label.
    struct Change
    {
        QUuid id;
        std::optional<QString> password;
        QString serverName;
    };
    // Makes the changes within one bounded wait; gives the ids whose change
    // the store confirmed (a removal of an entry that was not there counts).
    // The label of a written entry is set after it, at best: look-ups go by id.
    QSet<QUuid> apply(const QList<Change>& changes);
    // Labels the entries of these ids with their servers' names (an entry
    // written before labels, a server renamed), their passwords untouched;
    // at best, like apply's.
    void relabel(const QHash<QUuid, QString>& serverNames);
    bool setPassword(const QUuid& id, const QString& password, const QString& serverName = {});
    bool removePassword(const QUuid& id);

    // The label of the entry of a server of that name.
    static QString entryLabel(const QString& serverName);

    // False from a wait that ran out until the store answers again.
    bool isAnswering() const { return m_answering; }
    // True while a call waits for the store (the event loop runs meanwhile).
    bool isWaiting() const { return m_waiting; }

signals:
    // The store answered again after a wait had run out.
    void answering();

private:
    // Starts the jobs and waits until all have finished or the bound has
    // passed; `onFinished` runs for each job that finishes in time.
    void runJobs(const QList<QKeychain::Job*>& jobs, const std::function<void(QKeychain::Job*)>& onFinished);
    void lateJobFinished(QKeychain::Job* job);
    // Sets the labels of written entries over D-Bus, within one bounded wait
    // (QtKeychain labels each entry with the service name only).
    void labelEntries(const QHash<QUuid, QString>& labels);

    QString m_service;
    std::chrono::milliseconds m_timeout;
    bool m_answering = true;
    bool m_waiting = false;
    bool m_answeredDuringWait = false;
};
