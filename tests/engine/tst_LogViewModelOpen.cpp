// Opening local files: whole or the last 2 MiB, the first-line estimate, line
// terminators, decoding, and every failure, on real files.

#include "LogViewModelTestFixture.h"

#include "LocalTailPrefetch.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <tuple>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

// 2 × 1024 × 1024 bytes: the tail size these tests expect an open of a larger file to read.
constexpr qsizetype twoMiB = 2'097'152;

// `count` lines of `width` bytes each (terminator included), each starting
// with its 0-based index so that a cut line can be recognised.
QByteArray fixedWidthLines(qsizetype count, qsizetype width, const QByteArray& terminator)
{
    // Each line is 'L', its index padded to 7 digits, then 'x' up to width bytes with the
    // terminator. For example, index 5 at width 100 with LF is "L0000005", 91 'x' and LF. width
    // must be at least 8 plus the terminator's size.
    QByteArray result;
    // Reserving the full size up front avoids growing a 10 MiB buffer step by step.
    result.reserve(count * width);
    for (qsizetype i = 0; i < count; ++i) {
        QByteArray line = 'L' + QByteArray::number(i).rightJustified(7, '0');
        line.append(QByteArray(width - line.size() - terminator.size(), 'x'));
        result += line + terminator;
    }
    return result;
}

// Gives the text, without terminator, of the line at index made by fixedWidthLines at a width of
// one more byte than the text. A width of 99 gives 98 characters, as a 100-byte line with CR LF
// has.
QString fixedWidthLine(qsizetype index, qsizetype width)
{
    const QString head = u"L"_s + QString::number(index).rightJustified(7, u'0');
    return head + QString(width - 1 - head.size(), u'x');
}

} // namespace

