#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class PreferenceStore;
class QNetworkAccessManager;
class QNetworkReply;

// Looks for a newer version in a small JSON feed, {"version": "1.2.0",
// "url": "https://…/download"}, whose http(s) address is the setting
// AppInfo::updateFeedKey (empty: no checks). It only tells the user and links
// to the download page; it never downloads or runs anything.
class Updater final : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { noFeed, upToDate, updateAvailable, failed };
    struct Result
    {
        Outcome outcome = Outcome::noFeed;
        QString latestVersion;
        QUrl downloadPage;
        QString message; // the French sentence shown to the user
    };
    struct FeedEntry
    {
        QString version;
        QUrl downloadPage;
    };

    Updater(PreferenceStore& settings, QString currentVersion, QObject* parent = nullptr);
    ~Updater() override;

    // Asked by the user: every outcome is shown.
    void checkForUpdates();
    // At launch: only a newer version is shown; the rest goes to the console.
    void checkForUpdatesInBackground();
    bool isChecking() const { return !m_reply.isNull() || m_immediate; }

    // Dialogs off: results only reach checkFinished (tests).
    void setPresentsResults(bool presents) { m_presentsResults = presents; }

    // The feed address from the settings; empty when unset.
    QString feedAddress() const;
    const QString& currentVersion() const { return m_currentVersion; }

    // The feed's entry, or none with a reason in `error`.
    static std::optional<FeedEntry> parseFeed(const QByteArray& json, QString* error = nullptr);
    // <0, 0, >0 as `a` is older than, the same as, or newer than `b`.
    static int compareVersions(const QString& a, const QString& b);
    static bool isVersionText(const QString& text);

    static constexpr qint64 maximumFeedBytes = 64 * 1024;
    static constexpr int timeoutMilliseconds = 15000;

signals:
    void checkFinished(const Updater::Result& result, bool userInitiated);

private:
    void startCheck(bool userInitiated);
    void finishReply();
    void finish(const Result& result);
    void finishLater(const Result& result);
    Result resultFor(const FeedEntry& entry) const;
    static Result failure(const QString& reason);
    void present(const Result& result, bool userInitiated);

    PreferenceStore& m_settings;
    QString m_currentVersion;
    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    bool m_userInitiated = false;
    bool m_tooLarge = false;
    bool m_presentsResults = true;
    bool m_immediate = false;
};
