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
// another wait.
class SettingsFailureAlert final : public QObject
{
    Q_OBJECT
public:
    // `window` gives the window the box belongs to (null: none yet).
    SettingsFailureAlert(PreferenceStore& store, std::function<QWidget*()> window, QObject* parent = nullptr);

    // The box shown, while it is open.
    QMessageBox* box() const;

private:
    void show(const QString& message);

    std::function<QWidget*()> m_window;
    QPointer<QMessageBox> m_box;
};
