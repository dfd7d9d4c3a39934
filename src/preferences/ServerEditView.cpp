/*
 * Builds the modal sheet that edits a private copy of one server record and can test an SSH login
 * with it. Each field's textEdited handler writes straight into m_server. Host and username edits
 * also call updateEnabling, so the Save and Test buttons follow what is filled in. testConnection
 * sets the testing state and hands a snapshot of the record to SSHClient; the completion is queued
 * back to the main thread into applyTestResult, which stores the outcome in the copy.
 * showTestStatus redraws the icon and message, then fitHeightToContent grows the fixed-width
 * sheet; the record leaves only through saveRequested.
 */
#include "ServerEditView.h"

#include "PreferencesStyle.h"
#include "SSHClient.h"
#include "WrappingLabel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

QString ServerEditView::PasswordBinding::read(const RemoteServer& server)
{
    // An absent password reads as an empty string, so the field looks the same for an absent and
    // an empty password.
    return server.password.value_or(QString());
}

void ServerEditView::PasswordBinding::write(RemoteServer& server, const QString& text)
{
    // Because this runs on every edit, typing "a" and then deleting it leaves the password absent,
    // not an empty string.
    if (text.isEmpty())
        server.password.reset();
    else
        server.password = text;
}

QString ServerEditView::portText(qint64 port)
{
    // Uses the default locale, so in locales that group digits a port such as 2222 can show with a
    // group separator; readPort reads that same format back.
    return QLocale().toString(port);
}

std::optional<qint64> ServerEditView::readPort(const QString& text)
{
    bool ok = false;
    // Parsed with the same locale as portText after trimming, so surrounding spaces and the shown
    // group separators are accepted; any value that fits a 64-bit integer is returned as it is.
    const qint64 port = QLocale().toLongLong(text.trimmed(), &ok);
    // Empty or non-numeric text, for example "22x", gives no value.
    if (!ok)
        return std::nullopt;
    return port;
}

// m_server is declared before every widget member, so it has already been moved in when the fields
// read their starting text from it.
ServerEditView::ServerEditView(RemoteServer server, QWidget* parent)
    : QDialog(parent)
    , m_server(std::move(server))
    , m_nameField(new QLineEdit(m_server.name))
    , m_hostField(new QLineEdit(m_server.host))
    , m_portField(new QLineEdit(portText(m_server.port)))
    , m_usernameField(new QLineEdit(m_server.username))
    , m_passwordField(new QLineEdit(PasswordBinding::read(m_server)))
    , m_testButton(new QPushButton(QStringLiteral("Tester la connexion")))
    , m_testIcon(new QLabel)
    , m_testMessageLabel(new WrappingLabel)
    , m_cancelButton(new QPushButton(QStringLiteral("Annuler")))
    , m_saveButton(new QPushButton(QStringLiteral("Enregistrer")))
{
    // A record with no display name gets the generic title "Serveur".
    setWindowTitle(m_server.displayName().isEmpty() ? QStringLiteral("Serveur") : m_server.displayName());
    // Only the width is fixed; the height is raised by fitHeightToContent when the test message
    // wraps.
    setFixedWidth(450);
    m_passwordField->setEchoMode(QLineEdit::Password);

    auto* connection = new QGroupBox(QStringLiteral("Informations de connexion"));
    auto* form = new QFormLayout(connection);
    form->addRow(QStringLiteral("Nom (optionnel)"), m_nameField);
    form->addRow(QStringLiteral("Hôte (IP ou Domaine)"), m_hostField);
    form->addRow(QStringLiteral("Port"), m_portField);
    form->addRow(QStringLiteral("Utilisateur"), m_usernameField);
    form->addRow(QStringLiteral("Mot de passe"), m_passwordField);

    auto* verification = new QGroupBox(QStringLiteral("Vérification"));
    auto* testRow = new QHBoxLayout(verification);
    testRow->addWidget(m_testButton);
    testRow->addStretch(1);
    testRow->addWidget(m_testIcon);
    testRow->addWidget(m_testMessageLabel);
    m_testMessageLabel->setFont(PreferencesStyle::captionFont());
    // The sheet has a fixed width: a long message (a refused connection, an
    // invalid port) wraps onto more lines, and the sheet grows to show them.
    m_testMessageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_testMessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // No keyboard shortcut on any button: Return in a field triggers nothing.
    for (QPushButton* button : { m_testButton, m_cancelButton, m_saveButton }) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    PreferencesStyle::setProminent(m_saveButton);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0, 0);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_saveButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(connection);
    layout->addWidget(verification);
    layout->addLayout(buttons);

    // Name edits do not call updateEnabling, because only host and username decide which buttons
    // are enabled.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) { m_server.name = text; });
    connect(m_hostField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_server.host = text;
        updateEnabling();
    });
    connect(m_portField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // Text that does not read as a whole number leaves the port as it was.
        if (const std::optional<qint64> port = readPort(text))
            m_server.port = *port;
    });
    // When editing ends, the field is rewritten from the stored port. Rejected text such as "22x"
    // snaps back to the last valid value "22", and valid text is shown again in the locale's
    // format; the comparison skips setText when nothing would change.
    connect(m_portField, &QLineEdit::editingFinished, this, [this] {
        const QString shown = portText(m_server.port);
        if (m_portField->text() != shown)
            m_portField->setText(shown);
    });
    connect(m_usernameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_server.username = text;
        updateEnabling();
    });
    // Goes through PasswordBinding, so an emptied field stores no password rather than an empty
    // one.
    connect(m_passwordField, &QLineEdit::textEdited, this,
        [this](const QString& text) { PasswordBinding::write(m_server, text); });
    connect(m_testButton, &QPushButton::clicked, this, &ServerEditView::testConnection);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_saveButton, &QPushButton::clicked, this, &ServerEditView::save);

    // With the status still idle this hides the icon and message, then sets the buttons for the
    // starting record.
    showTestStatus();
    updateEnabling();
}

