/*
 * Turns the view model's reports of unreadable stored entries and unsaved passwords into warning
 * boxes. Each box opens over the window that m_window returns, and a weak pointer tracks the
 * latest box.
 */
#include "UserDataAlert.h"

#include "LogViewModel.h"
#include "WarningBox.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

UserDataAlert::UserDataAlert(LogViewModel& viewModel, std::function<QWidget*()> window, QObject* parent)
    : QObject(parent)
    , m_window(std::move(window))
{
    // The unread message is read only once, here; an empty message means there is nothing to show.
    if (const QString unread = viewModel.unreadEntriesMessage(); !unread.isEmpty()) {
        // After the window has been shown, so that the box comes over it.
        QMetaObject::invokeMethod(
            this, [this, unread] { show(u"Entrées illisibles"_s, unread); }, Qt::QueuedConnection);
    }
    connect(&viewModel, &LogViewModel::passwordsNotSaved, this,
        [this](const QString& message) { show(u"Mot de passe non enregistré"_s, message); });
}

QMessageBox* UserDataAlert::box() const
{
    return m_box.data();
}

void UserDataAlert::show(const QString& title, const QString& message)
{
    // A new box replaces the pointer to the previous box, which stays open on its own.
    m_box = WarningBox::open(title, message, m_window ? m_window() : nullptr);
}
