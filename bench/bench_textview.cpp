// The log text view taking a new rendered text: a full text of 20,000 lines,
// 100 lines appended to a view holding 1,000 or 200,000, and one 2 MiB line
// (with and without break points) shown, rendered again and re-wrapped. Each
// figure is shown laid out, scrolled to the end and painted. The references:
// a plain QPlainTextEdit given the same characters without formats, measured
// in the same run (for the 2 MiB line, which freezes it, the page-cache floor).
// Also a word step (Ctrl+Shift+Right or Left) from the middle of a 2 MiB word
// to its end, shown and painted, next to a plain scan for the word's end.
#include "BenchSupport.h"
#include "DefaultSettings.h"
#include "LogLine.h"
#include "LogRenderer.h"
#include "LogTextView.h"
#include "PreferenceStore.h"
#include "TextLines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int viewWidth = 1000;
constexpr int viewHeight = 600;

// Every text of this bench is made here: `text` followed by the rendered `lines`.
StyledText extendedText(const StyledText& text, const LogRenderer& renderer, const QList<LogLine>& lines)
{
    return text.appended(renderer.renderKept(lines));
}

struct Fixture
{
    QTemporaryDir settingsDir;
    std::unique_ptr<PreferenceStore> preferences;
    QList<LogLine> lines; // a generated PHP error log, 200,000+ lines
    QString longLineWithBreaks; // 2 MiB of it on one line
    QString longLineWithoutBreaks; // 2 MiB without a break point

    Fixture()
    {
        preferences = std::make_unique<PreferenceStore>(settingsDir.filePath(u"bench.conf"_s));
        preferences->registerDefaults(defaultSettings());
        const QByteArray log = BenchSupport::phpErrorLog(40 * 1024 * 1024);
        qint64 number = 0;
        TextLines::forEachLine(
            TextLines::decodeUtf8(log), [&](QStringView line) { lines.append(LogLine(++number, line.toString())); });
        QByteArray flat = BenchSupport::lastBytes(log);
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        longLineWithBreaks = QString::fromUtf8(flat);
        longLineWithoutBreaks = QString(BenchSupport::twoMiB, u'x');
    }

    LogRenderer renderer(bool wrap = true) const
    {
        RenderSettings settings;
        settings.wrapLines = wrap;
        return LogRenderer(*preferences, settings);
    }

    // The renderer's text of lines [from, from + count) of the log.
    StyledText render(qsizetype from, qsizetype count) const
    {
        const LogRenderer renderer = this->renderer();
        return extendedText(renderer.emptyText(), renderer, lines.mid(from, count));
    }

