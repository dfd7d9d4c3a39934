#include "SettingsFailureAlert.h"

#include "PreferenceStore.h"
#include "WarningBox.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

SettingsFailureAlert::SettingsFailureAlert(PreferenceStore& store, std::function<QWidget*()> window, QObject* parent)
    : QObject(parent)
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
    if (m_box)
        m_box->close(); // an earlier failure, since mended by a write that succeeded
    m_box = WarningBox::open(u"Réglages non enregistrés"_s, message, m_window ? m_window() : nullptr);
}
