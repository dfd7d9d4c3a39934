#pragma once

#include "FavoriteLog.h"
#include "LineRest.h"
#include "LogLine.h"
#include "RemoteServer.h"
#include "ServerPasswordSync.h"
#include "StyledText.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class FileWatcher;
struct LocalTail;
class LocalTailPrefetch;
class LogRenderer;
class MainThreadQueue;
class PreferenceStore;
class ReadHandle;
struct RenderSettings;
class ServerPasswordStore;
class SSHClient;

// The one state object of the program: display switches, query, favourites,
// servers, the lines read, the rendered text, the status line, and the open
// log (local file or remote stream). Main thread only.
//
// Published properties: every write emits `objectWillChange` and the
// property's own signal with the new value, also when it equals the old one.
class LogViewModel final : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 initialReadBytes = 2'097'152;
    // How long a line without its terminator waits for the rest before it is shown.
    static constexpr int heldRestMs = 300;
    // A line that grows past this without its terminator is shown in parts.
    static constexpr qsizetype heldRestLimit = initialReadBytes;

    // The process-wide instance, built on first use on the main thread.
    static LogViewModel& shared();

    LogViewModel(PreferenceStore& preferences, ServerPasswordStore& passwords, QObject* parent = nullptr);
    ~LogViewModel() override;

    // --- published properties
    bool wrapLines() const { return m_wrapLines; }
    void setWrapLines(bool value);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double value);
    const QString& query() const { return m_query; }
    void setQuery(const QString& value);
    bool followTail() const { return m_followTail; }
    void setFollowTail(bool value);
    bool showDeprecated() const { return m_showDeprecated; }
    void setShowDeprecated(bool value);
    bool showWarning() const { return m_showWarning; }
    void setShowWarning(bool value);
    bool showNotice() const { return m_showNotice; }
    void setShowNotice(bool value);
    bool onlyErrors() const { return m_onlyErrors; }
    void setOnlyErrors(bool value);
    const QList<FavoriteLog>& favorites() const { return m_favorites; }
    void setFavorites(const QList<FavoriteLog>& value);
    const QList<RemoteServer>& remoteServers() const { return m_remoteServers; }
    void setRemoteServers(const QList<RemoteServer>& value);
    const LogLines& lines() const { return m_lines; }
    const StyledText& attributedOutput() const { return m_attributedOutput; }
    const QString& statusLine() const { return m_statusLine; }
    const std::optional<QString>& path() const { return m_path; }

    // Follow switch pipeline target: acts on `value`, not on the property.
    void followTailChanged(bool value);
    void startTail();
    void readAppended();

    // --- other state
    // The SSH client of the remote log shown (running or paused), or null.
    SSHClient* sshClient() const { return m_sshClient.get(); }
    PreferenceStore& preferences() const { return m_preferences; }
    // Path of the open local file (empty when none), the bytes of it read so
    // far, and whether its growth is being watched.
    const QString& fileURL() const { return m_fileURL; }
    quint64 lastFileSize() const { return m_lastFileSize; }
    bool isWatchingFile() const { return m_fileSystemSource != nullptr; }

    // --- opening
    void openURL(const QUrl& url);
    void openPath(const QString& path, std::optional<QUuid> serverId = std::nullopt);
    // What opening the local file at `path` reads: any thread.
    static LocalTail readLocalTail(const QString& path);
    // The launch's file read ahead: the next open takes it if it opens that
    // same local path, and drops it otherwise.
    void adoptPrefetchedTail(std::unique_ptr<LocalTailPrefetch> prefetch);
    void clear();
    void stopAll();
    QList<FavoriteLog> localFavorites() const;
    QList<FavoriteLog> remoteFavorites() const;

    // --- rendering: empty `newLines` rebuilds everything, else appends them.
    void render(const QList<LogLine>& newLines = {});
    void rerender();
    void reloadDisplayDefaults();

    // --- favourites and servers
    void addFavorite(const QString& name, const QString& path, std::optional<QUuid> serverId = std::nullopt);
    void renameFavorite(const QUuid& id, const QString& newName);
    // Each writes the list unless the store already holds that same form.
    void saveFavorites(const QList<FavoriteLog>& favorites);
    void saveServers(const QList<RemoteServer>& servers);
    // Saves at once the lists whose debounced save is still to come (quitting).
    void saveUnsavedLists();
    void updateServer(const RemoteServer& server);
    std::optional<RemoteServer> serverWithId(const QUuid& id) const;
    // What the user must hear of the stored lists' elements that could not
    // be read at construction (they are kept as stored); empty when none.
    const QString& unreadEntriesMessage() const { return m_unreadEntriesMessage; }

    // --- remote stream
    void openRemote(const RemoteServer& server, const QString& path);
    void handleRemoteOutput(const QString& chunk);
    void appendRemoteLine(const QString& line);
    void handleRemoteError(const QString& message);
    // The remote command: the last 100 lines of `path` (and what follows when
    // `follow`), the path quoted for the POSIX shell as one argument.
    static QString remoteTailCommand(const QString& path, bool follow);

