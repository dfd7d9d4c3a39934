/*
 * Checks an http(s) JSON feed for a newer version and reports the result. startCheck either sends
 * a request, whose reply finishReply turns into a Result, or has an outcome known at once, which
 * finishLater defers to the event loop. Both paths end in finish, which logs background
 * non-updates, emits checkFinished and, unless that is turned off, shows a message box that does
 * not block. Only one check runs at a time: m_reply or m_immediate marks it, and a second request
 * only merges its user-initiated flag into the running one.
 */
#include "Updater.h"

#include "AppInfo.h"
#include "ConsoleLog.h"
#include "PreferenceStore.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>
#include <QVersionNumber>

using namespace Qt::StringLiterals;

namespace {

// Accepts only valid http or https URLs with a non-empty host; it is used both for the feed and
// for the download page before that page is opened.
bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"https"_s || url.scheme() == u"http"_s) && !url.host().isEmpty();
}

// Text with anything after the number is rejected: "1.2" gives 1.2, but "1.2-beta" stops early, so
// the suffix index falls short of the size and the result is null. Empty text is null too.
QVersionNumber versionNumber(const QString& text)
{
    qsizetype suffix = 0;
    const QVersionNumber number = QVersionNumber::fromString(text, &suffix);
    if (number.isNull() || suffix != text.size())
        return {};
    return number;
}

} // namespace

