#pragma once

#include <QByteArray>
#include <QString>

// Strings and byte arrays of uninitialised content, for text read or decoded
// once into fresh memory. From 2 MiB on, the storage starts on a 2 MiB
// boundary and its whole 2 MiB extents are offered to the kernel as
// transparent huge pages: filling a fresh 4 MiB text then takes a few page
// faults instead of a thousand, which is most of a cold open's cost on a
// virtual machine. Smaller ones are Qt's usual allocations. Both are
// ordinary implicitly shared values, each followed by a NUL as Qt's are.
namespace LargeArrays {

QString uninitializedString(qsizetype size);
QByteArray uninitializedBytes(qsizetype size);

} // namespace LargeArrays
