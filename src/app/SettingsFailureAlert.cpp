#include "SettingsFailureAlert.h"

#include "PreferenceStore.h"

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
    auto* box = new QMessageBox(
        QMessageBox::Warning, u"Réglages non enregistrés"_s, message, QMessageBox::Ok, m_window ? m_window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_box = box;
    box->open();
}
