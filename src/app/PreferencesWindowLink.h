#pragma once

class LogViewModel;

// The way from the main window and the menus to the preferences window.
class PreferencesWindowLink
{
public:
    PreferencesWindowLink() = delete;

    // Opens the preferences window, or brings it forward, on the tab stored
    // under "startTab".
    static void open(LogViewModel& viewModel);
    // Stores "favorites" under "startTab", then opens the window.
    static void openFavorites(LogViewModel& viewModel);
};
