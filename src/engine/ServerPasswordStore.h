#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <functional>
#include <optional>

class QDBusObjectPath;
class QDBusPendingCall;
class QDBusVariant;
class QDeadlineTimer;

namespace QKeychain {
class Job;
}

// Server passwords in the Secret Service (QtKeychain), one entry per server id,
// labelled with the server's name for keyring managers ("Ferrowick — name").
// Every call waits for the store once, within a bound, so a missing or locked
// store never hangs the program. When a wait runs out, the store counts as not
// answering: later calls fail at once, without waiting, until it answers one
// of the requests left behind; then `answering` is emitted.
// Entries in a locked keyring are left alone (neither read, written nor
// removed: their state is unknown), and the keyring is asked to unlock once
// in the life of the store: a declined prompt is not shown again. `answering`
// is also emitted when the Secret Service appears on the bus, when it unlocks
// at our request, and when a keyring changes after a locked one was met.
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
    // The store answers again: after a wait had run out, on the Secret
    // Service's arrival, or on an unlock of a keyring that was met locked.
    void answering();

private slots:
    // Signals of the Secret Service (QtDBus connects them by slot name).
    void collectionChanged(const QDBusObjectPath& collection);
    void unlockPromptCompleted(bool dismissed, const QDBusVariant& result);

private:
    // What the Secret Service says of entries before a job may touch them:
    // those in a locked keyring, those it has none of, and whether the
    // keyring where new entries go is locked.
    struct Locks
    {
        QSet<QUuid> locked;
        QSet<QUuid> absent;
        bool defaultLocked = false;
        QStringList lockedObjects; // to unlock
    };
    // Asks the Secret Service within the deadline; none when it stayed
    // silent (the store then counts as not answering). Nothing is known of
    // a Secret Service that is not on the bus: the jobs find out themselves.
    std::optional<Locks> probeLocks(const QList<QUuid>& ids, bool forWrites, const QDeadlineTimer& deadline);
    // Waits for D-Bus calls until the deadline; false when some are still
    // unanswered (their late answer ends the silence).
    bool waitForCalls(const QList<QDBusPendingCall>& calls, const QDeadlineTimer& deadline);
    // Remembers that locked entries were left alone, and asks once for the
    // keyring to be unlocked.
    void leaveLocked(const Locks& locks);
    void serviceAppeared();
    // Watches the Secret Service once the session bus is connected.
    void checkBus();
    // Waits for the session bus within the deadline; false when it is not
    // connected in time (the store then counts as not answering).
    bool waitForBus(const QDeadlineTimer& deadline);
    // The store answers again: `answering` now, or after the wait under way.
    void answeredAgain();
    // At the end of a wait: `answering` if the store answered again during it.
    void tellAnsweredDuringWait();

    // Starts the jobs and waits until all have finished or the bound has
    // passed; `onFinished` runs for each job that finishes in time.
    void runJobs(const QList<QKeychain::Job*>& jobs, const std::function<void(QKeychain::Job*)>& onFinished,
        const QDeadlineTimer& deadline);
    void lateJobFinished(QKeychain::Job* job);
    // Sets the labels of written entries over D-Bus, within one bounded wait
    // (QtKeychain labels each entry with the service name only).
    void labelEntries(const QHash<QUuid, QString>& labels);

    QString m_service;
    std::chrono::milliseconds m_timeout;
    bool m_answering = true;
    bool m_waiting = false;
    bool m_answeredDuringWait = false;
    QTimer m_busPoll;
    bool m_busWatched = false;
    // The unlock prompt was shown (or is showing): never again for this store.
    bool m_unlockAsked = false;
    // Entries were left alone in a locked keyring since the last `answering`.
    bool m_lockedLeftOut = false;
};
