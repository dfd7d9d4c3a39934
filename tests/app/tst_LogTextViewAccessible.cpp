#include "AppTestFixture.h"
#include "ContentView.h"
#include "ElidedLabel.h"
#include "LogTextView.h"
#include "LogTextViewAccessible.h"
#include "MainToolbar.h"
#include "ShownLogTextView.h"
#include "StatusBar.h"
#include "StyledLineLayout.h"
#include "StyledText.h"

#include <QAccessible>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <QScopeGuard>
#include <QToolButton>

#include <cstdlib>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

StyledLine plainLine(qsizetype number, const QString& text)
{
    StyledLine line;
    line.text = QString::number(number) + u'\t' + text + u'\n';
    return line;
}

StyledText textOf(const QStringList& bodies)
{
    std::vector<StyledLine> lines;
    for (qsizetype i = 0; i < bodies.size(); ++i)
        lines.push_back(plainLine(i + 1, bodies[i]));
    return StyledText(13, true).appended(std::move(lines));
}

// Accents, Cyrillic, a dotted capital I, emoji with a skin tone (two surrogate
// pairs, one cluster), a combining accent and a TAB inside the text.
const QStringList mixedBodies = {
    u"PHP Warning: café crème déjà"_s,
    u"PHP Notice: Привет мир"_s,
    u"İstanbul İİ"_s,
    u"ok 👍🏽 fin"_s,
    u"e\u0301t\u00e9\tcolonne"_s,
    u"[13-Dec-2025 09:00:01 UTC] PHP Fatal error: plain ASCII"_s,
};

struct ShownView : ShownLogTextView
{
    using ShownLogTextView::ShownLogTextView;

    QAccessibleInterface* accessible() { return QAccessible::queryAccessibleInterface(&view); }
    QAccessibleTextInterface* text() { return accessible()->textInterface(); }
};

void sendMouse(QWidget* target, QEvent::Type type, QPointF point, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, point, target->mapToGlobal(point), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

void drag(QWidget* target, QPointF from, QPointF to)
{
    sendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(target, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(target, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// The middle of the first row of a line, at the left edge of the text.
QPointF lineStart(LogTextView& view, qsizetype line)
{
    const QRect box = view.lineRect(line);
    return { 1.0, box.top() + QFontMetricsF(view.font()).height() / 2 };
}

// The offset where each line of `text` starts, when the whole text is read.
std::vector<int> lineOffsets(const StyledText& text)
{
    std::vector<int> offsets;
    int offset = 0;
    for (qsizetype i = 0; i < text.lineCount(); ++i) {
        offsets.push_back(offset);
        offset += static_cast<int>(text.line(i).text.size());
    }
    offsets.push_back(offset);
    return offsets;
}

// What the platform's bridge is told about one object, while recording.
struct RecordedEvent
{
    QAccessible::Event type;
    int cursor = -1;
    int selectionStart = -1;
    int selectionEnd = -1;
};
QObject* recordedObject = nullptr;
std::vector<RecordedEvent> recordedEvents;

void recordEvent(QAccessibleEvent* event)
{
    if (event->object() != recordedObject)
        return;
    RecordedEvent recorded { event->type() };
    if (event->type() == QAccessible::TextCaretMoved)
        recorded.cursor = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    if (event->type() == QAccessible::TextSelectionChanged) {
        const auto* selection = static_cast<QAccessibleTextSelectionEvent*>(event);
        recorded.selectionStart = selection->selectionStart();
        recorded.selectionEnd = selection->selectionEnd();
    }
    recordedEvents.push_back(recorded);
}

// Records the accessibility events of `object` until the result goes.
[[nodiscard]] auto recordEventsOf(QObject* object)
{
    recordedObject = object;
    QAccessible::installUpdateHandler(recordEvent);
    return qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        recordedEvents.clear();
    });
}

// The events recorded since the last call, forgotten.
std::vector<RecordedEvent> takeEvents()
{
    return std::exchange(recordedEvents, {});
}

bool hasEvent(const std::vector<RecordedEvent>& events, QAccessible::Event type, int cursor = -1)
{
    return std::any_of(events.cbegin(), events.cend(),
        [&](const RecordedEvent& event) { return event.type == type && (cursor < 0 || event.cursor == cursor); });
}

// `body` repeated to `length` characters.
QString repeated(const QString& body, int length)
{
    QString text;
    while (text.size() < length)
        text += body;
    text.truncate(length);
    return text;
}

// The rows of `read` by line, walked from the start: where each starts.
std::vector<int> rowStartsRead(QAccessibleTextInterface* read)
{
    std::vector<int> starts;
    int start = -1;
    int end = -1;
    for (int at = 0; at < read->characterCount(); at = end) {
        read->textAtOffset(at, QAccessible::LineBoundary, &start, &end);
        if (start != at || end <= at)
            return starts; // no row starts here: the list comes out short
        starts.push_back(start);
    }
    return starts;
}

// A screen reader's side of the AT-SPI bus: calls to this process's own
// accessibility bridge, answered while the event loop runs.
class BusReader
{
public:
    // False where no bridge reached a bus (offscreen).
    bool connect()
    {
        if (QGuiApplication::platformName() == u"offscreen"_s
            || !QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000))
            return false;
        // The connection that the platform's bridge made, by its name.
        const QDBusConnection bridge(u"a11y"_s);
        if (!QTest::qWaitFor([&bridge] { return bridge.isConnected(); }, 5000))
            return false;
        m_service = bridge.baseService();
        const QDBusMessage address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s));
        if (address.arguments().isEmpty())
            return false;
        m_reader = QDBusConnection::connectToBus(address.arguments().constFirst().toString(), u"reader"_s);
        return m_reader.isConnected();
    }
    ~BusReader() { QDBusConnection::disconnectFromBus(u"reader"_s); }

    QList<QVariant> call(
        QObject* object, const QString& interface, const QString& method, const QVariantList& arguments)
    {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
        const QString path = u"/org/a11y/atspi/accessible/"_s + QString::number(QAccessible::uniqueId(accessible));
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = m_reader.asyncCall(message, 5000);
        if (!QTest::qWaitFor([&pending] { return pending.isFinished(); }, 6000) || pending.isError()) {
            qWarning() << method << "failed:" << pending.error();
            return {};
        }
        return pending.reply().arguments();
    }
    QVariant property(QObject* object, const QString& interface, const QString& name)
    {
        const QList<QVariant> reply = call(object, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, { interface, name });
        return reply.isEmpty() ? QVariant() : qvariant_cast<QDBusVariant>(reply.constFirst()).variant();
    }

