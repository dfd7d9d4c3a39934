// Appending 100 lines to a followed log that already shows 1,000 or 200,000
// lines: the view model's read of the appended bytes, split, classify, append
// and incremental render. The cost must not grow with the lines already there.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

struct Fixture : BenchSupport::ViewModelFixture
{
    QString logPath = dir.filePath(QStringLiteral("followed.log"));
    QList<QByteArray> logLines;
    qsizetype nextLine = 0;
    std::map<qint64, double> secondsPerAppend; // by lines already there

    Fixture()
    {
        const QByteArray log = BenchSupport::phpErrorLog(BenchSupport::tenMiB);
        start(log);
        logLines = log.split('\n');
        logLines.removeLast(); // cut by the generator's size
        // The switch only: with no event loop running, no watcher is started,
        // and readAppended is called directly as each event would.
        model->setFollowTail(true);
    }

    QByteArray nextLines(qsizetype count)
    {
        QByteArray bytes;
        for (qsizetype i = 0; i < count; ++i) {
            bytes += logLines.at(nextLine) + '\n';
            nextLine = (nextLine + 1) % logLines.size();
        }
        return bytes;
    }

    void append(const QByteArray& bytes)
    {
        QFile file(logPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
            qFatal("cannot append to the log");
    }

    // A fresh view holding exactly `count` lines, read as appended bytes in
    // batches of 5,000 lines (about 1 MB: a larger growth is read as an open).
    void reset(qsizetype count)
    {
        QFile file(logPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the log");
        file.close();
        model->openPath(logPath);
        for (qsizetype added = 0; added < count; added += 5'000) {
            append(nextLines(std::min<qsizetype>(5'000, count - added)));
            model->readAppended();
        }
        if (model->lines().size() != count)
            qFatal("expected %lld lines, got %lld", qlonglong(count), qlonglong(model->lines().size()));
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

void BM_FollowAppend100(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Fixture& f = fixture();
    const qsizetype existing = state.range(0);
    f.reset(existing);
    Clock::duration measured {};
    for (auto _ : state) {
        state.PauseTiming();
        // Stay near the starting size: at most 5 % more.
        if (f.model->lines().size() > existing + existing / 20)
            f.reset(existing);
        f.append(f.nextLines(100));
        state.ResumeTiming();
        const auto start = Clock::now();
        f.model->readAppended();
        measured += Clock::now() - start;
    }
    const double perAppend = std::chrono::duration<double>(measured).count()
        / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    f.secondsPerAppend[existing] = perAppend;
    BenchSupport::reportFigure(state, perAppend, f.reference);
    if (const auto small = f.secondsPerAppend.find(1'000); small != f.secondsPerAppend.end() && existing != 1'000) {
        state.counters["x_at_1000"] = perAppend / small->second;
        BenchSupport::recordGoal("append_200k_vs_1k", perAppend / small->second, 1.5, "x");
    }
}

} // namespace

BENCHMARK(BM_Reference_DecodeAndCountLineFeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FollowAppend100)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (const int status = BenchSupport::runBenchmarks(argc, argv); status != 0)
        return status;
    const auto& seconds = fixture().secondsPerAppend;
    if (seconds.count(1'000) && seconds.count(200'000))
        std::printf("Append of 100 lines at 200,000 lines / at 1,000 lines: %.2f (goal: within 1.5)\n",
            seconds.at(200'000) / seconds.at(1'000));
    return 0;
}
