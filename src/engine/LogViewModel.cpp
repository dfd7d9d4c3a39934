#include "LogViewModel.h"

#include "AppNotifications.h"
#include "ConsoleLine.h"
#include "DefaultSettings.h"
#include "FileWatcher.h"
#include "LocalTail.h"
#include "LocalTailPrefetch.h"
#include "LogRenderer.h"
#include "MainThreadQueue.h"
#include "PreferenceStore.h"
#include "ReadHandle.h"
#include "SSHClient.h"
#include "ServerPasswordStore.h"
#include "StoredList.h"
#include "TextHandOver.h"
#include "TextLines.h"
#include "Utf8Decoder.h"

#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr quint64 sampleHalfWidth = 32'768;
constexpr qint64 sampleSize = 65'536;

// The lines of `text`, numbered on from `counter`.
QList<LogLine> splitLines(QStringView text, qint64 counter)
{
    QList<LogLine> result;
    TextLines::forEachLine(text, [&](QStringView line) { result.append(LogLine(++counter, line.toString())); });
    return result;
}

// The same from UTF-8 bytes, into a QList or straight into the shared list
// that keeps them.
template <typename List> List splitLines(QByteArrayView utf8, qint64 counter)
{
    List result;
    TextLines::forEachDecodedLine(utf8, [&](QString&& line) { result.append(LogLine(++counter, std::move(line))); });
    return result;
}

constexpr int displayDebounceMs = 60;
constexpr int preferencesDebounceMs = 120;
constexpr int saveDebounceMs = 500;

QString linesStatus(qsizetype count)
{
    return u"Lignes: "_s + LogRenderer::statusCount(count);
}

// Said after the counts when the query's test was cut short on some shown lines.
QString unverifiedStatus(const StyledText& text)
{
    const qsizetype count = text.unverifiedCount();
    if (count == 0)
        return {};
    return u" • Recherche interrompue: "_s + LogRenderer::statusCount(count)
        + (count == 1 ? u" ligne non vérifiée"_s : u" lignes non vérifiées"_s);
}

QString streamingStatus(qsizetype count)
{
    return u"Remote Streaming • Lignes: "_s + QString::number(count);
}

void consoleLine(const QString& text)
{
    ConsoleLine::write(text);
}

void setUpDebounce(QTimer& timer, int intervalMs)
{
    timer.setSingleShot(true);
    timer.setInterval(intervalMs);
}

// A stored list read element by element. A value that is no data value (a
// hand-edited file) is kept whole, as its text.
template <typename Record>
StoredList<Record> readStoredList(const QVariant& stored, StoredList<Record> (*readList)(const QByteArray&))
{
    if (stored.typeId() == QMetaType::QByteArray)
        return readList(stored.toByteArray());
    StoredList<Record> list;
    const QString text
        = stored.typeId() == QMetaType::QStringList ? stored.toStringList().join(u',') : stored.toString();
    if (!text.trimmed().isEmpty())
        list.unreadable.append({ 0, JsonReader::keptElement(text.toUtf8()) });
    return list;
}

// "1 favori", "3 favoris"; nothing for none.
void appendCount(QStringList& counts, qsizetype count, const QString& one, const QString& many)
{
    if (count == 1)
        counts.append(u"1 "_s + one);
    else if (count > 1)
        counts.append(QString::number(count) + u' ' + many);
}

} // namespace

// --- construction and teardown

LogViewModel& LogViewModel::shared()
{
    // One-time initialisation; never destroyed, it lives as long as the process.
    static LogViewModel* const instance
        = new LogViewModel(PreferenceStore::standard(), ServerPasswordStore::standard());
    return *instance;
}

