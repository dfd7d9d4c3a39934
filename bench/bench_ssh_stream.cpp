// Streaming a 100,000-line PHP error log over the loopback sshd of
// scripts/test-sshd.sh: SSHClient runs `cat` of the file, its output goes to
// the main thread through a TextHandOver, as the view model's does, and
// through LogViewModel::handleRemoteOutput (lines split, numbered, classified,
// rendered). The reference is the OpenSSH client's own time for the same `cat`
// to /dev/null (key login), run just before each stream; the goal is on the
// ratio of the medians. Also reported: the longest stall of the main thread's
// event loop while the stream comes in. Skipped when no test sshd runs.

#include "BenchSupport.h"
#include "LogViewModel.h"
#include "MainThreadQueue.h"
#include "PreferenceStore.h"
#include "SSHClient.h"
#include "ServerPasswordStore.h"
#include "TextHandOver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <optional>
#include <vector>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int lineCount = 100'000;

struct SshTarget {
    QString host;
    qint64 port = 0;
    QString user;
    QString password;
    QString share;
    QString key;
    QString knownHosts;
};

std::optional<SshTarget> sshTarget()
{
    const auto env = [](const char* name) { return qEnvironmentVariable(name); };
    SshTarget target { env("FERROWICK_TEST_SSH_HOST"), env("FERROWICK_TEST_SSH_PORT").toLongLong(),
        env("FERROWICK_TEST_SSH_USER"), env("FERROWICK_TEST_SSH_PASSWORD"), env("FERROWICK_TEST_SSH_SHARE"),
        env("FERROWICK_TEST_SSH_KEY"), env("FERROWICK_TEST_SSH_KNOWN_HOSTS") };
    if (target.host.isEmpty() || target.port == 0 || target.share.isEmpty() || target.key.isEmpty())
        return std::nullopt;
    return target;
}

const char* const skipMessage = "no test sshd: start it with `source scripts/test-sshd.sh start` (as root)";

struct Fixture {
    std::optional<SshTarget> target = sshTarget();
    QTemporaryDir work;
    QString logPath;
    qsizetype expectedChars = 0; // decoded length of the file, without carriage returns
    std::unique_ptr<PreferenceStore> preferences;
    std::unique_ptr<ServerPasswordStore> passwords;
    double sshSeconds = 0;

