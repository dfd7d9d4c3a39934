/*
 * Broadcasts two in-process notifications as Qt signals from one shared object. Senders call the
 * post methods, and listeners connect to the signals of center(). The private constructor makes
 * center() the only way to get the instance.
 */
#pragma once

#include <QObject>
#include <QString>

// The program's two in-process notifications.
class AppNotifications final : public QObject
{
    Q_OBJECT
public:
    static inline const QString cmdOpenLogName = QStringLiteral("Ferrowick.cmdOpenLog");
    static inline const QString prefsDidCloseName = QStringLiteral("Ferrowick.prefsDidClose");

    static AppNotifications& center();

    void postCmdOpenLog() { emit cmdOpenLog(); }
    void postPrefsDidClose() { emit prefsDidClose(); }

signals:
    void cmdOpenLog();
    void prefsDidClose();

private:
    AppNotifications() = default;
};
