#pragma once

#include <QString>

// Writes one diagnostic line to standard error, whole, from any thread.
void writeConsoleLine(const QString& line);
