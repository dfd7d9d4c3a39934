/*
 * Generates seeded PHP-style error log text and measures the reference and floor costs that the
 * benchmarks compare against. A private generator appends random entries, each led by a
 * non-decreasing timestamp, until the requested size is reached, then cuts the buffer to exactly
 * that size. Benchmarks pass their own timings to reportFigure, or to a RatioTimer that calls it,
 * to get counters set beside referenceSeconds and the once-measured floorSeconds. Goals recorded
 * during the run go into one process-wide map that runBenchmarks prints after all benchmarks
 * finish.
 */
#include "BenchSupport.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace BenchSupport {

namespace {

constexpr std::array<const char*, 12> months
    = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
// Indexed by pick() with each table's literal size (8 or 6), so a table that grows needs its pick
// count raised before the new entries can be drawn.
constexpr std::array<const char*, 8> plugins
    = { "woocommerce", "contact-form-7", "elementor", "yoast-seo", "jetpack", "wpforms", "akismet", "wordfence" };
constexpr std::array<const char*, 8> functions = { "get_option", "apply_filters", "do_action", "wp_remote_get",
    "WC_Cart->calculate_totals", "WP_Query->get_posts", "call_user_func_array", "include_once" };
constexpr std::array<const char*, 6> variables = { "$post", "$order_id", "$user", "$settings", "$args", "$item" };
constexpr std::array<const char*, 6> keys = { "id", "status", "total", "email", "created_at", "meta" };

class Generator
{
public:
    // The same seed replays the same engine draws, but how the distribution maps them to numbers
    // is up to the standard library.
    explicit Generator(quint32 seed)
        : m_random(seed)
    {
    }

    // Appends whole entries while short of the target, so the last one usually overruns and is
    // truncated, often mid-line. The 4096 spare bytes absorb that overrun. m_out is never cleared,
    // so a second call would append to the first output; phpErrorLog builds a fresh generator each
    // time.
    QByteArray run(qsizetype bytes)
    {
        m_out.reserve(bytes + 4096);
        while (m_out.size() < bytes)
            entry();
        m_out.truncate(bytes);
        return m_out;
    }

private:
    // Uniform in 0..count-1, and count must be at least 1. Every call advances the engine, so
    // adding or reordering calls changes all later bytes for a given seed.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(m_random); }

    QByteArray path()
    {
        return QByteArray("/var/www/html/wp-content/plugins/") + plugins[static_cast<size_t>(pick(8))]
            + "/includes/class-" + QByteArray::number(pick(40)) + ".php";
    }

    // m_seconds grows by 0, 1 or 2, so stamps never go backwards. The date uses 28-day months: the
    // start value of 36,000 seconds gives day 1 + 0 = 01, month index 0 (Jan) and the time
    // 10:00:00.
    void stamp()
    {
        // One second further most of the time, so stamps stay ordered.
        m_seconds += pick(3);
        const qint64 s = m_seconds;
        m_out += '[';
        m_out += QByteArray::number(1 + (s / 86400) % 28).rightJustified(2, '0');
        m_out += '-';
        m_out += months[static_cast<size_t>((s / (86400 * 28)) % 12)];
        m_out += "-2026 ";
        m_out += QByteArray::number((s / 3600) % 24).rightJustified(2, '0') + ':'
            + QByteArray::number((s / 60) % 60).rightJustified(2, '0') + ':'
            + QByteArray::number(s % 60).rightJustified(2, '0');
        m_out += " UTC] ";
    }

    void stackTrace(int depth)
    {
        m_out += "Stack trace:\n";
        for (int i = 0; i < depth; ++i) {
            m_out += '#' + QByteArray::number(i) + ' ' + path() + '(' + QByteArray::number(10 + pick(900))
                + "): " + functions[static_cast<size_t>(pick(8))] + "()\n";
        }
        // Frames are numbered from #0 and the closing {main} line takes number depth: depth 2
        // gives #0, #1 and #2 {main}.
        m_out += '#' + QByteArray::number(depth) + " {main}\n";
    }

    void arrayDump()
    {
        m_out += "Array\n(\n";
        // Two to six entries, with keys drawn independently, so a key may repeat.
        const int count = 2 + pick(5);
        for (int i = 0; i < count; ++i) {
            m_out += QByteArray("    [") + keys[static_cast<size_t>(pick(6))] + "] => ";
            m_out += pick(2) ? QByteArray::number(pick(100000)) : QByteArray("value-") + QByteArray::number(pick(999));
            m_out += '\n';
        }
        m_out += ")\n";
    }

