#pragma once

#include "HelpView.h"

class QWidget;

// The one help window: created at its first showing, then kept; closing it
// only hides it, and the next showing brings back the same window.
class HelpWindow
{
public:
    HelpWindow() = delete;

    // The help text names `shortcuts` (read when the window is made).
    static void show(const HelpView::Shortcuts& shortcuts);
    // The help window, or null before the first showing.
    static QWidget* window();

    static constexpr int width = 560;
    static constexpr int height = 420;
};