LogViewModel::LogViewModel(PreferenceStore& preferences, ServerPasswordStore& passwords, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_passwordSync(passwords)
    , m_statusLine(u"Aucun fichier ouvert"_s)
    , m_mainQueue(std::make_unique<MainThreadQueue>())
{
    m_preferences.registerDefaults(defaultSettings());
    m_wrapLines = m_preferences.boolValue(PreferenceKeys::wrapDefault);
    if (const double size = m_preferences.doubleValue(PreferenceKeys::fontDefault); size > 0)
        m_fontSize = size;
    loadFavorites();
    loadServers();
    reportUnreadEntries();
    setUpPipelines();
    m_heldRestTimer.setSingleShot(true);
    m_heldRestTimer.setInterval(heldRestMs);
    connect(&m_heldRestTimer, &QTimer::timeout, this, [this] { showHeldRest(HeldRest::part); });
    connect(&m_passwordSync, &ServerPasswordSync::storeAnswers, this, &LogViewModel::passwordStoreAnswers);
}

LogViewModel::~LogViewModel()
{
    // Nothing is shown any more: a line still waiting for its terminator goes.
    m_followRest.clear();
    m_streamRest.clear();
    stopAll();
    m_readHandle.reset();
}

template <typename Arg>
void LogViewModel::connectDistinct(void (LogViewModel::*written)(Arg), std::optional<std::decay_t<Arg>>& lastPassed,
    const std::function<void(const std::decay_t<Arg>&)>& onPass)
{
    connect(this, written, this, [&lastPassed, onPass](const std::decay_t<Arg>& value) {
        if (lastPassed && *lastPassed == value)
            return;
        lastPassed = value;
        onPass(value);
    });
}

void LogViewModel::setUpPipelines()
{
    // 1. Display values, duplicates removed each, debounced: full render.
    setUpDebounce(m_renderDebounce, displayDebounceMs);
    connect(&m_renderDebounce, &QTimer::timeout, this, &LogViewModel::rerender);
    const auto restartRender = [this](const auto&) { m_renderDebounce.start(); };
    connectDistinct(&LogViewModel::queryWritten, m_passedQuery, restartRender);
    connectDistinct(&LogViewModel::wrapLinesWritten, m_passedWrapLines, restartRender);
    connectDistinct(&LogViewModel::fontSizeWritten, m_passedFontSize, restartRender);
    connectDistinct(&LogViewModel::showDeprecatedWritten, m_passedShowDeprecated, restartRender);
    connectDistinct(&LogViewModel::showWarningWritten, m_passedShowWarning, restartRender);
    connectDistinct(&LogViewModel::showNoticeWritten, m_passedShowNotice, restartRender);
    connectDistinct(&LogViewModel::onlyErrorsWritten, m_passedOnlyErrors, restartRender);
    // The values present now pass first: one render about 60 ms from now.
    m_passedQuery = m_query;
    m_passedWrapLines = m_wrapLines;
    m_passedFontSize = m_fontSize;
    m_passedShowDeprecated = m_showDeprecated;
    m_passedShowWarning = m_showWarning;
    m_passedShowNotice = m_showNotice;
    m_passedOnlyErrors = m_onlyErrors;
    m_renderDebounce.start();

    // 2. Preferences window closed: at once.
    connect(&AppNotifications::center(), &AppNotifications::prefsDidClose, this, &LogViewModel::reloadDisplayDefaults);

    // 3. Any preference written in this process, debounced: full render.
    setUpDebounce(m_preferencesDebounce, preferencesDebounceMs);
    connect(&m_preferencesDebounce, &QTimer::timeout, this, &LogViewModel::rerender);
    connect(&m_preferences, &PreferenceStore::changed, this, [this] { m_preferencesDebounce.start(); });

    // 4. Follow switch, duplicates removed, each value delivered through the
    // event loop with its own value.
    connectDistinct(&LogViewModel::followTailWritten, m_passedFollowTail, [this](const bool& value) {
        QMetaObject::invokeMethod(
            this, [this, value] { followTailChanged(value); }, Qt::QueuedConnection);
    });
    // The value present now is delivered on the first turn of the loop, where
    // it is meant to stop nothing: a remote log opened before that turn (a
    // file handed over at launch) must not be paused by it.
    m_passedFollowTail = m_followTail;
    QMetaObject::invokeMethod(
        this,
        [this, initial = m_followTail] {
            if (!m_sshClient)
                followTailChanged(initial);
        },
        Qt::QueuedConnection);

    // 5. and 6. Lists, debounced: saved as delivered. A list with stored
    // elements that could not be read is not fed its initial value, so the
    // stored bytes stay as they are until the user changes it.
    setUpDebounce(m_favoritesDebounce, saveDebounceMs);
    connect(&m_favoritesDebounce, &QTimer::timeout, this, &LogViewModel::saveDeliveredFavorites);
    connect(this, &LogViewModel::favoritesWritten, this, [this](const QList<FavoriteLog>& value) {
        m_pendingFavorites = value;
        m_favoritesDebounce.start();
    });
    if (m_unreadFavorites.isEmpty()) {
        m_pendingFavorites = m_favorites;
        m_favoritesDebounce.start();
    }
    setUpDebounce(m_serversDebounce, saveDebounceMs);
    connect(&m_serversDebounce, &QTimer::timeout, this, &LogViewModel::saveDeliveredServers);
    connect(this, &LogViewModel::remoteServersWritten, this, [this](const QList<RemoteServer>& value) {
        m_pendingServers = value;
        m_serversDebounce.start();
    });
    if (m_unreadServers.isEmpty()) {
        m_pendingServers = m_remoteServers;
        m_serversDebounce.start();
    }
}

// --- published properties

template <typename Value, typename Signal> void LogViewModel::publish(Value& member, const Value& value, Signal written)
{
    emit objectWillChange();
    member = value;
    const Value current = member; // stays valid if a receiver writes the property again
    emit(this->*written)(current);
}

void LogViewModel::setWrapLines(bool value)
{
    publish(m_wrapLines, value, &LogViewModel::wrapLinesWritten);
}
void LogViewModel::setFontSize(double value)
{
    publish(m_fontSize, value, &LogViewModel::fontSizeWritten);
}
void LogViewModel::setQuery(const QString& value)
{
    publish(m_query, value, &LogViewModel::queryWritten);
}
void LogViewModel::setFollowTail(bool value)
{
    publish(m_followTail, value, &LogViewModel::followTailWritten);
}
void LogViewModel::setShowDeprecated(bool value)
{
    publish(m_showDeprecated, value, &LogViewModel::showDeprecatedWritten);
}
void LogViewModel::setShowWarning(bool value)
{
    publish(m_showWarning, value, &LogViewModel::showWarningWritten);
}
void LogViewModel::setShowNotice(bool value)
{
    publish(m_showNotice, value, &LogViewModel::showNoticeWritten);
}
void LogViewModel::setOnlyErrors(bool value)
{
    publish(m_onlyErrors, value, &LogViewModel::onlyErrorsWritten);
}
void LogViewModel::setFavorites(const QList<FavoriteLog>& value)
{
    publish(m_favorites, value, &LogViewModel::favoritesWritten);
}
void LogViewModel::setRemoteServers(const QList<RemoteServer>& value)
{
    publish(m_remoteServers, value, &LogViewModel::remoteServersWritten);
}
void LogViewModel::setLines(const LogLines& value)
{
    publish(m_lines, value, &LogViewModel::linesWritten);
}
void LogViewModel::setAttributedOutput(const StyledText& value)
{
    publish(m_attributedOutput, value, &LogViewModel::attributedOutputWritten);
}
void LogViewModel::setStatusLine(const QString& value, StatusKind kind)
{
    m_statusKind = kind;
    publish(m_statusLine, value, &LogViewModel::statusLineWritten);
}
void LogViewModel::setPath(const std::optional<QString>& value)
{
    publish(m_path, value, &LogViewModel::pathWritten);
}

void LogViewModel::appendLines(const QList<LogLine>& more)
{
    // In place: O(more), whatever copies of the list others hold.
    emit objectWillChange();
    m_lines.append(more);
    const LogLines current = m_lines;
    emit linesWritten(current);
}

void LogViewModel::addLines(const QList<LogLine>& added)
{
    if (added.isEmpty())
        return;
    appendLines(added);
    render(added);
}

qint64 LogViewModel::lastLineNumber() const
{
    return m_lines.isEmpty() ? 0 : m_lines.constLast().number();
}

void LogViewModel::waitForTheRest(bool held)
{
    if (held)
        m_heldRestTimer.start(); // counts from the last piece
    else
        m_heldRestTimer.stop();
}

void LogViewModel::showHeldRest(HeldRest shown)
{
    // The text that comes after it, if any, starts a line of its own: a line
    // that was shown stays as it was shown.
    m_heldRestTimer.stop();
    const bool all = shown == HeldRest::all;
    if (!m_followRest.isEmpty()) {
        const QByteArray rest = all ? m_followRest.takeRest() : m_followRest.takePart();
        if (!rest.isEmpty()) {
            addLines(splitLines<QList<LogLine>>(rest, lastLineNumber()));
            setStatusLine(linesStatus(m_lines.size()));
        }
    }
    if (!m_streamRest.isEmpty()) {
        addLines(splitLines(all ? m_streamRest.takeRest() : m_streamRest.takePart(), lastLineNumber()));
        setStatusLine(streamingStatus(m_lines.size()));
    }
}

void LogViewModel::setSshClient(std::unique_ptr<SSHClient> client)
{
    const bool had = m_sshClient != nullptr;
    m_sshClient = std::move(client);
    if (had != (m_sshClient != nullptr))
        emit sshClientChanged(m_sshClient != nullptr);
}

// --- rendering

RenderSettings LogViewModel::renderSettings() const
{
    RenderSettings settings;
    settings.query = m_query;
    settings.wrapLines = m_wrapLines;
    settings.fontSize = m_fontSize;
    settings.showDeprecated = m_showDeprecated;
    settings.showWarning = m_showWarning;
    settings.showNotice = m_showNotice;
    settings.onlyErrors = m_onlyErrors;
    return settings;
}

std::shared_ptr<const LogRenderer> LogViewModel::currentRenderer(bool fresh)
{
    // The settings and the colour preferences the renderer reads, as text.
    const RenderSettings settings = renderSettings();
    QStringList inputs { settings.query, QString::number(settings.fontSize, 'g', 17),
        QString::number(int(settings.wrapLines) | int(settings.showDeprecated) << 1 | int(settings.showWarning) << 2
            | int(settings.showNotice) << 3 | int(settings.onlyErrors) << 4) };
    for (const QString* key : { &PreferenceKeys::colorFatal, &PreferenceKeys::colorError, &PreferenceKeys::colorWarning,
             &PreferenceKeys::colorNotice, &PreferenceKeys::colorDeprecated, &PreferenceKeys::colorInfo,
             &PreferenceKeys::colorDebug, &PreferenceKeys::colorDate, &PreferenceKeys::colorArrayDump })
        inputs.append(m_preferences.string(*key));
    if (fresh || !m_renderer || inputs != m_rendererInputs) {
        m_renderer = std::make_shared<const LogRenderer>(m_preferences, settings);
        m_rendererInputs = std::move(inputs);
    }
    return m_renderer;
}

void LogViewModel::render(const QList<LogLine>& newLines)
{
    if (!newLines.isEmpty()) {
        // The caller has added them at the end of `lines`.
        const qsizetype from = m_lines.size() - newLines.size();
        if (from >= 0 && m_lines.at(from).id() == newLines.constFirst().id())
            return renderAppended(from);
    }

    // Full rebuild: the text shares the lines and styles them when shown.
    const StyledText text = StyledText::filtered(m_lines, currentRenderer(true));
    const qsizetype shown = text.lineCount();
    if (m_lines.isEmpty() && m_statusKind != StatusKind::plain) {
        // An error or the state of a connection stays in view until lines arrive.
    } else if (!m_lines.isEmpty() && shown == 0) {
        setStatusLine(linesStatus(m_lines.size()) + u" • Affichées: 0 (filtrées)"_s);
    } else {
        setStatusLine(linesStatus(m_lines.size()) + u" • Affichées: "_s + LogRenderer::statusCount(shown)
            + unverifiedStatus(text));
    }
    setAttributedOutput(text);
}

void LogViewModel::renderAppended(qsizetype from)
{
    // Only the new lines are tested; the text shown so far is shared, and
    // the whole text takes the current base attributes.
    const StyledText text = m_attributedOutput.withLinesFrom(m_lines, from, currentRenderer(false));
    if (text.lineCount() == m_attributedOutput.lineCount())
        return; // none kept: neither the text nor the status changes
    setAttributedOutput(text);
    setStatusLine(linesStatus(m_lines.size()) + u" • Affichées: "_s
        + LogRenderer::statusCount(m_attributedOutput.lineFeedCount()) + unverifiedStatus(m_attributedOutput));
}

void LogViewModel::rerender()
{
    render();
}

void LogViewModel::reloadDisplayDefaults()
{
    setWrapLines(m_preferences.boolValue(PreferenceKeys::wrapDefault));
    if (const double size = m_preferences.doubleValue(PreferenceKeys::fontDefault); size > 0)
        setFontSize(size);
    render();
}

// --- opening

void LogViewModel::openURL(const QUrl& url)
{
    const QString urlPath = url.isLocalFile() ? url.toLocalFile() : url.path();
    for (const FavoriteLog& favorite : std::as_const(m_favorites)) {
        if (favorite.hasPath(urlPath)) {
            const FavoriteLog match = favorite;
            openPath(match.path, match.serverId);
            return;
        }
    }
    openPath(urlPath);
}

void LogViewModel::adoptPrefetchedTail(std::unique_ptr<LocalTailPrefetch> prefetch)
{
    m_prefetchedTail = std::move(prefetch);
}

void LogViewModel::openPath(const QString& path, std::optional<QUuid> serverId)
{
    const std::unique_ptr<LocalTailPrefetch> prefetched = std::move(m_prefetchedTail);
    // A line of the last file still waiting for its terminator goes with it.
    m_followRest.clear();
    m_streamRest.clear();
    stopAll();
    clear();
    setPath(path);

    if (serverId) {
        if (const std::optional<RemoteServer> server = serverWithId(*serverId)) {
            // The local file is no longer shown: it must not be followed into this view.
            m_readHandle.reset();
            m_fileURL.clear();
            m_lastFileSize = 0;
            openRemote(*server, path);
            return;
        }
    }

    m_fileURL = path;
    setStatusLine(u"Chargement…"_s);
    LocalTail tail = prefetched && prefetched->path() == path ? prefetched->take() : readLocalTail(path);
    if (tail.handle)
        m_readHandle = std::move(tail.handle);
    if (!tail.complete) {
        setStatusLine(u"Erreur d’ouverture: "_s + tail.error, StatusKind::error);
        return;
    }
    setLines(std::move(tail.lines));
    // Bytes appended later continue the text shown: its last line may be
    // shown before its terminator, or its CR be the first half of a CR LF.
    m_followRest.continueAfter(tail.end, std::move(tail.unfinished));
    // Up to what was really read: bytes written since the size was taken are
    // shown now and must not come again with the next change event.
    m_lastFileSize = tail.endOffset;
    render();
    setStatusLine(linesStatus(m_lines.size()));
    if (m_followTail)
        startTail();
}

LocalTail LogViewModel::readLocalTail(const QString& path)
{
    LocalTail tail;
    const std::optional<quint64> size = ReadHandle::sizeAt(path, &tail.error);
    if (!size)
        return tail;
    tail.handle = ReadHandle::open(path, &tail.error);
    if (!tail.handle)
        return tail;
    const quint64 start = *size > initialReadBytes ? *size - initialReadBytes : 0;
    // The bytes just before the start tell whether it cuts a character.
    const quint64 lookBack = std::min<quint64>(start, 3);
    if (!tail.handle->seek(start - lookBack, &tail.error))
        return tail;
    const std::optional<QByteArray> bytes = tail.handle->readToEnd(&tail.error);
    if (!bytes)
        return tail;
    // From the first character that starts at the start or after it.
    const qsizetype skip
        = std::min(Utf8Decoder::characterStart(*bytes, static_cast<qsizetype>(lookBack)), bytes->size());
    const QByteArrayView text = QByteArrayView(*bytes).sliced(skip);
    const quint64 textStart = start - lookBack + static_cast<quint64>(skip);
    const qint64 firstNumber = textStart > 0 ? estimateLineNumber(path, textStart) : 0;
    // A character that the end cuts waits for its rest, which a follow reads.
    const qsizetype unfinished = Utf8Decoder::incompleteEnd(text);
    const QByteArrayView shown = text.chopped(unfinished);
    tail.lines = splitLines<LogLines>(shown, firstNumber);
    tail.unfinished = text.last(unfinished).toByteArray();
    tail.endOffset = start - lookBack + static_cast<quint64>(bytes->size());
    tail.end = TextLines::endOf(shown);
    tail.complete = true;
    return tail;
}

void LogViewModel::clear()
{
    setLines({});
    // Empty, with the current base attributes.
    setAttributedOutput(StyledText(m_fontSize, m_wrapLines));
    setStatusLine(u"Vide"_s);
}

void LogViewModel::stopAll()
{
    // The follow or the stream ends here. Without them, what an open holds
    // back waits for a follow to come.
    if (m_fileSystemSource || m_sshClient)
        showHeldRest(HeldRest::all);
    stopReading();
}

void LogViewModel::stopReading()
{
    if (m_fileSystemSource) {
        ++m_watchGeneration;
        m_fileSystemSource->cancel();
        m_fileSystemSource.reset();
    }
    if (m_sshClient) {
        ++m_remoteGeneration; // reports made while it stops are stale
        m_sshClient->stop();
        setSshClient(nullptr);
    }
}

QList<FavoriteLog> LogViewModel::localFavorites() const
{
    QList<FavoriteLog> result;
    for (const FavoriteLog& favorite : m_favorites) {
        if (!favorite.serverId)
            result.append(favorite);
    }
    return result;
}

QList<FavoriteLog> LogViewModel::remoteFavorites() const
{
    QList<FavoriteLog> result;
    for (const FavoriteLog& favorite : m_favorites) {
        if (favorite.serverId)
            result.append(favorite);
    }
    return result;
}

qint64 LogViewModel::estimateLineNumber(const QString& path, quint64 offset)
{
    QString ignored;
    const std::unique_ptr<ReadHandle> handle = ReadHandle::open(path, &ignored);
    if (!handle)
        return 0;
    if (!handle->seek(offset <= sampleHalfWidth ? 0 : offset - sampleHalfWidth, &ignored))
        return 0;
    const std::optional<QByteArray> sample = handle->read(sampleSize, &ignored);
    if (!sample)
        return 0;
    // Line ends of every kind a log uses: CR LF, LF and CR, each pair or
    // lone byte one line end. These bytes are never part of a longer
    // sequence, so the bytes can be counted as they are.
    qint64 lineEnds = 0;
    const char* const bytes = sample->constData();
    for (qsizetype i = 0; i < sample->size(); ++i) {
        if (bytes[i] == '\r' || (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')))
            ++lineEnds;
    }
    const double divisor = sample->isEmpty() ? 1.0 : static_cast<double>(sample->size());
    return static_cast<qint64>(static_cast<double>(offset) * (static_cast<double>(lineEnds) / divisor));
}

// --- following

void LogViewModel::followTailChanged(bool value)
{
    if (m_sshClient) {
        if (!value) {
            ++m_remoteGeneration; // the paused client's late reports act on nothing
            m_sshClient->stop();
            showHeldRest(HeldRest::all);
            setStatusLine(u"Pause (SSH déconnecté)"_s, StatusKind::connection);
            return;
        }
        if (!m_path)
            return;
        for (const FavoriteLog& favorite : std::as_const(m_favorites)) {
            if (favorite.path == *m_path) {
                if (const std::optional<QUuid> serverId = favorite.serverId) {
                    const QString path = *m_path;
                    openPath(path, serverId);
                }
                return;
            }
        }
        return;
    }
    if (value)
        startTail();
    else
        stopAll();
}

void LogViewModel::startTail()
{
    // The text shown goes on: what it holds back (the start of a character
    // cut at its end) waits for the bytes to come.
    stopReading();
    if (!m_readHandle)
        return;
    const quint64 generation = ++m_watchGeneration;
    QString error;
    std::unique_ptr<FileWatcher> watcher = FileWatcher::watch(
        m_readHandle->descriptor(), [this, generation] { fileChanged(generation); }, &error);
    if (!watcher) {
        setStatusLine(u"Erreur lecture tail: "_s + error, StatusKind::error);
        return;
    }
    m_fileSystemSource = std::move(watcher);
}

void LogViewModel::fileChanged(quint64 generation)
{
    // Watcher thread: touch nothing, only queue the read. The watcher is
    // joined before this object goes away, so `this` is valid here.
    m_mainQueue->post([this, generation] {
        if (generation == m_watchGeneration)
            readAppended();
    });
}

void LogViewModel::readAppended()
{
    if (!m_followTail || m_fileURL.isEmpty())
        return;
    QString error;
    const auto fail = [this, &error] { setStatusLine(u"Erreur lecture tail: "_s + error, StatusKind::error); };

    const std::optional<quint64> size = ReadHandle::sizeAt(m_fileURL, &error);
    if (!size)
        return fail();
    if (*size < m_lastFileSize) {
        const QString path = m_fileURL;
        openPath(path); // truncated or replaced by a smaller file: from scratch
        return;
    }
    if (*size == m_lastFileSize || !m_readHandle)
        return;
    const quint64 growth = *size - m_lastFileSize;
    if (growth > initialReadBytes) {
        // More than an open reads (follow was off meanwhile, or the writer
        // outran the view): taken as an open of the file's last bytes, so
        // that neither the wait nor the memory grows with what was added.
        const QString path = m_fileURL;
        openPath(path);
        if (m_statusKind != StatusKind::error)
            setStatusLine(
                linesStatus(m_lines.size()) + u" • Plus de 2 Mio ajoutés : seule la fin du fichier est affichée"_s);
        return;
    }
    if (!m_readHandle->seek(m_lastFileSize, &error))
        return fail();
    // What the size told, no more: a write made since brings its own event.
    std::optional<QByteArray> bytes = m_readHandle->read(static_cast<qint64>(growth), &error);
    if (!bytes)
        return fail();
    // Up to what was really read (less when the file shrank meanwhile).
    m_lastFileSize += static_cast<quint64>(bytes->size());
    if (bytes->isEmpty())
        return;

    // A line whose terminator has not been written yet waits for it.
    const QByteArray whole = m_followRest.complete(std::move(*bytes));
    const QList<LogLine> newLines = splitLines<QList<LogLine>>(whole, lastLineNumber());
    addLines(newLines);
    const bool partShown = m_followRest.size() > heldRestLimit;
    if (partShown) // in parts, each cut between two characters
        addLines(splitLines<QList<LogLine>>(m_followRest.takePart(), lastLineNumber()));
    waitForTheRest(!m_followRest.isEmpty());
    if (partShown || !newLines.isEmpty())
        setStatusLine(linesStatus(m_lines.size()));
}

// --- favourites and servers

void LogViewModel::loadFavorites()
{
    if (m_preferences.contains(PreferenceKeys::favorites)) {
        StoredList<FavoriteLog> stored
            = readStoredList(m_preferences.value(PreferenceKeys::favorites), &FavoriteLog::readList);
        m_favorites = std::move(stored.records);
        m_unreadFavorites = std::move(stored.unreadable);
    }
    m_storedFavoritesJson = FavoriteLog::encodeList(m_favorites, m_unreadFavorites);
}

void LogViewModel::loadServers()
{
    m_storedServersJson = RemoteServer::encodeList({});
    QList<RemoteServer> servers;
    if (m_preferences.contains(PreferenceKeys::remoteServers)) {
        StoredList<RemoteServer> stored
            = readStoredList(m_preferences.value(PreferenceKeys::remoteServers), &RemoteServer::readList);
        m_unreadServers = std::move(stored.unreadable);
        servers = std::move(stored.records);
        // As stored: with the legacy passwords that the list still holds.
        QList<QUuid> legacyPasswords;
        for (const RemoteServer& server : servers) {
            if (server.password)
                legacyPasswords.append(server.id);
        }
        m_storedServersJson = RemoteServer::encodeList(servers, legacyPasswords, m_unreadServers);
    }
    QList<QUuid> removalsOwed;
    for (const QString& id : m_preferences.value(PreferenceKeys::serverPasswordsToRemove).toStringList()) {
        if (const QUuid uuid(id); !uuid.isNull())
            removalsOwed.append(uuid);
    }
    m_passwordSync.load(servers, removalsOwed);
    m_remoteServers = servers;
}

void LogViewModel::rememberRemovalsOwed()
{
    // Written only when it changes; gone when nothing is owed.
    QStringList owed;
    for (const QUuid& id : m_passwordSync.removalsOwed())
        owed.append(id.toString(QUuid::WithoutBraces).toUpper());
    if (owed == m_preferences.value(PreferenceKeys::serverPasswordsToRemove).toStringList())
        return;
    if (owed.isEmpty())
        m_preferences.remove(PreferenceKeys::serverPasswordsToRemove);
    else
        m_preferences.setValue(PreferenceKeys::serverPasswordsToRemove, owed);
}

void LogViewModel::reportUnreadEntries()
{
    QStringList counts;
    appendCount(counts, m_unreadFavorites.size(), u"favori"_s, u"favoris"_s);
    appendCount(counts, m_unreadServers.size(), u"serveur"_s, u"serveurs"_s);
    if (counts.isEmpty())
        return;
    m_unreadEntriesMessage = u"Des entrées enregistrées dans « "_s + m_preferences.fileName()
        + u" » n’ont pas pu être lues : "_s + counts.join(u", "_s)
        + u". Elles ne sont pas affichées et restent telles quelles dans le fichier."_s;
    consoleLine(u"⚠️ "_s + m_unreadEntriesMessage);
}

void LogViewModel::passwordStoreAnswers()
{
    if (std::optional<QList<RemoteServer>> filledIn = m_passwordSync.readUnread(m_remoteServers)) {
        setRemoteServers(*filledIn); // its save finds the store up to date
        return;
    }
    // Passwords that could not be saved, entries of deleted servers that
    // could not be removed: try again now.
    if (m_passwordSync.needsSave(m_remoteServers)) {
        m_pendingServers = m_remoteServers;
        m_serversDebounce.start();
    }
}

void LogViewModel::addFavorite(const QString& name, const QString& path, std::optional<QUuid> serverId)
{
    QList<FavoriteLog> list = m_favorites;
    list.append(FavoriteLog { QUuid::createUuid(), name, path, serverId });
    setFavorites(list);
}

void LogViewModel::renameFavorite(const QUuid& id, const QString& newName)
{
    for (qsizetype i = 0; i < m_favorites.size(); ++i) {
        if (m_favorites.at(i).id == id) {
            QList<FavoriteLog> list = m_favorites;
            list[i].name = newName;
            setFavorites(list);
            return;
        }
    }
}

void LogViewModel::saveDeliveredFavorites()
{
    // The save gets its own copy: a change arriving meanwhile replaces the pending list.
    const QList<FavoriteLog> delivered = m_pendingFavorites;
    saveFavorites(delivered);
}

void LogViewModel::saveDeliveredServers()
{
    // The credential store's wait runs the event loop: a change arriving
    // meanwhile replaces the pending list, not the one being saved.
    const QList<RemoteServer> delivered = m_pendingServers;
    saveServers(delivered);
}

void LogViewModel::saveUnsavedLists()
{
    if (m_favoritesDebounce.isActive()) {
        m_favoritesDebounce.stop();
        saveDeliveredFavorites();
    }
    if (m_serversDebounce.isActive()) {
        m_serversDebounce.stop();
        saveDeliveredServers();
    }
}

void LogViewModel::saveFavorites(const QList<FavoriteLog>& favorites)
{
    const QByteArray encoded = FavoriteLog::encodeList(favorites, m_unreadFavorites);
    if (encoded.isEmpty() || encoded == m_storedFavoritesJson)
        return;
    m_preferences.setValue(PreferenceKeys::favorites, encoded);
    m_storedFavoritesJson = encoded;
}

void LogViewModel::saveServers(const QList<RemoteServer>& servers)
{
    const std::optional<ServerPasswordSync::Saved> saved = m_passwordSync.save(servers);
    if (!saved) {
        // Reached from the event loop of the store's wait: after that wait.
        m_pendingServers = servers;
        m_serversDebounce.start();
        return;
    }
    if (!saved->unsavedNames.isEmpty())
        reportUnsavedPasswords(saved->unsavedNames);
    rememberRemovalsOwed();

    const QByteArray encoded = RemoteServer::encodeList(servers, saved->keepPasswordFor, m_unreadServers);
    if (encoded.isEmpty() || encoded == m_storedServersJson)
        return;
    m_preferences.setValue(PreferenceKeys::remoteServers, encoded);
    m_storedServersJson = encoded;
}

void LogViewModel::reportUnsavedPasswords(const QStringList& serverNames)
{
    QStringList quoted;
    for (const QString& name : serverNames)
        quoted.append(u"« "_s + name + u" »"_s);
    const QString message = serverNames.size() == 1 ? u"Mot de passe du serveur "_s + quoted.first()
            + u" non enregistré dans le trousseau : il reste en mémoire pour cette session."_s
                                                    : u"Mots de passe des serveurs "_s + quoted.join(u", "_s)
            + u" non enregistrés dans le trousseau : ils restent en mémoire pour cette session."_s;
    consoleLine(u"⚠️ "_s + message);
    emit passwordsNotSaved(message);
}

void LogViewModel::updateServer(const RemoteServer& server)
{
    for (qsizetype i = 0; i < m_remoteServers.size(); ++i) {
        if (m_remoteServers.at(i).id == server.id) {
            QList<RemoteServer> list = m_remoteServers;
            list[i] = server;
            setRemoteServers(list);
            return;
        }
    }
}

std::optional<RemoteServer> LogViewModel::serverWithId(const QUuid& id) const
{
    for (const RemoteServer& server : m_remoteServers) {
        if (server.id == id)
            return server;
    }
    return std::nullopt;
}

// --- remote stream

QString LogViewModel::remoteTailCommand(const QString& path, bool follow)
{
    // '...' with each ' written as '\'' ; "--" so that a path starting with
    // '-' is not taken for an option.
    QString quoted = path;
    quoted.replace(u'\'', u"'\\''"_s);
    return u"tail -n 100 "_s + (follow ? u"-f "_s : QString()) + u"-- '"_s + quoted + u'\'';
}

void LogViewModel::openRemote(const RemoteServer& server, const QString& path)
{
    const QString command = remoteTailCommand(path, m_followTail);
    setStatusLine(u"Connexion SSH à "_s + server.displayName() + u"..."_s, StatusKind::connection);

    auto client = std::make_unique<SSHClient>();
    const quint64 generation = ++m_remoteGeneration;
    // Output that comes while the main thread is busy is joined into one piece.
    const TextHandOver output(*m_mainQueue, [this, generation](const QString& text) {
        if (generation == m_remoteGeneration)
            handleRemoteOutput(text);
    });
    client->onOutput = [output](const QString& text) { output.post(text); };
    client->onError = [this, generation](const QString& message) {
        dispatchToMain(generation, message, &LogViewModel::handleRemoteError);
    };
    SSHClient* started = client.get();
    setSshClient(std::move(client));
    started->start(
        SshLogin { server.host, server.port, server.username, server.password.value_or(QString()) }, command);
}

void LogViewModel::dispatchToMain(
    quint64 generation, const QString& text, void (LogViewModel::*handler)(const QString&))
{
    // Network thread: the client is stopped (and its thread joined) before
    // this object goes away, so `this` is valid here.
    m_mainQueue->post([this, generation, text, handler] {
        if (generation == m_remoteGeneration)
            (this->*handler)(text);
    });
}

void LogViewModel::handleRemoteOutput(const QString& chunk)
{
    if (!chunk.isEmpty()) {
        // A line cut between two chunks (a CR LF too) waits for its rest. The
        // chunk's whole lines are numbered on from the last one, then appended
        // and rendered together: one renderer, so the preferences are read
        // once a chunk.
        const QString whole = m_streamRest.complete(chunk);
        waitForTheRest(!m_streamRest.isEmpty());
        addLines(splitLines(whole, lastLineNumber()));
        if (m_streamRest.size() > heldRestLimit)
            showHeldRest(HeldRest::part);
    }
    setStatusLine(streamingStatus(m_lines.size()));
}

void LogViewModel::appendRemoteLine(const QString& line)
{
    addLines({ LogLine(lastLineNumber() + 1, line) });
}

void LogViewModel::handleRemoteError(const QString& message)
{
    showHeldRest(HeldRest::all); // the stream ends
    setStatusLine(u"Erreur SSH: "_s + message, StatusKind::error);
    if (m_sshClient) {
        ++m_remoteGeneration;
        m_sshClient->stop();
        setSshClient(nullptr);
    }
}