    void entry()
    {
        stamp();
        // where and variable consume random draws on every entry, even when the chosen case does
        // not use them.
        const QByteArray where = " in " + path() + " on line " + QByteArray::number(1 + pick(2000)) + '\n';
        const char* variable = variables[static_cast<size_t>(pick(6))];
        // Out of 20: 2 fatal errors with traces, 1 parse error, 4 warnings, 3 notices, 2
        // deprecations, 2 print_r dumps, 1 var_dump, 2 info lines, 1 debug line, and 2 (draws 18
        // and 19) database errors.
        switch (pick(20)) {
        case 0:
        case 1: {
            // Drawn once, so the header and the closing "thrown in" line name the same file and
            // line.
            const QByteArray file = path();
            const QByteArray line = QByteArray::number(1 + pick(900));
            m_out += "PHP Fatal error:  Uncaught Exception: Could not connect to the database in " + file + ':' + line
                + '\n';
            stackTrace(2 + pick(6));
            m_out += "  thrown in " + file + " on line " + line + '\n';
            break;
        }
        case 2:
            m_out += "PHP Parse error:  syntax error, unexpected token \"}\"" + where;
            break;
        case 3:
        case 4:
        case 5:
        case 6:
            m_out += QByteArray("PHP Warning:  Undefined array key \"") + keys[static_cast<size_t>(pick(6))] + '"'
                + where;
            break;
        case 7:
        case 8:
        case 9:
            // variable + 1 skips the leading $ of the table entry.
            m_out += QByteArray("PHP Notice:  Undefined variable: ") + (variable + 1) + where;
            break;
        case 10:
        case 11:
            m_out += QByteArray("PHP Deprecated:  Function ") + functions[static_cast<size_t>(pick(8))]
                + "() is deprecated since version 6.4.0! Use something else instead." + where;
            break;
        case 12:
        case 13:
            m_out += "print_r(" + QByteArray(variable) + "): ";
            arrayDump();
            break;
        case 14:
            m_out += "var_dump(" + QByteArray(variable) + "): int(" + QByteArray::number(pick(1000)) + ")\n";
            break;
        case 15:
        case 16:
            m_out += "INFO: Cron event wp_scheduled_delete ran in " + QByteArray::number(pick(5000)) + " ms\n";
            break;
        case 17:
            m_out += "DEBUG: cache miss for key transient_" + QByteArray::number(pick(100000)) + '\n';
            break;
        default:
            m_out += "WordPress database error Table 'wp_options' is marked as crashed for query SELECT option_value "
                     "FROM wp_options WHERE option_name = 'siteurl' LIMIT 1 made by require('wp-blog-header.php')\n";
            break;
        }
    }

    std::mt19937 m_random;
    QByteArray m_out;
    qint64 m_seconds = 36'000;
};

} // namespace

QByteArray phpErrorLog(qsizetype bytes, quint32 seed)
{
    return Generator(seed).run(bytes);
}

// Generation only happens after the open succeeds. A short write returns false and leaves a
// truncated file behind.
bool writePhpErrorLog(const QString& path, qsizetype bytes, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray data = phpErrorLog(bytes, seed);
    return file.write(data) == data.size();
}

// Reads the kB figure of the VmRSS line: "VmRSS:   12345 kB" becomes 12345 * 1024 = 12,641,280
// bytes. Returns 0 when the file cannot be opened or has no such line.
double residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() * 1024.0;
    }
    return 0;
}

QByteArray lastBytes(const QByteArray& data, qsizetype bytes)
{
    return data.size() <= bytes ? data : data.right(bytes);
}

QByteArray referenceBytes()
{
    // lastBytes defaults to 2 MiB, so the reference always decodes the tail of the same seeded 10
    // MiB log.
    return lastBytes(phpErrorLog(tenMiB));
}

qsizetype decodeAndCountLineFeeds(const QByteArray& bytes)
{
    // The count runs on the decoded QString, so the timing covers both UTF-8 decoding and the
    // scan.
    const QString text = QString::fromUtf8(bytes);
    return text.count(u'\n');
}

