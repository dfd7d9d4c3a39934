// A cold open as the user waits for it: a fresh Ferrowick process opens a
// 10 MiB PHP error log and paints its window (offscreen), next to lnav's
// headless load of the same file, both timed as whole processes in the same
// run, interleaved, median of several runs each.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

constexpr int timedRuns = 15; // each; the machine's noise shifts single runs by tens of ms
constexpr double goal = 0.5;

// Wall time of one process from its start to its end, output thrown away;
// none when it cannot start or does not exit with status 0.
std::optional<double> timeProcess(const QStringList& command)
{
    std::vector<QByteArray> encoded;
    for (const QString& argument : command)
        encoded.push_back(QFile::encodeName(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : encoded)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_ColdOpenVsLnav(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("php-error.log"));
    if (!BenchSupport::writePhpErrorLog(log, BenchSupport::tenMiB)) {
        state.SkipWithError("cannot write the log");
        return;
    }
    const QStringList ferrowick
        = { QCoreApplication::applicationDirPath() + QStringLiteral("/ferrowick_first_paint"), log };
    // Headless: loads and indexes the whole file to reach its last line, then exits.
    const QString lnavProgram = QStandardPaths::findExecutable(QStringLiteral("lnav"));
    const QStringList lnav
        = { lnavProgram, QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral(":goto 100%"), log };

    std::vector<double> ferrowickTimes;
    std::vector<double> lnavTimes;
    for (auto _ : state) {
        // One untimed run each: the page cache, lnav's first-run set-up.
        for (int run = 0; run <= timedRuns; ++run) {
            const std::optional<double> opened = timeProcess(ferrowick);
            if (!opened) {
                state.SkipWithError("ferrowick_first_paint failed or never painted the log");
                return;
            }
            if (run > 0)
                ferrowickTimes.push_back(*opened);
            if (lnavProgram.isEmpty())
                continue;
            if (const std::optional<double> loaded = timeProcess(lnav); loaded && run > 0)
                lnavTimes.push_back(*loaded);
        }
    }
    const double ferrowickSeconds = median(ferrowickTimes);
    state.counters["ferrowick_ms"] = ferrowickSeconds * 1000.0;
    std::printf("Ferrowick: %s (a fresh process until the first paint of the log, offscreen)\n",
        qPrintable(ferrowick.join(u' ')));
    if (lnavTimes.size() != ferrowickTimes.size()) {
        const char* reason = lnavProgram.isEmpty() ? "lnav is not installed" : "lnav failed";
        std::printf("%s: cold_open_vs_lnav is not measured\n", reason);
        BenchSupport::recordSkippedGoal("cold_open_vs_lnav", reason);
        return;
    }
    const double lnavSeconds = median(lnavTimes);
    state.counters["lnav_ms"] = lnavSeconds * 1000.0;
    state.counters["x_lnav"] = ferrowickSeconds / lnavSeconds;
    std::printf("lnav: %s\n", qPrintable(lnav.join(u' ')));
    BenchSupport::recordGoal("cold_open_vs_lnav", ferrowickSeconds / lnavSeconds, goal, "x");
}

} // namespace

BENCHMARK(BM_ColdOpenVsLnav)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
