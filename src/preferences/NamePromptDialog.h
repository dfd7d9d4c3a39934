#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLineEdit;
class QPushButton;

// Asks for a favourite's name: a title, "Nom du favori :", a field holding the
// default name, "OK" and "Annuler". Only "OK" completes, with the text as typed,
// or the default name when the field is empty.
class NamePromptDialog final : public QDialog {
    Q_OBJECT
public:
    using Completion = std::function<void(const QString& name)>;

    NamePromptDialog(const QString& title, QString defaultName, Completion completion, QWidget* parent = nullptr);

    // Shows a prompt window-modal over `parent`; it deletes itself when closed.
    static NamePromptDialog* prompt(
        QWidget* parent, const QString& title, const QString& defaultName, Completion completion);

    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // The name the completion receives for the field's current text.
    QString chosenName() const;

    void accept() override;

private:
    QString m_defaultName;
    Completion m_completion;
    QLineEdit* m_field;
    QPushButton* m_okButton;
    QPushButton* m_cancelButton;
};