signals:
    void objectWillChange();
    // One signal per published property, emitted after every write.
    void wrapLinesWritten(bool value);
    void fontSizeWritten(double value);
    void queryWritten(const QString& value);
    void followTailWritten(bool value);
    void showDeprecatedWritten(bool value);
    void showWarningWritten(bool value);
    void showNoticeWritten(bool value);
    void onlyErrorsWritten(bool value);
    void favoritesWritten(const QList<FavoriteLog>& value);
    void remoteServersWritten(const QList<RemoteServer>& value);
    void linesWritten(const LogLines& value);
    void attributedOutputWritten(const StyledText& value);
    void statusLineWritten(const QString& value);
    void pathWritten(const std::optional<QString>& value);
    // Emitted when a remote client is created or dropped.
    void sshClientChanged(bool present);
    // Passwords that the credential store did not take, for the user: once
    // per failure (they stay in memory and are tried again).
    void passwordsNotSaved(const QString& message);

private:
    template <typename Value, typename Signal> void publish(Value& member, const Value& value, Signal written);
    // Connects `onPass` to a property's signal, passing only values that
    // differ from the last one passed.
    template <typename Arg>
    void connectDistinct(void (LogViewModel::*written)(Arg), std::optional<std::decay_t<Arg>>& lastPassed,
        const std::function<void(const std::decay_t<Arg>&)>& onPass);

    // What a status line tells besides counts: a full render with no lines
    // keeps an error or the state of a remote connection (connecting,
    // paused) in view.
    enum class StatusKind { plain, error, connection };

    void setLines(const LogLines& value);
    void appendLines(const QList<LogLine>& more);
    void setAttributedOutput(const StyledText& value);
    void setStatusLine(const QString& value, StatusKind kind = StatusKind::plain);
    // Renders lines [from, end) of `lines` onto the text shown.
    void renderAppended(qsizetype from);
    void setPath(const std::optional<QString>& value);
    void setSshClient(std::unique_ptr<SSHClient> client);
    // Watcher thread: hands one event to the main thread.
    void fileChanged(quint64 generation);
    // Network thread: hands a report of the client of `generation` to the main thread.
    void dispatchToMain(quint64 generation, const QString& text, void (LogViewModel::*handler)(const QString&));
    // Appends lines read or streamed and renders them.
    void addLines(const QList<LogLine>& added);
    // How much of the line held for its terminator is shown: a part while
    // the text may go on (the start of a character cut at its end stays
    // held), all of it when the text ends.
    enum class HeldRest { part, all };
    // Shows the line held for its terminator, if any, as a line of its own.
    void showHeldRest(HeldRest shown);
    // Stops the watcher and the SSH client; what they read stays as it is.
    void stopReading();
    // Shows it after a quiet while when one is held, else forgets the wait.
    void waitForTheRest(bool held);
    qint64 lastLineNumber() const;
    void setUpPipelines();
    void loadFavorites();
    void loadServers();
    // The debounced saves: each list as delivered.
    void saveDeliveredFavorites();
    void saveDeliveredServers();
    void reportUnreadEntries();
    void reportUnsavedPasswords(const QStringList& serverNames);
    // Keeps in the settings the deleted servers whose entries are still to
    // be removed, for a later run if this one cannot.
    void rememberRemovalsOwed();
    // The credential store answers again after a wait ran out: reads what it
    // could not tell, saves what it could not take.
    void passwordStoreAnswers();
    RenderSettings renderSettings() const;
    // A renderer of the current settings and colours: the last one made when
    // nothing has changed since, so that a text's appended lines share it.
    std::shared_ptr<const LogRenderer> currentRenderer(bool fresh);

    static qint64 estimateLineNumber(const QString& path, quint64 offset);

    PreferenceStore& m_preferences;
    ServerPasswordSync m_passwordSync;

    bool m_wrapLines = true;
    double m_fontSize = 13.0;
    QString m_query;
    bool m_followTail = false;
    bool m_showDeprecated = true;
    bool m_showWarning = true;
    bool m_showNotice = true;
    bool m_onlyErrors = false;
    QList<FavoriteLog> m_favorites;
    QList<RemoteServer> m_remoteServers;
    LogLines m_lines;
    StyledText m_attributedOutput;
    QString m_statusLine;
    StatusKind m_statusKind = StatusKind::plain;
    std::shared_ptr<const LogRenderer> m_renderer;
    QStringList m_rendererInputs; // what m_renderer was made from
    std::optional<QString> m_path;

    // Where the watcher and network threads hand their reports over.
    std::unique_ptr<MainThreadQueue> m_mainQueue;

    QString m_fileURL; // path of the open local file, empty when none
    std::unique_ptr<ReadHandle> m_readHandle;
    std::unique_ptr<LocalTailPrefetch> m_prefetchedTail;
    std::unique_ptr<FileWatcher> m_fileSystemSource;
    quint64 m_lastFileSize = 0;
    std::unique_ptr<SSHClient> m_sshClient;
    // The last line read or streamed while its terminator has not come yet.
    LineRest<QByteArray> m_followRest;
    LineRest<QString> m_streamRest;
    QTimer m_heldRestTimer;

    // Events and reports carry the generation they were issued under; a
    // stale one (cancelled watcher, stopped or replaced client) acts on nothing.
    quint64 m_watchGeneration = 0;
    quint64 m_remoteGeneration = 0;

    // Pipelines: last value passed by each duplicate filter, debounce timers,
    // lists waiting for their save.
    std::optional<QString> m_passedQuery;
    std::optional<bool> m_passedWrapLines;
    std::optional<double> m_passedFontSize;
    std::optional<bool> m_passedShowDeprecated;
    std::optional<bool> m_passedShowWarning;
    std::optional<bool> m_passedShowNotice;
    std::optional<bool> m_passedOnlyErrors;
    std::optional<bool> m_passedFollowTail;
    QTimer m_renderDebounce;
    QTimer m_preferencesDebounce;
    QTimer m_favoritesDebounce;
    QTimer m_serversDebounce;
    QList<FavoriteLog> m_pendingFavorites;
    QList<RemoteServer> m_pendingServers;
    // Stored elements that could not be read, written back in their places;
    // while there are any, the start-up write-back is skipped.
    QList<JsonReader::UnreadElement> m_unreadFavorites;
    QList<JsonReader::UnreadElement> m_unreadServers;
    QString m_unreadEntriesMessage;
    // Each list's stored form as this program writes it (an absent value as
    // the empty list): a save that would write the same bytes writes nothing,
    // so a launch without a change leaves the file as it was.
    QByteArray m_storedFavoritesJson;
    QByteArray m_storedServersJson;
};
