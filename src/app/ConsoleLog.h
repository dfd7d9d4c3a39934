#pragma once

#include <QString>

// The program's diagnostics: lines on standard error, written by ConsoleLine
// (UTF-8, control characters escaped).
class ConsoleLog
{
public:
    ConsoleLog() = delete;

    static void line(const QString& text);
};
