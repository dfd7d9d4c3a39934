/*
 * Keeps server passwords in the Secret Service through QtKeychain jobs, and bounds every wait so
 * that a silent or locked store cannot hold the caller. A read or a change first waits for the
 * session bus, whose connection is tried once on a detached thread. It then asks the Secret
 * Service over D-Bus which entries are locked or absent, asks once for an unlock, and runs the
 * jobs in a local event loop until they finish or the shared deadline passes. A wait that runs out
 * clears m_answering, and later calls return empty at once until a late reply, a new service owner
 * or a keyring change calls answeredAgain. Written entries are relabelled afterwards with blocking
 * D-Bus calls.
 */
#include "ServerPasswordStore.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLibrary>
#include <QScopedValueRollback>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <future>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Interval for checking whether the bus connection attempt has finished: used by m_busPoll and by
// each slice of waitForBus's loop.
constexpr int busPollMs = 20;

const QString secretsService = u"org.freedesktop.secrets"_s;
const QString secretsPath = u"/org/freedesktop/secrets"_s;
const QString serviceInterface = u"org.freedesktop.Secret.Service"_s;
const QString promptInterface = u"org.freedesktop.Secret.Prompt"_s;
// The keyring where new entries go.
const QString defaultCollection = u"/org/freedesktop/secrets/aliases/default"_s;

