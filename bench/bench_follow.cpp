// Following a log that a writer thread grows by 20,000 lines per second for
// 10 seconds (one write per line, as error_log does). Reports whether every
// line showed whole, in order and numbered without gaps, the longest stall of the
// main thread (a 5 ms timer measuring its gaps), and the main thread's cost
// per appended line early and late in the run.
#include "BenchSupport.h"
#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "ServerPasswordStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int linesPerSecond = 20'000;
constexpr int seconds = 10;
constexpr int totalLines = linesPerSecond * seconds;

// Times every socket activation delivered on the main thread: in this
// process those are the hand-overs of the file watcher, so their sum is the
// main thread's work for the appended lines.
class TimingApplication final : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::SockAct)
            return QCoreApplication::notify(receiver, event);
        const auto start = Clock::now();
        const bool result = QCoreApplication::notify(receiver, event);
        handOverTime += Clock::now() - start;
        return result;
    }

    Clock::duration handOverTime {};
};

TimingApplication* timingApp()
{
    return static_cast<TimingApplication*>(QCoreApplication::instance());
}

void BM_Follow20kLinesPerSecond(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("followed.log"));
    PreferenceStore preferences(dir.filePath(QStringLiteral("bench.conf")));
    ServerPasswordStore passwords(QStringLiteral("FerrowickBench"));

    QList<QByteArray> source = BenchSupport::phpErrorLog(BenchSupport::tenMiB).split('\n');
    source.removeLast();
    QByteArray expected;
    for (int i = 0; i < totalLines; ++i)
        expected += source.at(i % source.size());
    const QString expectedText = QString::fromUtf8(expected);
    QStringList expectedLines;
    for (const QByteArray& line : std::as_const(source))
        expectedLines.append(QString::fromUtf8(line));

    for (auto _ : state) {
        if (QFile empty(logPath); !empty.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write the log");
        LogViewModel model(preferences, passwords);
        model.setFollowTail(true);
        QCoreApplication::processEvents();
        model.openPath(logPath);
        if (!model.isWatchingFile())
            qFatal("not following");

        // Main-thread gaps, seen by a 5 ms timer.
        qint64 maxGapNs = 0;
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            maxGapNs = std::max(maxGapNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        ticker.start();

        // Cost per line in the first and the last two seconds.
        struct Window
        {
            Clock::duration work {};
            qsizetype lines = 0;
        };
        Window early;
        Window late;
        const auto measureWindow = [&](Window& window, int fromSecond) {
            QTimer::singleShot(fromSecond * 1000, &ticker, [&window, &model] {
                window.work = timingApp()->handOverTime;
                window.lines = model.lines().size();
            });
            QTimer::singleShot((fromSecond + 2) * 1000, &ticker, [&window, &model] {
                window.work = timingApp()->handOverTime - window.work;
                window.lines = model.lines().size() - window.lines;
            });
        };
        measureWindow(early, 0);
        measureWindow(late, seconds - 2);

        std::atomic<bool> writerDone { false };
        std::thread writer([&] {
            const int fd = ::open(QFile::encodeName(logPath).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
            const auto start = Clock::now();
            int written = 0;
            while (written < totalLines) {
                const auto due = std::min<qint64>(totalLines,
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count() * linesPerSecond
                        / 1'000'000);
                for (; written < due; ++written) {
                    const QByteArray line = source.at(written % source.size()) + '\n';
                    if (::write(fd, line.constData(), static_cast<size_t>(line.size())) != line.size())
                        qFatal("short write");
                }
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
            ::close(fd);
            writerDone = true;
        });

        // Run the event loop until the writer is done and the view has caught up.
        const auto textShown = [&model] {
            qsizetype length = 0;
            for (const LogLine& line : model.lines())
                length += line.text().size();
            return length;
        };
        const auto deadline = Clock::now() + std::chrono::seconds(seconds + 30);
        while (Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            if (writerDone && textShown() >= expectedText.size())
                break;
        }
        writer.join();
        ticker.stop();

        // Every line whole, in order, numbered without gaps.
        bool complete = model.lines().size() == totalLines;
        for (qsizetype i = 0; complete && i < model.lines().size(); ++i) {
            const LogLine& line = model.lines().at(i);
            complete = line.number() == i + 1 && line.text() == expectedLines.at(i % expectedLines.size());
        }

        const auto perLineUs = [](const Window& w) {
            return w.lines == 0 ? 0.0 : std::chrono::duration<double, std::micro>(w.work).count() / double(w.lines);
        };
        state.counters["lines_written"] = totalLines;
        state.counters["lines_shown"] = static_cast<double>(model.lines().size());
        state.counters["all_in_order"] = complete ? 1 : 0;
        // A gap beyond the timer's own 5 ms is time the main thread was busy.
        state.counters["max_stall_ms"] = std::max(0.0, static_cast<double>(maxGapNs) / 1e6 - 5.0);
        state.counters["early_us_per_line"] = perLineUs(early);
        state.counters["late_us_per_line"] = perLineUs(late);
        state.counters["late_x_early"] = perLineUs(early) > 0 ? perLineUs(late) / perLineUs(early) : 0;
        if (!complete)
            state.SkipWithError("lines missing, cut, repeated or out of order");
    }
}

// Following switched on after 256 MiB were appended while it was off: the
// main thread's time for the read that finds them, and the resident memory it
// adds (an open of the file's last 2 MiB, whatever the growth).
void BM_FollowOnAfterLargeGrowth(benchmark::State& state)
{
    constexpr qsizetype grown = 256 * 1024 * 1024;
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("grown.log"));
    PreferenceStore preferences(dir.filePath(QStringLiteral("bench.conf")));
    ServerPasswordStore passwords(QStringLiteral("FerrowickBench"));
    const QByteArray block = BenchSupport::phpErrorLog(BenchSupport::tenMiB);

    for (auto _ : state) {
        if (!BenchSupport::writePhpErrorLog(logPath, BenchSupport::tenMiB))
            qFatal("cannot write the log");
        LogViewModel model(preferences, passwords);
        // The switch only, no event loop: readAppended is called as the event would.
        model.setFollowTail(true);
        model.openPath(logPath);
        {
            QFile file(logPath);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                qFatal("cannot append to the log");
            for (qsizetype written = 0; written < grown; written += block.size())
                file.write(block);
        }
        const double residentBefore = BenchSupport::residentBytes();
        const auto start = Clock::now();
        model.readAppended();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double addedMiB = (BenchSupport::residentBytes() - residentBefore) / (1024.0 * 1024.0);
        state.counters["ms"] = ms;
        state.counters["resident_added_MiB"] = addedMiB;
        state.counters["lines_shown"] = static_cast<double>(model.lines().size());
        BenchSupport::recordGoal("follow_on_after_256MiB_ms", ms, 100, "ms");
        BenchSupport::recordGoal("follow_on_after_256MiB_resident_MiB", addedMiB, 64, "MiB");
    }
}

} // namespace

BENCHMARK(BM_Follow20kLinesPerSecond)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FollowOnAfterLargeGrowth)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    TimingApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
