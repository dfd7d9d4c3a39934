// Opening the last 2 MiB of a 10 MiB PHP error log through the view model
// (read, decode, split, classify, build the lines, then the first render), next
// to the reference (decoding the same 2 MiB and counting its line feeds).
#include "BenchSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

struct Fixture : BenchSupport::ViewModelFixture
{
    QString logPath = dir.filePath(QStringLiteral("php-error.log"));

    Fixture()
    {
        const QByteArray log = BenchSupport::phpErrorLog(BenchSupport::tenMiB);
        if (!BenchSupport::writePhpErrorLog(logPath, BenchSupport::tenMiB))
            qFatal("cannot write the log");
        start(log);
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_Reference_DecodeAndCountLineFeeds(benchmark::State& state)
{
    Fixture& f = fixture();
    BenchSupport::runReference(state, BenchSupport::referenceBytes(), f.reference);
}

// openPath as the user waits for it. "lines_x_ref" and "lines_x_floor" leave
// out the render that the open ends with (timed again right after on the same
// lines), so they are the read, decode, split, classify and building of the
// lines alone.
void BM_OpenPath(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture& f = fixture();
    LogViewModel& model = *f.model;
    Clock::duration openTime {};
    Clock::duration renderTime {};
    for (auto _ : state) {
        const auto start = Clock::now();
        model.openPath(f.logPath);
        const auto opened = Clock::now();
        state.PauseTiming();
        model.render();
        const auto rendered = Clock::now();
        state.ResumeTiming();
        openTime += opened - start;
        renderTime += rendered - opened;
        benchmark::DoNotOptimize(model.lines().size());
    }
    const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    const double openSeconds = std::chrono::duration<double>(openTime).count() / iterations;
    const double linesSeconds = openSeconds - std::chrono::duration<double>(renderTime).count() / iterations;
    BenchSupport::reportFigure(state, openSeconds, f.reference);
    state.counters["lines_ms"] = linesSeconds * 1000.0;
    state.counters["lines_x_ref"] = linesSeconds / f.reference;
    if (const double floor = BenchSupport::floorSeconds(); floor > 0) {
        state.counters["lines_x_floor"] = linesSeconds / floor;
        BenchSupport::recordGoal("open_x_floor", linesSeconds / floor, 12, "x");
    }
    state.counters["lines"] = static_cast<double>(model.lines().size());
}

} // namespace

BENCHMARK(BM_Reference_DecodeAndCountLineFeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenPath)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