void ServerEditView::testConnection()
{
    // The testing state disables the Test button through updateEnabling, so the button cannot
    // start a second test until a result has been applied.
    m_testStatus = TestStatus::testing;
    m_testMessage = QStringLiteral("Connexion en cours...");
    showTestStatus();
    updateEnabling();

    // Edits made while the test is running do not change which host, port, user and password are
    // tried.
    const RemoteServer tested = m_server;
    const SshLogin login { tested.host, tested.port, tested.username, tested.password.value_or(QString()) };
    // The completion runs on another thread: only the main thread touches the
    // sheet, and a sheet closed meanwhile is left alone.
    QPointer<ServerEditView> sheet(this);
    SSHClient::testConnection(login, [sheet](bool success, const QString& message) {
        QCoreApplication* application = QCoreApplication::instance();
        // Without an application object there is no event loop to queue onto, so the result is
        // dropped.
        if (!application)
            return;
        // The application object lives on the main thread, so the queued lambda runs there and not
        // on the completion's thread.
        QMetaObject::invokeMethod(
            application,
            [sheet, success, message] {
                // The QPointer is null if the sheet was deleted before the result arrived, for
                // example after it was closed.
                if (sheet)
                    sheet->applyTestResult(success, message);
            },
            Qt::QueuedConnection);
    });
}

void ServerEditView::applyTestResult(bool success, const QString& message)
{
    m_testStatus = success ? TestStatus::success : TestStatus::failure;
    m_testMessage = message;
    // The result and a UTC timestamp go into the copy only; they reach the saved list only if the
    // user saves afterwards.
    m_server.lastConnectionSuccess = success;
    m_server.lastConnectionDate = QDateTime::currentDateTimeUtc();
    showTestStatus();
    updateEnabling();
}

void ServerEditView::save()
{
    // The sheet does not close itself here; the receiver of saveRequested decides whether to
    // accept it.
    emit saveRequested(m_server);
}

void ServerEditView::updateEnabling()
{
    // Test needs a host and no test in progress. Save needs a host and a username, whatever the
    // test result was; port and password enable neither button.
    m_testButton->setEnabled(!m_server.host.isEmpty() && m_testStatus != TestStatus::testing);
    m_saveButton->setEnabled(!m_server.host.isEmpty() && !m_server.username.isEmpty());
}

void ServerEditView::showTestStatus()
{
    // The idle state hides both the icon and the message and skips all drawing below.
    const bool shown = m_testStatus != TestStatus::idle;
    m_testIcon->setVisible(shown);
    m_testMessageLabel->setVisible(shown);
    if (!shown)
        return;
    QString symbol;
    QColor colour;
    switch (m_testStatus) {
    case TestStatus::testing:
        symbol = QStringLiteral("hourglass");
        colour = PreferencesStyle::systemGray();
        break;
    case TestStatus::success:
        symbol = QStringLiteral("checkmark.circle.fill");
        colour = PreferencesStyle::systemGreen();
        break;
    case TestStatus::failure:
        symbol = QStringLiteral("exclamationmark.triangle.fill");
        colour = PreferencesStyle::systemRed();
        break;
    // The early return above means idle never reaches this case; it is listed so the switch covers
    // every enumerator.
    case TestStatus::idle:
        break;
    }
    // The icon is as tall as one line of the caption font, so it matches the message text.
    const int size = QFontMetrics(m_testMessageLabel->font()).height();
    m_testIcon->setPixmap(PreferencesStyle::tintedPixmap(symbol, colour, size));
    m_testMessageLabel->setText(m_testMessage);
    PreferencesStyle::setForeground(m_testMessageLabel, colour);
    // A new message can wrap onto more or fewer lines, so the sheet's height is checked again
    // after each change.
    fitHeightToContent();
}

void ServerEditView::fitHeightToContent()
{
    // A window does not follow the height its layout needs for its width by
    // itself; a message that wraps onto more lines needs more height.
    layout()->activate();
    // When a wrapping label is present, the layout reports height-for-width, and the height is
    // computed for the sheet's current fixed width; otherwise the layout's minimum height is used.
    const int needed = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width())
                                                     : layout()->totalMinimumSize().height();
    // The minimum follows the content both ways, but the window is only resized upward, so a
    // shorter message does not shrink a sheet that has already grown.
    setMinimumHeight(needed);
    if (height() < needed)
        resize(width(), needed);
}
