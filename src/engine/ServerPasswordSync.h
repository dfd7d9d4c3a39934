#pragma once

#include "RemoteServer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class ServerPasswordStore;

// Keeps the credential store's entries in step with the list of servers: one
// entry per server, labelled with its name, removed with the server. Knows
// what the store holds for each server as far as its answers told, so that a
// save changes only what differs, and a store that failed or stayed silent
// is asked again once it answers. Main thread only.
class ServerPasswordSync final : public QObject
{
    Q_OBJECT
public:
    explicit ServerPasswordSync(ServerPasswordStore& store, QObject* parent = nullptr);

    // Fills in the passwords of the servers of the stored list: a legacy
    // "password" member wins, the others are read from the store in one wait.
    // `removalsOwed`: deleted servers whose entries an earlier run could not
    // remove; the next save removes them.
    void load(QList<RemoteServer>& servers, const QList<QUuid>& removalsOwed = {});

    struct Saved
    {
        // Legacy passwords the store did not take: the stored list keeps them.
        QList<QUuid> keepPasswordFor;
        // Servers whose password the store did not take, to be told once per password.
        QStringList unsavedNames;
    };
    // Brings the store in line with `servers`, in one wait: writes the
    // passwords it does not hold yet, relabels entries of renamed servers,
    // removes those of servers no longer listed. None when reached from the
    // event loop of a wait of the store: nothing is done, save after it.
    std::optional<Saved> save(const QList<RemoteServer>& servers);

    // Reads again the entries the store could not tell before; `servers`
    // with the passwords found filled in where none is set, or none when no
    // password was found.
    std::optional<QList<RemoteServer>> readUnread(QList<RemoteServer> servers);
    // Whether saving `servers` has something left to do: a password the store
    // has not confirmed, or an entry of a deleted server not removed yet.
    bool needsSave(const QList<RemoteServer>& servers) const;
    // Deleted servers whose entries the store has not removed yet, sorted.
    QList<QUuid> removalsOwed() const;

signals:
    // The store answers again after a wait ran out, and no wait of it is
    // under way: unread entries can be read, unsaved changes saved.
    void storeAnswers();

private:
    void storeAnswered();
    // A deleted server's entry is gone from the store.
    void forgetEntry(const QUuid& id);

    ServerPasswordStore& m_store;
    // What the store is known to hold per server id (none: no entry); ids
    // absent from the hash are unknown.
    QHash<QUuid, std::optional<QString>> m_storedPasswords;
    // Servers whose entry could not be read (store failed or silent): their
    // entry is left alone until a read answers or the user sets a password.
    QSet<QUuid> m_unreadPasswords;
    // The server name that each entry was last labelled with.
    QHash<QUuid, QString> m_storedLabels;
    // Servers that may have an entry: those of the last list saved (or
    // loaded), and deleted ones whose entry the store has not removed yet.
    QSet<QUuid> m_entryIds;
    // The servers of the last list saved (or loaded).
    QSet<QUuid> m_listedIds;
    bool m_answeredDuringWait = false;
    // Passwords read from a legacy "password" member and not yet taken by the store.
    QHash<QUuid, QString> m_legacyPasswords;
    // Passwords already reported as not saved (one report each).
    QHash<QUuid, QString> m_reportedUnsaved;
};