private:
    QString m_service;
    QDBusConnection m_reader { QString() };
};

} // namespace

class TestLogTextViewAccessible : public QObject
{
    Q_OBJECT

private slots:
    void readsAsANamedReadOnlyText();
    void readsTheShownLinesInUtf16Units();
    void readsAsAReadOnlyPlainTextEditDoes();
    void boundariesFollowLinesWordsAndClusters_data();
    void boundariesFollowLinesWordsAndClusters();
    void linesAreTheRowsOnScreenAsInAPlainTextEdit_data();
    void linesAreTheRowsOnScreenAsInAPlainTextEdit();
    void aGiantLineReadsRowByRow();
    void selectionAndCaretFollowMouseAndKeys();
    void selectionAndCaretSetByAssistiveTechnology();
    void pointAndCharacterBoxAgree_data();
    void pointAndCharacterBoxAgree();
    void millionLinesAnswerFromAWindow();
    void caretAndSelectionStayTrueWhereverTheViewScrolls_data();
    void caretAndSelectionStayTrueWhereverTheViewScrolls();
    void changesReachAssistiveTechnologyAsTheyHappen();
    void eventsKeepAFollowerTrue_data();
    void eventsKeepAFollowerTrue();
    void busReadsTheCaretAndSelectionAfterAScroll();
    void busTogglesEverySwitch();
    void statusBarTextsReadAsLabels();
    void mainWindowReadsAnOpenedLog();
};

void TestLogTextViewAccessible::readsAsANamedReadOnlyText()
{
    ShownView shown;
    shown.show(textOf(mixedBodies));
    QAccessibleInterface* accessible = shown.accessible();
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QCOMPARE(accessible->text(QAccessible::Name), u"Journal"_s);
    const QAccessible::State state = accessible->state();
    QVERIFY(state.readOnly);
    QVERIFY(!state.editable);
    QVERIFY(state.multiLine);
    QVERIFY(state.selectableText);
    QVERIFY(state.focusable);
    QVERIFY(accessible->textInterface());
    QCOMPARE(accessible->rect(), QRect(shown.view.mapToGlobal(QPoint(0, 0)), shown.view.size()));

    shown.view.setFocus();
    QTRY_VERIFY(shown.accessible()->state().focused);
}

void TestLogTextViewAccessible::readsTheShownLinesInUtf16Units()
{
    ShownView shown;
    const StyledText text = textOf(mixedBodies);
    shown.show(text);
    QAccessibleTextInterface* read = shown.text();

    // A small log is read whole, each line as "number TAB text LF".
    QCOMPARE(read->characterCount(), static_cast<int>(text.toPlainText().size()));
    QCOMPARE(read->text(0, read->characterCount()), text.toPlainText());
    QCOMPARE(read->text(0, -1), text.toPlainText());

    // Every line is where its UTF-16 length puts it.
    const std::vector<int> offsets = lineOffsets(text);
    for (qsizetype i = 0; i < text.lineCount(); ++i) {
        const auto at = static_cast<size_t>(i);
        QCOMPARE(read->text(offsets[at], offsets[at + 1]), text.line(i).text);
    }
    const int emoji = offsets[3] + static_cast<int>(text.line(3).text.indexOf(u"👍"_s));
    QCOMPARE(read->text(emoji, emoji + 4), u"👍🏽"_s);
    QCOMPARE(read->text(emoji + 4, emoji + 8), u" fin"_s);

    // Out of range asks are clamped, never past the text.
    QCOMPARE(read->text(-5, 2), u"1\t"_s);
    QCOMPARE(read->text(read->characterCount() - 1, read->characterCount() + 10), u"\n"_s);
    QCOMPARE(read->text(5, 3), QString());

    // Characters that the view draws as U+FFFD read as drawn, one for one.
    const StyledText odd = textOf({ u"nul\u0000here"_s, u"sep\u2028x\uFDD0y"_s });
    shown.show(odd);
    QCOMPARE(read->characterCount(), static_cast<int>(odd.toPlainText().size()));
    QCOMPARE(read->text(0, -1), u"1\tnul\uFFFDhere\n2\tsep\uFFFDx\uFFFDy\n"_s);

    // An empty log has no text, and no caret beyond it.
    shown.show(StyledText(13, true));
    QCOMPARE(read->characterCount(), 0);
    QCOMPARE(read->text(0, -1), QString());
    QCOMPARE(read->cursorPosition(), 0);
    QCOMPARE(read->selectionCount(), 0);
}

// Side by side with a read-only QPlainTextEdit holding the same text: the same
// characters, lines and clusters at every offset.
void TestLogTextViewAccessible::readsAsAReadOnlyPlainTextEditDoes()
{
    ShownView shown;
    const StyledText text = textOf(mixedBodies);
    shown.show(text);
    QPlainTextEdit reference;
    reference.setReadOnly(true);
    reference.setPlainText(text.toPlainText());
    reference.resize(2000, 300);
    reference.setLineWrapMode(QPlainTextEdit::NoWrap);
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));

    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(&reference);
    QCOMPARE(shown.accessible()->role(), reader->role());
    QCOMPARE(shown.accessible()->state().readOnly, reader->state().readOnly);
    QCOMPARE(shown.accessible()->state().multiLine, reader->state().multiLine);
    QCOMPARE(shown.accessible()->state().selectableText, reader->state().selectableText);
    QAccessibleTextInterface* ours = shown.text();
    QAccessibleTextInterface* theirs = reader->textInterface();
    QVERIFY(theirs);
    QCOMPARE(ours->characterCount(), theirs->characterCount());
    QCOMPARE(ours->text(0, ours->characterCount()), theirs->text(0, theirs->characterCount()));
    // At the start of each cluster (inside one, the reference answers with half a surrogate pair).
    const QString whole = ours->text(0, -1);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, whole);
    for (qsizetype at = 0; at >= 0 && at < whole.size(); at = clusters.toNextBoundary()) {
        const auto offset = static_cast<int>(at);
        int ourStart = 0;
        int ourEnd = 0;
        int theirStart = 0;
        int theirEnd = 0;
        QCOMPARE(ours->textAtOffset(offset, QAccessible::CharBoundary, &ourStart, &ourEnd),
            theirs->textAtOffset(offset, QAccessible::CharBoundary, &theirStart, &theirEnd));
        QCOMPARE(ourStart, theirStart);
        QCOMPARE(ourEnd, theirEnd);
    }
}