Updater::Updater(PreferenceStore& settings, QString currentVersion, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_currentVersion(std::move(currentVersion))
    , m_network(new QNetworkAccessManager(this))
{ }

Updater::~Updater()
{
    if (m_reply)
        m_reply->abort();
}

QString Updater::feedAddress() const
{
    // Surrounding spaces are ignored, so a setting made only of spaces counts as unset.
    return m_settings.string(AppInfo::updateFeedKey()).trimmed();
}

bool Updater::isVersionText(const QString& text)
{
    return !versionNumber(text).isNull();
}

int Updater::compareVersions(const QString& a, const QString& b)
{
    // "2" and "2.0.0" are the same version.
    return QVersionNumber::compare(versionNumber(a).normalized(), versionNumber(b).normalized());
}

// Checks run in order: a JSON object, then a version that isVersionText accepts, then an http(s)
// url. The first check that fails writes its reason to error, when error is given. Missing or
// non-string fields read as empty and fail.
std::optional<Updater::FeedEntry> Updater::parseFeed(const QByteArray& json, QString* error)
{
    const auto fail = [error](const QString& reason) -> std::optional<FeedEntry> {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return fail(u"la réponse du serveur n’est pas un document JSON valide"_s);
    const QJsonObject object = document.object();
    const QString version = object.value(u"version"_s).toString().trimmed();
    if (!isVersionText(version))
        return fail(u"la réponse du serveur ne donne pas de numéro de version valide"_s);
    // StrictMode makes malformed URL text invalid instead of repairing it, so isWebAddress rejects
    // it.
    const QUrl page(object.value(u"url"_s).toString().trimmed(), QUrl::StrictMode);
    if (!isWebAddress(page))
        return fail(u"la réponse du serveur ne donne pas d’adresse web valide"_s);
    return FeedEntry { version, page };
}

void Updater::checkForUpdates()
{
    startCheck(true);
}

void Updater::checkForUpdatesInBackground()
{
    startCheck(false);
}

void Updater::startCheck(bool userInitiated)
{
    if (m_reply || m_immediate) {
        // A check is under way: the user will see its outcome.
        m_userInitiated = m_userInitiated || userInitiated;
        return;
    }
    m_userInitiated = userInitiated;
    const QString address = feedAddress();
    if (address.isEmpty()) {
        // A missing feed is not treated as a failure; it has its own outcome, which the user sees
        // only when they asked for the check.
        finishLater({ Outcome::noFeed, {}, {},
            u"Aucune adresse de mises à jour n’est configurée : Ferrowick ne peut pas vérifier "
            u"s’il existe une version plus récente."_s });
        return;
    }
    const QUrl feed(address, QUrl::StrictMode);
    if (!isWebAddress(feed)) {
        finishLater(failure(u"l’adresse de mises à jour « "_s + address + u" » n’est pas une adresse http ou https"_s));
        return;
    }

    QNetworkRequest request(feed);
    // The transfer is abandoned after 15 seconds without any data.
    request.setTransferTimeout(timeoutMilliseconds);
    request.setHeader(QNetworkRequest::UserAgentHeader, u"Ferrowick/"_s + m_currentVersion);
    request.setRawHeader("Accept", "application/json");
    // Reset before each request: the progress handler sets it when it aborts, and finishReply
    // reads it to tell a size abort from other errors.
    m_tooLarge = false;
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        // The reply is aborted once more than 64 KiB have arrived. The announced total is ignored,
        // so the limit also applies when the server announces no size.
        if (received > maximumFeedBytes && m_reply) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &Updater::finishReply);
}

void Updater::finishReply()
{
    // m_reply is cleared before finishing, so isChecking is false and a checkFinished handler can
    // start a new check. A null reply means the reply was already handled.
    QNetworkReply* reply = m_reply;
    if (!reply)
        return;
    // deleteLater keeps the reply readable for the rest of this method.
    reply->deleteLater();
    m_reply.clear();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // This is tested first because the abort also sets a network error, which would otherwise be
    // reported as a generic failure.
    if (m_tooLarge) {
        finish(failure(u"la réponse du serveur est trop volumineuse"_s));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // HTTP errors report their status code, for example 404; other failures use Qt's error
        // text.
        if (status >= 400)
            finish(failure(u"le serveur a répondu %1"_s.arg(status)));
        else
            finish(failure(reply->errorString()));
        return;
    }
    // Only a 2xx status, or no status at all (0), goes on to parsing; for example 204 passes and
    // 304 fails.
    if (status != 0 && (status < 200 || status >= 300)) {
        finish(failure(u"le serveur a répondu %1"_s.arg(status)));
        return;
    }
    QString error;
    const std::optional<FeedEntry> entry = parseFeed(reply->readAll(), &error);
    if (!entry) {
        finish(failure(error));
        return;
    }
    finish(resultFor(*entry));
}

Updater::Result Updater::resultFor(const FeedEntry& entry) const
{
    // Only a strictly newer feed version counts as an update. A feed giving 1.2 against an
    // installed 1.2.0 compares equal and is reported as up to date.
    if (compareVersions(entry.version, m_currentVersion) > 0) {
        return { Outcome::updateAvailable, entry.version, entry.downloadPage,
            u"Ferrowick %1 est disponible (version installée : %2)."_s.arg(entry.version, m_currentVersion) };
    }
    return { Outcome::upToDate, entry.version, entry.downloadPage,
        u"Ferrowick %1 est la version la plus récente."_s.arg(m_currentVersion) };
}

Updater::Result Updater::failure(const QString& reason)
{
    return { Outcome::failed, {}, {}, u"La vérification des mises à jour a échoué : "_s + reason + u'.' };
}

void Updater::finishLater(const Result& result)
{
    // Outcomes known at once still arrive after the call, like the others.
    m_immediate = true;
    // The zero-delay timer fires on the next pass of the event loop; until then m_immediate keeps
    // isChecking true and blocks a second check.
    QTimer::singleShot(0, this, [this, result] {
        m_immediate = false;
        finish(result);
    });
}

void Updater::finish(const Result& result)
{
    // The flag is read and cleared before emitting, so a check started from a checkFinished
    // handler gets its own flag.
    const bool userInitiated = m_userInitiated;
    m_userInitiated = false;
    // Background checks log every outcome except an available update, which present shows to the
    // user instead.
    if (!userInitiated && result.outcome != Outcome::updateAvailable)
        ConsoleLog::line(u"Updater - "_s + result.message);
    emit checkFinished(result, userInitiated);
    if (m_presentsResults)
        present(result, userInitiated);
}

void Updater::present(const Result& result, bool userInitiated)
{
    if (!userInitiated && result.outcome != Outcome::updateAvailable)
        return;
    auto* box = new QMessageBox(result.outcome == Outcome::failed ? QMessageBox::Warning : QMessageBox::Information,
        u"Mises à jour"_s, result.message);
    // The box is opened without blocking and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Plain text makes sure messages that include the feed address or Qt's error text are never
    // read as rich text.
    box->setTextFormat(Qt::PlainText);
    if (result.outcome == Outcome::updateAvailable) {
        QPushButton* open = box->addButton(u"Ouvrir la page de téléchargement"_s, QMessageBox::AcceptRole);
        box->addButton(u"Plus tard"_s, QMessageBox::RejectRole);
        // The URL is copied so the click handler does not depend on result, which goes away after
        // this call.
        const QUrl page = result.downloadPage;
        connect(open, &QPushButton::clicked, box, [page] {
            if (isWebAddress(page))
                QDesktopServices::openUrl(page);
        });
    } else {
        box->addButton(QMessageBox::Ok);
    }
    box->open();
}
