#pragma once

#include <thread>

// Loads, on a thread of its own while the window is being built, what the
// window's first texts and icons would otherwise wait for: the font database
// (fontconfig's configuration and font list) and the image format plugins.
// Both are thread-safe in Qt; this only fills them earlier. Made after the
// application object, and gone before it.
class StartUpPreload final
{
public:
    StartUpPreload();
    // Waits for the loads.
    ~StartUpPreload();
    StartUpPreload(const StartUpPreload&) = delete;
    StartUpPreload& operator=(const StartUpPreload&) = delete;

private:
    std::thread m_thread;
};