void TestLogTextViewAccessible::boundariesFollowLinesWordsAndClusters_data()
{
    QTest::addColumn<QString>("at"); // the text of a line that holds the offset...
    QTest::addColumn<int>("shift"); // ...this many units into it
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("after");

    QTest::newRow("line in the middle") << u"2\tPHP Notice: Привет мир\n"_s << 10 << int(QAccessible::LineBoundary)
                                        << u"1\tPHP Warning: café crème déjà\n"_s << u"2\tPHP Notice: Привет мир\n"_s
                                        << u"3\tİstanbul İİ\n"_s;
    QTest::newRow("line at its line feed")
        << u"3\tİstanbul İİ\n"_s << 13 << int(QAccessible::ParagraphBoundary) << u"2\tPHP Notice: Привет мир\n"_s
        << u"3\tİstanbul İİ\n"_s << u"4\tok 👍🏽 fin\n"_s;
    QTest::newRow("first line") << u"1\tPHP Warning: café crème déjà\n"_s << 0 << int(QAccessible::LineBoundary)
                                << QString() << u"1\tPHP Warning: café crème déjà\n"_s
                                << u"2\tPHP Notice: Привет мир\n"_s;
    QTest::newRow("Cyrillic word") << u"2\tPHP Notice: Привет мир\n"_s << 16 << int(QAccessible::WordBoundary) << u" "_s
                                   << u"Привет"_s << u" "_s;
    QTest::newRow("accented word") << u"1\tPHP Warning: café crème déjà\n"_s << 17 << int(QAccessible::WordBoundary)
                                   << u" "_s << u"café"_s << u" "_s;
    QTest::newRow("emoji cluster") << u"4\tok 👍🏽 fin\n"_s << 5 << int(QAccessible::CharBoundary) << u" "_s
                                   << u"👍🏽"_s << u" "_s;
    QTest::newRow("inside the cluster") << u"4\tok 👍🏽 fin\n"_s << 7 << int(QAccessible::CharBoundary) << u" "_s
                                        << u"👍🏽"_s << u" "_s;
    QTest::newRow("combining accent") << u"5\te\u0301t\u00e9\tcolonne\n"_s << 2 << int(QAccessible::CharBoundary)
                                      << u"\t"_s << u"e\u0301"_s << u"t"_s;
    QTest::newRow("dotted capital I") << u"3\tİstanbul İİ\n"_s << 12 << int(QAccessible::CharBoundary) << u"İ"_s
                                      << u"İ"_s << u"\n"_s;
}

void TestLogTextViewAccessible::boundariesFollowLinesWordsAndClusters()
{
    QFETCH(QString, at);
    QFETCH(int, shift);
    QFETCH(int, boundary);
    QFETCH(QString, before);
    QFETCH(QString, current);
    QFETCH(QString, after);

    ShownView shown;
    const StyledText text = textOf(mixedBodies);
    shown.show(text);
    QAccessibleTextInterface* read = shown.text();
    const QString whole = read->text(0, -1);
    const int lineOffset = static_cast<int>(whole.indexOf(at));
    QVERIFY(lineOffset >= 0);
    const int offset = lineOffset + shift;
    const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);

    // Each answer's offsets hold exactly the text it gives.
    int start = -1;
    int end = -1;
    QCOMPARE(read->textAtOffset(offset, type, &start, &end), current);
    QVERIFY(start <= offset && offset < end);
    QCOMPARE(whole.mid(start, end - start), current);
    QCOMPARE(read->textBeforeOffset(offset, type, &start, &end), before);
    if (!before.isEmpty())
        QCOMPARE(whole.mid(start, end - start), before);
    QCOMPARE(read->textAfterOffset(offset, type, &start, &end), after);
    if (!after.isEmpty())
        QCOMPARE(whole.mid(start, end - start), after);
}

void TestLogTextViewAccessible::linesAreTheRowsOnScreenAsInAPlainTextEdit_data()
{
    QTest::addColumn<QString>("body"); // repeated to make the long line...
    QTest::addColumn<int>("length"); // ...of this many characters
    QTest::addColumn<bool>("wrapped");
    const QString words = u"PHP Warning: Undefined index id in /var/www/site.php on line 12 "_s;
    QTest::newRow("words") << words << 3500 << true;
    QTest::newRow("accents, Cyrillic, İ, emoji in words")
        << u"état Жук İstanbul 👍🏽 e\u0301t\u00e9 🇫🇷 naïve "_s << 3500 << true;
    QTest::newRow("Cyrillic without a blank") << u"ЖукЖабаЁж"_s << 2000 << true;
    QTest::newRow("a TAB now and then") << u"key=value\tother=thing; "_s << 3000 << true;
    QTest::newRow("unwrapped: a row is a whole line") << words << 3500 << false;
}

