#pragma once

#include <QString>

// The program's diagnostics: plain lines on standard error, in UTF-8.
class ConsoleLog
{
public:
    ConsoleLog() = delete;

    static void line(const QString& text);
};
