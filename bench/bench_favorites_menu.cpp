// Opening a favourites menu of the main window's toolbar that holds 500
// favourites: the menu rebuilt from the list, laid out, shown and painted,
// then closed. The goal is an opening under half a second.
#include "BenchSupport.h"
#include "DefaultSettings.h"
#include "FavoriteLog.h"
#include "LogViewModel.h"
#include "MainToolbar.h"
#include "PreferenceStore.h"
#include "ServerPasswordStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int favoriteCount = 500;

// Builds a view model with the favourites and shows the toolbar, then times the popup and a
// synchronous repaint of one button's menu. remote picks the remote favourites button and gives
// every favourite the same server id.
void openFavoritesMenu(benchmark::State& state, bool remote)
{
    QTemporaryDir dir;
    PreferenceStore preferences(dir.filePath(u"bench.conf"_s));
    ServerPasswordStore passwords(u"FerrowickBench"_s);
    LogViewModel model(preferences, passwords);
    // A single id, created once, is shared by all 500 favourites. Local favourites carry no
    // server.
    const std::optional<QUuid> server = remote ? std::optional(QUuid::createUuid()) : std::nullopt;
    QList<FavoriteLog> favorites;
    for (int number = 1; number <= favoriteCount; ++number) {
        favorites.append({ QUuid::createUuid(), u"Favori %1 — journal d'erreurs PHP"_s.arg(number),
            u"/var/log/site-%1/error.log"_s.arg(number), server });
    }
    model.setFavorites(favorites);

    MainToolbar toolbar(model);
    toolbar.resize(1000, 40);
    toolbar.show();
    // Lets the toolbar show and lay out before the button's geometry is read below.
    QApplication::processEvents();
    QToolButton* button = remote ? toolbar.remoteFavoritesButton() : toolbar.localFavoritesButton();
    QMenu* menu = button->menu();
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));

    // The goal is checked against the slowest iteration, not against the mean that the benchmark
    // itself reports.
    double slowest = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        menu->popup(below);
        menu->repaint();
        slowest = std::max(slowest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Hiding the menu and the event processing that completes it are left out of the timing,
        // so each iteration opens a closed menu.
        state.PauseTiming();
        menu->hide();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["slowest_ms"] = slowest;
    BenchSupport::recordGoal(
        remote ? "remote_favorites_menu_500_open_ms" : "local_favorites_menu_500_open_ms", slowest, 500, "ms");
}

void BM_OpenLocalFavoritesMenu500(benchmark::State& state)
{
    openFavoritesMenu(state, false);
}

void BM_OpenRemoteFavoritesMenu500(benchmark::State& state)
{
    openFavoritesMenu(state, true);
}

} // namespace

// Twenty fixed iterations give the slowest figure the same sample size on every run.
BENCHMARK(BM_OpenLocalFavoritesMenu500)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenRemoteFavoritesMenu500)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv)
{
    // A platform set in the environment wins. Otherwise the offscreen platform lets the widgets
    // show and paint without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return BenchSupport::runBenchmarks(argc, argv);
}