// The id without braces in upper case. The same key goes to the jobs and to the "user" search
// attribute, so a D-Bus search and a job refer to the same entry.
QString entryKey(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// setInsecureFallback(false) keeps a job from falling back to storage outside the keychain, so a
// failure shows up as a job error.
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
    // EntryNotFound counts as an answer because the store was reached and said there is no entry;
    // any other error may mean it was never reached.
    return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

// The attributes QtKeychain files an entry under.
QMap<QString, QString> entryAttributes(const QString& service, const QUuid& id)
{
    return { { u"server"_s, service }, { u"user"_s, entryKey(id) } };
}

// Every D-Bus call to the Secret Service is built here, so none of them can start the service on
// the bus.
QDBusMessage secretsCall(const QString& path, const QString& interface, const QString& method)
{
    QDBusMessage message = QDBusMessage::createMethodCall(secretsService, path, interface, method);
    // Never starts a Secret Service of its own (QtKeychain may use another store).
    message.setAutoStartService(false);
    return message;
}

// Whether the session bus is connected, once the connection has been tried.
// It is tried on a thread of its own: a bus that never answers holds that
// thread, never ours. Detached, it may outlive the wait of any caller.
std::shared_future<bool> sessionBusConnected()
{
    // A function-local static is initialised once, even across threads, so only one connection
    // attempt is ever made and every caller shares its future.
    static const std::shared_future<bool> connected = [] {
        std::promise<bool> promise;
        std::shared_future<bool> future = promise.get_future().share();
        std::thread([promise = std::move(promise)]() mutable {
            // The value is set only when the connection attempt returns; until then isReady stays
            // false for every caller.
            promise.set_value(QDBusConnection::sessionBus().isConnected());
        }).detach();
        return future;
    }();
    return connected;
}

bool isReady(const std::shared_future<bool>& future)
{
    // A zero-length wait polls the future without blocking.
    return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// libsecret (QtKeychain's way to the Secret Service) keeps one connection to
// it per process; once another process owns the service, that connection
// only fails, so it is dropped and the next job makes a new one.
void followServiceOwner(const QString& owner)
{
    // The first owner seen is only recorded (replaced stays false), since any libsecret connection
    // so far was made to it. Only a later, different owner triggers the disconnect. probeLocks
    // never passes an empty owner.
    static QString lastOwner; // main thread only
    if (owner == lastOwner)
        return;
    const bool replaced = !lastOwner.isEmpty();
    lastOwner = owner;
    if (!replaced)
        return;
    using Disconnect = void (*)();
    // Resolved once, at the first replacement. If the "secret-1" library or the symbol cannot be
    // found, the pointer is null and nothing is disconnected.
    static const auto disconnect
        = reinterpret_cast<Disconnect>(QLibrary::resolve(u"secret-1"_s, 0, "secret_service_disconnect"));
    if (disconnect)
        disconnect();
}

// Registers the D-Bus marshalling of QMap<QString, QString> once, so the SearchItems attributes
// can be sent as a string-to-string dictionary.
void registerAttributesType()
{
    static const QMetaType attributesType = qDBusRegisterMetaType<QMap<QString, QString>>();
    Q_UNUSED(attributesType);
}

} // namespace

// Starts the bus connection attempt at once, and calls checkBus, which keeps polling until the
// attempt has finished.
ServerPasswordStore::ServerPasswordStore(QString service, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_timeout(timeout)
{
    m_busPoll.setInterval(busPollMs);
    connect(&m_busPoll, &QTimer::timeout, this, &ServerPasswordStore::checkBus);
    sessionBusConnected();
    checkBus();
}

// Until the attempt finishes, m_busPoll calls this again every 20 ms. Once it has finished, the
// timer stops. The service watcher and the CollectionChanged signal are set up only once
// (m_busWatched), and only when the bus is connected; on a failed connection nothing is ever
// watched.
void ServerPasswordStore::checkBus()
{
    const std::shared_future<bool> connected = sessionBusConnected();
    if (!isReady(connected)) {
        m_busPoll.start();
        return;
    }
    m_busPoll.stop();
    if (m_busWatched || !connected.get())
        return;
    m_busWatched = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto* watcher = new QDBusServiceWatcher(secretsService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &ServerPasswordStore::serviceAppeared);
    bus.connect(secretsService, secretsPath, serviceInterface, u"CollectionChanged"_s, this,
        SLOT(collectionChanged(QDBusObjectPath)));
    // When a probe had cleared m_answering because the bus was late, the bus's arrival counts as
    // the store answering again.
    if (!m_answering)
        answeredAgain(); // a probe gave up waiting for the bus
}

// Runs nested event loops in 20 ms slices, excluding user input, until the attempt finishes or the
// deadline passes. It returns true once the attempt has finished, whether or not the bus is
// connected; probeLocks checks that itself.
bool ServerPasswordStore::waitForBus(const QDeadlineTimer& deadline)
{
    const std::shared_future<bool> connected = sessionBusConnected();
    if (!isReady(connected)) {
        // The rollback restores the earlier m_waiting on exit, so a wait nested inside another
        // keeps the outer true.
        const QScopedValueRollback waiting(m_waiting, true);
        while (!isReady(connected) && !deadline.hasExpired()) {
            QEventLoop loop;
            QTimer::singleShot(busPollMs, &loop, &QEventLoop::quit);
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    if (!isReady(connected)) {
        m_answering = false; // until the bus is there
        tellAnsweredDuringWait();
        return false;
    }
    // Sets up the watchers before the first probe, even if the poll timer has not fired since the
    // attempt finished.
    checkBus();
    tellAnsweredDuringWait();
    return true;
}

ServerPasswordStore::~ServerPasswordStore() = default;

// Heap-allocated and never deleted, so no destructor runs at exit while the bus connection may
// already be gone.
ServerPasswordStore& ServerPasswordStore::standard()
{
    // Never destroyed: it lives as long as the process, past the bus connection.
    static ServerPasswordStore* const store = new ServerPasswordStore;
    return *store;
}

// While a wait runs, the signal is held back and emitted by tellAnsweredDuringWait. The caller's
// wait then ends before any receiver reacts.
void ServerPasswordStore::answeredAgain()
{
    m_answering = true;
    if (m_waiting)
        m_answeredDuringWait = true; // told once that wait is over
    else
        emit answering();
}

void ServerPasswordStore::serviceAppeared()
{
    // A new Secret Service: what failed or was left for it can be done now.
    m_lockedLeftOut = false;
    answeredAgain();
}

// std::exchange clears the flag, so a run of CollectionChanged signals after one locked encounter
// emits answering only once.
void ServerPasswordStore::collectionChanged(const QDBusObjectPath&)
{
    // A keyring may have been unlocked meanwhile (by the user elsewhere).
    if (std::exchange(m_lockedLeftOut, false))
        answeredAgain();
}

// dismissed is true when the user declined. m_unlockAsked stays set either way, so leaveLocked
// never shows a prompt again.
void ServerPasswordStore::unlockPromptCompleted(bool dismissed, const QDBusVariant&)
{
    // Declined: the entries stay unknown, and no prompt comes again.
    if (!dismissed)
        serviceAppeared();
}

// The watchers are parented to this so that they outlive the local loop. The lambdas capture
// locals by reference and are tied to the scoped receiver, so those connections end when the scope
// closes.
bool ServerPasswordStore::waitForCalls(const QList<QDBusPendingCall>& calls, const QDeadlineTimer& deadline)
{
    qsizetype finished = 0;
    QList<QDBusPendingCallWatcher*> watchers;
    {
        QObject receiver;
        QEventLoop loop;
        for (const QDBusPendingCall& call : calls) {
            auto* watcher = new QDBusPendingCallWatcher(call, this);
            watchers.append(watcher);
            connect(watcher, &QDBusPendingCallWatcher::finished, &receiver, [&] {
                if (++finished == calls.size())
                    loop.quit();
            });
        }
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        // Clamped to zero, so a deadline that has already passed fires the timer at once instead
        // of waiting.
        timer.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        const QScopedValueRollback waiting(m_waiting, true);
        // Counts the calls whose reply has already arrived, so the loop is skipped when none is
        // pending.
        for (QDBusPendingCallWatcher* watcher : std::as_const(watchers)) {
            if (watcher->isFinished())
                ++finished;
        }
        if (finished < calls.size())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool allAnswered = finished == calls.size();
    // Finished watchers are deleted. Unfinished ones stay connected: a late reply without an error
    // marks the store answering again, and the watcher then deletes itself.
    for (QDBusPendingCallWatcher* watcher : std::as_const(watchers)) {
        if (watcher->isFinished()) {
            watcher->deleteLater();
            continue;
        }
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
            watcher->deleteLater();
            if (!m_answering && !watcher->isError())
                answeredAgain();
        });
    }
    if (!allAnswered)
        m_answering = false;
    tellAnsweredDuringWait();
    return allAnswered;
}

void ServerPasswordStore::tellAnsweredDuringWait()
{
    if (std::exchange(m_answeredDuringWait, false) && m_answering)
        emit answering();
}

// SearchItems returns two lists of item paths, unlocked and locked. An id with any locked item
// goes to locked, with its paths added to lockedObjects. An id with neither kind goes to absent,
// and an id whose search failed stays unknown. No ids gives empty locks without touching the bus,
// and a service with no owner gives empty locks too.
std::optional<ServerPasswordStore::Locks> ServerPasswordStore::probeLocks(
    const QList<QUuid>& ids, bool forWrites, const QDeadlineTimer& deadline)
{
    Locks locks;
    if (ids.isEmpty())
        return locks;
    if (!waitForBus(deadline))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString owner = bus.isConnected() ? bus.interface()->serviceOwner(secretsService).value() : QString();
    if (owner.isEmpty())
        return locks;
    followServiceOwner(owner);
    registerAttributesType();
    QList<QDBusPendingCall> searches;
    for (const QUuid& id : ids) {
        QDBusMessage search = secretsCall(secretsPath, serviceInterface, u"SearchItems"_s);
        search << QVariant::fromValue(entryAttributes(m_service, id));
        searches.append(bus.asyncCall(search));
    }
    // The Get call is appended to a copy, so searches.at(i) still lines up with ids.at(i) below.
    QList<QDBusPendingCall> calls = searches;
    std::optional<QDBusPendingCall> defaultLocked;
    if (forWrites) {
        QDBusMessage get = secretsCall(defaultCollection, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.freedesktop.Secret.Collection"_s << u"Locked"_s;
        defaultLocked = bus.asyncCall(get);
        calls.append(*defaultLocked);
    }
    if (!waitForCalls(calls, deadline))
        return std::nullopt;
    // For example, with ids [A, B]: if A's search returns ([], [p]), A is locked and p is to be
    // unlocked; if B's returns ([], []), B is absent; a reply ([q], []) leaves the id to its job.
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> reply(searches.at(i));
        if (reply.isError())
            continue; // unknown: the job will tell
        const QList<QDBusObjectPath> unlocked = reply.argumentAt<0>();
        const QList<QDBusObjectPath> locked = reply.argumentAt<1>();
        if (!locked.isEmpty()) {
            locks.locked.insert(ids.at(i));
            for (const QDBusObjectPath& item : locked)
                locks.lockedObjects.append(item.path());
        } else if (unlocked.isEmpty()) {
            locks.absent.insert(ids.at(i));
        }
    }
    if (defaultLocked) {
        const QDBusPendingReply<QDBusVariant> reply(*defaultLocked);
        if (!reply.isError() && reply.value().variant().toBool()) {
            locks.defaultLocked = true;
            locks.lockedObjects.append(defaultCollection);
        }
    }
    return locks;
}

// m_lockedLeftOut is set on every locked encounter, so that collectionChanged can report it. The
// Unlock call itself is made once per store.
void ServerPasswordStore::leaveLocked(const Locks& locks)
{
    if (locks.lockedObjects.isEmpty())
        return;
    m_lockedLeftOut = true;
    if (std::exchange(m_unlockAsked, true))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QList<QDBusObjectPath> objects;
    for (const QString& path : locks.lockedObjects)
        objects.append(QDBusObjectPath(path));
    QDBusMessage unlock = secretsCall(secretsPath, serviceInterface, u"Unlock"_s);
    unlock << QVariant::fromValue(objects);
    // No wait: the user answers the prompt in their own time.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(unlock), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QDBusObjectPath> reply(*watcher);
        if (reply.isError())
            return;
        // Unlock returns the paths it unlocked and a prompt path; "/" means everything was
        // unlocked without a prompt.
        const QString prompt = reply.argumentAt<1>().path();
        if (prompt == u"/"_s) {
            serviceAppeared(); // unlocked without a prompt
            return;
        }
        QDBusConnection promptBus = QDBusConnection::sessionBus();
        promptBus.connect(secretsService, prompt, promptInterface, u"Completed"_s, this,
            SLOT(unlockPromptCompleted(bool, QDBusVariant)));
        QDBusMessage show = secretsCall(prompt, promptInterface, u"Prompt"_s);
        // Prompt takes a window id; an empty string is passed.
        show << QString();
        promptBus.asyncCall(show);
    });
}

// The finished connections are all made before any job starts, so a job that finishes at once is
// still counted. onFinished runs only for jobs that finish inside the wait.
void ServerPasswordStore::runJobs(const QList<QKeychain::Job*>& jobs,
    const std::function<void(QKeychain::Job*)>& onFinished, const QDeadlineTimer& deadline)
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
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(std::chrono::milliseconds(std::max<qint64>(0, deadline.remainingTime())));
        const QScopedValueRollback waiting(m_waiting, true);
        for (QKeychain::Job* job : jobs)
            job->start();
        if (finished.size() < jobs.size())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Each job that is still running gets lateJobFinished. Its auto-delete removes it after it
    // reports.
    if (finished.size() < jobs.size()) {
        // Not answering: no more waits until one of these jobs gets its answer.
        // (A job that has finished may be gone; one that has not is still there.)
        m_answering = false;
        for (QKeychain::Job* job : jobs) {
            if (!finished.contains(job))
                connect(job, &QKeychain::Job::finished, this, &ServerPasswordStore::lateJobFinished);
        }
    }
    tellAnsweredDuringWait();
}