// Side by side with a read-only QPlainTextEdit of the same font, tab stops
// and width of text: a line read by a screen reader is a row on screen, the
// line number in the row where it is drawn.
void TestLogTextViewAccessible::linesAreTheRowsOnScreenAsInAPlainTextEdit()
{
    QFETCH(QString, body);
    QFETCH(int, length);
    QFETCH(bool, wrapped);
    const StyledText text = textOf({ u"PHP Notice: avant"_s, repeated(body, length), u"PHP Notice: après"_s });
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(text, wrapped);

    QPlainTextEdit reference;
    reference.setReadOnly(true);
    reference.setFont(view.font());
    reference.setTabStopDistance(28.0 * view.logicalDpiX() / 72.0);
    reference.setLineWrapMode(wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    reference.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reference.setPlainText(text.toPlainText().chopped(1));
    reference.resize(view.size());
    reference.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reference));
    // Its blocks are laid out as they come into sight: all of them, now.
    auto* layout = qobject_cast<QPlainTextDocumentLayout*>(reference.document()->documentLayout());
    const auto laidOut = [&reference, layout] {
        const QTextBlock first = reference.document()->firstBlock();
        layout->ensureBlockLayout(first);
        return first.layout();
    };
    if (wrapped) {
        const qreal wrapWidth
            = view.viewport()->width() - 2 * (LogTextView::horizontalInset + LogTextView::lineFragmentPadding);
        const auto rowWidth = [&laidOut] { return laidOut()->lineAt(0).width(); };
        reference.resize(reference.width() + qRound(wrapWidth - rowWidth()), reference.height());
        QTRY_COMPARE(rowWidth(), wrapWidth);
    }
    std::vector<int> referenceStarts;
    for (QTextBlock block = reference.document()->firstBlock(); block.isValid(); block = block.next()) {
        layout->ensureBlockLayout(block);
        for (int row = 0; row < block.layout()->lineCount(); ++row)
            referenceStarts.push_back(block.position() + block.layout()->lineAt(row).textStart());
    }

    QAccessibleTextInterface* read = shown.text();
    QAccessibleTextInterface* theirs = QAccessible::queryAccessibleInterface(&reference)->textInterface();
    const QString whole = read->text(0, -1);
    QCOMPARE(whole, text.toPlainText());
    // The rows follow one another, each where the reference starts one.
    const std::vector<int> starts = rowStartsRead(read);
    QCOMPARE(starts, referenceStarts);
    QCOMPARE(starts.size() > 20, wrapped);

    int start = -1;
    int end = -1;
    for (size_t row = 0; row < starts.size(); ++row) {
        const int rowStart = starts[row];
        const int rowEnd = row + 1 < starts.size() ? starts[row + 1] : read->characterCount();
        const QString rowText = whole.mid(rowStart, rowEnd - rowStart);
        // The reference leaves out the blank that ends a row and the line feed.
        const QString theirText = theirs->textAtOffset(rowStart, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(start, rowStart);
        QVERIFY2(
            rowText.startsWith(theirText) && rowText.mid(theirText.size()).trimmed().isEmpty(), qPrintable(rowText));
        // Every offset of the row reads that row, and the rows on either side.
        for (int offset = rowStart; offset < rowEnd; ++offset) {
            QCOMPARE(read->textAtOffset(offset, QAccessible::LineBoundary, &start, &end), rowText);
            QCOMPARE(start, rowStart);
            QCOMPARE(end, rowEnd);
        }
        const int middle = (rowStart + rowEnd) / 2;
        const QString before = read->textBeforeOffset(middle, QAccessible::LineBoundary, &start, &end);
        QCOMPARE(before, row > 0 ? whole.mid(starts[row - 1], rowStart - starts[row - 1]) : QString());
        if (row > 0)
            QCOMPARE(end, rowStart);
        const QString after = read->textAfterOffset(middle, QAccessible::LineBoundary, &start, &end);
        if (row + 1 < starts.size()) {
            QCOMPARE(start, rowEnd);
            QCOMPARE(after, read->textAtOffset(rowEnd, QAccessible::LineBoundary, &start, &end));
        } else {
            QCOMPARE(after, QString());
        }
    }
    // The long line's number is read in its first row, where it is drawn;
    // a paragraph is still the whole line.
    const int longLine = static_cast<int>(text.line(0).text.size());
    QVERIFY(read->textAtOffset(longLine, QAccessible::LineBoundary, &start, &end).startsWith(u"2\t"_s));
    QVERIFY(!read->textAfterOffset(longLine, QAccessible::LineBoundary, &start, &end).startsWith(u"2\t"_s));
    QCOMPARE(read->textAtOffset(longLine + 1000, QAccessible::ParagraphBoundary, &start, &end), text.line(1).text);
}

// A line of two million characters, wrapped: a row reads as a row, and only
// the part of the line around it is laid out.
void TestLogTextViewAccessible::aGiantLineReadsRowByRow()
{
    const QString giant
        = repeated(u"PHP Warning: café İstanbul Привет 👍🏽 in /var/www/site.php "_s, 2'000'000);
    const StyledText text = textOf({ u"PHP Notice: avant"_s, giant, u"PHP Notice: après"_s });
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(text);
    QAccessibleTextInterface* read = shown.text();
    const qint64 laidOut = view.laidOutCharacters();

    const int lineStart = static_cast<int>(text.line(0).text.size());
    int start = -1;
    int end = -1;
    for (const int column : { 2, 1'000'003, 1'999'990 }) {
        const int offset = lineStart + column;
        const QString row = read->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        QVERIFY2(start <= offset && offset < end && row.size() < 200, qPrintable(QString::number(row.size())));
        QCOMPARE(row, text.line(1).text.mid(start - lineStart, end - start));
        int beforeStart = -1;
        int beforeEnd = -1;
        read->textBeforeOffset(offset, QAccessible::LineBoundary, &beforeStart, &beforeEnd);
        QCOMPARE(beforeEnd, start);
        int afterStart = -1;
        int afterEnd = -1;
        const QString after = read->textAfterOffset(offset, QAccessible::LineBoundary, &afterStart, &afterEnd);
        QCOMPARE(afterStart, end);
        QVERIFY(after.size() < 200);
    }
    QVERIFY(view.laidOutCharacters() - laidOut < 16 * StyledLineLayout::pieceLength);
}

void TestLogTextViewAccessible::selectionAndCaretFollowMouseAndKeys()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = textOf(mixedBodies);
    shown.show(text);
    QAccessibleTextInterface* read = shown.text();
    const std::vector<int> offsets = lineOffsets(text);

    // A new text puts the caret at the start of its last line, which is in
    // sight and reads as that line (its first row, wrapped at this width),
    // with nothing selected.
    QCOMPARE(read->cursorPosition(), offsets[5]);
    QCOMPARE(read->selectionCount(), 0);
    int start = -1;
    int end = -1;
    QCOMPARE(
        read->textAtOffset(read->cursorPosition(), QAccessible::ParagraphBoundary, &start, &end), text.line(5).text);
    const QString row = read->textAtOffset(read->cursorPosition(), QAccessible::LineBoundary, &start, &end);
    QVERIFY(text.line(5).text.startsWith(row));
    QCOMPARE(start, offsets[5]);

    // A mouse drag from the start of the second line to the start of the fourth.
    drag(view.viewport(), lineStart(view, 1), lineStart(view, 3));
    QCOMPARE(read->selectionCount(), 1);
    read->selection(0, &start, &end);
    QCOMPARE(start, offsets[1]);
    QCOMPARE(end, offsets[3]);
    QCOMPARE(read->text(start, end), view.selectedText());
    QCOMPARE(read->cursorPosition(), offsets[3]);

    // Shift+Right over "4", TAB, "o", "k", " " and the emoji with its skin
    // tone: one user-perceived character of four units.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    read->selection(0, &start, &end);
    QCOMPARE(read->text(start, end), view.selectedText());
    QVERIFY(view.selectedText().endsWith(u"4\tok 👍🏽"_s));
    QCOMPARE(read->cursorPosition(), offsets[3] + 9);
    QCOMPARE(end, read->cursorPosition());

    // Select all: the whole text, the caret at its end.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    read->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, read->characterCount());
    QCOMPARE(read->cursorPosition(), read->characterCount());
}

