/*
 * Asks for a name in a small window-modal dialog and passes it to a completion callback only when
 * the dialog is accepted. prompt() builds the dialog, marks it to delete itself on close and opens
 * it without blocking. OK goes through the button box's accepted signal to the overridden
 * accept(), which reads chosenName(), takes the callback out of the member, closes the dialog and
 * then calls it. Cancel only rejects, so the callback never runs.
 */
#include "NamePromptDialog.h"

#include "PreferencesStyle.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// m_defaultName is declared before m_field, so it is initialised first, and the new field starts
// out holding the moved-in default name.
NamePromptDialog::NamePromptDialog(const QString& title, QString defaultName, Completion completion, QWidget* parent)
    : QDialog(parent)
    , m_defaultName(std::move(defaultName))
    , m_completion(std::move(completion))
    , m_field(new QLineEdit(m_defaultName))
{
    setWindowTitle(title);
    auto* message = new QLabel(title);
    message->setFont(PreferencesStyle::headlineFont());
    auto* informative = new QLabel(QStringLiteral("Nom du favori :"));
    // The field is 250 pixels wide and as tall as its own size hint, but never under 24 pixels.
    m_field->setFixedSize(250, std::max(24, m_field->sizeHint().height()));
    m_field->setAccessibleName(QStringLiteral("Nom du favori"));

    auto* buttons = new QDialogButtonBox;
    m_okButton = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancelButton = buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    m_okButton->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addWidget(informative);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // With the whole default name selected, the first keystroke replaces it instead of appending
    // to it.
    m_field->selectAll();
    m_field->setFocus();
}

NamePromptDialog* NamePromptDialog::prompt(
    QWidget* parent, const QString& title, const QString& defaultName, Completion completion)
{
    auto* dialog = new NamePromptDialog(title, defaultName, std::move(completion), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // open() shows the dialog and returns at once, unlike exec(); the caller gets the name through
    // the completion, not a return value.
    dialog->open();
    return dialog;
}

QString NamePromptDialog::chosenName() const
{
    const QString typed = m_field->text();
    // Only a truly empty field falls back: with default "Logs", a cleared field gives "Logs", but
    // a single space is returned as typed.
    return typed.isEmpty() ? m_defaultName : typed;
}

void NamePromptDialog::accept()
{
    const QString name = chosenName();
    // The callback and name are copied into locals and the member is cleared before closing, so a
    // second accept() finds no completion and the callback runs at most once.
    Completion completion = std::move(m_completion);
    m_completion = nullptr;
    QDialog::accept();
    if (completion)
        completion(name);
}
