/*
 * Shows a warning box that does not block for each write failure the store reports, and replaces
 * any box still open. When quitting, it retries the unsaved write with a modal box until the write
 * succeeds or the user gives up. It remembers that choice, so a later call writes once without
 * asking again.
 */
#include "SettingsFailureAlert.h"

#include "ConsoleLog.h"
#include "PreferenceStore.h"
#include "WarningBox.h"

#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

SettingsFailureAlert::SettingsFailureAlert(PreferenceStore& store, std::function<QWidget*()> window, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_window(std::move(window))
{
    connect(&store, &PreferenceStore::writeFailed, this, &SettingsFailureAlert::show);
}

QMessageBox* SettingsFailureAlert::box() const
{
    return m_box.data();
}

void SettingsFailureAlert::show(const QString& message)
{
    m_lossAccepted = false; // a new failure, after a write that succeeded
    if (m_box)
        m_box->close(); // an earlier failure, since mended by a write that succeeded
    // m_window may be empty or return null; in either case the box opens without a parent window.
    m_box = WarningBox::open(u"Réglages non enregistrés"_s, message, m_window ? m_window() : nullptr);
}

void SettingsFailureAlert::writeBeforeQuit()
{
    if (m_lossAccepted) { // asked already, when the main window closed
        m_store.writeUnsaved();
        return;
    }
    // Each failed write asks again. The loop ends only when a write succeeds or the user clicks
    // anything other than Réessayer. Escape counts as the destructive button.
    while (!m_store.writeUnsaved()) {
        const QString message = m_store.lastWriteFailure()
            + u" Les modifications non enregistrées seront perdues à la fermeture de Ferrowick."_s;
        ConsoleLog::line(u"⚠️ "_s + message);
        if (m_box)
            m_box->close(); // this one says it better
        QMessageBox box(QMessageBox::Warning, u"Réglages non enregistrés"_s, message, QMessageBox::NoButton,
            m_window ? m_window() : nullptr);
        QPushButton* retry = box.addButton(u"Réessayer"_s, QMessageBox::AcceptRole);
        box.setDefaultButton(retry);
        box.setEscapeButton(box.addButton(u"Quitter sans enregistrer"_s, QMessageBox::DestructiveRole));
        box.exec();
        if (box.clickedButton() != retry) {
            m_lossAccepted = true;
            return;
        }
    }
}
