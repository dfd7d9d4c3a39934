// The launch's file read ahead on a thread of its own: the open that takes it
// shows what a plain open shows, loses and repeats nothing of what is written
// meanwhile, and any other open drops it. Real files, real threads.

#include "LogViewModelTestFixture.h"

#include "LocalTailPrefetch.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

std::atomic<int> finishedReads { 0 };

// The real read, counted once it is over.
LocalTail countedRead(const QString& path)
{
    LocalTail tail = LogViewModel::readLocalTail(path);
    finishedReads.fetch_add(1);
    return tail;
}

// Starts reading `path` ahead and waits until that read is over.
std::unique_ptr<LocalTailPrefetch> readAhead(const QString& path)
{
    const int before = finishedReads.load();
    auto prefetch = std::make_unique<LocalTailPrefetch>(path, &countedRead);
    QDeadlineTimer deadline(10000);
    while (finishedReads.load() == before && !deadline.hasExpired())
        QThread::msleep(1);
    return prefetch;
}

// Warnings as PHP writes them, counted.
QByteArray warnings(int first, int count)
{
    return countedLines(first, count, "[14-Dec-2026 10:00:00 UTC] PHP Warning:  line ");
}

struct Shown
{
    NumberedLines lines;
    QList<LogSeverity> severities;
    QString status;
    QString text;
    quint64 lastFileSize = 0;

    explicit Shown(const LogViewModel& model)
        : lines(numbered(model.lines()))
        , status(model.statusLine())
        , text(model.attributedOutput().toPlainText())
        , lastFileSize(model.lastFileSize())
    {
        for (const LogLine& line : model.lines())
            severities.append(line.severity());
    }
};

void compareShown(const Shown& actual, const Shown& expected)
{
    QCOMPARE(actual.lines, expected.lines);
    QCOMPARE(actual.severities, expected.severities);
    QCOMPARE(actual.status, expected.status);
    QCOMPARE(actual.text, expected.text);
    QCOMPARE(actual.lastFileSize, expected.lastFileSize);
}

} // namespace

class tst_LocalTailPrefetch : public QObject
{
    Q_OBJECT

private slots:
    void takenTailShowsWhatAPlainOpenShows_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("small") << warnings(1, 20);
        QTest::newRow("empty") << QByteArray();
        // Beyond 2 MiB: the tail only, numbered from the estimate.
        QTest::newRow("3 MiB") << warnings(1, 60'000);
    }

    void takenTailShowsWhatAPlainOpenShows()
    {
        QFETCH(QByteArray, bytes);
        Environment env;
        const QString log = env.writeLog(u"php-error.log"_s, bytes);

        Environment plainEnv;
        LogViewModel& plain = plainEnv.makeModel();
        plain.openPath(log);

        LogViewModel& model = env.makeModel();
        model.adoptPrefetchedTail(readAhead(log));
        model.openPath(log);
        compareShown(Shown(model), Shown(plain));
        QCOMPARE(model.fileURL(), log);
    }

    void linesWrittenAfterTheReadComeWithTheFollow()
    {
        Environment env;
        const QString log = env.writeLog(u"php-error.log"_s, warnings(1, 100));
        LogViewModel& model = env.makeModel();
        model.setFollowTail(true);
        QTest::qWait(0); // the follow pipeline's first value has passed
        std::unique_ptr<LocalTailPrefetch> prefetch = readAhead(log);
        TestSupport::appendFile(log, warnings(101, 5)); // while the window is built

        model.adoptPrefetchedTail(std::move(prefetch));
        model.openPath(log);
        QCOMPARE(model.lines().size(), 100); // what was read ahead
        QCOMPARE(model.lastFileSize(), quint64(warnings(1, 100).size()));
        QVERIFY(model.isWatchingFile());

        // The five written meanwhile arrive once, in order, with the next change.
        TestSupport::appendFile(log, warnings(106, 1));
        QTRY_COMPARE(model.lines().size(), 106);
        for (qsizetype i = 0; i < model.lines().size(); ++i) {
            QCOMPARE(model.lines().at(i).number(), i + 1);
            QVERIFY(model.lines().at(i).text().endsWith(u"line "_s + QString::number(i + 1)));
        }
    }

    void anotherOpenDropsIt()
    {
        Environment env;
        const QString launched = env.writeLog(u"launched.log"_s, warnings(1, 3));
        const QString other = env.writeLog(u"other.log"_s, warnings(1, 7));
        LogViewModel& model = env.makeModel();
        model.adoptPrefetchedTail(readAhead(launched));
        TestSupport::appendFile(launched, warnings(4, 2));

        model.openPath(other);
        QCOMPARE(model.lines().size(), 7);
        // Dropped: the launched file is read afresh, with what was written since.
        model.openPath(launched);
        QCOMPARE(model.lines().size(), 5);
        QCOMPARE(model.lastFileSize(), quint64(warnings(1, 5).size()));
    }

    void failedReadReportsAsAPlainOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << u"missing"_s;
        QTest::newRow("directory") << u"directory"_s;
    }

    void failedReadReportsAsAPlainOpen()
    {
        QFETCH(QString, kind);
        Environment env;
        const QString path = kind == u"directory"_s ? env.dir->path() : env.filePath(u"missing.log"_s);

        Environment plainEnv;
        LogViewModel& plain = plainEnv.makeModel();
        plain.openPath(path);
        QVERIFY2(plain.statusLine().startsWith(u"Erreur d’ouverture: "_s), qPrintable(plain.statusLine()));

        LogViewModel& model = env.makeModel();
        model.adoptPrefetchedTail(readAhead(path));
        model.openPath(path);
        compareShown(Shown(model), Shown(plain));
    }

    void untakenReadIsWaitedFor()
    {
        Environment env;
        const QString log = env.writeLog(u"php-error.log"_s, warnings(1, 60'000));
        const int before = finishedReads.load();
        {
            LocalTailPrefetch prefetch(log, &countedRead);
        }
        QCOMPARE(finishedReads.load(), before + 1);
        QVERIFY(QFile::remove(log)); // nothing holds on to it
    }
};

QTEST_GUILESS_MAIN(tst_LocalTailPrefetch)
#include "tst_LocalTailPrefetch.moc"
