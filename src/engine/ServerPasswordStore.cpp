#include "ServerPasswordStore.h"

#include <QEventLoop>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <functional>

namespace {

QString entryKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

template <typename JobType> JobType* makeJob(const QString& service, const QUuid& id)
{
    // Parentless and auto-deleting: a job that outlives our wait (a store that
    // never answers) deletes itself whenever it finishes, and nothing waits on it.
    auto* job = new JobType(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(entryKey(id));
    return job;
}

// Starts the jobs and runs a local event loop until all of them have finished
// or the timeout has passed. `onFinished` runs for each job that finishes in
// time; later reports go nowhere, since their receiver dies with this call.
void runJobs(const QList<QKeychain::Job*>& jobs, std::chrono::milliseconds timeout,
    const std::function<void(QKeychain::Job*)>& onFinished)
{
    if (jobs.isEmpty())
        return;
    QObject receiver;
    QEventLoop loop;
    qsizetype pending = jobs.size();
    for (QKeychain::Job* job : jobs) {
        QObject::connect(job, &QKeychain::Job::finished, &receiver, [&](QKeychain::Job* finished) {
            onFinished(finished);
            if (--pending == 0)
                loop.quit();
        });
    }
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeout);
    for (QKeychain::Job* job : jobs)
        job->start();
    if (pending > 0)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

ServerPasswordStore::ServerPasswordStore(QString service, std::chrono::milliseconds timeout)
    : m_service(std::move(service))
    , m_timeout(timeout)
{
}

ServerPasswordStore& ServerPasswordStore::standard()
{
    static ServerPasswordStore store;
    return store;
}

std::optional<QString> ServerPasswordStore::password(const QUuid& id) const
{
    const QHash<QUuid, QString> found = passwords({ id });
    const auto it = found.constFind(id);
    if (it == found.cend())
        return std::nullopt;
    return *it;
}

QHash<QUuid, QString> ServerPasswordStore::passwords(const QList<QUuid>& ids) const
{
    QHash<QUuid, QString> found;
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
    runJobs(jobs, m_timeout, [&](QKeychain::Job* job) {
        if (job->error() == QKeychain::NoError)
            found.insert(idOfJob.value(job), static_cast<QKeychain::ReadPasswordJob*>(job)->textData());
    });
    return found;
}

bool ServerPasswordStore::setPassword(const QUuid& id, const QString& password)
{
    auto* job = makeJob<QKeychain::WritePasswordJob>(m_service, id);
    job->setTextData(password);
    bool stored = false;
    runJobs({ job }, m_timeout, [&](QKeychain::Job* finished) { stored = finished->error() == QKeychain::NoError; });
    return stored;
}

bool ServerPasswordStore::removePassword(const QUuid& id)
{
    auto* job = makeJob<QKeychain::DeletePasswordJob>(m_service, id);
    bool removed = false;
    runJobs({ job }, m_timeout, [&](QKeychain::Job* finished) {
        // No entry to remove is as good as a removal.
        removed = finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound;
    });
    return removed;
}
