#pragma once

#include "RemoteServer.h"

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// The sheet that edits a copy of a saved server and tests whether it can be
// reached. Nothing leaves the sheet until "Enregistrer" hands the copy to
// saveRequested; a test result is written into the copy only.
class ServerEditView final : public QDialog {
    Q_OBJECT
public:
    enum class TestStatus { idle, testing, success, failure };

    // Between the password field and the record's optional password: an absent
    // password reads as empty, and an empty field makes it absent.
    struct PasswordBinding {
        static QString read(const RemoteServer& server);
        static void write(RemoteServer& server, const QString& text);
    };

    explicit ServerEditView(RemoteServer server, QWidget* parent = nullptr);

    const RemoteServer& server() const { return m_server; }
    TestStatus testStatus() const { return m_testStatus; }
    const QString& testMessage() const { return m_testMessage; }

    // Starts the connection test on a copy of the record as it is now.
    void testConnection();
    // The test's result, on the main thread.
    void applyTestResult(bool success, const QString& message);
    // Hands the edited copy on.
    void save();

    // The port text as shown: the number in the locale's format.
    static QString portText(qint64 port);
    // The number a typed port text reads as in the locale, if any.
    static std::optional<qint64> readPort(const QString& text);

    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* hostField() const { return m_hostField; }
    QLineEdit* portField() const { return m_portField; }
    QLineEdit* usernameField() const { return m_usernameField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QPushButton* testButton() const { return m_testButton; }
    QLabel* testIcon() const { return m_testIcon; }
    QLabel* testMessageLabel() const { return m_testMessageLabel; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* saveButton() const { return m_saveButton; }

signals:
    void saveRequested(const RemoteServer& server);

private:
    void updateEnabling();
    void showTestStatus();
    void fitHeightToContent();

    RemoteServer m_server;
    TestStatus m_testStatus = TestStatus::idle;
    QString m_testMessage;

    QLineEdit* m_nameField;
    QLineEdit* m_hostField;
    QLineEdit* m_portField;
    QLineEdit* m_usernameField;
    QLineEdit* m_passwordField;
    QPushButton* m_testButton;
    QLabel* m_testIcon;
    QLabel* m_testMessageLabel;
    QPushButton* m_cancelButton;
    QPushButton* m_saveButton;
};