    Fixture()
    {
        // Our known_hosts file goes to a throwaway data folder, never the user's.
        qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(u"data"_s)));
        preferences = std::make_unique<PreferenceStore>(work.filePath(u"bench.conf"_s));
        passwords = std::make_unique<ServerPasswordStore>(u"FerrowickBench"_s, std::chrono::milliseconds(200));
        if (!target)
            return;
        // The first 100,000 lines of a realistic log.
        const QByteArray generated = BenchSupport::phpErrorLog(40 * 1024 * 1024);
        qsizetype end = 0;
        for (int i = 0; i < lineCount && end >= 0; ++i)
            end = generated.indexOf('\n', end) + 1;
        const QByteArray bytes = generated.left(end);
        logPath = target->share + u"/bench-%1.log"_s.arg(QCoreApplication::applicationPid());
        QFile file(logPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(logPath));
        file.close();
        ::chmod(QFile::encodeName(logPath).constData(), 0644);
        expectedChars = QString::fromUtf8(bytes).size();
        sshSeconds = openSshSeconds(3);
    }

    ~Fixture()
    {
        if (!logPath.isEmpty())
            QFile::remove(logPath);
    }

    QString catCommand() const { return u"cat '"_s + logPath + u'\''; }

    // Best of `runs` for the OpenSSH client's own login and `cat` to /dev/null.
    double openSshSeconds(int runs) const
    {
        double best = 0;
        for (int i = 0; i < runs; ++i) {
            QProcess ssh;
            ssh.setStandardOutputFile(QProcess::nullDevice());
            const QStringList args { u"-q"_s, u"-i"_s, target->key, u"-p"_s, QString::number(target->port), u"-o"_s,
                u"BatchMode=yes"_s, u"-o"_s, u"StrictHostKeyChecking=yes"_s, u"-o"_s,
                u"UserKnownHostsFile="_s + target->knownHosts, u"-o"_s, u"GlobalKnownHostsFile=/dev/null"_s, u"-F"_s,
                u"/dev/null"_s, target->user + u'@' + target->host, catCommand() };
            QElapsedTimer timer;
            timer.start();
            ssh.start(u"ssh"_s, args);
            if (!ssh.waitForFinished(120'000) || ssh.exitCode() != 0)
                qFatal("ssh reference failed: %s", ssh.readAllStandardError().constData());
            const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
            best = i == 0 ? seconds : std::min(best, seconds);
        }
        return best;
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// One stream of the whole file into a fresh view model; returns the seconds
// from start to the last line shown, and the longest event-loop stall.
struct StreamRun {
    double seconds = 0;
    double longestStallMs = 0;
    qsizetype lines = 0;
};

// Runs the event loop for a while.
void spin(int ms)
{
    QEventLoop wait;
    QTimer::singleShot(ms, &wait, &QEventLoop::quit);
    wait.exec();
}

StreamRun streamOnce(Fixture& f, bool intoViewModel)
{
    LogViewModel model(*f.preferences, *f.passwords);
    // A model that has been there a while: its start-up renders and saves are over.
    spin(1000);
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);

    // Output arrives on the network thread and is handed to the main thread
    // the way the view model's own callback does it. The client is declared
    // after the queue, so it stops (joins) first.
    qsizetype received = 0;
    MainThreadQueue queue;
    const TextHandOver handOver(queue, [&model, &received, intoViewModel](const QString& text) {
        received += text.size() - text.count(u'\r');
        if (intoViewModel)
            model.handleRemoteOutput(text);
    });
    SSHClient client;
    client.onOutput = [handOver](const QString& text) { handOver.post(text); };
    client.onError = [](const QString& message) { qFatal("stream failed: %s", qPrintable(message)); };

    // The stall probe: a 1 ms timer whose late ticks show how long the loop was busy.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QElapsedTimer sinceTick;
    double longestStallMs = 0;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        longestStallMs = std::max(longestStallMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    });

    // Done when every character of the file has reached the model's lines.
    QTimer done;
    done.setInterval(5);
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
        if (received >= f.expectedChars)
            loop.quit();
    });

    QElapsedTimer timer;
    timer.start();
    sinceTick.start();
    probe.start();
    done.start();
    guard.start(120'000);
    client.start({ f.target->host, f.target->port, f.target->user, f.target->password }, f.catCommand());
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    client.stop();
    if (!guard.isActive())
        qFatal("the stream did not complete within 120 s");
    return { seconds, longestStallMs, model.lines().size() };
}

void BM_Reference_OpenSshCatToDevNull(benchmark::State& state)
{
    Fixture& f = fixture();
    if (!f.target) {
        state.SkipWithError(skipMessage);
        return;
    }
    for (auto _ : state) {
        const double seconds = f.openSshSeconds(1);
        state.SetIterationTime(seconds);
    }
    state.counters["ssh_ms"] = f.sshSeconds * 1e3;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void streamBenchmark(benchmark::State& state, bool intoViewModel)
{
    Fixture& f = fixture();
    if (!f.target) {
        state.SkipWithError(skipMessage);
        return;
    }
    // Each stream is paired with an OpenSSH run just before it, so that both
    // see the same load of the machine; the ratio is of the medians.
    std::vector<double> ours;
    std::vector<double> theirs;
    double longestStallMs = 0;
    qsizetype lines = 0;
    for (auto _ : state) {
        theirs.push_back(f.openSshSeconds(1)); // not timed: the time is set by hand
        const StreamRun run = streamOnce(f, intoViewModel);
        state.SetIterationTime(run.seconds);
        ours.push_back(run.seconds);
        longestStallMs = std::max(longestStallMs, run.longestStallMs);
        lines = run.lines;
    }
    const double ratio = median(ours) / median(theirs);
    state.counters["ms"] = median(ours) * 1e3;
    state.counters["ssh_ms"] = median(theirs) * 1e3;
    state.counters["x_ssh"] = ratio;
    state.counters["max_stall_ms"] = longestStallMs;
    state.counters["lines"] = static_cast<double>(lines);
    if (intoViewModel)
        BenchSupport::recordGoal("remote_stream_vs_ssh", ratio, 1.5, "x");
}

// The whole road: client, hand-over, lines, classification and rendering.
void BM_SshStream_IntoViewModel(benchmark::State& state)
{
    streamBenchmark(state, true);
}

// The client and the hand-over alone, to tell transport from view-model time.
void BM_SshStream_ClientOnly(benchmark::State& state)
{
    streamBenchmark(state, false);
}

} // namespace

BENCHMARK(BM_Reference_OpenSshCatToDevNull)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SshStream_ClientOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SshStream_IntoViewModel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