void TestLogTextViewAccessible::selectionAndCaretSetByAssistiveTechnology()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = textOf(mixedBodies);
    shown.show(text);
    QAccessibleTextInterface* read = shown.text();
    const std::vector<int> offsets = lineOffsets(text);

    read->setSelection(0, offsets[1] + 2, offsets[1] + 5);
    QCOMPARE(view.selectedText(), u"PHP"_s);
    QCOMPARE(read->cursorPosition(), offsets[1] + 5);

    // Backwards: the caret at the start, the selection the same characters.
    read->setSelection(0, offsets[2], offsets[1] + 2);
    QCOMPARE(view.selectedText(), text.line(1).text.mid(2));
    QCOMPARE(read->cursorPosition(), offsets[1] + 2);

    read->removeSelection(0);
    QVERIFY(!view.hasSelection());
    QCOMPARE(read->cursorPosition(), offsets[1] + 2);

    // Offsets inside a character select all of it.
    const int emoji = offsets[3] + static_cast<int>(text.line(3).text.indexOf(u"👍"_s));
    read->setSelection(0, emoji + 1, emoji + 3);
    QCOMPARE(view.selectedText(), u"👍🏽"_s);
    read->setSelection(0, offsets[4] + 3, offsets[4] + 2);
    QCOMPARE(view.selectedText(), u"e\u0301"_s);
    read->setCursorPosition(emoji + 2);
    QCOMPARE(read->cursorPosition(), emoji);

    read->setCursorPosition(offsets[4]);
    QCOMPARE(view.cursorPosition(), (TextPosition { 4, 0 }));
    QCOMPARE(read->selectionCount(), 0);
    read->addSelection(offsets[0], offsets[6]);
    QCOMPARE(view.selectedText(), text.toPlainText());
}

void TestLogTextViewAccessible::pointAndCharacterBoxAgree_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("wrapped") << true;
    QTest::newRow("unwrapped") << false;
}

void TestLogTextViewAccessible::pointAndCharacterBoxAgree()
{
    QFETCH(bool, wrapped);
    ShownView shown(QSize(260, 300));
    const StyledText text = textOf(mixedBodies);
    shown.show(text, wrapped);
    QAccessibleTextInterface* read = shown.text();
    const QString whole = read->text(0, -1);
    const QRect viewport(shown.view.viewport()->mapToGlobal(QPoint(0, 0)), shown.view.viewport()->size());

    int checked = 0;
    for (int offset = 0; offset < read->characterCount(); ++offset) {
        const QChar character = whole[offset];
        // A cluster is found by its first unit.
        if (character.isLowSurrogate() || character.category() == QChar::Mark_NonSpacing
            || whole.mid(offset, 2) == u"\U0001F3FD"_s)
            continue;
        const QRect box = read->characterRect(offset);
        if (!viewport.contains(box))
            continue; // past the right edge, unwrapped
        QVERIFY2(!box.isEmpty(), qPrintable(QString::number(offset)));
        const QPoint inside(box.left() + box.width() / 4, box.center().y());
        QCOMPARE(read->offsetAtPoint(inside), offset);
        ++checked;
    }
    QVERIFY(checked > 100);

    // Boxes follow the text: a later character of a row lies right of an earlier one.
    const int cafe = static_cast<int>(whole.indexOf(u"café"_s));
    QVERIFY(read->characterRect(cafe + 3).left() > read->characterRect(cafe).left());
    QCOMPARE(read->characterRect(cafe + 3).top(), read->characterRect(cafe).top());
    // Outside the view, or past the text, there is no character.
    QCOMPARE(read->offsetAtPoint(viewport.topLeft() - QPoint(5, 5)), -1);
    QVERIFY(read->characterRect(read->characterCount()).isEmpty());
}

void TestLogTextViewAccessible::millionLinesAnswerFromAWindow()
{
    // A million lines; those far from where the view looks share one string.
    constexpr qsizetype total = 1'000'000;
    constexpr qsizetype middle = 500'000;
    const QString shared = u"7\tPHP Notice: ligne partagée\n"_s;
    const auto distinct = [](qsizetype index) { return std::abs(index - middle) < 400 || index >= total - 400; };
    std::vector<StyledLine> lines(static_cast<size_t>(total));
    for (qsizetype i = 0; i < total; ++i) {
        if (distinct(i))
            lines[static_cast<size_t>(i)] = plainLine(i + 1, u"PHP Warning: ligne n° "_s + QString::number(i + 1));
        else
            lines[static_cast<size_t>(i)].text = shared;
    }
    const StyledText text = StyledText(13, true).appended(std::move(lines));

    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(text);
    const auto* accessible = static_cast<LogTextViewAccessible*>(shown.accessible());
    QAccessibleTextInterface* read = shown.text();

    const auto checkWindow = [&] {
        const std::vector<LogTextViewAccessible::LineSpan> spans = accessible->lineSpans();
        // The lines in sight and a block of lines on each side, no more.
        const auto sight = std::find_if(spans.cbegin(), spans.cend(), [&](const LogTextViewAccessible::LineSpan& span) {
            return span.first <= view.firstLineInView() && view.lastLineInView() < span.end;
        });
        QVERIFY(sight != spans.cend());
        QVERIFY(sight->first <= view.firstLineInView() - LogTextViewAccessible::windowBlock || sight->first == 0);
        QVERIFY(sight->end >= view.lastLineInView() + LogTextViewAccessible::windowBlock || sight->end == total);
        QVERIFY(sight->end - sight->first
            <= view.lastLineInView() - view.firstLineInView() + 4 * LogTextViewAccessible::windowBlock);
        QString expected;
        for (const LogTextViewAccessible::LineSpan& span : spans) {
            QVERIFY(span.end - span.first <= 4 * LogTextViewAccessible::windowBlock);
            for (qsizetype i = span.first; i < span.end; ++i)
                expected += text.line(i).text;
        }
        QCOMPARE(read->characterCount(), static_cast<int>(expected.size()));
        QCOMPARE(read->text(0, -1), expected);
    };

    // At the end, where a new text shows: the caret at the start of the last line.
    checkWindow();
    QCOMPARE(accessible->lineSpans().back().end, total);
    QCOMPARE(read->cursorPosition(), read->characterCount() - static_cast<int>(text.line(total - 1).text.size()));
    int start = -1;
    int end = -1;
    QCOMPARE(
        read->textAtOffset(read->cursorPosition(), QAccessible::LineBoundary, &start, &end), text.line(total - 1).text);

    // Everything selected: the selection covers the whole window.
    view.selectAll();
    read->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, read->characterCount());

    QCOMPARE(read->cursorPosition(), read->characterCount());

    // In the middle: the window moved with the view, and still holds both
    // ends of the selection: it is still all of the window.
    view.showPosition({ middle, 0 });
    QVERIFY(view.firstLineInView() <= middle && view.lastLineInView() >= middle);
    checkWindow();
    read->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, read->characterCount());
    QCOMPARE(read->cursorPosition(), read->characterCount());

    // The line under a point in the middle of the log.
    const QPoint point = view.viewport()->mapToGlobal(lineStart(view, middle + 2).toPoint());
    const int offset = read->offsetAtPoint(point);
    QCOMPARE(read->textAtOffset(offset, QAccessible::LineBoundary, &start, &end), text.line(middle + 2).text);
    QVERIFY(view.laidOutCharacters() < 200'000);
}

