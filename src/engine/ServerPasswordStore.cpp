#include "ServerPasswordStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QScopedValueRollback>
#include <QTimer>

#include <qt6keychain/keychain.h>

using namespace Qt::StringLiterals;

namespace {

const QString secretsService = u"org.freedesktop.secrets"_s;

QString entryKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

template <typename JobType> JobType* makeJob(const QString& service, const QUuid& id)
{
    // Parentless and auto-deleting: a job that outlives our wait (a store that
    // does not answer) deletes itself whenever it finishes.
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entryKey(id));
    return job;
}

// An answer of the store itself, as opposed to a failure to reach it.
bool isAnswer(const QKeychain::Job* job)
{
    return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

} // namespace

ServerPasswordStore::ServerPasswordStore(QString service, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_timeout(timeout)
{ }

ServerPasswordStore::~ServerPasswordStore() = default;

ServerPasswordStore& ServerPasswordStore::standard()
{
    static ServerPasswordStore store;
    return store;
}

void ServerPasswordStore::runJobs(
    const QList<QKeychain::Job*>& jobs, const std::function<void(QKeychain::Job*)>& onFinished)
{
    if (jobs.isEmpty())
        return;
    QSet<QKeychain::Job*> finished;
    {
        // Reports after the wait go nowhere: their receiver dies with this scope.
        QObject receiver;
        QEventLoop loop;
        for (QKeychain::Job* job : jobs) {
            QObject::connect(job, &QKeychain::Job::finished, &receiver, [&](QKeychain::Job* done) {
                finished.insert(done);
                onFinished(done);
                if (finished.size() == jobs.size())
                    loop.quit();
            });
        }
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(m_timeout);
        const QScopedValueRollback waiting(m_waiting, true);
        for (QKeychain::Job* job : jobs)
            job->start();
        if (finished.size() < jobs.size())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (finished.size() < jobs.size()) {
        // Not answering: no more waits until one of these jobs gets its answer.
        // (A job that has finished may be gone; one that has not is still there.)
        m_answering = false;
        for (QKeychain::Job* job : jobs) {
            if (!finished.contains(job))
                connect(job, &QKeychain::Job::finished, this, &ServerPasswordStore::lateJobFinished);
        }
    }
    if (std::exchange(m_answeredDuringWait, false) && m_answering)
        emit answering();
}

void ServerPasswordStore::lateJobFinished(QKeychain::Job* job)
{
    if (m_answering || !isAnswer(job))
        return;
    m_answering = true;
    if (m_waiting)
        m_answeredDuringWait = true; // told once that wait is over
    else
        emit answering();
}

ServerPasswordStore::Reads ServerPasswordStore::read(const QList<QUuid>& ids)
{
    Reads reads;
    if (!m_answering)
        return reads;
    QList<QKeychain::Job*> jobs;
    QHash<QKeychain::Job*, QUuid> idOfJob;
    QSet<QUuid> asked;
    for (const QUuid& id : ids) {
        if (asked.contains(id))
            continue; // asked twice
        asked.insert(id);
        auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, id);
        jobs.append(job);
        idOfJob.insert(job, id);
    }
    runJobs(jobs, [&](QKeychain::Job* job) {
        const QUuid id = idOfJob.value(job);
        if (job->error() == QKeychain::NoError)
            reads.found.insert(id, static_cast<QKeychain::ReadPasswordJob*>(job)->textData());
        else if (job->error() == QKeychain::EntryNotFound)
            reads.absent.insert(id);
    });
    return reads;
}

std::optional<QString> ServerPasswordStore::password(const QUuid& id)
{
    const Reads reads = read({ id });
    const auto it = reads.found.constFind(id);
    if (it == reads.found.cend())
        return std::nullopt;
    return *it;
}

QSet<QUuid> ServerPasswordStore::apply(const QList<Change>& changes)
{
    QSet<QUuid> confirmed;
    if (!m_answering)
        return confirmed;
    QList<QKeychain::Job*> jobs;
    QHash<QKeychain::Job*, QUuid> idOfJob;
    QSet<QKeychain::Job*> removals;
    for (const Change& change : changes) {
        QKeychain::Job* job = nullptr;
        if (change.password) {
            auto* write = makeJob<QKeychain::WritePasswordJob>(m_service, change.id);
            write->setTextData(*change.password);
            job = write;
        } else {
            job = makeJob<QKeychain::DeletePasswordJob>(m_service, change.id);
            removals.insert(job);
        }
        jobs.append(job);
        idOfJob.insert(job, change.id);
    }
    runJobs(jobs, [&](QKeychain::Job* job) {
        // No entry to remove is as good as a removal.
        if (job->error() == QKeychain::NoError || (removals.contains(job) && job->error() == QKeychain::EntryNotFound))
            confirmed.insert(idOfJob.value(job));
    });
    QHash<QUuid, QString> written;
    for (const Change& change : changes) {
        if (change.password && confirmed.contains(change.id))
            written.insert(change.id, change.serverName);
    }
    relabel(written);
    return confirmed;
}

void ServerPasswordStore::relabel(const QHash<QUuid, QString>& serverNames)
{
    if (serverNames.isEmpty() || !m_answering)
        return;
    QHash<QUuid, QString> labels;
    for (auto it = serverNames.cbegin(); it != serverNames.cend(); ++it)
        labels.insert(it.key(), entryLabel(it.value()));
    labelEntries(labels);
}

QString ServerPasswordStore::entryLabel(const QString& serverName)
{
    return u"Ferrowick — "_s + serverName;
}

void ServerPasswordStore::labelEntries(const QHash<QUuid, QString>& labels)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    static const QMetaType attributesType = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(attributesType);
    // Blocking calls, without running the event loop, all within one bound.
    const QDeadlineTimer deadline(m_timeout);
    const auto call = [&](QDBusMessage message) -> std::optional<QDBusMessage> {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return std::nullopt;
        // Never starts a Secret Service of its own (QtKeychain may use another store).
        message.setAutoStartService(false);
        const QDBusMessage reply = bus.call(message, QDBus::Block, static_cast<int>(remaining));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reply;
    };
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        // The entry's attributes as QtKeychain files them.
        const QMap<QString, QString> attributes { { u"server"_s, m_service }, { u"user"_s, entryKey(it.key()) } };
        QDBusMessage search = QDBusMessage::createMethodCall(
            secretsService, u"/org/freedesktop/secrets"_s, u"org.freedesktop.Secret.Service"_s, u"SearchItems"_s);
        search << QVariant::fromValue(attributes);
        const std::optional<QDBusMessage> found = call(search);
        if (!found || found->arguments().isEmpty())
            continue;
        const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found->arguments().first());
        for (const QDBusObjectPath& item : unlocked) {
            QDBusMessage setLabel = QDBusMessage::createMethodCall(
                secretsService, item.path(), u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
            setLabel << u"org.freedesktop.Secret.Item"_s << u"Label"_s << QVariant::fromValue(QDBusVariant(it.value()));
            call(setLabel);
        }
    }
}

bool ServerPasswordStore::setPassword(const QUuid& id, const QString& password, const QString& serverName)
{
    return apply({ { id, password, serverName } }).contains(id);
}

bool ServerPasswordStore::removePassword(const QUuid& id)
{
    return apply({ { id, std::nullopt, {} } }).contains(id);
}
