#include "MainThreadQueue.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <array>
#include <memory>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr int backlog = 40;

// Keeps the thread busy, as a long task does.
void busyFor(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (std::chrono::milliseconds(timer.elapsed()) < duration) { }
}

} // namespace

class tst_MainThreadQueue : public QObject
{
    Q_OBJECT
private slots:
    void keepsOrderAndLosesNothing();
    void backlogLetsTheEventLoopRun();
    void taskThatEndsTheQueueStopsTheRest();
};

void tst_MainThreadQueue::keepsOrderAndLosesNothing()
{
    // Several producers, and tasks slow enough that the backlog is run in
    // several slices: each producer's tasks run in order, all of them once,
    // on the queue's thread.
    MainThreadQueue queue;
    constexpr int producers = 4;
    constexpr int perProducer = 2000;
    std::array<std::vector<int>, producers> ran;
    int total = 0;
    bool offThread = false;
    QThread* const mainThread = QThread::currentThread();
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
        threads.emplace_back([&, p] {
            for (int i = 0; i < perProducer; ++i) {
                queue.post([&, p, i] {
                    offThread = offThread || QThread::currentThread() != mainThread;
                    ran[static_cast<size_t>(p)].push_back(i);
                    ++total;
                    if (i % 200 == 0)
                        busyFor(3ms);
                });
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QTRY_COMPARE_WITH_TIMEOUT(total, producers * perProducer, 20'000);
    QVERIFY(!offThread);
    for (const std::vector<int>& sequence : ran) {
        QCOMPARE(static_cast<int>(sequence.size()), perProducer);
        for (int i = 0; i < perProducer; ++i)
            QCOMPARE(sequence[static_cast<size_t>(i)], i);
    }
}

void tst_MainThreadQueue::backlogLetsTheEventLoopRun()
{
    // A backlog far longer than one slice: a timer that falls due while it
    // runs fires before the backlog is through, and a task posted then still
    // comes after the backlog.
    MainThreadQueue queue;
    std::vector<int> order;
    int doneWhenTimerFired = -1;
    for (int i = 0; i < backlog; ++i) {
        queue.post([&, i] {
            if (i == 0) {
                QTimer::singleShot(0, this, [&] {
                    doneWhenTimerFired = static_cast<int>(order.size());
                    queue.post([&order] { order.push_back(backlog); });
                });
            }
            busyFor(2ms);
            order.push_back(i);
        });
    }
    QTRY_COMPARE_WITH_TIMEOUT(static_cast<int>(order.size()), backlog + 1, 20'000);
    QVERIFY(doneWhenTimerFired >= 1);
    QVERIFY2(doneWhenTimerFired < backlog, "the event loop had no turn during the backlog");
    for (int i = 0; i <= backlog; ++i)
        QCOMPARE(order[static_cast<size_t>(i)], i);
}

void tst_MainThreadQueue::taskThatEndsTheQueueStopsTheRest()
{
    auto queue = std::make_unique<MainThreadQueue>();
    int ran = 0;
    queue->post([&] {
        ++ran;
        queue.reset();
    });
    queue->post([&] { ++ran; });
    QTRY_VERIFY(!queue);
    QTest::qWait(50);
    QCOMPARE(ran, 1);
}

QTEST_GUILESS_MAIN(tst_MainThreadQueue)
#include "tst_MainThreadQueue.moc"
