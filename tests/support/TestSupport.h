#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <memory>

namespace TestSupport {

// A fresh temporary folder for one test; removed when the object goes away.
std::unique_ptr<QTemporaryDir> makeTempDir();

// Writes bytes to a file, replacing it. Fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);

// The bytes of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);

// Appends bytes to a file with one write(2).
void appendFile(const QString& path, const QByteArray& bytes);

// Runs the event loop for about the given time, so that timers really run.
void spin(std::chrono::milliseconds duration);

// Path of a file in the source tree (FERROWICK_SOURCE_DIR set by CTest).
QString sourcePath(const QString& relative);

} // namespace TestSupport
