#pragma once

#include <QString>

// Credits and update settings of the program. The names and the support
// address are ours; the update feed address is a user setting, empty unless
// an administrator or packager sets it.
class AppInfo
{
public:
    AppInfo() = delete;

    static QString applicationName();
    static QString version();
    static QString makerName();
    static QString developerName();
    static QString supportUrl();
    // "Maker / Developer", as the credits show it.
    static QString developerLine();

    // Settings key holding the update feed address (http or https).
    static QString updateFeedKey();
};
