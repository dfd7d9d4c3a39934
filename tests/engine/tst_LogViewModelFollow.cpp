// Following a growing file: real files written, truncated, overwritten,
// deleted and rotated while the view model watches them.

#include "LogViewModelTestFixture.h"

#include "FileWatcher.h"
#include "LocalTailPrefetch.h"
#include "TextLines.h"

#include <QFile>
#include <QLocale>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>
#include <tuple>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

// A writer that keeps its descriptor, as a logging process does.
class Writer
{
public:
    // Opens with O_APPEND, so every write lands at the file's current end even after the test or
    // another writer has grown it. O_CREAT makes the file with mode 0644 if it is not there yet. A
    // failed open calls qFatal, which ends the whole test run and not just the current test.
    explicit Writer(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644))
    {
        if (m_fd < 0)
            qFatal("cannot open %s", qPrintable(path));
    }
    ~Writer() { ::close(m_fd); }
    // Copying is deleted so that only one Writer owns the descriptor, and the destructor closes it
    // only once.
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Makes one ::write call and does not retry. Any shorter result, -1 included, calls qFatal, so
    // a caller can count on each call adding the whole buffer in a single system call. That is
    // what lets the tests decide exactly where a line or a character is cut between writes.
    void write(const QByteArray& bytes)
    {
        if (::write(m_fd, bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
            qFatal("short write");
    }
    // Gives out the descriptor without giving up ownership; the Writer still closes it.
    int fd() const { return m_fd; }

private:
    int m_fd;
};

QStringList countedTexts(int first, int count)
{
    QStringList texts;
    for (int i = first; i < first + count; ++i)
        texts << u"line "_s + QString::number(i);
    return texts;
}

} // namespace

// Each test writes real files under a fresh Environment and drives the model through real watcher
// events. The QTRY_* macros and qWait run the event loop while they wait, which is how those
// events get delivered.
class tst_LogViewModelFollow : public QObject
{
    Q_OBJECT

    std::unique_ptr<Environment> m_env;
    // Path of the followed file inside the current Environment; init sets it again for each test
    // and data row.
    QString m_log;

    // A model following m_log, which holds `initial`.
    LogViewModel& following(const QByteArray& initial)
    {
        // The file is written before the model exists, so the open reads `initial` as the file's
        // whole content.
        TestSupport::writeFile(m_log, initial);
        LogViewModel& model = m_env->makeModel();
        QTest::qWait(800); // let the construction's renders and saves pass
        // Following is switched on before the open, so openPath starts the watcher itself;
        // followSwitchDecidesTheWatcher checks that an open with following on starts one at once.
        model.setFollowTail(true);
        QTest::qWait(0); // the switch is delivered through the event loop
        model.openPath(m_log);
        // Without a watcher every later QTRY would only time out, so the run stops at once
        // instead.
        if (!model.isWatchingFile())
            qFatal("not watching");
        return model;
    }

private slots:
    // Runs before every test function and every data row, so no file or model carries over from
    // one case to the next.
    void init()
    {
        m_env = std::make_unique<Environment>();
        m_log = m_env->filePath(u"followed.log"_s);
    }
    // Resetting the environment ends everything the last test made before the next init builds a
    // new one.
    void cleanup() { m_env.reset(); }

    // A single append of one line must move the lines, their numbers, the status and the styled
    // output together, with no explicit render.
    void appendInOneWrite()
    {
        LogViewModel& model = following(countedLines(1, 120));
        TestSupport::appendFile(m_log, "x\n");
        // Polled, because the new line only comes through the watcher's event on the event loop.
        QTRY_COMPARE(model.lines().size(), 121);
        QCOMPARE(model.lines().last().number(), 121);
        QCOMPARE(model.lines().last().text(), u"x"_s);
        QCOMPARE(model.statusLine(), u"Lignes: 121"_s);
        QCOMPARE(model.attributedOutput().lineCount(), 121);
    }

    // Writes 500 one-line pieces through one kept descriptor. The watcher may fold them into any
    // number of events, and the total must still be exactly 503 with every line once.
    void appendInManySmallWrites()
    {
        LogViewModel& model = following(countedLines(1, 3));
        Writer writer(m_log);
        for (int i = 4; i <= 503; ++i)
            writer.write(countedLines(i, 1));
        QTRY_COMPARE(model.lines().size(), 503);
        QTest::qWait(100); // late events must not read anything twice
        // Comparing through numbered checks the numbering from 1 as well as the texts, so a lost
        // or doubled line fails here even when the count is right.
        QCOMPARE(numbered(model.lines()), numbered(1, countedTexts(1, 503)));
    }

