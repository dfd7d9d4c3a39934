// Every route that turns bytes into shown lines gives the lines of the plain
// way (QString::fromUtf8, split at the terminators, each line classified on
// its own), unit for unit, whatever characters the text holds.

#include "LogViewModelTestFixture.h"

#include "LocalTailPrefetch.h"
#include "LogRenderer.h"
#include "TextLines.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace LogViewModelTest;

namespace {

enum class Route { open, readAhead, follow, remote };

const char* routeName(Route route)
{
    switch (route) {
    case Route::open:
        return "open";
    case Route::readAhead:
        return "read-ahead";
    case Route::follow:
        return "follow";
    case Route::remote:
        return "remote";
    }
    return "";
}

// Lines followed appear after these.
const QByteArray followSeed = QByteArrayLiteral("seed line\n");

// Texts of the lines the plain way finds in `bytes`.
QStringList plainLines(const QByteArray& bytes)
{
    QStringList lines;
    TextLines::forEachLine(QString::fromUtf8(bytes), [&](QStringView line) { lines.append(line.toString()); });
    return lines;
}

// A deep copy: shares nothing with the line it is made from.
QString detached(const QString& text)
{
    return QString(text.constData(), text.size());
}

} // namespace

Q_DECLARE_METATYPE(Route)

class tst_LogViewModelExactText : public QObject
{
    Q_OBJECT

private slots:
    void linesAreTheFilesText_data();
    void linesAreTheFilesText();
};

void tst_LogViewModelExactText::linesAreTheFilesText_data()
{
    QTest::addColumn<Route>("route");
    QTest::addColumn<QByteArray>("bytes");
    const QList<QPair<const char*, QByteArray>> cases {
        { "accent without terminator", "A\xC3\xA9" },
        { "dotted capital I then a line", "\xC4\xB0\nerror\n" },
        { "dotted capital I, CR LF", "\xC4\xB0\r\nerror\n" },
        { "stamp line ending in an accent", "[13-Dec-2026 10:00:01 UTC] PHP Warning: Caf\xC3\xA9 ABC \xC3\xA9\n" },
        { "Cyrillic capitals",
            "PHP Fatal error: \xD0\x9E\xD0\xA8\xD0\x98\xD0\x91\xD0\x9A\xD0\x90 \xD0\x91\xD0\x90\xD0\x97\xD0\xAB\n"
            "[13-Dec-2026 10:00:02 UTC] \xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2\n" },
        { "Greek capitals with final sigma",
            "PHP Notice: \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x97\xCE\x9C\xCE\x91\xCE\xA3\n" },
        { "titlecase DZ, sharp s, capital sharp s",
            "\xC7\x85 stra\xC3\x9F"
            "e STRA\xE1\xBA\x9E"
            "E Deprecated\n" },
        { "first non-ASCII past column 16", "PHP Warning: something happened here \xC3\x89T\xC3\x89\nnext\n" },
        { "last character non-ASCII", "PHP Error: fin \xF0\x9F\x98\x80\nWARNING \xC3\x89\n" },
        { "invalid bytes between lines", "PHP Notice: \xFF\xFE bad\n\xC4\xB0\xC4\xB0\xC4\xB0\n" },
        { "lone CRs among CR LF", "#1 un\r#2 d\xC3\xA9j\xC3\xA0\r#3 \xD0\x96\r\n#4 avant\rapres\n" },
    };
    for (Route route : { Route::open, Route::readAhead, Route::follow, Route::remote }) {
        for (const auto& [name, bytes] : cases)
            QTest::addRow("%s: %s", routeName(route), name) << route << bytes;
    }
}

void tst_LogViewModelExactText::linesAreTheFilesText()
{
    QFETCH(Route, route);
    QFETCH(QByteArray, bytes);
    Environment env;
    LogViewModel& model = env.makeModel();
    QStringList expected = plainLines(bytes);

    switch (route) {
    case Route::open:
        model.openPath(env.writeLog(u"exact.log"_s, bytes));
        break;
    case Route::readAhead: {
        const QString path = env.writeLog(u"exact.log"_s, bytes);
        model.adoptPrefetchedTail(std::make_unique<LocalTailPrefetch>(path, &LogViewModel::readLocalTail));
        model.openPath(path);
        break;
    }
    case Route::follow: {
        const QString path = env.writeLog(u"exact.log"_s, followSeed);
        model.setFollowTail(true);
        QTest::qWait(0); // the switch is delivered through the event loop
        model.openPath(path);
        QVERIFY(model.isWatchingFile());
        TestSupport::appendFile(path, bytes);
        expected.prepend(u"seed line"_s);
        break;
    }
    case Route::remote:
        model.handleRemoteOutput(QString::fromUtf8(bytes));
        break;
    }
    QTRY_COMPARE(model.lines().size(), expected.size());

    const LogRenderer renderer(model.preferences(), RenderSettings());
    qsizetype index = 0;
    for (const LogLine& line : model.lines()) {
        const QString& text = expected.at(index++);
        // Unit for unit: QString's compare would hide nothing, but a
        // mismatch then names the first unit that differs.
        QCOMPARE(line.text().size(), text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            QCOMPARE(line.text().at(i).unicode(), text.at(i).unicode());
        const LogLine plain(line.number(), detached(text));
        QCOMPARE(line.severity(), plain.severity());
        const StyledLine shown = renderer.renderLine(line);
        const StyledLine plainShown = renderer.renderLine(plain);
        QCOMPARE(shown.text, plainShown.text);
        QCOMPARE(shown.runs, plainShown.runs); // the stamp's colour and bold time among them
    }
}

QTEST_GUILESS_MAIN(tst_LogViewModelExactText)
#include "tst_LogViewModelExactText.moc"
