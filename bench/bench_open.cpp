// Opening the last 2 MiB of a 10 MiB PHP error log through the view model
// (read, decode, split, classify, build the lines, then the first render), next
// to the reference (decoding the same 2 MiB and counting its line feeds).
#include "BenchSupport.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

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

double fastest(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// openPath as the user waits for it ("ms": mean per open). "lines_ms",
// "lines_x_ref" and "lines_x_floor" leave out the render that the open ends
// with: the fastest open less the fastest of the same render timed again
// right after on the same lines (best runs, as for the floor and the
// reference, so that a busy machine's pre-emptions do not land on the
// difference). That is the read, decode, split, classify and building of the
// lines alone.
void BM_OpenPath(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture& f = fixture();
    LogViewModel& model = *f.model;
    std::vector<double> openTimes;
    std::vector<double> renderTimes;
    for (auto _ : state) {
        const auto start = Clock::now();
        model.openPath(f.logPath);
        const auto opened = Clock::now();
        state.PauseTiming();
        model.render();
        const auto rendered = Clock::now();
        state.ResumeTiming();
        openTimes.push_back(std::chrono::duration<double>(opened - start).count());
        renderTimes.push_back(std::chrono::duration<double>(rendered - opened).count());
        benchmark::DoNotOptimize(model.lines().size());
    }
    double openSeconds = 0;
    for (double seconds : openTimes)
        openSeconds += seconds / static_cast<double>(std::max<size_t>(openTimes.size(), 1));
    const double linesSeconds = fastest(openTimes) - fastest(renderTimes);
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
