// Queries that backtrack without end, typed into the search field: the time
// that the keep tests of one render and the highlights of one screen hold the
// main thread, on a 2 MiB PHP error log, on a log of long lines, and on
// giant lines and short ones where one engine call may take long.
#include "BenchSupport.h"
#include "DefaultSettings.h"
#include "LineLayoutCache.h"
#include "LogLine.h"
#include "LogRenderer.h"
#include "PreferenceStore.h"
#include "StyledText.h"
#include "TextLines.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// The rows of one screen.
constexpr qsizetype screenRows = 60;

LogLines linesOf(const QString& text)
{
    QList<LogLine> lines;
    qint64 number = 0;
    TextLines::forEachLine(text, [&](QStringView line) { lines.append(LogLine(++number, line.toString())); });
    return LogLines::from(lines);
}

// A 2 MiB PHP error log, and one of 2 MiB whose every other line holds
// 24,000 to 27,000 characters of log words; one line of 3 MiB of log words
// (no x), 499 short lines, one 3 MiB JSON dump, one 2 MiB line of "a(".
struct Fixture
{
    LogLines php;
    LogLines longLines;
    LogLines giantWords;
    LogLines aboutLines;
    LogLines jsonDump;
    LogLines parenPairs;
    QTemporaryDir settingsDir;
    std::unique_ptr<PreferenceStore> preferences;

    Fixture()
    {
        php = linesOf(TextLines::decodeUtf8(BenchSupport::referenceBytes()));
        const QStringList words = { u"PHP"_s, u"Warning:"_s, u"Undefined"_s, u"variable"_s, u"$post"_s, u"in"_s,
            u"/var/www/html/wp-content/plugins/café/ошибка.php"_s, u"on"_s, u"line"_s, u"42"_s };
        QRandomGenerator random(23);
        {
            QString line;
            while (line.size() < 3 * 1024 * 1024)
                line += words.at(random.bounded(words.size())) + u' ';
            giantWords = linesOf(line);
        }
        {
            QString text;
            for (int n = 1; n <= 499; ++n)
                text += u"about line %1\n"_s.arg(n);
            aboutLines = linesOf(text);
        }
        {
            QString line = u"["_s;
            for (int id = 1; line.size() < 3 * 1024 * 1024; ++id)
                line += u"{\"id\":%1,\"name\":\"café %1\",\"tags\":[\"ошибка\",\"warn\"],\"ok\":true},"_s.arg(id);
            jsonDump = linesOf(line + u"{}]"_s);
        }
        parenPairs = linesOf(u"a("_s.repeated(1024 * 1024));
        QString text;
        for (qsizetype i = 0; i < php.size() && text.size() < BenchSupport::twoMiB; ++i) {
            text += php.at(i).text() + u'\n';
            {
                const qsizetype length = 24'000 + random.bounded(3'000);
                QString line;
                while (line.size() < length)
                    line += words.at(random.bounded(words.size())) + u' ';
                text += line + u'\n';
            }
        }
        longLines = linesOf(text);
        preferences = std::make_unique<PreferenceStore>(settingsDir.filePath(u"bench.conf"_s));
        preferences->registerDefaults(defaultSettings());
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const LogLines& linesNamed(const std::string& log)
{
    Fixture& f = fixture();
    const std::map<std::string, const LogLines*> named
        = { { "php", &f.php }, { "long", &f.longLines }, { "giant_words", &f.giantWords }, { "about", &f.aboutLines },
              { "json", &f.jsonDump }, { "parens", &f.parenPairs } };
    return *named.at(log);
}

std::shared_ptr<const LogRenderer> rendererFor(const char16_t* query)
{
    RenderSettings settings;
    settings.query = QString::fromUtf16(query);
    return std::make_shared<const LogRenderer>(*fixture().preferences, settings);
}

// The keep tests of one full render, as the view model runs them. The worst
// run counts.
void BM_RenderKeepTests(benchmark::State& state, const char* name, const char* log, const char16_t* query)
{
    const LogLines& lines = linesNamed(log);
    double worst = 0;
    StyledText text;
    for (auto _ : state) {
        const auto start = Clock::now();
        text = StyledText::filtered(lines, rendererFor(query));
        worst = std::max(worst, millisecondsSince(start));
    }
    state.counters["worst_ms"] = worst;
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["shown"] = static_cast<double>(text.lineCount());
    state.counters["unverified"] = static_cast<double>(text.unverifiedCount());
    BenchSupport::recordGoal(std::string("query_render_") + name, worst, 250, "ms");
    // Common queries decide every line.
    if (std::string(name).starts_with("common"))
        BenchSupport::recordGoal(std::string("query_unverified_") + name, double(text.unverifiedCount()), 0, "");
}

// The highlights of the last screen of the shown text (where the view opens),
// laid out as the log view does: a line in pieces gets its highlights when its
// last piece, on screen, is drawn. The worst run counts.
void BM_ScreenHighlights(benchmark::State& state, const char* name, const char* log, const char16_t* query)
{
    const StyledText text = StyledText::filtered(linesNamed(log), rendererFor(query));
    const qsizetype rows = std::min(screenRows, text.lineCount());
    double worst = 0;
    for (auto _ : state) {
        LineLayoutCache layouts;
        layouts.reset(text, StyledLineLayout::Settings {});
        const auto start = Clock::now();
        for (qsizetype row = text.lineCount() - rows; row < text.lineCount(); ++row) {
            StyledLineLayout& line = layouts.line(row);
            benchmark::DoNotOptimize(&line.layout(line.pieceCount() - 1));
        }
        worst = std::max(worst, millisecondsSince(start));
    }
    state.counters["worst_ms"] = worst;
    state.counters["rows"] = static_cast<double>(rows);
    BenchSupport::recordGoal(std::string("query_screen_") + name, worst, 100, "ms");
}

// The highlights alone (no layout) of the last screen of the shown text,
// then of the screen above it (Page Up), each under the allowance of one
// paint, as the log view asks for them. The worst screen counts.
void BM_ScreenHighlightsFound(benchmark::State& state, const char* name, const char* log, const char16_t* query)
{
    const StyledText text = StyledText::filtered(linesNamed(log), rendererFor(query));
    const qsizetype rows = std::min(screenRows, text.lineCount());
    double worst = 0;
    for (auto _ : state) {
        for (qsizetype end = text.lineCount(); end > text.lineCount() - 2 * rows && end > 0; end -= rows) {
            const auto start = Clock::now();
            const QDeadlineTimer allowance = LogRenderer::highlightDeadline();
            for (qsizetype row = std::max<qsizetype>(0, end - rows); row < end; ++row)
                benchmark::DoNotOptimize(text.line(row, allowance));
            worst = std::max(worst, millisecondsSince(start));
        }
    }
    state.counters["worst_ms"] = worst;
    BenchSupport::recordGoal(std::string("query_highlights_") + name, worst, 100, "ms");
}

} // namespace