void TestLogTextViewAccessible::caretAndSelectionStayTrueWhereverTheViewScrolls_data()
{
    using Scroll = std::function<void(LogTextView&)>;
    QTest::addColumn<qsizetype>("fromLine"); // a drag from the start of this line...
    QTest::addColumn<qsizetype>("toLine"); // ...to the start of this one
    QTest::addColumn<Scroll>("scroll");
    QTest::newRow("lines 3 to 5, then Ctrl+End")
        << qsizetype(2) << qsizetype(5)
        << Scroll([](LogTextView& view) { QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); });
    QTest::newRow("lines 3 to 5, then the scroller to the middle")
        << qsizetype(2) << qsizetype(5) << Scroll([](LogTextView& view) {
               view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
           });
    QTest::newRow("lines 5 to 3, backwards, then Ctrl+End")
        << qsizetype(5) << qsizetype(2)
        << Scroll([](LogTextView& view) { QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier); });
    QTest::newRow("near the end, then Ctrl+Home")
        << qsizetype(-4) << qsizetype(-2)
        << Scroll([](LogTextView& view) { QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier); });
}

// Selected with the mouse, then scrolled far away: the caret and the
// selection read through the interface are still those the view holds.
void TestLogTextViewAccessible::caretAndSelectionStayTrueWhereverTheViewScrolls()
{
    QFETCH(qsizetype, fromLine);
    QFETCH(qsizetype, toLine);
    QFETCH(std::function<void(LogTextView&)>, scroll);
    QStringList bodies;
    for (int i = 0; i < 5000; ++i)
        bodies.append(
            u"PHP Notice: ligne "_s + QString::number(i + 1) + (i % 7 == 0 ? u" café 👍🏽"_s : QString()));
    const StyledText text = textOf(bodies);
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(text);
    const auto line = [&](qsizetype index) { return index < 0 ? text.lineCount() + index : index; };
    if (line(fromLine) < 100)
        QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    drag(view.viewport(), lineStart(view, line(fromLine)), lineStart(view, line(toLine)));
    const QString selected = view.selectedText();
    QCOMPARE(selected.count(u'\n'), std::abs(line(toLine) - line(fromLine)));

    scroll(view);
    QVERIFY(std::abs(view.firstLineInView() - line(toLine)) > 1000);
    QCOMPARE(view.selectedText(), selected);
    QAccessibleTextInterface* read = shown.text();
    QCOMPARE(read->selectionCount(), 1);
    int start = -1;
    int end = -1;
    read->selection(0, &start, &end);
    QCOMPARE(read->text(start, end), selected);
    // The caret's line is the line the caret is on, and the caret is where the view has it.
    const int caret = read->cursorPosition();
    QCOMPARE(caret, line(toLine) > line(fromLine) ? end : start);
    QCOMPARE(read->textAtOffset(caret, QAccessible::LineBoundary, &start, &end), text.line(line(toLine)).text);
    QCOMPARE(start, caret);
    // The lines in sight read too.
    const QPoint inSight = view.viewport()->mapToGlobal(lineStart(view, view.firstLineInView() + 1).toPoint());
    QCOMPARE(read->textAtOffset(read->offsetAtPoint(inSight), QAccessible::LineBoundary, &start, &end),
        text.line(view.firstLineInView() + 1).text);
}

void TestLogTextViewAccessible::changesReachAssistiveTechnologyAsTheyHappen()
{
    QStringList bodies;
    for (int i = 0; i < 6 * LogTextViewAccessible::windowBlock; ++i)
        bodies.append(u"PHP Notice: ligne "_s + QString::number(i + 1));
    const StyledText text = textOf(bodies);
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(text);
    const auto* accessible = static_cast<LogTextViewAccessible*>(shown.accessible());
    QAccessibleTextInterface* read = shown.text();

    // Only a platform whose accessibility bridge reached its bus listens (X11
    // with an AT-SPI bus, not offscreen); the bridge connects asynchronously.
    const bool listened = QGuiApplication::platformName() != u"offscreen"_s
        && QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
    if (!listened)
        QSKIP("no accessibility bridge on this platform; this test runs again on X11");
    const auto restore = recordEventsOf(&view);
    QVERIFY(accessible->lineSpans().front().first > 0);

    // Ctrl+Home scrolls to the top: the window follows, and says so.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.firstLineInView(), 0);
    QVERIFY(hasEvent(takeEvents(), QAccessible::TextUpdated));
    QCOMPARE(accessible->lineSpans().front().first, 0);

    // A press and a drag move the caret while the button is still down.
    const std::vector<int> offsets = lineOffsets(text);
    sendMouse(view.viewport(), QEvent::MouseButtonPress, lineStart(view, 1), Qt::LeftButton);
    QVERIFY(hasEvent(takeEvents(), QAccessible::TextCaretMoved, offsets[1]));
    sendMouse(view.viewport(), QEvent::MouseMove, lineStart(view, 3), Qt::LeftButton);
    const std::vector<RecordedEvent> dragged = takeEvents();
    QVERIFY(hasEvent(dragged, QAccessible::TextCaretMoved, offsets[3]));
    QVERIFY(hasEvent(dragged, QAccessible::TextSelectionChanged));
    sendMouse(view.viewport(), QEvent::MouseButtonRelease, lineStart(view, 3), Qt::NoButton);
    takeEvents();

    // A row down with the arrow key scrolls and moves no caret.
    QTest::keyClick(&view, Qt::Key_Down);
    QVERIFY(!hasEvent(takeEvents(), QAccessible::TextCaretMoved));

    // A line added to the log while it shows its end comes as an insertion;
    // the selection stays where it was.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    takeEvents();
    const int before = read->characterCount();
    const StyledLine added = plainLine(text.lineCount() + 1, u"PHP Warning: ajoutée"_s);
    shown.show(text.appended({ added }));
    const std::vector<RecordedEvent> followed = takeEvents();
    QVERIFY(hasEvent(followed, QAccessible::TextInserted));
    QVERIFY(!hasEvent(followed, QAccessible::TextCaretMoved));
    QCOMPARE(read->characterCount(), before + static_cast<int>(added.text.size()));
    QCOMPARE(read->text(before, -1), added.text);
}

