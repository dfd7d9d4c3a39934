#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class PreferenceStore;
class QMessageBox;
class QWidget;

// Tells the user, in a warning box, that the settings could not be written
// (the store reports the first failure of each run of failures). The box does
// not block: the failure may be found while the event loop runs inside
// another wait. Only the last try, when quitting, waits for an answer.
class SettingsFailureAlert final : public QObject
{
    Q_OBJECT
public:
    // `window` gives the window the box belongs to (null: none yet).
    SettingsFailureAlert(PreferenceStore& store, std::function<QWidget*()> window, QObject* parent = nullptr);

    // The box shown, while it is open.
    QMessageBox* box() const;

    // Before the window goes: writes what the store could not write before.
    // When that fails again, a box says what will be lost and offers to try
    // again; it blocks until the user answers.
    void writeBeforeQuit();

private:
    void show(const QString& message);

    PreferenceStore& m_store;
    std::function<QWidget*()> m_window;
    QPointer<QMessageBox> m_box;
    // The user chose to quit without what could not be written.
    bool m_lossAccepted = false;
};
