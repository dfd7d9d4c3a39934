#include "AppTestFixture.h"
#include "ContentView.h"
#include "ElidedLabel.h"
#include "LogTextView.h"
#include "LogTextViewAccessible.h"
#include "ShownLogTextView.h"
#include "StatusBar.h"
#include "StyledText.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBoundaryFinder>

#include <QScopeGuard>

#include <cstdlib>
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
};
QObject* recordedObject = nullptr;
std::vector<RecordedEvent> recordedEvents;

void recordEvent(QAccessibleEvent* event)
{
    if (event->object() != recordedObject)
        return;
    int cursor = -1;
    if (event->type() == QAccessible::TextCaretMoved)
        cursor = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
    recordedEvents.push_back({ event->type(), cursor });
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
    void selectionAndCaretFollowMouseAndKeys();
    void selectionAndCaretSetByAssistiveTechnology();
    void pointAndCharacterBoxAgree_data();
    void pointAndCharacterBoxAgree();
    void millionLinesAnswerFromAWindow();
    void changesReachAssistiveTechnologyAsTheyHappen();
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

void TestLogTextViewAccessible::selectionAndCaretFollowMouseAndKeys()
{
    ShownView shown;
    LogTextView& view = shown.view;
    const StyledText text = textOf(mixedBodies);
    shown.show(text);
    QAccessibleTextInterface* read = shown.text();
    const std::vector<int> offsets = lineOffsets(text);

    // A new text puts the caret after the last line feed, with nothing selected.
    QCOMPARE(read->cursorPosition(), read->characterCount());
    QCOMPARE(read->selectionCount(), 0);

    // A mouse drag from the start of the second line to the start of the fourth.
    drag(view.viewport(), lineStart(view, 1), lineStart(view, 3));
    QCOMPARE(read->selectionCount(), 1);
    int start = 0;
    int end = 0;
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
        const qsizetype first = accessible->firstLine();
        const qsizetype end = accessible->endLine();
        // The lines in sight and a block of lines on each side, no more.
        QVERIFY(first <= view.firstLineInView() - LogTextViewAccessible::windowBlock || first == 0);
        QVERIFY(end >= view.lastLineInView() + LogTextViewAccessible::windowBlock || end == total);
        QVERIFY(end - first <= view.lastLineInView() - view.firstLineInView() + 4 * LogTextViewAccessible::windowBlock);
        QString expected;
        for (qsizetype i = first; i < end; ++i)
            expected += text.line(i).text;
        QCOMPARE(read->characterCount(), static_cast<int>(expected.size()));
        QCOMPARE(read->text(0, -1), expected);
    };

    // At the end, where a new text shows: the caret after the last line feed.
    checkWindow();
    QCOMPARE(accessible->endLine(), total);
    QCOMPARE(read->cursorPosition(), read->characterCount());
    int start = -1;
    int end = -1;
    QCOMPARE(read->textBeforeOffset(read->characterCount(), QAccessible::LineBoundary, &start, &end),
        text.line(total - 1).text);

    // Everything selected: the selection covers the whole window.
    view.selectAll();
    read->selection(0, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, read->characterCount());

    // In the middle: the window moved with the view, the selection is still all of it.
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
    recordedObject = &view;
    QAccessible::installUpdateHandler(recordEvent);
    const auto restore = qScopeGuard([] {
        QAccessible::installUpdateHandler(nullptr);
        recordedEvents.clear();
    });
    QVERIFY(accessible->firstLine() > 0);

    // Ctrl+Home scrolls to the top: the window follows, and says so.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(view.firstLineInView(), 0);
    QVERIFY(hasEvent(takeEvents(), QAccessible::TextUpdated));
    QCOMPARE(accessible->firstLine(), 0);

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
    QTRY_COMPARE(window.statusBar()->statusText()->text(), u"Lignes: 3"_s);
    QTRY_COMPARE(window.textView()->shownText().lineCount(), 3);
    window.textView()->applyPendingText();

    QAccessibleInterface* log = QAccessible::queryAccessibleInterface(window.textView());
    QCOMPARE(log->text(QAccessible::Name), u"Journal"_s);
    QString expected;
    int number = 0;
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n', Qt::SkipEmptyParts))
        expected += QString::number(++number) + u'\t' + line + u'\n';
    QCOMPARE(log->textInterface()->text(0, -1), expected);
    QCOMPARE(log->textInterface()->cursorPosition(), static_cast<int>(expected.size()));

    QCOMPARE(QAccessible::queryAccessibleInterface(window.statusBar()->statusText())->text(QAccessible::Name),
        u"Lignes: 3"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(window.statusBar()->pathText())->text(QAccessible::Name), path);
}

QTEST_MAIN(TestLogTextViewAccessible)
#include "tst_LogTextViewAccessible.moc"
