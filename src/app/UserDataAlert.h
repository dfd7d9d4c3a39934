#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class LogViewModel;
class QMessageBox;
class QWidget;

// Tells the user, in warning boxes that do not block, what the view model
// could not read or keep of the user's data: entries of the stored lists it
// could not read (once, when the window appears) and passwords the keyring
// did not take (once per failure).
class UserDataAlert final : public QObject
{
    Q_OBJECT
public:
    // `window` gives the window the boxes belong to (null: none yet).
    UserDataAlert(LogViewModel& viewModel, std::function<QWidget*()> window, QObject* parent = nullptr);

    // The last box shown, while it is open.
    QMessageBox* box() const;

private:
    void show(const QString& title, const QString& message);

    std::function<QWidget*()> m_window;
    QPointer<QMessageBox> m_box;
};