using Step = std::function<void(LogTextView&)>;

void TestLogTextViewAccessible::eventsKeepAFollowerTrue_data()
{
    QTest::addColumn<std::vector<Step>>("steps");
    const auto key = [](Qt::Key pressed, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return Step([pressed, modifiers](LogTextView& view) { QTest::keyClick(&view, pressed, modifiers); });
    };
    const Step ctrlHome = key(Qt::Key_Home, Qt::ControlModifier);
    const Step ctrlEnd = key(Qt::Key_End, Qt::ControlModifier);
    const std::vector<Step> pagesDown(30, key(Qt::Key_PageDown));
    const Step handleToMiddle
        = [](LogTextView& view) { view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2); };
    const auto selectInSight = [](qsizetype from, qsizetype to) {
        return Step([from, to](LogTextView& view) {
            const qsizetype first = view.firstLineInView();
            drag(view.viewport(), lineStart(view, first + from), lineStart(view, first + to));
        });
    };
    const Step append = [](LogTextView& view) {
        const StyledText& shownText = view.shownText();
        view.updateView(
            shownText.appended({ plainLine(shownText.lineCount() + 1, u"PHP Warning: ajoutée é"_s) }), true, 13);
        view.applyPendingText();
    };
    const auto concat = [](std::vector<std::vector<Step>> parts) {
        std::vector<Step> steps;
        for (const std::vector<Step>& part : parts)
            steps.insert(steps.end(), part.cbegin(), part.cend());
        return steps;
    };

    QTest::newRow("Ctrl+Home from the end") << std::vector<Step> { ctrlHome, ctrlEnd };
    QTest::newRow("Page Down across blocks") << concat({ { ctrlHome }, pagesDown });
    QTest::newRow("the scroller's handle") << std::vector<Step> { handleToMiddle, ctrlEnd, handleToMiddle, ctrlHome };
    QTest::newRow("a selection at the end, then Ctrl+Home and Page Down")
        << concat({ { selectInSight(5, 2), ctrlHome }, pagesDown, { ctrlEnd } });
    QTest::newRow("a selection at the top, then the handle and Ctrl+End")
        << std::vector<Step> { ctrlHome, selectInSight(1, 4), handleToMiddle, ctrlEnd, ctrlHome };
    QTest::newRow("lines added while the top is shown") << std::vector<Step> { ctrlHome, append, ctrlHome, append };
}

// A client that learns the caret's and the selection's offsets only from the
// events keeps them true, whatever moves the window they count in.
void TestLogTextViewAccessible::eventsKeepAFollowerTrue()
{
    QFETCH(std::vector<Step>, steps);
    QStringList bodies;
    for (int i = 0; i < 3000; ++i)
        bodies.append(
            u"PHP Notice: ligne "_s + QString::number(i + 1) + (i % 5 == 0 ? u" café 👍🏽"_s : QString()));
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(textOf(bodies));
    const bool listened = QGuiApplication::platformName() != u"offscreen"_s
        && QTest::qWaitFor([] { return QAccessible::isActive(); }, 5000);
    if (!listened)
        QSKIP("no accessibility bridge on this platform; this test runs again on X11");
    QAccessibleTextInterface* read = shown.text();
    const auto restore = recordEventsOf(&view);

    int caret = read->cursorPosition();
    int selectionStart = 0;
    int selectionEnd = 0;
    read->selection(0, &selectionStart, &selectionEnd);
    int caretMoves = 0;
    for (size_t step = 0; step < steps.size(); ++step) {
        const bool selectedBefore = read->selectionCount() > 0;
        const int caretBefore = read->cursorPosition();
        steps[step](view);
        const std::vector<RecordedEvent> events = takeEvents();
        for (const RecordedEvent& event : events) {
            if (event.type == QAccessible::TextCaretMoved)
                caret = event.cursor;
            if (event.type == QAccessible::TextSelectionChanged) {
                selectionStart = event.selectionStart;
                selectionEnd = event.selectionEnd;
            }
        }
        caretMoves += read->cursorPosition() != caretBefore ? 1 : 0;
        const QByteArray where = "step " + QByteArray::number(static_cast<int>(step));
        QVERIFY2(caret == read->cursorPosition(),
            where + ": caret told " + QByteArray::number(caret) + ", is " + QByteArray::number(read->cursorPosition()));
        int start = -1;
        int end = -1;
        read->selection(0, &start, &end);
        if (read->selectionCount() > 0)
            QVERIFY2(selectionStart == start && selectionEnd == end, where.constData());
        else
            QVERIFY2(selectionStart == selectionEnd, where.constData());
        // Nothing selected before or after: no word of a selection.
        if (!selectedBefore && read->selectionCount() == 0)
            QVERIFY2(!hasEvent(events, QAccessible::TextSelectionChanged), where.constData());
        // The caret told reads the line the caret is on.
        QCOMPARE(read->textAtOffset(caret, QAccessible::ParagraphBoundary, &start, &end),
            view.shownText().line(view.cursorPosition().line).text);
    }
    // The window moved under the caret: the test saw what it is for.
    QVERIFY(caretMoves > 0);
}