// Each test builds its own Environment, writes real files and opens them with following off unless
// it switches it on.
class tst_LogViewModelOpen : public QObject
{
    Q_OBJECT

private slots:
    void splitsAtEveryTerminator_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        // A lone CR is a terminator, and CR LF counts as one.
        QTest::newRow("CR, CR LF") << "a\rb\r\nc"_ba << QStringList { u"a"_s, u"b"_s, u"c"_s };
        // A final terminator adds no empty line, but the LF before it does.
        QTest::newRow("two final LF") << "a\n\n"_ba << QStringList { u"a"_s, QString() };
        QTest::newRow("one final LF") << "a\nb\n"_ba << QStringList { u"a"_s, u"b"_s };
        QTest::newRow("no final LF") << "a\nb"_ba << QStringList { u"a"_s, u"b"_s };
        QTest::newRow("leading LF") << "\na"_ba << QStringList { QString(), u"a"_s };
        // NEL, LS and PS end lines like LF.
        QTest::newRow("NEL, LS, PS") << "a\xC2\x85"
                                        "b\xE2\x80\xA8"
                                        "c\xE2\x80\xA9"
                                        "d"_ba
                                     << QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s };
        // LF followed by CR is not a pair, so an empty line lies between them.
        QTest::newRow("LF CR is two terminators") << "a\n\rb"_ba << QStringList { u"a"_s, QString(), u"b"_s };
        // The invalid byte becomes one U+FFFD inside the line.
        QTest::newRow("invalid UTF-8") << "a\xFF"
                                          "b\n"_ba
                                       << QStringList { u"a\uFFFDb"_s };
        // The length is given because the literal would stop at its NUL; the NUL stays in the
        // text.
        QTest::newRow("NUL bytes") << QByteArray("x\0y\n", 4) << QStringList { QString::fromUtf16(u"x\0y", 3) };
    }

    void splitsAtEveryTerminator()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        Environment env;
        const QString log = env.writeLog(u"t.log"_s, bytes);
        LogViewModel& model = env.makeModel();
        // The open reads synchronously: everything is checked as soon as it returns.
        model.openPath(log);
        QCOMPARE(numbered(model.lines()), numbered(1, lines));
        QCOMPARE(model.statusLine(), u"Lignes: "_s + QString::number(lines.size()));
        // lastFileSize is the size in bytes, terminators included.
        QCOMPARE(model.lastFileSize(), quint64(bytes.size()));
    }

    // An empty file opens with no lines and still becomes the model's path.
    void emptyFileGivesNoLines()
    {
        Environment env;
        const QString log = env.writeLog(u"empty.log"_s, {});
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        QVERIFY(model.lines().isEmpty());
        QCOMPARE(model.statusLine(), u"Lignes: 0"_s);
        QCOMPARE(model.path(), std::optional<QString>(log));
    }

    // Every status of an open is emitted within openPath, since the spy is read as soon as it
    // returns.
    void statusesOfAnOpenInOrder()
    {
        Environment env;
        const QString log = env.writeLog(u"t.log"_s, "one\ntwo\n");
        LogViewModel& model = env.makeModel();
        QSignalSpy statuses(&model, &LogViewModel::statusLineWritten);
        model.openPath(log);
        QStringList seen;
        for (const QList<QVariant>& arguments : statuses)
            seen << arguments.first().toString();
        QCOMPARE(seen, QStringList({ u"Vide"_s, u"Chargement…"_s, u"Lignes: 2 • Affichées: 2"_s, u"Lignes: 2"_s }));
        QCOMPARE(model.attributedOutput().lineCount(), 2);
    }

    void exactlyTwoMiBIsReadWhole()
    {
        Environment env;
        const QString log = env.filePath(u"exact.log"_s);
        // "FIRST\n" is 6 bytes, then twoMiB - 7 'y' and an LF: exactly twoMiB in all.
        QByteArray bytes = "FIRST\n" + QByteArray(twoMiB - 7, 'y') + '\n';
        QCOMPARE(bytes.size(), twoMiB);
        TestSupport::writeFile(log, bytes);
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        // The file fits in the tail, so it is read from its start and numbered from 1.
        QCOMPARE(model.lines().size(), 2);
        QCOMPARE(model.lines().first().number(), 1);
        QCOMPARE(model.lines().first().text(), u"FIRST"_s);

        bytes.append('z'); // one byte more: read from offset 1
        TestSupport::writeFile(log, bytes);
        model.openPath(log);
        // "IRST", the 'y' line, and "z" as a last line without terminator.
        QCOMPARE(model.lines().size(), 3);
        QCOMPARE(model.lines().first().text(), u"IRST"_s);
        QCOMPARE(model.lines().first().number(), 1); // estimate 0: offset 1 × few line feeds
        QCOMPARE(model.lines().last().text(), u"z"_s);
        QCOMPARE(model.lastFileSize(), quint64(twoMiB + 1));
    }

    void largeFileFirstLineIsEstimated_data()
    {
        QTest::addColumn<QByteArray>("terminator");
        QTest::newRow("LF") << "\n"_ba;
        QTest::newRow("CR LF") << "\r\n"_ba;
        QTest::newRow("CR") << "\r"_ba;
    }

    void largeFileFirstLineIsEstimated()
    {
        QFETCH(QByteArray, terminator);
        Environment env;
        const QString log = env.filePath(u"large.log"_s);
        // 104,858 lines of 100 bytes are 10,485,800 bytes. Truncating to 10,485,760 cuts the last
        // line, index 104,857, to its first 60 bytes.
        QByteArray bytes = fixedWidthLines(104'858, 100, terminator);
        bytes.truncate(10'485'760);
        TestSupport::writeFile(log, bytes);
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        // Offset 8,388,608 cuts line 83,886 after 8 bytes; the sample from
        // 8,355,840 holds 655 line ends in 65,536 bytes: 83,840.
        const qsizetype width = 101 - terminator.size();
        // 8,388,608 / 65,536 = 128, and 128 × 655 = 83,840 lines estimated before the tail, so the
        // first shown line is 83,841.
        QCOMPARE(model.lines().first().number(), 83'841);
        // mid(8) drops the 8 bytes of the line that lie before the tail's start.
        QCOMPARE(model.lines().first().text(), fixedWidthLine(83'886, width).mid(8));
        // From the estimated first number, each line takes the next number.
        QCOMPARE(model.lines().last().number(), 83'840 + model.lines().size());
        QCOMPARE(model.lines().last().text(), fixedWidthLine(104'857, width).left(60));
    }

    // Each case sets where in its head the tail starts; the 8 cases run with and without a
    // prefetched tail, 16 rows.
    void startInsideACharacterShowsFromTheNextOne_data()
    {
        QTest::addColumn<bool>("readAhead");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("firstLine");
        const QList<std::tuple<const char*, QByteArray, int, QString>> cases {
            { "two-byte character cut",
                "a\xC3\xA9"
                "b\n",
                2, u"b"_s },
            { "three-byte character cut after one byte",
                "a\xE2\x82\xAC"
                "b\n",
                2, u"b"_s },
            { "three-byte character cut after two bytes",
                "a\xE2\x82\xAC"
                "b\n",
                3, u"b"_s },
            { "four-byte character cut after three bytes",
                "a\xF0\x9F\x98\x80"
                "b\n",
                4, u"b"_s },
            { "start on a character",
                "a\xE2\x82\xAC"
                "b\n",
                1, u"\u20ACb"_s },
            { "cut before a terminator", "a\xE2\x82\xAC\nb\n", 2, QString() },
            // What the file holds there is one U+FFFD per ill-formed sequence.
            { "inside an ill-formed sequence",
                "a\xE2\x82"
                "b\n",
                2, u"b"_s },
            { "on a stray continuation byte",
                "a\x80\x80"
                "b\n",
                2, u"\uFFFDb"_s },
        };
        for (const bool readAhead : { false, true }) {
            for (const auto& [name, head, start, firstLine] : cases)
                QTest::addRow("%s: %s", readAhead ? "read ahead" : "open", name)
                    << readAhead << head << start << firstLine;
        }
    }

    void startInsideACharacterShowsFromTheNextOne()
    {
        QFETCH(bool, readAhead);
        QFETCH(QByteArray, head);
        QFETCH(int, start);
        QFETCH(QString, firstLine);
        Environment env;
        const QString log = env.filePath(u"cut.log"_s);
        // The last 2 MiB start `start` bytes into the file.
        const QByteArray bytes = head + QByteArray(twoMiB - head.size() + start, 'c');
        TestSupport::writeFile(log, bytes);
        LogViewModel& model = env.makeModel();
        if (readAhead)
            model.adoptPrefetchedTail(std::make_unique<LocalTailPrefetch>(log, &LogViewModel::readLocalTail));
        model.openPath(log);
        // Bytes before the first full character are skipped; a tail that starts with a terminator
        // gives an empty first line.
        QCOMPARE(model.lines().first().text(), firstLine);
        // The offset is only a few bytes, so the estimate is 0 and numbering starts at 1.
        QCOMPARE(model.lines().first().number(), 1);
        // The last line holds every 'c': bytes.size() - head.size() of them.
        QCOMPARE(model.lines().last().text(), QString(bytes.size() - head.size(), u'c'));
        QCOMPARE(model.lastFileSize(), quint64(bytes.size()));
    }

    void twoMiBWithoutNewlineIsOneLine()
    {
        Environment env;
        // 3 MiB with no terminator: only its last twoMiB are read.
        const QString log = env.writeLog(u"long.log"_s, QByteArray(3 * 1024 * 1024, 'q'));
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        QCOMPARE(model.lines().size(), 1);
        QCOMPARE(model.lines().first().number(), 1);
        // That whole tail is one line of 2,097,152 characters.
        QCOMPARE(model.lines().first().text().size(), twoMiB);
        model.render();
        QCOMPARE(model.statusLine(), u"Lignes: 1 • Affichées: 1"_s);
    }

    // A failed open empties the view and takes the new path, but keeps the size from the last good
    // file.
    void missingFileKeepsThePreviousHandle()
    {
        Environment env;
        const QString good = env.writeLog(u"good.log"_s, "one\ntwo\n");
        const QString missing = env.filePath(u"missing.log"_s);
        LogViewModel& model = env.makeModel();
        model.openPath(good);
        model.openPath(missing);
        QVERIFY2(model.statusLine().startsWith(u"Erreur d’ouverture: "_s), qPrintable(model.statusLine()));
        QVERIFY(model.statusLine().contains(u"missing.log"_s));
        QVERIFY(model.lines().isEmpty());
        QVERIFY(model.attributedOutput().isEmpty());
        QCOMPARE(model.path(), std::optional<QString>(missing));
        QCOMPARE(model.fileURL(), missing);
        // "one\ntwo\n" is 8 bytes, the previous file's size.
        QCOMPARE(model.lastFileSize(), quint64(8));
    }

    void openErrorAtLaunchOutlivesTheStartUpRenders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << u"missing"_s;
        QTest::newRow("symlink loop") << u"loop"_s;
    }

    void openErrorAtLaunchOutlivesTheStartUpRenders()
    {
        QFETCH(QString, kind);
        Environment env;
        QString path = env.filePath(u"missing.log"_s);
        if (kind == u"loop"_s) {
            path = env.filePath(u"a.log"_s);
            // a.log and b.log point at each other, so opening either fails.
            QVERIFY(QFile::link(env.filePath(u"b.log"_s), path));
            QVERIFY(QFile::link(path, env.filePath(u"b.log"_s)));
        }
        LogViewModel& model = env.makeModel();
        model.openPath(path); // a file given at launch: before the first render
        const QString error = model.statusLine();
        QVERIFY2(error.startsWith(u"Erreur d’ouverture: "_s), qPrintable(error));

        // The first render, and the time of the lists' saves.
        QSignalSpy renders(&model, &LogViewModel::attributedOutputWritten);
        // Waits up to 5 s for the first render, then 700 ms more for the saves, so the open error
        // must survive both.
        QTRY_VERIFY_WITH_TIMEOUT(renders.size() >= 1, 5000);
        QTest::qWait(700);
        QCOMPARE(model.statusLine(), error);
        QVERIFY(model.attributedOutput().isEmpty());

        // A plain status with no lines still gives way to the empty-view counts.
        model.clear();
        // After clear and a render, the error gives way to the counts of the empty view.
        model.render();
        QCOMPARE(model.statusLine(), u"Lignes: 0 • Affichées: 0"_s);
    }

    // Each of these would block an open or never end a read, so each must be refused.
    void nonRegularFilesAreRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << u"fifo"_s;
        QTest::newRow("directory") << u"dir"_s;
        QTest::newRow("/dev/zero") << u"/dev/zero"_s;
        QTest::newRow("/dev/urandom") << u"/dev/urandom"_s;
        QTest::newRow("/dev/null") << u"/dev/null"_s;
    }

    void nonRegularFilesAreRefusedAtOnce()
    {
        QFETCH(QString, kind);
        Environment env;
        QString path = kind;
        if (kind == u"fifo"_s) {
            path = env.filePath(u"pipe"_s);
            // A FIFO with no writer, which a plain open would block on.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == u"dir"_s) {
            path = env.dir->path();
        }
        LogViewModel& model = env.makeModel();
        // Following is on, so a watcher would start if the open went through.
        model.setFollowTail(true);
        QTest::qWait(0);
        model.openPath(path); // a blocking open or an endless read would hang here
        QVERIFY2(model.statusLine().startsWith(u"Erreur d’ouverture: "_s), qPrintable(model.statusLine()));
        // The status must carry a reason after its prefix, more than 10 characters of it.
        QVERIFY(model.statusLine().size() > u"Erreur d’ouverture: "_s.size() + 10);
        QVERIFY(model.lines().isEmpty());
        QVERIFY(!model.isWatchingFile());
    }

    // A favourite tied to a random server id that no server has; opening its file URL reads it
    // locally without an SSH client.
    void unknownServerIdOpensLocally()
    {
        Environment env;
        const QString log = env.writeLog(u"t.log"_s, "local line\n");
        LogViewModel& model = env.makeModel();
        model.addFavorite(u"fav"_s, log, QUuid::createUuid());
        model.openURL(QUrl::fromLocalFile(log));
        QVERIFY(!model.sshClient());
        QCOMPARE(numbered(model.lines()), numbered(1, { u"local line"_s }));
        QCOMPARE(model.fileURL(), log);
    }

    // An open with following off starts no watcher; switching on starts one, and reopening with
    // following on keeps one.
    void followSwitchDecidesTheWatcher()
    {
        Environment env;
        const QString log = env.writeLog(u"t.log"_s, "x\n");
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        QVERIFY(!model.isWatchingFile());
        model.setFollowTail(true);
        QTRY_VERIFY(model.isWatchingFile());
        model.openPath(log); // following on: the open starts a new watcher at once
        QVERIFY(model.isWatchingFile());
    }

    // clear empties the lines and output and resets the status to "Vide", but keeps the path and
    // the watcher.
    void clearEmptiesTheViewOnly()
    {
        Environment env;
        const QString log = env.writeLog(u"t.log"_s, "x\ny\n");
        LogViewModel& model = env.makeModel();
        model.setFollowTail(true);
        QTest::qWait(0);
        model.openPath(log);
        model.clear();
        QVERIFY(model.lines().isEmpty());
        QVERIFY(model.attributedOutput().isEmpty());
        QCOMPARE(model.statusLine(), u"Vide"_s);
        QCOMPARE(model.path(), std::optional<QString>(log));
        QVERIFY(model.isWatchingFile());
    }

    // A favourite with a server id counts as remote even when that server is gone; local ones keep
    // the order they were added in.
    void favouritesSplitIntoLocalAndRemote()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        const QUuid goneServer = QUuid::createUuid();
        model.addFavorite(u"a"_s, u"/var/log/a.log"_s);
        model.addFavorite(u"b"_s, u"/var/log/b.log"_s, goneServer);
        model.addFavorite(u"c"_s, u"/var/log/c.log"_s);
        QCOMPARE(model.localFavorites().size(), 2);
        QCOMPARE(model.localFavorites().at(1).name, u"c"_s);
        QCOMPARE(model.remoteFavorites().size(), 1);
        QCOMPARE(model.remoteFavorites().first().serverId, std::optional<QUuid>(goneServer));
    }
};

// Runs the tests under a core application with no GUI, which gives the event loop the waits and
// signals need.
QTEST_GUILESS_MAIN(tst_LogViewModelOpen)
#include "tst_LogViewModelOpen.moc"
