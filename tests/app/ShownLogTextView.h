#pragma once

// A log view in a window of its own, shown, for the tests that drive it.

#include "LogTextView.h"
#include "StyledText.h"

#include <QApplication>
#include <QImage>
#include <QSize>
#include <QTest>

struct ShownLogTextView
{
    LogTextView view;

    explicit ShownLogTextView(QSize size = QSize(600, 300))
    {
        view.resize(size);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            qWarning("the view was not exposed");
    }

    void show(const StyledText& text, bool wrapped = true)
    {
        view.updateView(text, wrapped, 13);
        view.applyPendingText();
        // Scrollers that come or go after the text do so now.
        QApplication::processEvents();
        view.viewport()->repaint();
    }

    QImage image() { return view.viewport()->grab().toImage(); }
};
