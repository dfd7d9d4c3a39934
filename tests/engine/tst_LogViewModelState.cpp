// The view model's state: construction, published properties, the change
// pipelines with their real timers, and the statuses of a render.

#include "LogViewModelTestFixture.h"

#include "AppNotifications.h"
#include "DefaultSettings.h"
#include "LogRenderer.h"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

// Waits until a model just built has made its start-up render, and past the
// time of the lists' saves (none at a launch without a change).
void settle(LogViewModel& model)
{
    // The spy is attached before waiting, so a render that already happened during construction is
    // not counted and the wait lasts until one arrives. The extra 700 ms lets any pending
    // debounced work finish, so spies created after settle() see only what the test itself causes.
    QSignalSpy renders(&model, &LogViewModel::attributedOutputWritten);
    QTRY_VERIFY_WITH_TIMEOUT(renders.size() >= 1, 10'000);
    QTest::qWait(700);
}

// The status after a render of an empty line list. It follows the start-up text "Aucun fichier
// ouvert" once the first render has run, and a full rebuild with no file gives it as well.
const QString emptyStatus = u"Lignes: 0 • Affichées: 0"_s;

// Five lines: one fatal error, one warning, one notice, one deprecation and one plain line.
// fullRenderStatuses builds its counts on this, e.g. onlyErrors keeps 1 line and hiding warnings
// keeps 4 of the 5.
QByteArray mixedLog()
{
    return "[13-Dec-2026 09:33:34 UTC] PHP Fatal error:  Uncaught Exception\n"
           "[13-Dec-2026 09:33:35 UTC] PHP Warning:  Undefined variable $x\n"
           "[13-Dec-2026 09:33:36 UTC] PHP Notice:  Undefined index: y\n"
           "[13-Dec-2026 09:33:37 UTC] PHP Deprecated:  Function create_function() is deprecated\n"
           "just some text\n";
}

} // namespace

// Each test builds its own Environment, so models, preference files and password stores do not
// carry over from one test to the next.
class tst_LogViewModelState : public QObject
{
    Q_OBJECT

private slots:
    // Switches QStandardPaths to its test locations for the whole process before any model is
    // built, including the shared instance checked at the end.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void constructionWithEmptyPreferences()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        // These are the values before any preference is read: wrapping on, a 13-point font, empty
        // lists, no open path and no SSH client.
        QCOMPARE(model.wrapLines(), true);
        QCOMPARE(model.fontSize(), 13.0);
        QVERIFY(model.favorites().isEmpty());
        QVERIFY(model.remoteServers().isEmpty());
        // The constructor has not rendered yet, so the text for "no file" is still shown at this
        // point.
        QCOMPARE(model.statusLine(), u"Aucun fichier ouvert"_s);
        QVERIFY(!model.path());
        QVERIFY(!model.sshClient());