double referenceSeconds(const QByteArray& bytes)
{
    using Clock = std::chrono::steady_clock;
    // 1e9 seconds exceeds any run, so the first run sets best. Keeping the minimum of 30 runs
    // filters out scheduler and cache noise.
    double best = 1e9;
    for (int run = 0; run < 30; ++run) {
        const auto start = Clock::now();
        // DoNotOptimize keeps the result alive so the compiler cannot drop the decode.
        benchmark::DoNotOptimize(decodeAndCountLineFeeds(bytes));
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

double floorSeconds()
{
    // The lambda runs once per process, on the first call. Any failure to write, flush or reopen
    // the temporary file yields 0, which reportFigure treats as an unknown floor.
    static const double floor = [] {
        const QByteArray bytes = referenceBytes();
        QTemporaryFile file;
        // flush pushes the buffered bytes into the file, so the descriptor opened by name below
        // sees all of them.
        if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
            return 0.0;
        // A raw descriptor and pread avoid Qt's buffering, so only the copy from the page cache
        // and the memchr scan are timed.
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return 0.0;
        std::vector<char> buffer(static_cast<size_t>(bytes.size()));
        using Clock = std::chrono::steady_clock;
        double best = 1e9;
        for (int run = 0; run < 50; ++run) {
            const auto start = Clock::now();
            // Reading at offset 0 rereads the whole file each run without seeking. A return of -1
            // is clamped to zero bytes by the max below.
            const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), 0);
            qsizetype lineFeeds = 0;
            const char* at = buffer.data();
            const char* end = at + std::max<ssize_t>(got, 0);
            // memchr jumps from one line feed to the next. Stepping past each match before
            // searching again keeps it from finding the same byte twice.
            while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr) {
                ++lineFeeds;
                ++at;
            }
            benchmark::DoNotOptimize(lineFeeds);
            best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
        }
        ::close(fd);
        return best;
    }();
    return floor;
}

void reportFigure(benchmark::State& state, double seconds, double reference)
{
    // For example, seconds 0.004 and reference 0.002 give ms 4, ref_ms 2 and x_ref 2.
    state.counters["ms"] = seconds * 1000.0;
    state.counters["ref_ms"] = reference * 1000.0;
    state.counters["x_ref"] = seconds / reference;
    const double floor = floorSeconds();
    state.counters["floor_ms"] = floor * 1000.0;
    // x_floor is left out when floorSeconds returned 0, which avoids a division by zero.
    if (floor > 0)
        state.counters["x_floor"] = seconds / floor;
}

namespace {

// One entry per goal name. A non-empty skipped marks the goal unmeasured, and figure, goal and
// unit are then ignored when printing.
struct Goal
{
    double figure = 0;
    double goal = 0;
    std::string unit;
    std::string skipped; // why it was not measured
};

std::map<std::string, Goal>& goals()
{
    // A function-local static built on first use. std::map keeps the goals sorted by name, so they
    // print in name order, not in recording order.
    static std::map<std::string, Goal> recorded;
    return recorded;
}

void printGoals()
{
    for (const auto& [name, goal] : goals()) {
        if (!goal.skipped.empty()) {
            std::printf("GOAL %s skipped (%s)\n", name.c_str(), goal.skipped.c_str());
            continue;
        }
        // %.3g keeps three significant digits: figure 1.234, goal 1.5 and unit x print "GOAL name
        // 1.23x <=1.5x met". A figure equal to the goal counts as met.
        std::printf("GOAL %s %.3g%s <=%.3g%s %s\n", name.c_str(), goal.figure, goal.unit.c_str(), goal.goal,
            goal.unit.c_str(), goal.figure <= goal.goal ? "met" : "missed");
    }
    // Flushes stdout so the goal lines are written out even when stdout is a buffered pipe.
    std::fflush(stdout);
}

} // namespace

void recordGoal(const std::string& name, double figure, double goal, const std::string& unit)
{
    // Assignment replaces any earlier entry of the same name, so a benchmark run with several
    // arguments keeps only its last figure.
    goals()[name] = Goal { figure, goal, unit, {} };
}

void recordSkippedGoal(const std::string& name, const std::string& reason)
{
    goals()[name] = Goal { 0, 0, {}, reason };
}

void runReference(benchmark::State& state, const QByteArray& bytes, double reference)
{
    // Started before the loop, so the figure includes the loop's own overhead, spread over the
    // iteration count.
    RatioTimer timer;
    for (auto _ : state)
        benchmark::DoNotOptimize(decodeAndCountLineFeeds(bytes));
    timer.report(state, reference);
}

int runBenchmarks(int& argc, char** argv)
{
    // Initialize removes the flags it recognises from argc and argv. Anything left over is
    // reported and ends the run with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after Shutdown, so every benchmark has already recorded its goals.
    printGoals();
    return 0;
}

void RatioTimer::report(benchmark::State& state, double reference) const
{
    // Excluded time is subtracted from the wall time since construction, and dividing by at least
    // one iteration avoids dividing by zero when the loop never ran. For example, 50 ms elapsed,
    // 10 ms excluded and 20 iterations give 2 ms per iteration.
    const double elapsed
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start - m_excluded).count();
    reportFigure(
        state, elapsed / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1)), reference);
}

} // namespace BenchSupport