// Lines 3 to 5 selected, then Ctrl+End: what a screen reader reads over the bus.
void TestLogTextViewAccessible::busReadsTheCaretAndSelectionAfterAScroll()
{
    QStringList bodies;
    for (int i = 0; i < 3000; ++i)
        bodies.append(u"PHP Notice: ligne "_s + QString::number(i + 1));
    const StyledText text = textOf(bodies);
    ShownView shown;
    LogTextView& view = shown.view;
    shown.show(text);
    BusReader bus;
    if (!bus.connect())
        QSKIP("no accessibility bridge on this platform; this test runs again on X11");
    const auto restore = recordEventsOf(&view);
    const QString textInterface = u"org.a11y.atspi.Text"_s;
    // The caret of a new text reads the last line.
    int caret = bus.property(&view, textInterface, u"CaretOffset"_s).toInt();
    constexpr uint lineStartBoundary = 5; // ATSPI_TEXT_BOUNDARY_LINE_START
    QList<QVariant> line = bus.call(&view, textInterface, u"GetTextAtOffset"_s, { caret, lineStartBoundary });
    QVERIFY(!line.isEmpty());
    QCOMPARE(line[0].toString(), text.line(text.lineCount() - 1).text);

    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    drag(view.viewport(), lineStart(view, 2), lineStart(view, 5));
    takeEvents();
    // The caret stays where it is: no caret event.
    QTest::keyClick(&view, Qt::Key_End, Qt::ControlModifier);
    QVERIFY(view.firstLineInView() > 2000);
    QVERIFY(!hasEvent(takeEvents(), QAccessible::TextCaretMoved));

    QCOMPARE(bus.call(&view, textInterface, u"GetNSelections"_s, {}).value(0).toInt(), 1);
    const QList<QVariant> selection = bus.call(&view, textInterface, u"GetSelection"_s, { 0 });
    QCOMPARE(selection.size(), 2);
    const QList<QVariant> selected
        = bus.call(&view, textInterface, u"GetText"_s, { selection[0].toInt(), selection[1].toInt() });
    QCOMPARE(selected.value(0).toString(), text.line(2).text + text.line(3).text + text.line(4).text);
    caret = bus.property(&view, textInterface, u"CaretOffset"_s).toInt();
    QCOMPARE(caret, selection[1].toInt());
    line = bus.call(&view, textInterface, u"GetTextAtOffset"_s, { caret, lineStartBoundary });
    QCOMPARE(line.value(0).toString(), text.line(5).text);
}

// The "Toggle" action of every switch, called over the bus, switches the view
// model's value on and off.
void TestLogTextViewAccessible::busTogglesEverySwitch()
{
    AppTest::ViewModelFixture f;
    ContentView window(f.viewModel);
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    BusReader bus;
    if (!bus.connect())
        QSKIP("no accessibility bridge on this platform; this test runs again on X11");
    f.viewModel.openPath(f.writeLog(u"switches.log"_s, "PHP Notice: a\n"));
    MainToolbar* bar = window.toolbar();
    QTRY_VERIFY(bar->followButton()->isEnabled());
    const std::vector<std::pair<QToolButton*, std::function<bool()>>> switches {
        { bar->followButton(), [&] { return f.viewModel.followTail(); } },
        { bar->wrapButton(), [&] { return f.viewModel.wrapLines(); } },
        { bar->deprecatedButton(), [&] { return f.viewModel.showDeprecated(); } },
        { bar->warningButton(), [&] { return f.viewModel.showWarning(); } },
        { bar->noticeButton(), [&] { return f.viewModel.showNotice(); } },
        { bar->onlyErrorsButton(), [&] { return f.viewModel.onlyErrors(); } },
    };
    const QString action = u"org.a11y.atspi.Action"_s;
    for (const auto& [button, value] : switches) {
        QCOMPARE(bus.call(button, action, u"GetName"_s, { 0 }).value(0).toString(), u"Toggle"_s);
        const bool before = value();
        for (const bool expected : { !before, before }) {
            QVERIFY(bus.call(button, action, u"DoAction"_s, { 0 }).value(0).toBool());
            QTRY_COMPARE(value(), expected);
            QTRY_COMPARE(button->isChecked(), expected);
        }
    }
}

void TestLogTextViewAccessible::statusBarTextsReadAsLabels()
{
    StatusBar bar;
    bar.resize(500, 40);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QString status = u"Lignes: 1 234 567 • Affichées: 1 234 567"_s;
    const QString path = u"/var/www/un-site-très-long/wp-content/debug-journal-de-production-complet.log"_s;
    bar.setStatus(status);
    bar.setPath(path);
    QApplication::processEvents();
    // Both are cut on screen, read whole.
    QVERIFY(bar.pathText()->shownText() != path);

    for (ElidedLabel* label : { bar.statusText(), bar.pathText() }) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::StaticText);
        QCOMPARE(accessible->text(QAccessible::Name), label->text());
        QVERIFY(accessible->state().readOnly);
    }
    QCOMPARE(QAccessible::queryAccessibleInterface(bar.statusText())->text(QAccessible::Name), status);
    QCOMPARE(QAccessible::queryAccessibleInterface(bar.pathText())->text(QAccessible::Name), path);

    // A new status is read at once.
    bar.setStatus(u"Erreur SSH: refusé"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(bar.statusText())->text(QAccessible::Name), u"Erreur SSH: refusé"_s);
}

// A real file opened by the view model: the lines as the renderer makes them
// on demand, the status and the path, as a screen reader gets them.
void TestLogTextViewAccessible::mainWindowReadsAnOpenedLog()
{
    AppTest::ViewModelFixture f;
    const QByteArray bytes = "[13-Dec-2025 09:00:01 UTC] PHP Warning:  café crème in /x.php on line 1\n"
                             "[13-Dec-2025 09:00:02 UTC] PHP Notice:  Привет мир İstanbul 👍🏽\n"
                             "[13-Dec-2025 09:00:03 UTC] PHP Fatal error:  boom\n";
    const QString path = f.writeLog(u"journal-é.log"_s, bytes);
    ContentView window(f.viewModel);
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    f.viewModel.openPath(path);
    // The open's status, or the full one of the start-up write-back's render.
    QTRY_VERIFY(window.statusBar()->statusText()->text().startsWith(u"Lignes: 3"_s));
    QTRY_COMPARE(window.textView()->shownText().lineCount(), 3);
    window.textView()->applyPendingText();

    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(window.textView());
    QCOMPARE(log->text(QAccessible::Name), u"Journal"_s);
    QString expected;
    int number = 0;
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts))
        expected += QString::number(++number) + u'\t' + line + u'\n';
    QCOMPARE(log->textInterface()->text(0, -1), expected);
    // The caret reads the last line, the one in sight.
    int start = -1;
    int end = -1;
    QCOMPARE(log->textInterface()->textAtOffset(
                 log->textInterface()->cursorPosition(), QAccessible::LineBoundary, &start, &end),
        expected.section(u'\n', 2, 2) + u'\n');

    QCOMPARE(QAccessible::queryAccessibleInterface(window.statusBar()->statusText())->text(QAccessible::Name),
        window.statusBar()->statusText()->text());
    QCOMPARE(QAccessible::queryAccessibleInterface(window.statusBar()->pathText())->text(QAccessible::Name), path);
}

QTEST_MAIN(TestLogTextViewAccessible)
#include "tst_LogTextViewAccessible.moc"
