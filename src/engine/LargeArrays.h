#pragma once

#include <QByteArray>
#include <QString>

// Strings and byte arrays of uninitialised content, for text read or decoded
// once into fresh memory: Qt's own allocations, whose whole 2 MiB extents are
// offered to the kernel as transparent huge pages, so that filling a fresh
// text of megabytes takes fewer page faults.
namespace LargeArrays {

QString uninitializedString(qsizetype size);
QByteArray uninitializedBytes(qsizetype size);

} // namespace LargeArrays
