/*
 * Forwards each diagnostic line unchanged to ConsoleLine::write.
 */
#include "ConsoleLog.h"

#include "ConsoleLine.h"

void ConsoleLog::line(const QString& text)
{
    ConsoleLine::write(text);
}
