// Rendering the lines of a 2 MiB PHP error log into styled lines, next to the
// reference (decoding the same 2 MiB and counting its line feeds).
#include "BenchSupport.h"
#include "DefaultSettings.h"
#include "LogLine.h"
#include "LogRenderer.h"
#include "PreferenceStore.h"
#include "TextLines.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

struct Fixture
{
    QByteArray tail;
    double reference = 0;
    QList<LogLine> lines;
    QTemporaryDir settingsDir;
    std::unique_ptr<PreferenceStore> preferences;

    Fixture()
    {
        tail = BenchSupport::referenceBytes();
        reference = BenchSupport::referenceSeconds(tail);
        qint64 number = 0;
        lines.reserve(40'000);
        TextLines::forEachLine(
            TextLines::decodeUtf8(tail), [&](QStringView line) { lines.append(LogLine(++number, line.toString())); });
        preferences = std::make_unique<PreferenceStore>(settingsDir.filePath(QStringLiteral("bench.conf")));
        preferences->registerDefaults(defaultSettings());
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

using Clock = std::chrono::steady_clock;

// One full render: the keep test on every line, then every kept line
// styled and held in memory, as a view that shows them all needs.
std::size_t renderOnce(const Fixture& f, const RenderSettings& settings)
{
    const LogRenderer renderer(*f.preferences, settings);
    const std::vector<StyledLine> kept = renderer.renderKept(f.lines);
    benchmark::DoNotOptimize(kept.data());
    return kept.size();
}

// Best seconds of a full render, measured in the benchmark loop.
double renderAll(benchmark::State& state, const QString& query)
{
    Fixture& f = fixture();
    RenderSettings settings;
    settings.query = query;
    std::size_t shown = 0;
    double best = 1e9;
    BenchSupport::RatioTimer timer;
    for (auto _ : state) {
        const auto start = Clock::now();
        shown = renderOnce(f, settings);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    timer.report(state, f.reference);
    state.counters["best_ms"] = best * 1000.0;
    state.counters["lines"] = static_cast<double>(f.lines.size());
    state.counters["shown"] = static_cast<double>(shown);
    return best;
}

// The no-query render's best time, from its own benchmark, or measured here
// when a filter left that out.
double recordedNoQueryBest = 0;

double noQueryBest()
{
    double& best = recordedNoQueryBest;
    if (best == 0) {
        const Fixture& f = fixture();
        best = 1e9;
        for (int run = 0; run < 20; ++run) {
            const auto start = Clock::now();
            renderOnce(f, RenderSettings {});
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    return best;
}

// The figures set against each other are best times: the floor is a best too.
void recordRatioToNoQuery(benchmark::State& state, const std::string& goal, double best)
{
    const double ratio = best / noQueryBest();
    state.counters["x_noquery"] = ratio;
    BenchSupport::recordGoal(goal, ratio, 1.25, "x");
}

void BM_Reference_DecodeAndCountLineFeeds(benchmark::State& state)
{
    Fixture& f = fixture();
    BenchSupport::runReference(state, f.tail, f.reference);
}

void BM_FullRender_NoQuery(benchmark::State& state)
{
    const double best = renderAll(state, QString());
    recordedNoQueryBest = best;
    BenchSupport::recordGoal("render_noquery_x_floor", best / BenchSupport::floorSeconds(), 15, "x");
}

void BM_FullRender_RegexQuery(benchmark::State& state)
{
    const double best = renderAll(state, QStringLiteral("/undefined (array key|variable)|fatal.*database/"));
    recordRatioToNoQuery(state, "render_regex_vs_noquery", best);
}

void BM_FullRender_SubstringQuery(benchmark::State& state)
{
    const double best = renderAll(state, QStringLiteral("undefined"));
    recordRatioToNoQuery(state, "render_substring_vs_noquery", best);
}

// Queries that match empty text or backtrack without end: the engine's
// limits keep each line's share small.
void BM_FullRender_HostileQuery(benchmark::State& state, const char* name, const char16_t* query)
{
    const double best = renderAll(state, QString::fromUtf16(query));
    BenchSupport::recordGoal(std::string("render_hostile_") + name, best * 1000.0, 1000, "ms");
}

// The renderer's share of an append: a new renderer and a batch of 100
// lines kept and styled. (Appending to what is shown: bench_append.)
void BM_RenderBatch100(benchmark::State& state)
{
    Fixture& f = fixture();
    const QList<LogLine> batch = f.lines.mid(1000, 100);
    BenchSupport::RatioTimer timer;
    for (auto _ : state) {
        const LogRenderer renderer(*f.preferences, RenderSettings {});
        const std::vector<StyledLine> kept = renderer.renderKept(batch);
        benchmark::DoNotOptimize(kept.data());
    }
    timer.report(state, f.reference);
}

} // namespace

BENCHMARK(BM_Reference_DecodeAndCountLineFeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRender_NoQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRender_RegexQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRender_SubstringQuery)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullRender_HostileQuery, empty, "empty", u"//")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullRender_HostileQuery, x_star, "x_star", u"x*")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullRender_HostileQuery, nested_plus, "nested_plus", u"(a+)+$")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullRender_HostileQuery, word_groups, "word_groups", uR"((\w+\s?)*$)")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FullRender_HostileQuery, stacked_dot_star, "stacked_dot_star", u"(.*a){20}")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBatch100)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
