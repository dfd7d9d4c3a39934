// A followed log that grows to 1,000,000 lines (~190 MB of generated PHP error
// log), fed to the view model in batches of 10,000 lines as a follow would:
// - the resident memory with 1,000,000 lines held and rendered, over the
//   text's bytes (runs first, in a fresh process);
// - one 100-line batch appended and rendered at 1,000,000 lines over the same
//   at 1,000 lines;
// - a full re-render (a query, a switch and a font change, each way) with
//   200,000 and 1,000,000 lines held, the view taking the new text included.
#include "BenchSupport.h"
#include "LogTextView.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype millionLines = 1'000'000;
constexpr qsizetype feedBatch = 10'000;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

struct Fixture : BenchSupport::ViewModelFixture
{
    QString logPath = dir.filePath(u"followed.log"_s);
    QByteArray source; // whole lines not fed yet
    quint32 nextSeed = 1;
    std::map<qint64, double> secondsPerBatch; // by lines already there

    Fixture()
    {
        start(BenchSupport::referenceBytes());
        // The switch only: with no event loop running, no watcher is started,
        // and readAppended is called directly as each event would.
        model->setFollowTail(true);
        reset(0);
    }

    // The next `count` lines of an endless generated log.
    QByteArray takeLines(qsizetype count)
    {
        QByteArray taken;
        while (count > 0) {
            if (source.isEmpty()) {
                source = BenchSupport::phpErrorLog(4 * 1024 * 1024, nextSeed++);
                source.truncate(source.lastIndexOf('\n') + 1); // whole lines only
            }
            qsizetype end = 0;
            for (; count > 0 && end < source.size(); --count) {
                const void* lineFeed = std::memchr(source.constData() + end, '\n', size_t(source.size() - end));
                end = static_cast<const char*>(lineFeed) - source.constData() + 1;
            }
            taken += source.first(end);
            source.remove(0, end);
        }
        return taken;
    }

    void append(const QByteArray& bytes)
    {
        QFile file(logPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
            qFatal("cannot append to the log");
    }

    // Appends lines until the view holds `count`, in batches as a follow reads them.
    void growTo(qsizetype count)
    {
        while (model->lines().size() < count) {
            const qsizetype before = model->lines().size();
            append(takeLines(std::min(feedBatch, count - before)));
            model->readAppended();
            if (model->lines().size() == before)
                qFatal("the view read nothing");
        }
    }

    // A fresh view holding exactly `count` lines.
    void reset(qsizetype count)
    {
        if (QFile file(logPath); !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the log");
        model->openPath(logPath);
        growTo(count);
    }

    void holdExactly(qsizetype count)
    {
        if (model->lines().size() > count)
            reset(0);
        growTo(count);
        if (model->lines().size() != count)
            qFatal("expected %lld lines, got %lld", qlonglong(count), qlonglong(model->lines().size()));
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_MemoryWithAMillionLines(benchmark::State& state)
{
    Fixture& f = fixture();
    const double before = BenchSupport::residentBytes();
    for (auto _ : state) {
        f.holdExactly(millionLines);
        f.model->render();
    }
    const double resident = BenchSupport::residentBytes();
    const double textBytes = static_cast<double>(QFileInfo(f.logPath).size());
    state.counters["text_mb"] = textBytes / 1e6;
    state.counters["rss_mb"] = resident / 1e6;
    state.counters["rss_before_mb"] = before / 1e6;
    state.counters["x_text"] = resident / textBytes;
    BenchSupport::recordGoal("memory_1M_x_text", resident / textBytes, 4.0, "x");
}

void BM_FollowBatch100(benchmark::State& state)
{
    Fixture& f = fixture();
    const qsizetype existing = state.range(0);
    f.holdExactly(existing);
    Clock::duration measured {};
    for (auto _ : state) {
        state.PauseTiming();
        // Stay near the starting size: at most 5 % more.
        if (f.model->lines().size() > existing + existing / 20)
            f.holdExactly(existing);
        f.append(f.takeLines(100));
        state.ResumeTiming();
        const auto start = Clock::now();
        f.model->readAppended();
        measured += Clock::now() - start;
    }
    const double perBatch
        = seconds(measured) / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    f.secondsPerBatch[existing] = perBatch;
    BenchSupport::reportFigure(state, perBatch, f.reference);
    const auto small = f.secondsPerBatch.find(1'000);
    const auto large = f.secondsPerBatch.find(millionLines);
    if (small != f.secondsPerBatch.end() && large != f.secondsPerBatch.end())
        BenchSupport::recordGoal("follow_batch_1M_vs_1k", large->second / small->second, 1.5, "x");
}

// Main thread blocked by one change: the full render and the view taking
// its text, laid out, scrolled to the end and painted.
// Also gives the render's share in `renderSeconds`.
double rerenderSeconds(
    LogViewModel& model, LogTextView& view, const std::function<void()>& change, double& renderSeconds)
{
    change();
    const auto start = Clock::now();
    model.render();
    renderSeconds = seconds(Clock::now() - start);
    view.updateView(model.attributedOutput(), model.wrapLines(), model.fontSize());
    view.applyPendingText();
    view.viewport()->repaint();
    return seconds(Clock::now() - start);
}

void BM_Rerender(benchmark::State& state)
{
    Fixture& f = fixture();
    LogViewModel& model = *f.model;
    f.holdExactly(state.range(0));
    LogTextView view;
    view.resize(1000, 600);
    view.show();
    view.updateView(model.attributedOutput(), model.wrapLines(), model.fontSize());
    view.applyPendingText();
    QApplication::processEvents();

    double worst = 0;
    std::map<std::string, double> worstOf;
    const auto measure = [&](const std::string& name, const std::function<void()>& change) {
        double render = 0;
        const double taken = rerenderSeconds(model, view, change, render);
        worstOf[name] = std::max(worstOf[name], taken);
        worstOf[name + "_render"] = std::max(worstOf[name + "_render"], render);
        worst = std::max(worst, taken);
    };
    for (auto _ : state) {
        measure("query", [&] { model.setQuery(u"woocommerce"_s); });
        measure("switch", [&] { model.setShowWarning(false); });
        measure("font", [&] { model.setFontSize(15.0); });
        measure("query", [&] { model.setQuery(QString()); });
        measure("switch", [&] { model.setShowWarning(true); });
        measure("font", [&] { model.setFontSize(13.0); });
    }
    // The debounced renders of those changes are not part of the figure.
    QApplication::processEvents();
    for (const auto& [name, taken] : worstOf)
        state.counters[name + "_ms"] = taken * 1e3;
    state.counters["worst_ms"] = worst * 1e3;
    const qsizetype held = state.range(0);
    BenchSupport::recordGoal(held == millionLines ? "rerender_1M_ms" : "rerender_200k_ms", worst * 1e3,
        held == millionLines ? 600.0 : 150.0, "ms");
}

} // namespace

// In this order: the memory figure in a fresh process, then what needs a
// million lines, then the smaller views.
BENCHMARK(BM_MemoryWithAMillionLines)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_Rerender)->Arg(millionLines)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FollowBatch100)->Arg(millionLines)->Arg(1'000)->Unit(benchmark::kMicrosecond)->Iterations(200);
BENCHMARK(BM_Rerender)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