        // The start-up render runs later from the event loop, so the status is polled for up to a
        // second until it becomes the empty count.
        QTRY_COMPARE_WITH_TIMEOUT(model.statusLine(), emptyStatus, 1000);
        QVERIFY(model.attributedOutput().isEmpty());
        // Nothing changed: nothing written (an absent list is the empty list).
        QTest::qWait(800);
        // After the 800 ms wait neither list key exists and the ini file was never created,
        // because the start-up write-back treats an absent list as equal to an empty one and
        // writes nothing.
        QVERIFY(!env.preferences->contains(PreferenceKeys::favorites));
        QVERIFY(!env.preferences->contains(PreferenceKeys::remoteServers));
        QVERIFY(!QFile::exists(env.iniPath));
    }

    void constructionReadsDisplayDefaults_data()
    {
        // wrap and font go in as raw QVariants so that rows can hold stored values of the wrong
        // type; the expected columns are what the model must report.
        QTest::addColumn<QVariant>("wrap");
        QTest::addColumn<QVariant>("font");
        QTest::addColumn<bool>("expectedWrap");
        QTest::addColumn<double>("expectedFont");
        QTest::newRow("stored values") << QVariant(false) << QVariant(17.5) << false << 17.5;
        // A stored font of 0, a negative font or text that is not a number are all rejected, and
        // the 13-point default stays; e.g. -4 gives 13.0, not 4.0.
        QTest::newRow("font zero keeps 13") << QVariant(true) << QVariant(0) << true << 13.0;
        QTest::newRow("negative font keeps 13") << QVariant(true) << QVariant(-4) << true << 13.0;
        QTest::newRow("font not a number keeps 13") << QVariant(true) << QVariant(u"grand"_s) << true << 13.0;
    }

    void constructionReadsDisplayDefaults()
    {
        QFETCH(QVariant, wrap);
        QFETCH(QVariant, font);
        QFETCH(bool, expectedWrap);
        QFETCH(double, expectedFont);
        Environment env;
        env.preferences->setValue(PreferenceKeys::wrapDefault, wrap);
        env.preferences->setValue(PreferenceKeys::fontDefault, font);
        // Flushes both values to iniPath so the fresh store below reads them from the file, as a
        // new launch would, not from the old store's memory.
        env.preferences->sync();
        // A fresh store on the same file, as at a new launch.
        env.preferences = std::make_unique<PreferenceStore>(env.iniPath);
        // The model is built after the store is replaced, so it reads its display defaults from
        // the fresh store.
        LogViewModel& model = env.makeModel();
        QCOMPARE(model.wrapLines(), expectedWrap);
        QCOMPARE(model.fontSize(), expectedFont);
    }

    void everyWriteEmitsAlsoAnEqualValue()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        // The setters do not compare with the old value before notifying: writing "abc" twice
        // gives two queryWritten signals and two objectWillChange signals. Only the render
        // pipeline skips equal values, as the next test shows.
        QSignalSpy willChange(&model, &LogViewModel::objectWillChange);
        QStringList seen;
        connect(&model, &LogViewModel::queryWritten, this, [&](const QString& value) {
            QCOMPARE(model.query(), value); // stored before it is emitted
            seen << value;
        });
        model.setQuery(u"abc"_s);
        model.setQuery(u"abc"_s);
        QCOMPARE(seen, QStringList({ u"abc"_s, u"abc"_s }));
        QCOMPARE(willChange.size(), 2);

        QSignalSpy wrapWritten(&model, &LogViewModel::wrapLinesWritten);
        // A write of the same wrap value still emits wrapLinesWritten once.
        model.setWrapLines(model.wrapLines());
        QCOMPARE(wrapWritten.size(), 1);
    }

    // Every display setter is given its current value. The notifications still fire, but the
    // render pipeline finds nothing changed and schedules no render within the 250 ms wait.
    void equalDisplayValuesCauseNoRender()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        // settle() lets the start-up render pass first, so that render is not counted by the spy
        // below.
        settle(model);
        QSignalSpy renders(&model, &LogViewModel::attributedOutputWritten);
        model.setQuery(model.query());
        model.setWrapLines(model.wrapLines());
        model.setFontSize(model.fontSize());
        model.setShowWarning(model.showWarning());
        model.setOnlyErrors(model.onlyErrors());
        QTest::qWait(250);
        QCOMPARE(renders.size(), 0);
    }

    // Three query writes and one toggle are made back to back. They collapse into one debounced
    // render.
    void burstOfChangesRendersOnce()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        settle(model);
        QSignalSpy renders(&model, &LogViewModel::attributedOutputWritten);
        model.setQuery(u"a"_s);
        model.setQuery(u"ab"_s);
        model.setQuery(u"abc"_s);
        model.setShowNotice(false);
        // The setters return before any render, so the count is still 0 right after them.
        QCOMPARE(renders.size(), 0); // debounced, not at once
        QTRY_COMPARE_WITH_TIMEOUT(renders.size(), 1, 1000);
        // This second wait confirms that no further render follows the first one for the same
        // burst.
        QTest::qWait(200);
        QCOMPARE(renders.size(), 1);

        // Back to the value passed before: still a change for the filter.
        model.setQuery(u"a"_s);
        // The pipeline compares with the value it last rendered ("abc"), not with the first value
        // of the burst, so going back to "a" counts as a change and renders again.
        QTRY_COMPARE_WITH_TIMEOUT(renders.size(), 2, 1000);
    }

    void preferencesWindowClosedRendersAtOnce()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        settle(model);
        // The new defaults are written straight into the store. Closing the preferences window
        // then makes the model read them again.
        env.preferences->setValue(PreferenceKeys::wrapDefault, false);
        env.preferences->setValue(PreferenceKeys::fontDefault, 0);
        QSignalSpy renders(&model, &LogViewModel::attributedOutputWritten);
        // The render happens inside the post call: the count is 1 right away, with no event-loop
        // wait. wrapDefault false takes effect, while fontDefault 0 is rejected and the font stays
        // at 13.
        AppNotifications::center().postPrefsDidClose();
        QCOMPARE(renders.size(), 1);
        QCOMPARE(model.wrapLines(), false);
        QCOMPARE(model.fontSize(), 13.0); // 0 keeps the earlier size

        // A valid font of 21 is applied both to the model and to the rendered text, which the same
        // synchronous render rebuilds.
        env.preferences->setValue(PreferenceKeys::fontDefault, 21);
        AppNotifications::center().postPrefsDidClose();
        QCOMPARE(renders.size(), 2);
        QCOMPARE(model.fontSize(), 21.0);
        QCOMPARE(model.attributedOutput().fontSize(), 21.0);
    }

    void preferenceWritesRenderOnceAfterTheirBurst()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        settle(model);
        QSignalSpy renders(&model, &LogViewModel::attributedOutputWritten);
        // Two colour keys written in a row form one burst of preference changes. There is no
        // render after 60 ms, exactly one within a second, and no second render in the 250 ms that
        // follow.
        env.preferences->setValue(PreferenceKeys::colorError, u"#00FF00"_s);
        env.preferences->setValue(PreferenceKeys::colorWarning, u"#0000FF"_s);
        QTest::qWait(60);
        QCOMPARE(renders.size(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(renders.size(), 1, 1000);
        QTest::qWait(250);
        QCOMPARE(renders.size(), 1);
    }

    void fullRenderStatuses_data()
    {
        // The status has the form "Lignes: total • Affichées: kept", and " (filtrées)" is added
        // when filtering kept no line at all.
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("onlyErrors");
        QTest::addColumn<bool>("showWarning");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("shownLines");
        QTest::newRow("all shown") << QString() << false << true << u"Lignes: 5 • Affichées: 5"_s << 5;
        QTest::newRow("only errors") << QString() << true << true << u"Lignes: 5 • Affichées: 1"_s << 1;
        QTest::newRow("warnings hidden") << QString() << false << false << u"Lignes: 5 • Affichées: 4"_s << 4;
        // No line of mixedLog holds "undefined" in lower case, yet 2 lines are kept: the warning
        // and the notice, both with "Undefined". So this query is matched without regard to case.
        QTest::newRow("query keeps some") << u"/undefined/"_s << false << true << u"Lignes: 5 • Affichées: 2"_s << 2;
        QTest::newRow("nothing kept") << u"no such text"_s << false << true << u"Lignes: 5 • Affichées: 0 (filtrées)"_s
                                      << 0;
    }

    void fullRenderStatuses()
    {
        QFETCH(QString, query);
        QFETCH(bool, onlyErrors);
        QFETCH(bool, showWarning);
        QFETCH(QString, status);
        QFETCH(int, shownLines);
        Environment env;
        const QString log = env.writeLog(u"php.log"_s, mixedLog());
        LogViewModel& model = env.makeModel();
        // Opening a file sets a status with only the line count ("Lignes: 5") before any render
        // runs.
        model.openPath(log);
        QCOMPARE(model.statusLine(), u"Lignes: 5"_s);

        model.setQuery(query);
        model.setOnlyErrors(onlyErrors);
        model.setShowWarning(showWarning);
        // render() is called directly and runs synchronously, so the status and the output can be
        // checked right after it without waiting for the debounce.
        model.render();
        QCOMPARE(model.statusLine(), status);
        QCOMPARE(model.attributedOutput().lineCount(), shownLines);
    }

    void fullRenderSetsStatusBeforeText()
    {
        Environment env;
        LogViewModel& model = env.makeModel();
        QStringList order;
        connect(&model, &LogViewModel::statusLineWritten, this, [&] { order << u"status"_s; });
        connect(&model, &LogViewModel::attributedOutputWritten, this, [&] { order << u"text"_s; });
        // For a full rebuild the status is emitted before the text. An empty change list counts as
        // a full rebuild and gives emptyStatus, as no file is open.
        model.render({});
        QCOMPARE(order, QStringList({ u"status"_s, u"text"_s }));
        QCOMPARE(model.statusLine(), emptyStatus); // an empty list is a full rebuild
    }

    void appendRendersOnlyKeptNewLines()
    {
        Environment env;
        const QString log = env.filePath(u"php.log"_s);
        QByteArray tenLines;
        for (int i = 0; i < 10; ++i)
            tenLines += "PHP Warning: line " + QByteArray::number(i) + '\n';
        TestSupport::writeFile(log, tenLines);
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        model.render();
        QCOMPARE(model.statusLine(), u"Lignes: 10 • Affichées: 10"_s);
        const StyledText before = model.attributedOutput();

        QStringList order;
        connect(&model, &LogViewModel::statusLineWritten, this, [&] { order << u"status"_s; });
        connect(&model, &LogViewModel::attributedOutputWritten, this, [&] { order << u"text"_s; });
        // An append runs in the opposite order from a full render: the text is emitted first, then
        // the status. With 10 lines plus two appends the counts become 12 and 12.
        model.appendRemoteLine(u"PHP Fatal error: one"_s);
        QCOMPARE(order, QStringList({ u"text"_s, u"status"_s }));
        model.appendRemoteLine(u"PHP Fatal error: two"_s);
        QCOMPARE(model.statusLine(), u"Lignes: 12 • Affichées: 12"_s);
        QCOMPARE(model.attributedOutput().lineCount(), 12);
        // extends() checks that the new output starts with the output from before, so the earlier
        // lines were kept rather than rendered again.
        QVERIFY(model.attributedOutput().extends(before)); // appended, not rebuilt

        // An append that keeps nothing changes neither text nor status.
        model.setShowWarning(false);
        order.clear();
        // setShowWarning schedules a debounced render that has not run yet, but the append already
        // filters with the new setting. The line is stored (13 lines in all), yet nothing is
        // emitted, so the status still reports 12 until the next render.
        model.appendRemoteLine(u"PHP Warning: hidden"_s);
        QCOMPARE(order, QStringList());
        QCOMPARE(model.lines().size(), 13);
        QCOMPARE(model.statusLine(), u"Lignes: 12 • Affichées: 12"_s);
    }

    void cutShortSearchIsSaid()
    {
        // A line whose query test runs out of work is shown, and the status
        // says how many such lines the text holds, after a rebuild and an append.
        Environment env;
        // A 30,000-character run of 'a' ended by '!' makes (a+)+$ try ever more splits and exhaust
        // its work limit on that line. The line is then shown unchecked instead of being dropped.
        const QByteArray hostile = QByteArray(30'000, 'a') + '!';
        const QString log = env.writeLog(u"php.log"_s, "baa\n" + hostile + "\nbbb\n");
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        model.setQuery(u"(a+)+$"_s);
        model.render();
        // Worked count: "baa" ends in 'a' and matches, the long line is undecided and shown, and
        // "bbb" fails. That gives 2 shown out of 3, with 1 unchecked line in the singular form.
        QCOMPARE(model.statusLine(), u"Lignes: 3 • Affichées: 2 • Recherche interrompue: 1 ligne non vérifiée"_s);
        QCOMPARE(model.attributedOutput().lineCount(), 2);

        model.appendRemoteLine(QString::fromLatin1(hostile));
        // Appending a second long line raises both counts. The unchecked total becomes 2 and takes
        // the plural form. Appending "aa" then matches, so 4 of 5 lines are shown and the
        // unchecked count stays 2.
        QCOMPARE(model.statusLine(), u"Lignes: 4 • Affichées: 3 • Recherche interrompue: 2 lignes non vérifiées"_s);
        model.appendRemoteLine(u"aa"_s);
        QCOMPARE(model.statusLine(), u"Lignes: 5 • Affichées: 4 • Recherche interrompue: 2 lignes non vérifiées"_s);

        model.setQuery(u"aa"_s);
        // "aa" is decided on every line: "baa", both long lines and "aa" match, and "bbb" does
        // not. So 4 of 5 are shown and the interrupted-search part of the status disappears.
        model.render();
        QCOMPARE(model.statusLine(), u"Lignes: 5 • Affichées: 4"_s);
    }

    void queriesOnLongLinesSayWhatTheyLeftUnchecked_data()
    {
        QTest::addColumn<QString>("query");
        // fewestUnchecked is only a lower bound, as the count may depend on machine speed; common
        // rows must leave none unchecked.
        QTest::addColumn<int>("fewestUnchecked"); // lines no engine call can decide
        QTest::addColumn<bool>("common"); // decides every line
        QTest::newRow("nested plus") << u"(a+)+$"_s << 1 << false;
        QTest::newRow("stacked dot-star") << u"/(.*a){20}/"_s << 1 << false;
        QTest::newRow("empty lookahead") << u"/(?!(.?){2,}Z)/"_s << 0 << false;
        QTest::newRow("cluster lookahead") << u"/(?!(\\X?){2,}Z)/"_s << 0 << false;
        QTest::newRow("substring") << u"ошибка"_s << 0 << true;
        QTest::newRow("dot-star pair") << u"undefined.*variable"_s << 0 << true;
        QTest::newRow("alternation, nested groups") << u"/(notice|warning): +((\\w+) )+/"_s << 0 << true;
    }

    void queriesOnLongLinesSayWhatTheyLeftUnchecked()
    {
        // A log of PHP lines between lines of 24,000 to 27,000 characters: a
        // query keeps every line it cannot decide in time, and the status
        // counts them; common queries decide every line.
        QFETCH(QString, query);
        QFETCH(int, fewestUnchecked);
        QFETCH(bool, common);
        Environment env;
        QByteArray bytes;
        // Each pass adds a short notice line and then a long line of repeated words: 24,000 bytes
        // for i = 0 up to 26,500 for i = 5, rounded down to whole repetitions. Six pairs plus the
        // final 30,000-'a' line make the 13 lines in the status.
        const QByteArray words = "PHP Warning: Undefined variable $café in /var/www/ошибка.php on line 42 ";
        for (int i = 0; i < 6; ++i) {
            bytes += "[14-Dec-2026 10:00:0" + QByteArray::number(i) + " UTC] PHP Notice:  Undefined variable $x\n";
            bytes += words.repeated((24'000 + i * 500) / words.size()) + '\n';
        }
        bytes += QByteArray(30'000, 'a') + "!\n";
        const QString log = env.writeLog(u"long.log"_s, bytes);
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        model.setQuery(query);
        model.render();
        const StyledText& shown = model.attributedOutput();
        // The expected status is rebuilt from the rendered text's own counts, since the exact
        // number of kept and unchecked lines varies between rows and runs.
        const qsizetype unchecked = shown.unverifiedCount();
        QVERIFY(unchecked >= fewestUnchecked);
        if (common)
            QCOMPARE(unchecked, 0);
        QString status = u"Lignes: 13 • Affichées: "_s + QString::number(shown.lineCount());
        if (unchecked > 0)
            status += u" • Recherche interrompue: "_s + QString::number(unchecked)
                + (unchecked == 1 ? u" ligne non vérifiée"_s : u" lignes non vérifiées"_s);
        QCOMPARE(model.statusLine(), status);
        // The line no call can decide is shown, without highlight.
        if (fewestUnchecked > 0) {
            // Shown lines start with their 1-based number and a tab, so the final line of the file
            // appears as "13\t..." with its newline. None of its runs has a background, so no
            // match is highlighted on it.
            const StyledLine last = shown.line(shown.lineCount() - 1);
            QCOMPARE(last.text, u"13\t"_s + QString(30'000, u'a') + u"!\n"_s);
            QVERIFY(std::none_of(
                last.runs.cbegin(), last.runs.cend(), [](const TextRun& run) { return run.background.isValid(); }));
        }
    }

    void localCountsUseTheLocaleGrouping()
    {
        // The French locale groups 1234 with a separator. The test only asserts that the result
        // differs from "1234" and compares with QLocale's own output, without writing the
        // separator character itself.
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        Environment env;
        // 1234 one-character lines. The status after openPath and after render() must both use the
        // grouped count.
        const QString log = env.writeLog(u"many.log"_s, QByteArray("x\n").repeated(1234));
        LogViewModel& model = env.makeModel();
        model.openPath(log);
        const QString grouped = QLocale().toString(qlonglong(1234));
        QVERIFY(grouped != u"1234"_s);
        QCOMPARE(model.statusLine(), u"Lignes: "_s + grouped);
        model.render();
        QCOMPARE(model.statusLine(), u"Lignes: "_s + grouped + u" • Affichées: "_s + grouped);
        // Puts the previous default locale back so later tests format numbers as before.
        QLocale::setDefault(previous);
    }

    void sharedInstanceIsBuiltOnce()
    {
        // shared() returns the same object on every call, and that object is bound to the
        // process-wide PreferenceStore::standard() rather than to an Environment.
        LogViewModel& first = LogViewModel::shared();
        LogViewModel& second = LogViewModel::shared();
        QCOMPARE(&first, &second);
        QCOMPARE(&first.preferences(), &PreferenceStore::standard());
    }
};

QTEST_GUILESS_MAIN(tst_LogViewModelState)
#include "tst_LogViewModelState.moc"
