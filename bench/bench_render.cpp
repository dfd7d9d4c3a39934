// Rendering the lines of a 2 MiB PHP error log into styled text, next to the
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

void renderAll(benchmark::State& state, const QString& query)
{
    Fixture& f = fixture();
    RenderSettings settings;
    settings.query = query;
    qsizetype shown = 0;
    BenchSupport::RatioTimer timer;
    for (auto _ : state) {
        const LogRenderer renderer(*f.preferences, settings);
        const StyledText text = renderer.emptyText().appended(renderer.renderKept(f.lines));
        shown = text.lineCount();
        benchmark::DoNotOptimize(text.lineFeedCount());
    }
    timer.report(state, f.reference);
    state.counters["lines"] = static_cast<double>(f.lines.size());
    state.counters["shown"] = static_cast<double>(shown);
}

void BM_Reference_DecodeAndCountLineFeeds(benchmark::State& state)
{
    Fixture& f = fixture();
    BenchSupport::runReference(state, f.tail, f.reference);
}

void BM_FullRender_NoQuery(benchmark::State& state)
{
    renderAll(state, QString());
}

void BM_FullRender_RegexQuery(benchmark::State& state)
{
    renderAll(state, QStringLiteral("/undefined (array key|variable)|fatal.*database/"));
}

// Appends 100 rendered lines to a text that already holds state.range(0) lines.
void BM_AppendRender100(benchmark::State& state)
{
    Fixture& f = fixture();
    const qsizetype existing = state.range(0);
    const LogRenderer renderer(*f.preferences, RenderSettings {});
    const auto build = [&] {
        StyledText text = renderer.emptyText();
        for (qsizetype done = 0; done < existing;) {
            const qsizetype count = std::min<qsizetype>(f.lines.size(), existing - done);
            text = text.appended(renderer.renderKept(f.lines.mid(0, count)));
            done += count;
        }
        return text;
    };
    StyledText text = build();
    const QList<LogLine> batch = f.lines.mid(1000, 100);
    BenchSupport::RatioTimer timer;
    for (auto _ : state) {
        text = text.appended(renderer.renderKept(batch));
        benchmark::DoNotOptimize(text.lineFeedCount());
        if (text.lineCount() > existing + 20'000) {
            // Keep the size near its starting point; the rebuild is not timed.
            const auto start = std::chrono::steady_clock::now();
            state.PauseTiming();
            text = build();
            state.ResumeTiming();
            timer.exclude(std::chrono::steady_clock::now() - start);
        }
    }
    timer.report(state, f.reference);
}

} // namespace

BENCHMARK(BM_Reference_DecodeAndCountLineFeeds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRender_NoQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRender_RegexQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendRender100)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
