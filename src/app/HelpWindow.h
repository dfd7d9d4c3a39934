#pragma once

class QWidget;

// The one help window: created at its first showing, then kept; closing it
// only hides it, and the next showing brings back the same window.
class HelpWindow
{
public:
    HelpWindow() = delete;

    static void show();
    // The help window, or null before the first showing.
    static QWidget* window();

    static constexpr int width = 560;
    static constexpr int height = 420;
};
