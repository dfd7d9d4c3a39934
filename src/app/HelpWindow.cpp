/*
 * Keeps one top-level help window in a function-local guarded pointer. show() builds it on the
 * first call: a margin-less layout holds a HelpView, and the window is sized and centred on the
 * primary screen's available area. It then stores the window, and later calls only show, raise and
 * activate the stored one. window() reads the same pointer, so it is null until the first show().
 */
#include "HelpWindow.h"

#include "HelpView.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QPointer<QWidget>& helpWindow()
{
    // QPointer turns null if the widget is destroyed, so show() would then build a new window.
    static QPointer<QWidget> window;
    return window;
}

void bringForward(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

QWidget* HelpWindow::window()
{
    return helpWindow().data();
}

void HelpWindow::show(const HelpView::Shortcuts& shortcuts)
{
    QPointer<QWidget>& existing = helpWindow();
    if (existing) {
        bringForward(existing);
        return;
    }

    auto* window = new QWidget(nullptr, Qt::Window);
    window->setObjectName(u"helpWindow"_s);
    // Closing only hides the window, so the stored pointer stays valid across closes.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setWindowTitle(u"Aide Ferrowick"_s);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new HelpView(shortcuts, window));
    window->resize(width, height);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window->size());
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    existing = window;
    bringForward(window);
}