void ServerPasswordStore::lateJobFinished(QKeychain::Job* job)
{
    if (!m_answering && isAnswer(job))
        answeredAgain();
}

// Duplicate ids are dropped, so each entry gets one job and one answer. Ids in a locked keyring
// are neither read nor reported absent.
ServerPasswordStore::Reads ServerPasswordStore::read(const QList<QUuid>& ids)
{
    Reads reads;
    if (!m_answering)
        return reads;
    QList<QUuid> unique;
    for (const QUuid& id : ids) {
        if (!unique.contains(id)) // asked twice
            unique.append(id);
    }
    const QDeadlineTimer deadline(m_timeout);
    const std::optional<Locks> locks = probeLocks(unique, false, deadline);
    if (!locks)
        return reads;
    leaveLocked(*locks);
    QList<QKeychain::Job*> jobs;
    QHash<QKeychain::Job*, QUuid> idOfJob;
    for (const QUuid& id : std::as_const(unique)) {
        // An id the probe found absent needs no job: the store has already answered for it.
        if (locks->absent.contains(id)) {
            reads.absent.insert(id);
            continue;
        }
        if (locks->locked.contains(id))
            continue; // unknown until the keyring is unlocked
        auto* job = makeJob<QKeychain::ReadPasswordJob>(m_service, id);
        jobs.append(job);
        idOfJob.insert(job, id);
    }
    runJobs(
        jobs,
        [&](QKeychain::Job* job) {
            const QUuid id = idOfJob.value(job);
            if (job->error() == QKeychain::NoError)
                reads.found.insert(id, static_cast<QKeychain::ReadPasswordJob*>(job)->textData());
            else if (job->error() == QKeychain::EntryNotFound)
                reads.absent.insert(id);
        },
        deadline);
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

// The default collection's lock is checked only when some change writes, since only writes can
// create entries there.
QSet<QUuid> ServerPasswordStore::apply(const QList<Change>& changes)
{
    QSet<QUuid> confirmed;
    if (!m_answering)
        return confirmed;
    QList<QUuid> ids;
    bool writes = false;
    for (const Change& change : changes) {
        ids.append(change.id);
        writes = writes || change.password.has_value();
    }
    const QDeadlineTimer deadline(m_timeout);
    const std::optional<Locks> locks = probeLocks(ids, writes, deadline);
    if (!locks)
        return confirmed;
    leaveLocked(*locks);
    QList<QKeychain::Job*> jobs;
    QHash<QKeychain::Job*, QUuid> idOfJob;
    QSet<QKeychain::Job*> removals;
    for (const Change& change : changes) {
        // A locked entry, or a new one for a locked keyring, is left as it is.
        if (locks->locked.contains(change.id) || (change.password && locks->defaultLocked))
            continue;
        QKeychain::Job* job = nullptr;
        if (change.password) {
            auto* write = makeJob<QKeychain::WritePasswordJob>(m_service, change.id);
            write->setTextData(*change.password);
            job = write;
        } else if (locks->absent.contains(change.id)) {
            // Removing an entry the probe found absent is confirmed without a job.
            confirmed.insert(change.id); // nothing to remove
            continue;
        } else {
            job = makeJob<QKeychain::DeletePasswordJob>(m_service, change.id);
            removals.insert(job);
        }
        jobs.append(job);
        idOfJob.insert(job, change.id);
    }
    runJobs(
        jobs,
        [&](QKeychain::Job* job) {
            // No entry to remove is as good as a removal.
            if (job->error() == QKeychain::NoError
                || (removals.contains(job) && job->error() == QKeychain::EntryNotFound))
                confirmed.insert(idOfJob.value(job));
        },
        deadline);
    // Only confirmed writes are relabelled. For example, a confirmed write of X for "alpha" and a
    // confirmed removal of Y relabel X alone.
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

// Uses blocking calls with the remaining milliseconds as each call's timeout, and gives up on the
// remaining calls once the deadline has passed. Only items the search returns as unlocked (its
// first list) are labelled.
void ServerPasswordStore::labelEntries(const QHash<QUuid, QString>& labels)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    registerAttributesType();
    // Blocking calls, without running the event loop, all within one bound.
    const QDeadlineTimer deadline(m_timeout);
    const auto call = [&](const QDBusMessage& message) -> std::optional<QDBusMessage> {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return std::nullopt;
        const QDBusMessage reply = bus.call(message, QDBus::Block, static_cast<int>(remaining));
        if (reply.type() != QDBusMessage::ReplyMessage)
            return std::nullopt;
        return reply;
    };
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        QDBusMessage search = secretsCall(secretsPath, serviceInterface, u"SearchItems"_s);
        search << QVariant::fromValue(entryAttributes(m_service, it.key()));
        const std::optional<QDBusMessage> found = call(search);
        if (!found || found->arguments().isEmpty())
            continue;
        const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found->arguments().first());
        for (const QDBusObjectPath& item : unlocked) {
            QDBusMessage setLabel = secretsCall(item.path(), u"org.freedesktop.DBus.Properties"_s, u"Set"_s);
            setLabel << u"org.freedesktop.Secret.Item"_s << u"Label"_s << QVariant::fromValue(QDBusVariant(it.value()));
            call(setLabel);
        }
    }
}

// True only when apply confirmed this id; false also when the store is not answering or the entry
// is locked.
bool ServerPasswordStore::setPassword(const QUuid& id, const QString& password, const QString& serverName)
{
    return apply({ { id, password, serverName } }).contains(id);
}

bool ServerPasswordStore::removePassword(const QUuid& id)
{
    // A removal of an entry that is already absent also returns true, since apply confirms it.
    return apply({ { id, std::nullopt, {} } }).contains(id);
}
