#include "ServerPasswordSync.h"

#include "ServerPasswordStore.h"

#include <QMetaObject>

#include <algorithm>

#include <utility>

ServerPasswordSync::ServerPasswordSync(ServerPasswordStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    connect(&m_store, &ServerPasswordStore::answering, this, &ServerPasswordSync::storeAnswered, Qt::QueuedConnection);
}

void ServerPasswordSync::load(QList<RemoteServer>& servers, const QList<QUuid>& removalsOwed)
{
    for (const QUuid& id : removalsOwed)
        m_entryIds.insert(id);
    QList<QUuid> toRead;
    for (const RemoteServer& server : std::as_const(servers)) {
        m_entryIds.insert(server.id);
        m_listedIds.insert(server.id);
        // A legacy "password" member wins over the credential store.
        if (server.password)
            m_legacyPasswords.insert(server.id, *server.password);
        else
            toRead.append(server.id);
    }
    if (toRead.isEmpty())
        return;
    // One bounded wait for all of them. A store that answers again later
    // is asked once more for what it could not tell now.
    const ServerPasswordStore::Reads reads = m_store.read(toRead);
    for (RemoteServer& server : servers) {
        if (m_legacyPasswords.contains(server.id))
            continue;
        if (const auto entry = reads.found.constFind(server.id); entry != reads.found.cend()) {
            server.password = *entry;
            m_storedPasswords.insert(server.id, *entry);
        } else if (reads.absent.contains(server.id)) {
            m_storedPasswords.insert(server.id, std::nullopt);
        } else {
            m_unreadPasswords.insert(server.id); // a failed read is not "no password"
        }
    }
}

void ServerPasswordSync::storeAnswered()
{
    if (m_store.isWaiting()) {
        m_answeredDuringWait = true; // told when that wait is over
        return;
    }
    emit storeAnswers();
}

std::optional<QList<RemoteServer>> ServerPasswordSync::readUnread(QList<RemoteServer> servers)
{
    if (m_unreadPasswords.isEmpty())
        return std::nullopt;
    bool filledIn = false;
    const ServerPasswordStore::Reads reads = m_store.read(m_unreadPasswords.values());
    for (const QUuid& id : m_unreadPasswords.values()) {
        const auto entry = reads.found.constFind(id);
        if (entry == reads.found.cend() && !reads.absent.contains(id))
            continue; // still unknown
        m_unreadPasswords.remove(id);
        m_storedPasswords.insert(id, entry == reads.found.cend() ? std::nullopt : std::optional(*entry));
        if (entry == reads.found.cend())
            continue;
        for (RemoteServer& server : servers) {
            if (server.id == id && !server.password) { // none set by the user meanwhile
                server.password = *entry;
                filledIn = true;
            }
        }
    }
    if (!filledIn)
        return std::nullopt;
    return servers;
}

bool ServerPasswordSync::needsSave(const QList<RemoteServer>& servers) const
{
    QSet<QUuid> listed;
    bool retry = false;
    for (const RemoteServer& server : servers) {
        listed.insert(server.id);
        const auto known = m_storedPasswords.constFind(server.id);
        if (server.password && (known == m_storedPasswords.cend() || *known != server.password))
            retry = true;
    }
    for (const QUuid& id : std::as_const(m_entryIds))
        retry = retry || !listed.contains(id);
    return retry;
}

std::optional<ServerPasswordSync::Saved> ServerPasswordSync::save(const QList<RemoteServer>& servers)
{
    if (m_store.isWaiting())
        return std::nullopt;
    // What the credential store must change, all in one bounded wait.
    QList<ServerPasswordStore::Change> changes;
    QHash<QUuid, QString> relabels;
    QSet<QUuid> legacyInList;
    QSet<QUuid> seen;
    for (const RemoteServer& server : servers) {
        if (seen.contains(server.id))
            continue; // a twin of an earlier element (hand-edited list): the first one counts
        seen.insert(server.id);
        const auto legacy = m_legacyPasswords.constFind(server.id);
        if (legacy != m_legacyPasswords.cend()) {
            if (server.password == *legacy)
                legacyInList.insert(server.id);
            else
                m_legacyPasswords.erase(legacy); // changed since: the old clear-text value goes
        }
        if (!server.password && m_unreadPasswords.contains(server.id))
            continue; // its entry could not be read: left as it is
        m_unreadPasswords.remove(server.id); // the user set a password
        // Up to date: the same password (or none), filed under the same name;
        // the same password under another name only needs its label.
        const auto known = m_storedPasswords.constFind(server.id);
        if (known != m_storedPasswords.cend() && *known == server.password) {
            const auto labelled = m_storedLabels.constFind(server.id);
            if (server.password && (labelled == m_storedLabels.cend() || *labelled != server.displayName()))
                relabels.insert(server.id, server.displayName());
            continue;
        }
        changes.append({ server.id, server.password, server.displayName() });
    }
    // Servers deleted since the last save: their entries go too.
    for (const QUuid& id : std::as_const(m_entryIds)) {
        const auto known = m_storedPasswords.constFind(id);
        const bool knownAbsent = known != m_storedPasswords.cend() && !known->has_value();
        if (!seen.contains(id) && !knownAbsent)
            changes.append({ id, std::nullopt, {} });
    }
    const QSet<QUuid> confirmed = changes.isEmpty() ? QSet<QUuid>() : m_store.apply(changes);
    m_store.relabel(relabels);
    for (auto it = relabels.cbegin(); it != relabels.cend(); ++it)
        m_storedLabels.insert(it.key(), it.value());
    if (std::exchange(m_answeredDuringWait, false))
        QMetaObject::invokeMethod(this, &ServerPasswordSync::storeAnswered, Qt::QueuedConnection);

    Saved saved;
    QSet<QUuid> entryIds = seen;
    for (const ServerPasswordStore::Change& change : std::as_const(changes)) {
        const bool deleted = !seen.contains(change.id);
        if (confirmed.contains(change.id)) {
            if (deleted) {
                forgetEntry(change.id);
                continue;
            }
            m_storedPasswords.insert(change.id, change.password);
            m_storedLabels.insert(change.id, change.serverName);
            if (change.password) {
                m_legacyPasswords.remove(change.id);
                m_reportedUnsaved.remove(change.id);
            }
            continue;
        }
        // Not confirmed: what the store holds is unknown; a failed removal
        // leaves the entry as it was. Tried again with the next save.
        m_storedPasswords.remove(change.id);
        if (deleted) {
            entryIds.insert(change.id);
            continue;
        }
        if (!change.password)
            continue;
        if (legacyInList.contains(change.id)) {
            saved.keepPasswordFor.append(change.id); // stays where it was until the store takes it
        } else if (const auto reported = m_reportedUnsaved.constFind(change.id);
                   reported == m_reportedUnsaved.cend() || *reported != *change.password) {
            m_reportedUnsaved.insert(change.id, *change.password);
            saved.unsavedNames.append(change.serverName);
        }
    }
    m_entryIds = entryIds;
    m_listedIds = seen;
    return saved;
}

QList<QUuid> ServerPasswordSync::removalsOwed() const
{
    QList<QUuid> owed;
    for (const QUuid& id : m_entryIds) {
        if (!m_listedIds.contains(id))
            owed.append(id);
    }
    std::sort(owed.begin(), owed.end());
    return owed;
}

void ServerPasswordSync::forgetEntry(const QUuid& id)
{
    m_storedPasswords.remove(id);
    m_storedLabels.remove(id);
    m_unreadPasswords.remove(id);
    m_legacyPasswords.remove(id);
    m_reportedUnsaved.remove(id);
}
