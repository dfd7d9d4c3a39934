#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

// The data values ("@ByteArray(…)") of the top-level keys of a settings file
// in QSettings' INI form, read from the file's own bytes. QSettings reads a
// value as UTF-8 text and keeps one byte per character of a data value, so
// that text typed into the file as raw UTF-8 comes out as Latin-1, and '?'
// beyond it; here those bytes stay as typed. Escapes, quotes, comments,
// sections and continued lines are read as QSettings reads them.
class IniDataValues
{
public:
    IniDataValues() = delete;

    struct Value
    {
        QByteArray asTyped;
        // What QSettings gives for the same text: where both readings
        // differ, they differ only by what was typed as raw UTF-8.
        QByteArray asQtReads;
    };
    // By key; a key given more than once has its last value.
    static QHash<QString, Value> read(QByteArrayView file);
};
