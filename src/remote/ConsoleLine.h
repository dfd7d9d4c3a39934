#pragma once

#include <QString>

// Diagnostic lines on standard error. Texts from outside (paths, host names,
// server messages) can hold control characters: these are written as escapes,
// so that nothing a line carries acts on the terminal.
class ConsoleLine
{
public:
    ConsoleLine() = delete;

    // Writes one line, escaped and in UTF-8, whole, from any thread.
    static void write(const QString& line);

    // The text with each C0 control, DEL and C1 control written as an escape
    // ("\n", "\r", "\t", else "\xHH"); every other character stays as it is.
    static QString escaped(const QString& text);
};
