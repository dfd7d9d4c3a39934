// Ferrowick started by its own entry point (application, single instance,
// shared view model, main window), opening the files named on the command
// line, and ending right after the first paint of the log view that shows
// lines. A fresh process per run times a cold open, as the user waits for it.
// Exit status 0 only when that paint happened; stderr gets the time from the
// application object to the paint.
#include "FerrowickApp.h"
#include "LogTextView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

bool painted = false;

class FirstPaintProbe final : public QObject
{
public:
    explicit FirstPaintProbe(QObject* parent)
        : QObject(parent)
    {
        m_clock.start();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (painted || event->type() != QEvent::Paint)
            return false;
        const auto* view = qobject_cast<const LogTextView*>(watched->parent());
        if (view == nullptr || watched != view->viewport() || view->shownText().isEmpty())
            return false;
        painted = true;
        // Queued: the paint this event asks for runs first.
        QMetaObject::invokeMethod(
            qApp,
            [elapsed = m_clock.elapsed()] {
                std::fprintf(
                    stderr, "first paint %lld ms after the application object\n", static_cast<long long>(elapsed));
                QCoreApplication::exit(0);
            },
            Qt::QueuedConnection);
        return false;
    }

private:
    QElapsedTimer m_clock;
};

// Runs as the application object is built, before the program's own start-up.
void installProbe()
{
    qApp->installEventFilter(new FirstPaintProbe(qApp));
    // A log that never shows must not hang the bench.
    QTimer::singleShot(std::chrono::seconds(30), qApp, [] { QCoreApplication::exit(2); });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)

int main(int argc, char** argv)
{
    const int status = FerrowickApp::main(argc, argv);
    return painted ? status : 3;
}