#define QUERY_CASE(name, log, query)                                                                                   \
    BENCHMARK_CAPTURE(BM_RenderKeepTests, name, #name, log, query)->Unit(benchmark::kMillisecond)->Iterations(5);      \
    BENCHMARK_CAPTURE(BM_ScreenHighlights, name, #name, log, query)->Unit(benchmark::kMillisecond)->Iterations(5);

QUERY_CASE(stacked_dot_star_php, "php", u"/(.*a){20}/")
QUERY_CASE(stacked_dot_star_long, "long", u"/(.*a){20}/")
QUERY_CASE(lookahead_dot_long, "long", u"/(?!(.?){2,}Z)/")
QUERY_CASE(lookahead_cluster_long, "long", u"/(?!(\\X?){2,}Z)/")
QUERY_CASE(nested_plus_long, "long", u"/(\\w+\\s?)+$/")
QUERY_CASE(common_dot_star_pair_long, "long", u"/undefined.*variable/")
QUERY_CASE(common_alternation_php, "php", u"/(notice|warning|fatal error): +(\\w+ )+/")
// A common letter on a giant line of words: highlights by the thousand.
QUERY_CASE(common_letter_giant_line, "giant_words", u"a")
// One engine call that the engine's count of work does not bound: a lookahead
// that scans the rest of a giant line, possessive clusters, left recursion;
// plain text with many matches on a giant line.
#define ENGINE_CALL_CASE(name, log, query)                                                                             \
    QUERY_CASE(name, log, query)                                                                                       \
    BENCHMARK_CAPTURE(BM_ScreenHighlightsFound, name, #name, log, query)->Unit(benchmark::kMillisecond)->Iterations(3);
ENGINE_CALL_CASE(lookahead_rest_giant, "giant_words", u"/(?=.*x)/")
ENGINE_CALL_CASE(possessive_clusters_giant, "giant_words", u"/(?=\\X*+x)/")
ENGINE_CALL_CASE(left_recursion_short, "about", u"/(|(?1))*ab/")
ENGINE_CALL_CASE(plain_json_giant, "json", u"id")
ENGINE_CALL_CASE(plain_parens_giant, "parens", u"(")

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
