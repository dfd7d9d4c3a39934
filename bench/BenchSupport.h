#pragma once

#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "ServerPasswordStore.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

namespace BenchSupport {

constexpr qsizetype twoMiB = 2 * 1024 * 1024;
constexpr qsizetype tenMiB = 10 * 1024 * 1024;

// A realistic PHP error log of exactly `bytes` bytes: stamped lines of every
// severity, stack traces and array dumps. The same seed gives the same bytes.
QByteArray phpErrorLog(qsizetype bytes, quint32 seed = 2026);
// Writes phpErrorLog(bytes, seed) to `path`; false on failure.
bool writePhpErrorLog(const QString& path, qsizetype bytes, quint32 seed = 2026);

// The last `bytes` bytes of `data` (all of it when shorter).
QByteArray lastBytes(const QByteArray& data, qsizetype bytes = twoMiB);
// What the reference decodes: the last 2 MiB of phpErrorLog(tenMiB).
QByteArray referenceBytes();

// Resident memory of this process, in bytes (VmRSS; 0 when unknown).
double residentBytes();

// The reference work: decode the bytes as UTF-8 and count the line feeds.
qsizetype decodeAndCountLineFeeds(const QByteArray& bytes);
// Seconds that decodeAndCountLineFeeds takes on `bytes` (best of several runs).
double referenceSeconds(const QByteArray& bytes);

// The physical floor of an open: read referenceBytes() from the page cache
// (a file written once, read into a reused buffer) and count its line feeds
// with memchr, in process. Seconds, best of several runs; measured once.
double floorSeconds();

// Sets a figure next to the reference: the counters "ms" (seconds per
// iteration in ms), "ref_ms", "x_ref" (the figure over the reference),
// "floor_ms" and "x_floor" (the figure over floorSeconds()).
void reportFigure(benchmark::State& state, double seconds, double referenceSeconds);

// Records one goal: met when `figure` <= `goal`. runBenchmarks prints every
// goal recorded, the last figure of each name, as
// "GOAL <name> <figure><unit> <=<goal><unit> met|missed" once all have run.
void recordGoal(const std::string& name, double figure, double goal, const std::string& unit);
// Records a goal that could not be measured: "GOAL <name> skipped (<reason>)".
void recordSkippedGoal(const std::string& name, const std::string& reason);

// The reference as a benchmark of its own: decodeAndCountLineFeeds on `bytes`
// in the loop, reported next to `referenceSeconds` measured beforehand.
void runReference(benchmark::State& state, const QByteArray& bytes, double referenceSeconds);

// Runs the benchmarks named on the command line (all by default) once the
// application object exists; 1 when an argument is not understood.
int runBenchmarks(int& argc, char** argv);

// A view model on settings of its own in a temporary folder.
struct ViewModelFixture
{
    QTemporaryDir dir;
    double reference = 0;
    std::unique_ptr<PreferenceStore> preferences
        = std::make_unique<PreferenceStore>(dir.filePath(QStringLiteral("bench.conf")));
    ServerPasswordStore passwords { QStringLiteral("FerrowickBench") };
    std::unique_ptr<LogViewModel> model;

    // Measures the reference on the last 2 MiB of `log`, then builds the model.
    void start(const QByteArray& log)
    {
        reference = referenceSeconds(lastBytes(log));
        model = std::make_unique<LogViewModel>(*preferences, passwords);
    }
};

// Times the benchmark loop itself, so that a figure can be set next to the
// reference: start it right before the loop, then call report() after it.
class RatioTimer
{
public:
    RatioTimer()
        : m_start(std::chrono::steady_clock::now())
    { }
    // Leaves out time spent outside the measured work (around PauseTiming).
    void exclude(std::chrono::steady_clock::duration untimed) { m_excluded += untimed; }
    // Adds the counters "ms" (per iteration) and "x_ref" (per iteration over the reference).
    void report(benchmark::State& state, double referenceSeconds) const;

private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::duration m_excluded {};
};

} // namespace BenchSupport
