#pragma once

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <chrono>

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

// The reference work: decode the bytes as UTF-8 and count the line feeds.
qsizetype decodeAndCountLineFeeds(const QByteArray& bytes);
// Seconds that decodeAndCountLineFeeds takes on `bytes` (best of several runs).
double referenceSeconds(const QByteArray& bytes);

// Times the benchmark loop itself, so that a figure can be set next to the
// reference: start it right before the loop, then call report() after it.
class RatioTimer
{
public:
    RatioTimer()
        : m_start(std::chrono::steady_clock::now())
    {
    }
    // Leaves out time spent outside the measured work (around PauseTiming).
    void exclude(std::chrono::steady_clock::duration untimed) { m_excluded += untimed; }
    // Adds the counters "ms" (per iteration) and "x_ref" (per iteration over the reference).
    void report(benchmark::State& state, double referenceSeconds) const;

private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::duration m_excluded {};
};

} // namespace BenchSupport