    // A writer thread appends 20,000 lines while the main thread follows. Reads then fall between
    // writes and inside them, and no line may be lost or repeated.
    void concurrentWriterLosesAndRepeatsNothing()
    {
        LogViewModel& model = following({});
        constexpr int total = 20'000;
        // Writes while the main thread reads (and joins when the test returns).
        std::jthread writerThread([path = m_log] {
            // The Writer lives inside the thread, so its descriptor closes when the loop ends and
            // before the jthread joins.
            Writer writer(path);
            for (int i = 1; i <= total; ++i) {
                writer.write(countedLines(i, 1));
                // A 200 µs pause every 50 lines lets reads land both between batches and in the
                // middle of them.
                if (i % 50 == 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // A read that lands inside a write leaves the line's start waiting for its end.
        QTRY_VERIFY_WITH_TIMEOUT(model.lines().size() >= total, 30'000);
        // Once the total is reached, a short wait lets late events run; a second read of any bytes
        // would push the count past the total and fail the comparison.
        QTest::qWait(100);
        QCOMPARE(numbered(model.lines()), numbered(1, countedTexts(1, total)));
    }

    // Random content in random pieces must end up as the same lines as splitting the whole text at
    // once.
    void writerCuttingLinesAnywhereGivesWholeLines()
    {
        // Lines of 1 to 300 characters, accents, Cyrillic, emoji and CR LF
        // among them, written in pieces of 1 to 700 bytes: cut inside lines,
        // inside characters and between CR and LF.
        QRandomGenerator random(17);
        // The words differ in byte length, so random cut points often fall inside a multi-byte
        // character.
        const QList<QByteArray> words { "PHP", "Warning:", "caf\xC3\xA9", "\xD0\x96\xD1\x83\xD0\xBA",
            "\xF0\x9F\x98\x80", "\xC4\xB0", "x" };
        QByteArray bytes;
        for (int i = 0; i < 8'000; ++i) {
            // bounded(1, 301) gives a target of 1 to 300. A line starts with its index and grows
            // one word at a time until it reaches the target, so it can pass the target by one
            // word.
            const int length = random.bounded(1, 301);
            QByteArray line = QByteArray::number(i);
            while (line.size() < length)
                line += ' ' + words.at(random.bounded(words.size()));
            bytes += line + (i % 7 == 0 ? "\r\n" : "\n");
        }
        QVERIFY(bytes.size() < qsizetype(LogViewModel::initialReadBytes)); // never too much for one read
        QStringList expected;
        // The reference split is done on the complete decoded text in one pass. The model, fed the
        // same bytes in pieces, must reach the same list.
        TextLines::forEachLine(QString::fromUtf8(bytes), [&](QStringView line) { expected << line.toString(); });

        LogViewModel& model = following({});
        // bytes is captured by reference. That holds up because writerThread is declared after
        // bytes and is destroyed, and so joined, before bytes is.
        std::jthread writerThread([path = m_log, &bytes] {
            Writer writer(path);
            // Fixed seeds (17 for the content, 71 for the cuts) make every run write the same
            // bytes cut in the same places.
            QRandomGenerator pieces(71);
            for (qsizetype at = 0; at < bytes.size();) {
                // Pieces are 1 to 700 bytes, clamped to what is left, so the last piece ends
                // exactly at bytes.size().
                const qsizetype size = std::min<qsizetype>(pieces.bounded(1, 701), bytes.size() - at);
                writer.write(bytes.sliced(at, size));
                at += size;
                // Pauses of 0 to 199 µs vary how many pieces pile up before each read.
                std::this_thread::sleep_for(std::chrono::microseconds(pieces.bounded(200)));
            }
        });
        // Waits for at least the expected count and then compares exactly, so extra lines also
        // fail.
        QTRY_VERIFY_WITH_TIMEOUT(model.lines().size() >= expected.size(), 30'000);
        QCOMPARE(numbered(model.lines()), numbered(1, expected));
    }

    // An unterminated last line is held back at first, then shown on its own once the wait for its
    // end runs out.
    void lastLineWithoutTerminatorShowsAfterAPause()
    {
        LogViewModel& model = following("PHP Notice: one\n");
        // The append holds one complete line and an unterminated one whose last byte starts a
        // character that the append at 176 completes.
        TestSupport::appendFile(m_log, "PHP Fatal error: two\nPHP Warning: caf\xC3");
        model.readAppended(); // as the change event would
        // Right after the read only the terminated lines show; the unterminated rest is held back.
        QCOMPARE(numbered(model.lines()), numbered(1, { u"PHP Notice: one"_s, u"PHP Fatal error: two"_s }));
        TestSupport::appendFile(m_log, "\xA9 three");
        // No terminator comes, so the held line shows by itself once the wait runs out; QTRY gives
        // that time.
        QTRY_COMPARE(model.lines().size(), 3);
        // The character split across the two appends comes out whole in the shown text.
        QCOMPARE(model.lines().last().text(), u"PHP Warning: caf\u00E9 three"_s);
        QCOMPARE(model.lines().last().severity(), LogSeverity::warning);
        QCOMPARE(model.statusLine(), u"Lignes: 3"_s);
        QCOMPARE(model.attributedOutput().lineCount(), 3);
        // Its terminator, when it comes, ends the line shown; what follows is new.
        TestSupport::appendFile(m_log, "\r");
        TestSupport::appendFile(m_log, "\nfour\n");
        QTRY_COMPARE(model.lines().size(), 4);
        QTest::qWait(100);
        QCOMPARE(numbered(model.lines()),
            numbered(
                1, { u"PHP Notice: one"_s, u"PHP Fatal error: two"_s, u"PHP Warning: caf\u00E9 three"_s, u"four"_s }));
    }

    // The two ways following can end while a line is still waiting for its terminator.
    void lineWaitingForItsEndShowsWhenFollowStops_data()
    {
        QTest::addColumn<bool>("openAnother");
        QTest::newRow("follow switched off") << false;
        QTest::newRow("another file opened") << true;
    }

    // A held unterminated line is shown when following is switched off, and dropped when another
    // file is opened instead.
    void lineWaitingForItsEndShowsWhenFollowStops()
    {
        QFETCH(bool, openAnother);
        LogViewModel& model = following("one\n");
        // "thr" has no terminator, so the immediate read holds it back.
        TestSupport::appendFile(m_log, "two\nthr");
        model.readAppended();
        // Only "one" and "two" show; "thr" is still held.
        QCOMPARE(model.lines().size(), 2);
        if (openAnother) {
            // Nothing of the line waiting in the first file reaches the other one:
            // not its text, nor the end of its terminator.
            const QString other = m_env->writeLog(u"other.log"_s, "other\n");
            model.openPath(other);
            // The other file's content ends in LF, so the LF that opens this append makes an empty
            // line of its own; nothing left over from the first file pairs with it.
            TestSupport::appendFile(other, "\nx\n");
            QTRY_COMPARE(model.lines().size(), 3);
            QCOMPARE(numbered(model.lines()), numbered(1, { u"other"_s, QString(), u"x"_s }));
            return;
        }
        model.setFollowTail(false);
        // Polled, because the stop may only take effect through the event loop.
        QTRY_VERIFY(!model.isWatchingFile());
        // Switching off flushes the held "thr" as a third line.
        QCOMPARE(numbered(model.lines()), numbered(1, { u"one"_s, u"two"_s, u"thr"_s }));
        QCOMPARE(model.statusLine(), u"Lignes: 3"_s);
    }

    // A large growth that happens while following is off is read like an open of the file's end,
    // not in one piece. The status says so until the next normal append.
    void largeGrowthWhileOffIsReadAsAnOpenOfTheEnd()
    {
        // Lines of 100 bytes; 32 MiB appended while following was off.
        const auto fixedLines = [](int first, int count) {
            // Each line is its number right-justified with dots to 99 bytes plus LF, so every line
            // is exactly 100 bytes.
            QByteArray bytes;
            for (int i = first; i < first + count; ++i)
                bytes += QByteArray::number(i).rightJustified(99, '.') + '\n';
            return bytes;
        };
        LogViewModel& model = following(fixedLines(1, 1'000));
        model.setFollowTail(false);
        // Following must be off before the file grows, so the growth is not read as it happens.
        QTRY_VERIFY(!model.isWatchingFile());
        // 335,544 lines of 100 bytes make 33,554,400 bytes, 32 bytes short of 32 MiB.
        constexpr int grown = 335'544; // 32 MiB
        for (int first = 1'001; first <= 1'000 + grown; first += 50'000)
            TestSupport::appendFile(m_log, fixedLines(first, std::min(50'000, 1'001 + grown - first)));
        // Switching on reads nothing by itself (offAppendOnWrite checks this), so the append at
        // 239 is what starts the read.
        model.setFollowTail(true);
        QTRY_VERIFY(model.isWatchingFile());
        // One more line, number 336,545, so the file ends at 336,545 lines.
        TestSupport::appendFile(m_log, fixedLines(1'001 + grown, 1));

        // last is 336,545, the true number of the file's last line.
        const int last = 1'001 + grown;
        // The ternary keeps the poll from calling last() on a list that may be empty while the
        // reload runs.
        QTRY_COMPARE(model.lines().isEmpty() ? QString() : model.lines().last().text(),
            QString::fromLatin1(fixedLines(last, 1).chopped(1)));
        QCOMPARE(model.statusLine(),
            u"Lignes: "_s + QLocale().toString(model.lines().size())
                + u" • Plus de 2 Mio ajoutés : seule la fin du fichier est affichée"_s);
        // The file's last 2 MiB, as an open reads them: the first line is the
        // rest of a cut one, and the numbers go on from an estimate.
        QCOMPARE(model.lines().size(), qsizetype(LogViewModel::initialReadBytes / 100 + 1));
        // The whole file is 336,545 × 100 = 33,654,500 bytes.
        QCOMPARE(model.lastFileSize(), quint64(last) * 100);
        const qint64 lastNumber = model.lines().last().number();
        // The estimate must be off by less than 1 %, that is by less than 3,365 lines.
        QVERIFY2(std::abs(lastNumber - last) < last / 100, qPrintable(QString::number(lastNumber)));
        // The estimate is only used to start the numbering; from there each line is exactly one
        // more than the line before.
        for (qsizetype i = 1; i < model.lines().size(); ++i)
            QCOMPARE(model.lines().at(i).number(), model.lines().at(i - 1).number() + 1);
        // Following goes on from there.
        TestSupport::appendFile(m_log, "next\n");
        QTRY_COMPARE(model.lines().last().text(), u"next"_s);
        // Numbering after the jump goes on from the estimated number and not from the true count.
        QCOMPARE(model.lines().last().number(), lastNumber + 1);
        // The large-growth notice is gone after an ordinary append.
        QCOMPARE(model.statusLine(), u"Lignes: "_s + QLocale().toString(model.lines().size()));
    }

    // "abc" is shown on its own after the wait runs out; the later "def\n" becomes a new line and
    // is not added to it.
    void lineCutBetweenTwoWrites()
    {
        LogViewModel& model = following("first\n");
        TestSupport::appendFile(m_log, "abc");
        QTRY_COMPARE(model.lines().size(), 2);
        TestSupport::appendFile(m_log, "def\n");
        QTRY_COMPARE(model.lines().size(), 3);
        QCOMPARE(numbered(model.lines()), numbered(1, { u"first"_s, u"abc"_s, u"def"_s }));
    }

    // Each of the 14 cases runs with and without a prefetched tail and with following on before or
    // after the open, which makes 56 rows.
    void appendContinuesTheOpenedText_data()
    {
        QTest::addColumn<bool>("readAhead");
        QTest::addColumn<bool>("followLater"); // switched on after the open
        QTest::addColumn<QByteArray>("opened");
        QTest::addColumn<QByteArray>("appended");
        QTest::addColumn<QStringList>("lines");
        // The cases cover a terminator or a character split between the opened text and the
        // append. A CR followed by a later LF counts as one terminator, but LF after a complete CR
        // LF or NEL makes an empty line. An incomplete sequence that gets a non-continuation byte
        // becomes one U+FFFD.
        const QList<std::tuple<const char*, QByteArray, QByteArray, QStringList>> cases {
            { "last line without terminator, then LF", "a\nb", "\nc\n", { u"a"_s, u"b"_s, u"c"_s } },
            { "last line without terminator, then CR LF", "a\nb", "\r\nc\n", { u"a"_s, u"b"_s, u"c"_s } },
            { "last line without terminator, then two LF", "a\nb", "\n\nc\n", { u"a"_s, u"b"_s, QString(), u"c"_s } },
            { "last line without terminator, then NEL", "a\nb",
                "\xC2\x85"
                "c\n",
                { u"a"_s, u"b"_s, u"c"_s } },
            { "CR, then LF", "a\r", "\nb\n", { u"a"_s, u"b"_s } },
            { "two CR, then LF", "a\r\r", "\nb\n", { u"a"_s, QString(), u"b"_s } },
            { "CR LF, then LF", "a\r\n", "\nb\n", { u"a"_s, QString(), u"b"_s } },
            { "NEL, then LF", "a\xC2\x85", "\nb\n", { u"a"_s, QString(), u"b"_s } },
            // A line shown stays as it was shown.
            { "last line without terminator, then more of it", "a\nb", "c\n", { u"a"_s, u"b"_s, u"c"_s } },
            // A character cut by the end waits for its rest.
            { "character cut, then its rest", "a\nprix 5 \xE2", "\x82\xAC TTC\nnext line\n",
                { u"a"_s, u"prix 5 "_s, u"\u20AC TTC"_s, u"next line"_s } },
            { "emoji cut after three bytes, then its rest", "\xF0\x9F\x98", "\x80 x\n", { u"\U0001F600 x"_s } },
            { "character cut after a line end, then its rest", "a\r\n\xD0", "\x96\n", { u"a"_s, u"\u0416"_s } },
            { "NEL cut, then its rest", "a\nb\xC2",
                "\x85"
                "c\n",
                { u"a"_s, u"b"_s, u"c"_s } },
            { "character cut, then no rest", "a\nb\xE2\x82", "x\n", { u"a"_s, u"b"_s, u"\uFFFDx"_s } },
        };
        for (const bool readAhead : { false, true }) {
            for (const bool followLater : { false, true }) {
                for (const auto& [name, opened, appended, lines] : cases)
                    QTest::addRow(
                        "%s%s: %s", readAhead ? "read ahead" : "open", followLater ? ", then follow" : "", name)
                        << readAhead << followLater << opened << appended << lines;
            }
        }
    }

    // Whatever the row, the appended bytes must continue the opened text exactly as one read of
    // the whole file would.
    void appendContinuesTheOpenedText()
    {
        QFETCH(bool, readAhead);
        QFETCH(bool, followLater);
        QFETCH(QByteArray, opened);
        QFETCH(QByteArray, appended);
        QFETCH(QStringList, lines);
        TestSupport::writeFile(m_log, opened);
        LogViewModel& model = m_env->makeModel();
        // With following on before the open, the open itself starts the watcher.
        if (!followLater) {
            model.setFollowTail(true);
            QTest::qWait(0); // the switch is delivered through the event loop
        }
        // The prefetch is adopted before openPath; both values of readAhead must give the same
        // lines.
        if (readAhead)
            model.adoptPrefetchedTail(std::make_unique<LocalTailPrefetch>(m_log, &LogViewModel::readLocalTail));
        model.openPath(m_log);
        if (followLater) {
            // Waiting past heldRestMs before following starts means any wait begun by the open has
            // run out first.
            QTest::qWait(LogViewModel::heldRestMs + 100);
            model.setFollowTail(true);
            QTest::qWait(0);
        }
        // In both orders the model must be watching before anything is appended.
        QVERIFY(model.isWatchingFile());
        TestSupport::appendFile(m_log, appended);
        // Read straight away, so the watcher's later event for the same bytes must find nothing
        // new.
        model.readAppended(); // as the change event would
        QTest::qWait(LogViewModel::heldRestMs + 100); // nothing waits for its end
        QCOMPARE(numbered(model.lines()), numbered(1, lines));
    }

    // A line with no terminator is held only up to a size limit. Past it, the held part is shown
    // cut at a character boundary, and the rest goes on as the next line.
    void lineLongerThanTheLimitIsShownInPartsCutBetweenCharacters()
    {
        // 'é' is two bytes: a read that ends inside one leaves its first byte
        // waiting for the second.
        LogViewModel& model = following("start\n");
        // Gives count two-byte characters, 2 × count bytes.
        const auto accents = [](qsizetype count) {
            QByteArray bytes;
            for (qsizetype i = 0; i < count; ++i)
                bytes += "\xC3\xA9";
            return bytes;
        };
        // 1 + 1,200,000 bytes, still under the limit, so it stays held.
        const QByteArray first = "x" + accents(600'000); // held: no terminator yet
        // 1,200,001 bytes more, ending in the first byte of a character.
        const QByteArray second = accents(600'000) + "\xC3"; // past the limit, cut inside a character
        TestSupport::appendFile(m_log, first);
        model.readAppended();
        // Still only "start": the long line is held.
        QCOMPARE(model.lines().size(), 1);
        TestSupport::appendFile(m_log, second);
        model.readAppended();
        QCOMPARE(model.lines().size(), 2);
        TestSupport::appendFile(m_log, "\xA9 end\n");
        model.readAppended();
        QCOMPARE(model.lines().size(), 3);

        // Decoding all the bytes at once gives the line as it would be if never cut.
        const QString line = TextLines::decodeUtf8(first + second + "\xA9 end");
        QCOMPARE(model.lines().at(1).text() + model.lines().at(2).text(), line);
        QVERIFY(!model.lines().at(1).text().contains(QChar::ReplacementCharacter));
        QCOMPARE(model.lines().at(2).text(), u"\u00E9 end"_s);
        // The part after the cut counts as a line of its own and takes the next number.
        QCOMPARE(model.lines().at(2).number(), 3);
    }

    void characterCutWhenTheRestIsShownWaitsForItsEnd()
    {
        // The wait for a line's end runs out inside a character: the line is
        // shown without it, and the character starts the next line.
        LogViewModel& model = following("start\n");
        // "prix 5 " followed by the first byte of a three-byte character.
        TestSupport::appendFile(m_log, "prix 5 \xE2");
        model.readAppended();
        // Once the wait runs out the text shows without the incomplete character.
        QTRY_COMPARE(model.lines().size(), 2);
        TestSupport::appendFile(m_log, "\x82");
        model.readAppended();
        // The second byte still does not complete the character and no terminator comes, so no new
        // line appears.
        QTest::qWait(LogViewModel::heldRestMs + 100);
        QCOMPARE(numbered(model.lines()), numbered(1, { u"start"_s, u"prix 5 "_s }));
        TestSupport::appendFile(m_log, "\xAC TTC\nnext line\n");
        model.readAppended();
        QCOMPARE(numbered(model.lines()), numbered(1, { u"start"_s, u"prix 5 "_s, u"\u20AC TTC"_s, u"next line"_s }));
        QCOMPARE(model.statusLine(), u"Lignes: 4"_s);
    }

    // The incomplete character at the end is left either by the open or by a later read.
    void characterCutAtTheEndShowsWhenFollowStops_data()
    {
        QTest::addColumn<bool>("cutAtTheOpen");
        QTest::newRow("cut by the open") << true;
        QTest::newRow("cut by a read") << false;
    }

    void characterCutAtTheEndShowsWhenFollowStops()
    {
        // Nothing more comes: the start of the character is one U+FFFD.
        QFETCH(bool, cutAtTheOpen);
        // Either way the file ends in two bytes of a three-byte sequence after "two".
        LogViewModel& model = following(cutAtTheOpen ? "one\ntwo\xE2\x82" : "one\n");
        if (!cutAtTheOpen) {
            TestSupport::appendFile(m_log, "two\xE2\x82");
            model.readAppended();
        }
        QTRY_COMPARE(model.lines().size(), 2);
        // Past the wait, "two" is shown while the dangling bytes stay held.
        QTest::qWait(LogViewModel::heldRestMs + 100);
        QCOMPARE(numbered(model.lines()), numbered(1, { u"one"_s, u"two"_s }));
        model.setFollowTail(false);
        // Polled, because the stop may only take effect through the event loop.
        QTRY_VERIFY(!model.isWatchingFile());
        QCOMPARE(numbered(model.lines()), numbered(1, { u"one"_s, u"two"_s, u"\uFFFD"_s }));
        QCOMPARE(model.statusLine(), u"Lignes: 3"_s);
    }

    // The CR ending "b" arrives in one append and its LF in the next.
    void crLfCutBetweenCrAndLf()
    {
        LogViewModel& model = following("a\r\n");
        TestSupport::appendFile(m_log, "b\r");
        QTRY_COMPARE(model.lines().size(), 2);
        TestSupport::appendFile(m_log, "\nc\r\n");
        QTRY_COMPARE(model.lines().size(), 3);
        // The wait lets late events run before the check, so a stray empty line from the lone LF
        // would show up.
        QTest::qWait(100);
        // The LF ends the CR LF pair of the line before.
        QCOMPARE(numbered(model.lines()), numbered(1, { u"a"_s, u"b"_s, u"c"_s }));
    }

    // Truncating the followed file makes the model drop its lines but keep watching, and the next
    // append is read from the file's start.
    void truncateToZeroThenWrite()
    {
        LogViewModel& model = following(countedLines(1, 50));
        // Truncates by path, so the watcher's open descriptor sees the same file shrink.
        QVERIFY(::truncate(QFile::encodeName(m_log).constData(), 0) == 0);
        // Polled: the shrink is seen through the watcher event.
        QTRY_COMPARE(model.statusLine(), u"Lignes: 0"_s);
        QVERIFY(model.lines().isEmpty());
        QVERIFY(model.isWatchingFile());
        TestSupport::appendFile(m_log, "fresh\n");
        QTRY_COMPARE(model.lines().size(), 1);
        QCOMPARE(numbered(model.lines()), numbered(1, { u"fresh"_s }));
        QCOMPARE(model.statusLine(), u"Lignes: 1"_s);
    }

    // Writing over bytes already read, without changing the size, gives the model nothing to read.
    void overwriteInPlaceChangesNothing()
    {
        LogViewModel& model = following("aaaa\nbbbb\n");
        QSignalSpy changes(&model, &LogViewModel::linesWritten);
        const int fd = ::open(QFile::encodeName(m_log).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // pwrite at offset 0 replaces four bytes and leaves the file the same length.
        QCOMPARE(::pwrite(fd, "XXXX", 4, 0), 4);
        ::close(fd);
        QTest::qWait(200);
        // No linesWritten signal at all, since the size did not change.
        QCOMPARE(changes.size(), 0);
        TestSupport::appendFile(m_log, "cccc\n");
        QTRY_COMPARE(model.lines().size(), 3);
        // "aaaa" stays as first read; only bytes past the last read size are read.
        QCOMPARE(numbered(model.lines()), numbered(1, { u"aaaa"_s, u"bbbb"_s, u"cccc"_s }));
    }

    // Removing the path while a writer still holds the file gives a read error but keeps the lines
    // and the watcher. A new file at the path is picked up on the next event.
    void deletedWhileFollowed()
    {
        // The writer opens the file before the model does, so its descriptor keeps the file alive
        // after the unlink.
        Writer writer(m_log);
        LogViewModel& model = following("one\n");
        QVERIFY(QFile::remove(m_log));
        writer.write("two\n"); // the open file still grows; its path is gone
        // The path no longer opens, so the read reports an error in the status.
        QTRY_VERIFY(model.statusLine().startsWith(u"Erreur lecture tail: "_s));
        QCOMPARE(numbered(model.lines()), numbered(1, { u"one"_s }));
        QVERIFY(model.isWatchingFile());

        // A new, smaller file at the path: the next event reloads from it.
        TestSupport::writeFile(m_log, "");
        // This write goes to the unlinked file; its event is what makes the model look at the path
        // again.
        writer.write("three\n");
        // The new file at the path is empty, so the reload shows no lines.
        QTRY_COMPARE(model.statusLine(), u"Lignes: 0"_s);
        TestSupport::appendFile(m_log, "new\n");
        QTRY_COMPARE(numbered(model.lines()), numbered(1, { u"new"_s }));
    }

    // After a rename rotation the model stays on the old file until an event comes, then reloads
    // from the new file at the path and stops reacting to the old one.
    void rotation()
    {
        // Opened before following, so the writer keeps writing to the renamed file.
        Writer oldWriter(m_log);
        LogViewModel& model = following(countedLines(1, 20));
        const QString rotated = m_log + u".1"_s;
        QVERIFY(QFile::rename(m_log, rotated));
        TestSupport::writeFile(m_log, "fresh\n");
        // The watcher stays on the old file: nothing until it is written to.
        QTest::qWait(150);
        QCOMPARE(model.lines().size(), 20);
        // An event on the old file makes the model find a different file at the path and reload
        // from it, so "late" never shows.
        oldWriter.write("late\n");
        QTRY_COMPARE(numbered(model.lines()), numbered(1, { u"fresh"_s }));
        // Now bound to the new file.
        TestSupport::appendFile(m_log, "more\n");
        QTRY_COMPARE(numbered(model.lines()), numbered(1, { u"fresh"_s, u"more"_s }));
        // This write to the rotated file must no longer reach the model.
        oldWriter.write("ignored\n");
        QTest::qWait(150);
        QCOMPARE(model.lines().size(), 2);
    }

    // Appends while following is off wait for the next change event after following comes back on,
    // and then nothing is lost.
    void offAppendOnWrite()
    {
        LogViewModel& model = following(countedLines(1, 2));
        model.setFollowTail(false);
        QTRY_VERIFY(!model.isWatchingFile());
        // Appended with no watcher running, so nothing is read.
        TestSupport::appendFile(m_log, countedLines(3, 3));
        QTest::qWait(100);
        QCOMPARE(model.lines().size(), 2);
        model.setFollowTail(true);
        QTRY_VERIFY(model.isWatchingFile());
        QTest::qWait(100);
        QCOMPARE(model.lines().size(), 2); // switching on reads nothing by itself
        TestSupport::appendFile(m_log, countedLines(6, 1));
        QTRY_COMPARE(model.lines().size(), 6);
        QCOMPARE(numbered(model.lines()), numbered(1, countedTexts(1, 6)));

        // Off and on again, several times, on the same open file.
        for (int round = 0; round < 3; ++round) {
            // Each round switches off and on and then appends one line; the numbers go 7, 8, 9.
            model.setFollowTail(false);
            QTRY_VERIFY(!model.isWatchingFile());
            model.setFollowTail(true);
            QTRY_VERIFY(model.isWatchingFile());
            TestSupport::appendFile(m_log, countedLines(7 + round, 1));
            QTRY_COMPARE(model.lines().size(), 7 + round);
        }
        QCOMPARE(numbered(model.lines()), numbered(1, countedTexts(1, 9)));
    }

    // Clearing drops the shown lines, but reading goes on from where it was, so only what comes
    // after is shown and it is numbered from 1.
    void clearThenAppendNumbersFromOne()
    {
        LogViewModel& model = following(countedLines(1, 10));
        model.clear();
        TestSupport::appendFile(m_log, "after clear\n");
        QTRY_COMPARE(numbered(model.lines()), numbered(1, { u"after clear"_s }));
        QCOMPARE(model.statusLine(), u"Lignes: 1"_s);
    }

    // The new settings must reach appended lines whether or not the view was cleared first.
    void appendedLinesTakeTheCurrentAttributes_data()
    {
        QTest::addColumn<bool>("clearFirst");
        QTest::newRow("after clear") << true;
        QTest::newRow("before the debounced render") << false;
    }

    void appendedLinesTakeTheCurrentAttributes()
    {
        QFETCH(bool, clearFirst);
        LogViewModel& model = following(countedLines(1, 3));
        // Settings changed just before the append, so the debounced render has not yet run.
        model.setFontSize(19.0);
        model.setWrapLines(false);
        if (clearFirst)
            model.clear();
        TestSupport::appendFile(m_log, "appended\n");
        model.readAppended(); // as the change event would, before the debounced render
        QCOMPARE(model.lines().size(), clearFirst ? 1 : 4);
        QCOMPARE(model.lines().last().text(), u"appended"_s);
        // The styled output already holds the new line with the new font size and wrap setting.
        const StyledText& text = model.attributedOutput();
        QCOMPARE(text.lineCount(), clearFirst ? 1 : 4);
        QCOMPARE(text.fontSize(), 19.0);
        QVERIFY(!text.wrapLines());
    }

    // Under the errors-only filter, an appended warning joins the lines and the count but leaves
    // the styled output alone.
    void filteredAppendKeepsTheText()
    {
        LogViewModel& model = following("PHP Fatal error: a\n");
        model.setOnlyErrors(true);
        // Renders once so the filter is applied before the snapshot.
        model.render();
        const StyledText before = model.attributedOutput();
        QSignalSpy texts(&model, &LogViewModel::attributedOutputWritten);
        TestSupport::appendFile(m_log, "PHP Warning: b\n");
        QTRY_COMPARE(model.lines().size(), 2);
        // No attributedOutputWritten at all, since the new line does not pass the filter.
        QCOMPARE(texts.size(), 0);
        QCOMPARE(model.attributedOutput().lineCount(), before.lineCount());
        // The status counts every line, filtered or not.
        QCOMPARE(model.statusLine(), u"Lignes: 2"_s);
    }

    // An event queued by a watcher before stopAll must change nothing once the loop delivers it.
    void lateEventOfACancelledWatcherActsOnNothing()
    {
        LogViewModel& model = following("one\n");
        TestSupport::appendFile(m_log, "two\n");
        // Let the watcher thread queue its event without running the loop.
        QThread::msleep(200);
        // Stops with the event still queued; the follow switch stays on, so only the cancel keeps
        // the event from acting.
        model.stopAll(); // follow switch still on
        QTest::qWait(150);
        // Only "one": the late event reads nothing.
        QCOMPARE(model.lines().size(), 1);
    }

    // Uses FileWatcher directly: it follows the descriptor's file, not the path, and cancel stops
    // the events without closing the descriptor.
    void watcherIsBoundToTheOpenFile()
    {
        TestSupport::writeFile(m_log, "x\n");
        const int fd = ::open(QFile::encodeName(m_log).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        std::atomic<int> events { 0 };
        QString error;
        // The callback only bumps an atomic, since it may run on the watcher's thread.
        std::unique_ptr<FileWatcher> watcher = FileWatcher::watch(
            fd, [&events] { ++events; }, &error);
        // On failure, watch returns null and fills error, which the message shows.
        QVERIFY2(watcher, qPrintable(error));

        const QString moved = m_log + u".moved"_s;
        QVERIFY(QFile::rename(m_log, moved));
        // appendFile at the old path makes a different file, which the watcher must not see.
        TestSupport::appendFile(m_log, "at the old path\n"); // another file now
        QThread::msleep(100);
        QCOMPARE(events.load(), 0);
        TestSupport::appendFile(moved, "y\n");
        // A write to the renamed file, the one the descriptor refers to, gives at least one event.
        QTRY_VERIFY(events.load() >= 1);

        watcher->cancel();
        watcher->cancel(); // harmless twice
        // The count is taken after cancel, so any later event would show up as a rise.
        const int seen = events.load();
        TestSupport::appendFile(moved, "z\n");
        QThread::msleep(100);
        QCOMPARE(events.load(), seen);
        // F_GETFD still works, so cancel left the descriptor open and it is still the caller's to
        // close.
        QVERIFY(::fcntl(fd, F_GETFD) != -1); // the descriptor stays open
        char byte = 0;
        QCOMPARE(::pread(fd, &byte, 1, 0), ssize_t(1));
        QCOMPARE(byte, 'x');
        // The watcher is destroyed before the descriptor it watched is closed.
        watcher.reset();
        ::close(fd);
    }
};

// Runs the tests under a core application with no GUI, which gives the event loop that qWait and
// QTRY need.
QTEST_GUILESS_MAIN(tst_LogViewModelFollow)
#include "tst_LogViewModelFollow.moc"
