#pragma once

#include "LogLine.h"
#include "ReadHandle.h"
#include "TextLines.h"

#include <QByteArray>
#include <QString>

#include <memory>

// What opening a local log reads before anything is shown: the open handle,
// the lines of the file's last bytes, and where that read ended.
struct LocalTail
{
    bool complete = false; // false: `error` says why
    QString error;
    std::unique_ptr<ReadHandle> handle; // set once the file opened, also when a later step failed
    LogLines lines;
    quint64 endOffset = 0; // just after the last byte read
    TextLines::End end = TextLines::End::terminator; // how the lines end
    QByteArray unfinished; // the start of a character cut by the end, after the lines
};