    StyledText renderOneLine(const QString& text) const
    {
        const LogRenderer renderer = this->renderer();
        return extendedText(renderer.emptyText(), renderer, { LogLine(1, text) });
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

std::unique_ptr<LogTextView> makeView(bool wrapped)
{
    auto view = std::make_unique<LogTextView>();
    view->resize(viewWidth, viewHeight);
    view->setWrapped(wrapped);
    view->show();
    QApplication::processEvents();
    return view;
}

// Shows `text` the way a refresh does, then paints the view.
void show(LogTextView& view, const StyledText& text, bool wrapped = true)
{
    view.updateView(text, wrapped, text.fontSize());
    view.applyPendingText();
    view.viewport()->repaint();
}

double secondsSince(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// The same characters in a plain QPlainTextEdit: set, scrolled to the end,
// painted. Seconds, best of three.
double plainReferenceSeconds(const QString& plain, bool wrapped)
{
    QPlainTextEdit edit;
    edit.resize(viewWidth, viewHeight);
    edit.setReadOnly(true);
    edit.setLineWrapMode(wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    edit.document()->setUndoRedoEnabled(false);
    edit.show();
    QApplication::processEvents();
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        edit.clear();
        QElapsedTimer timer;
        timer.start();
        edit.setPlainText(plain);
        edit.moveCursor(QTextCursor::End);
        edit.verticalScrollBar()->setValue(edit.verticalScrollBar()->maximum());
        edit.viewport()->repaint();
        best = std::min(best, secondsSince(timer));
    }
    return best;
}

void BM_FullText20000Lines(benchmark::State& state)
{
    Fixture& f = fixture();
    // Two different texts, so every run replaces the whole content.
    const StyledText texts[2] = { f.render(0, 20'000), f.render(20'000, 20'000) };
    const double reference = plainReferenceSeconds(texts[0].toPlainText(), true);
    auto view = makeView(true);
    int which = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    BenchSupport::RatioTimer timer;
    for (auto _ : state) {
        show(*view, texts[which]);
        which = 1 - which;
    }
    const double perText = secondsSince(elapsed) / static_cast<double>(state.iterations());
    timer.report(state, reference);
    BenchSupport::recordGoal("view_new_text_20k_ms", perText * 1000, 100, "ms");
}

// The appends at 1,000 lines, kept for the ratio of the 200,000-line figure.
double& appendSecondsAt1000()
{
    static double seconds = 0;
    return seconds;
}

void BM_Append100Lines(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto held = static_cast<qsizetype>(state.range(0));
    auto view = makeView(true);
    StyledText text = f.render(0, held);
    show(*view, text);
    qsizetype next = held;
    // Each run appends the next 100 lines of the log, rendered beforehand.
    const qsizetype batches = std::min<qsizetype>(200, (f.lines.size() - held) / 100);
    std::vector<StyledText> steps;
    steps.reserve(static_cast<size_t>(batches));
    {
        const LogRenderer renderer = f.renderer();
        for (qsizetype i = 0; i < batches; ++i) {
            text = extendedText(text, renderer, f.lines.mid(next, 100));
            next += 100;
            steps.push_back(text);
        }
    }
    // The reference: the same 100 lines appended to a plain QPlainTextEdit.
    QPlainTextEdit plain;
    plain.resize(viewWidth, viewHeight);
    plain.document()->setUndoRedoEnabled(false);
    plain.setPlainText(f.render(0, held).toPlainText());
    plain.show();
    QApplication::processEvents();
    QString plainBatch;
    for (qsizetype i = held; i < held + 100; ++i)
        plainBatch += f.lines[i].text() + u'\n';
    QElapsedTimer referenceTimer;
    referenceTimer.start();
    for (int i = 0; i < 5; ++i) {
        QTextCursor cursor(plain.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(plainBatch);
        plain.verticalScrollBar()->setValue(plain.verticalScrollBar()->maximum());
        plain.viewport()->repaint();
    }
    const double reference = secondsSince(referenceTimer) / 5;

    size_t step = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    BenchSupport::RatioTimer timer;
    for (auto _ : state) {
        if (step == steps.size()) {
            state.SkipWithError("not enough prepared batches");
            break;
        }
        show(*view, steps[step++]);
    }
    const double perAppend = secondsSince(elapsed) / static_cast<double>(std::max<size_t>(step, 1));
    timer.report(state, reference);
    if (held <= 1000) {
        appendSecondsAt1000() = perAppend;
    } else if (appendSecondsAt1000() > 0) {
        const double ratio = perAppend / appendSecondsAt1000();
        state.counters["x_at_1000"] = ratio;
        BenchSupport::recordGoal("view_append_200k_vs_1k", ratio, 1.5, "x");
    }
}

enum class LongLineStep { show, rerender, rewrap };

// One 2 MiB line: shown after an empty text, rendered again (a new text with
// the same line), or switched between wrapped and not wrapped.
void BM_OneLineOf2MiB(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool breaks = state.range(0) != 0;
    const auto step = static_cast<LongLineStep>(state.range(1));
    const QString& line = breaks ? f.longLineWithBreaks : f.longLineWithoutBreaks;
    const StyledText texts[2] = { f.renderOneLine(line), f.renderOneLine(line) };
    auto view = makeView(true);
    show(*view, texts[0]);
    bool wrapped = true;
    int which = 0;
    double measured = 0;
    BenchSupport::RatioTimer timer;
    for (auto _ : state) {
        if (step == LongLineStep::show) {
            const auto untimed = std::chrono::steady_clock::now();
            state.PauseTiming();
            show(*view, StyledText());
            state.ResumeTiming();
            timer.exclude(std::chrono::steady_clock::now() - untimed);
        }
        QElapsedTimer elapsed;
        elapsed.start();
        switch (step) {
        case LongLineStep::show:
            show(*view, texts[0]);
            break;
        case LongLineStep::rerender:
            which = 1 - which;
            show(*view, texts[which]);
            break;
        case LongLineStep::rewrap:
            wrapped = !wrapped;
            show(*view, texts[0], wrapped);
            break;
        }
        measured += secondsSince(elapsed);
    }
    timer.report(state, BenchSupport::floorSeconds());
    static const char* const stepNames[] = { "show", "rerender", "rewrap" };
    const std::string name = std::string("view_long_line_") + (breaks ? "breaks" : "nobreaks") + "_"
        + stepNames[static_cast<int>(step)] + "_ms";
    BenchSupport::recordGoal(name, measured / static_cast<double>(state.iterations()) * 1000, 1000, "ms");
}

// Ctrl+Shift+Right (or Left) from the middle of a line of 2 MiB that is one
// word: to the word's end, scrolled there and painted.
void BM_WordStepAcrossA2MiBWord(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool wrapped = state.range(0) != 0;
    const Qt::Key key = state.range(1) != 0 ? Qt::Key_Right : Qt::Key_Left;
    const QString& word = f.longLineWithoutBreaks;
    auto view = makeView(wrapped);
    show(*view, f.renderOneLine(word), wrapped);
    const int middle = static_cast<int>(view->shownText().line(0).text.size() / 2);

    // The reference: the same characters scanned for the word's end.
    double reference = 1e9;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer elapsed;
        elapsed.start();
        const QChar* end = std::find_if(word.cbegin() + middle, word.cend(), [](QChar c) { return c.isSpace(); });
        benchmark::DoNotOptimize(end);
        reference = std::min(reference, secondsSince(elapsed));
    }

    BenchSupport::RatioTimer timer;
    for (auto _ : state) {
        const auto untimed = std::chrono::steady_clock::now();
        state.PauseTiming();
        view->setSelection({ 0, middle }, { 0, middle });
        view->viewport()->repaint();
        state.ResumeTiming();
        timer.exclude(std::chrono::steady_clock::now() - untimed);
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(view.get(), &press);
        view->viewport()->repaint();
    }
    timer.report(state, reference);
}

} // namespace

BENCHMARK(BM_FullText20000Lines)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_Append100Lines)->Arg(1'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_OneLineOf2MiB)
    ->ArgNames({ "breaks", "step" })
    ->ArgsProduct({ { 1, 0 }, { 0, 1, 2 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_WordStepAcrossA2MiBWord)
    ->ArgNames({ "wrapped", "right" })
    ->ArgsProduct({ { 0, 1 }, { 1, 0 } })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
