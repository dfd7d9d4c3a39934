// The keys of the log view beside those of a QPlainTextEdit holding the same
// text: with Shift they move the end of the selection as in a text area whose
// text is selectable by keyboard; without, they only scroll, as in a
// read-only one.

#include "LogTextView.h"
#include "ShownLogTextView.h"
#include "StyledText.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBoundaryFinder>

#include <vector>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TextPosition)

namespace {

StyledText textOf(const QStringList& bodies)
{
    std::vector<StyledLine> lines;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        StyledLine line;
        line.text = QString::number(i + 1) + u'\t' + bodies[i] + u'\n';
        lines.push_back(std::move(line));
    }
    return StyledText(13, true).appended(std::move(lines));
}

// A read-only QPlainTextEdit showing what `view` shows, at its font and size.
struct Reference
{
    QPlainTextEdit edit;

    Reference(LogTextView& view, bool wrapped)
    {
        edit.setReadOnly(true);
        edit.setLineWrapMode(wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        edit.setFont(view.font());
        edit.setPlainText(view.shownText().toPlainText());
        edit.resize(view.size());
        edit.show();
        if (!QTest::qWaitForWindowExposed(&edit))
            qWarning("the reference was not exposed");
    }

    // Keys with Shift select in the view: so they do here.
    void selectableByKeyboard(bool on)
    {
        edit.setTextInteractionFlags(
            on ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::TextSelectableByMouse);
    }

    int offset(const TextPosition& position) const
    {
        const QTextBlock block = edit.document()->findBlockByNumber(static_cast<int>(position.line));
        return block.position() + position.column;
    }

    TextPosition position(int offset) const
    {
        const QTextBlock block = edit.document()->findBlock(offset);
        return { block.blockNumber(), offset - block.position() };
    }

    void select(const TextPosition& anchor, const TextPosition& cursor)
    {
        QTextCursor selection(edit.document());
        selection.setPosition(offset(anchor));
        selection.setPosition(offset(cursor), QTextCursor::KeepAnchor);
        edit.setTextCursor(selection);
    }

    TextPosition anchor() const { return position(edit.textCursor().anchor()); }
    TextPosition cursor() const { return position(edit.textCursor().position()); }
};

// Every place between user-perceived characters of `text`.
QList<int> characterBoundaries(const QString& text)
{
    QList<int> places;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        places.append(static_cast<int>(at));
    return places;
}

const QList<QString> wordTexts = {
    u"PHP Warning: Undefined index id in /var/www/site.php on line 12"_s,
    u"café crème déjà-vu, e\u0301te\u0301"_s,
    u"Привет, мир! Ошибка: файл не найден"_s,
    u"İstanbul İİ iİ.İ"_s,
    u"ok 👍🏽 fin 👨‍👩‍👧 🇫🇷🇩🇪 x👍y"_s,
    u"中文字 日本語の文章、句読点。한국어 텍스트"_s,
    u"a\\b c_d\u00a0e\u2003f \u0301x  --=>  (x) [y]{z} $_GET['id'] \"q\" `t` ~|^*&%+/"_s,
    u"\t\tTAB  TAB\t x"_s,
    u"x\u200bx \u00adsoft\u00adhyphen"_s,
};

// The characters of a long word: letters, accents, Cyrillic, emoji, CJK.
QString longWord(int length)
{
    const QString pattern = u"abcé\u0301Жук👍🏽中文İ_"_s;
    QString word;
    while (word.size() < length)
        word += pattern;
    word.truncate(length);
    if (word.back().isHighSurrogate())
        word.chop(1);
    return word;
}

} // namespace

class TestLogTextKeys : public QObject
{
    Q_OBJECT

private slots:
    void wordStepsAsAPlainTextEdit_data();
    void wordStepsAsAPlainTextEdit();
    void wordStepInAHugeWordReachesItsEnds_data();
    void wordStepInAHugeWordReachesItsEnds();
    void rowStepsAtTheEdgesAsAPlainTextEdit_data();
    void rowStepsAtTheEdgesAsAPlainTextEdit();
};

void TestLogTextKeys::wordStepsAsAPlainTextEdit_data()
{
    QTest::addColumn<QStringList>("bodies");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<int>("stride"); // start at every stride-th character of a line

    QTest::newRow("log words, accents, Cyrillic, İ, emoji, CJK, punctuation, blanks")
        << QStringList(wordTexts) << false << 1;
    QTest::newRow("the same, wrapped") << QStringList(wordTexts) << true << 1;
    QTest::newRow("a word of 3,000 characters between others")
        << QStringList { u"before "_s + longWord(3000) + u" after"_s, u"next"_s } << false << 37;
    QTest::newRow("a word of 3,000 characters, wrapped")
        << QStringList { u"before, "_s + longWord(3000) + u"."_s } << true << 41;
    QTest::newRow("separators and blanks, 1,000 each")
        << QStringList { u"a"_s + QString(1000, u'.') + QString(1000, u' ') + u"b"_s } << false << 53;
}

void TestLogTextKeys::wordStepsAsAPlainTextEdit()
{
    QFETCH(QStringList, bodies);
    QFETCH(bool, wrapped);
    QFETCH(int, stride);

    ShownLogTextView shown;
    LogTextView& view = shown.view;
    shown.show(textOf(bodies), wrapped);
    view.setFocus();
    Reference reference(view, wrapped);
    reference.selectableByKeyboard(true);

    const StyledText& text = view.shownText();
    for (qsizetype line = 0; line < text.lineCount(); ++line) {
        const QString lineText = text.line(line).text.chopped(1);
        const QList<int> places = characterBoundaries(lineText);
        for (qsizetype index = 0; index < places.size(); index += stride) {
            const TextPosition start { line, places[index] };
            for (const Qt::Key key : { Qt::Key_Right, Qt::Key_Left }) {
                view.setSelection(start, start);
                reference.select(start, start);
                QTest::keyClick(&view, key, Qt::ControlModifier | Qt::ShiftModifier);
                QTest::keyClick(&reference.edit, key, Qt::ControlModifier | Qt::ShiftModifier);
                const TextPosition expected = reference.cursor();
                if (view.cursorPosition() != expected || view.anchorPosition() != start) {
                    QFAIL(qPrintable(u"%1 from line %2 column %3: at column %4 of line %5, not %6 of line %7"_s
                                         .arg(key == Qt::Key_Right ? u"Ctrl+Shift+Right"_s : u"Ctrl+Shift+Left"_s)
                                         .arg(line)
                                         .arg(start.column)
                                         .arg(view.cursorPosition().column)
                                         .arg(view.cursorPosition().line)
                                         .arg(expected.column)
                                         .arg(expected.line)));
                }
            }
        }
    }
}

void TestLogTextKeys::wordStepInAHugeWordReachesItsEnds_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("unwrapped") << false;
    QTest::newRow("wrapped") << true;
}

void TestLogTextKeys::wordStepInAHugeWordReachesItsEnds()
{
    // A line of 2 MiB holding one word: from inside it, each way, to its end.
    QFETCH(bool, wrapped);
    const QString word = longWord(2 * 1024 * 1024);
    ShownLogTextView shown;
    LogTextView& view = shown.view;
    shown.show(textOf({ u"x "_s + word + u" y"_s }), wrapped);
    view.setFocus();
    const int wordStart = 4; // after "1", TAB, "x" and a blank
    const int wordEnd = wordStart + static_cast<int>(word.size());
    const QList<int> starts { wordStart + 1000, wordStart + 1'000'000, wordEnd - 304 };
    for (const int column : starts) {
        view.setSelection({ 0, column }, { 0, column });
        QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view.cursorPosition(), (TextPosition { 0, wordEnd + 1 })); // and the blank after it
        view.setSelection({ 0, column }, { 0, column });
        QTest::keyClick(&view, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view.cursorPosition(), (TextPosition { 0, wordStart }));
        QCOMPARE(view.selectedText(), word.first(column - wordStart));
    }
}

void TestLogTextKeys::rowStepsAtTheEdgesAsAPlainTextEdit_data()
{
    QTest::addColumn<TextPosition>("anchor");
    QTest::addColumn<TextPosition>("cursor");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("atTop"); // else scrolled to the end

    constexpr qsizetype last = 39; // the last of 40 lines; line 40 is the empty one after it
    QTest::newRow("Shift+Up on the first row selects to the start")
        << TextPosition { 0, 5 } << TextPosition { 0, 5 } << int(Qt::Key_Up) << true << true;
    QTest::newRow("Shift+Up on the first row keeps the anchor below")
        << TextPosition { 3, 2 } << TextPosition { 0, 7 } << int(Qt::Key_Up) << true << true;
    QTest::newRow("Shift+Up at the start stays")
        << TextPosition { 2, 0 } << TextPosition { 0, 0 } << int(Qt::Key_Up) << true << true;
    QTest::newRow("Shift+Up on the second row goes one row up")
        << TextPosition { 1, 6 } << TextPosition { 1, 6 } << int(Qt::Key_Up) << true << true;
    QTest::newRow("Shift+Page Up on the first row stays")
        << TextPosition { 0, 5 } << TextPosition { 0, 5 } << int(Qt::Key_PageUp) << true << true;
    QTest::newRow("Shift+Down on the last row selects to the end")
        << TextPosition { last, 5 } << TextPosition { last, 5 } << int(Qt::Key_Down) << true << false;
    QTest::newRow("Shift+Down at the end stays")
        << TextPosition { last, 5 } << TextPosition { last + 1, 0 } << int(Qt::Key_Down) << true << false;
    QTest::newRow("Shift+Page Down on the last row goes to the end")
        << TextPosition { last, 5 } << TextPosition { last, 5 } << int(Qt::Key_PageDown) << true << false;
    QTest::newRow("Up at the top keeps the selection")
        << TextPosition { 0, 9 } << TextPosition { 0, 4 } << int(Qt::Key_Up) << false << true;
    QTest::newRow("Down at the end keeps the selection")
        << TextPosition { last, 2 } << TextPosition { last + 1, 0 } << int(Qt::Key_Down) << false << false;
}

void TestLogTextKeys::rowStepsAtTheEdgesAsAPlainTextEdit()
{
    QFETCH(TextPosition, anchor);
    QFETCH(TextPosition, cursor);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(bool, atTop);

    QStringList bodies;
    for (int i = 0; i < 40; ++i)
        bodies.append(u"PHP Notice: row %1 é Ж 👍🏽"_s.arg(i, 2, 10, QChar(u'0')));
    ShownLogTextView shown;
    LogTextView& view = shown.view;
    shown.show(textOf(bodies), false);
    view.setFocus();
    Reference reference(view, false);
    reference.selectableByKeyboard(shift);

    view.setSelection(anchor, cursor);
    reference.select(anchor, cursor);
    for (QScrollBar* bar : { view.verticalScrollBar(), reference.edit.verticalScrollBar() })
        bar->setValue(atTop ? bar->minimum() : bar->maximum());
    const Qt::KeyboardModifiers modifiers = shift ? Qt::ShiftModifier : Qt::NoModifier;
    QTest::keyClick(&view, static_cast<Qt::Key>(key), modifiers);
    QTest::keyClick(&reference.edit, static_cast<Qt::Key>(key), modifiers);

    QCOMPARE(view.anchorPosition(), reference.anchor());
    QCOMPARE(view.cursorPosition(), reference.cursor());
    const QScrollBar* ours = view.verticalScrollBar();
    const QScrollBar* theirs = reference.edit.verticalScrollBar();
    QCOMPARE(ours->value() == ours->minimum(), theirs->value() == theirs->minimum());
    QCOMPARE(ours->value() == ours->maximum(), theirs->value() == theirs->maximum());
}

QTEST_MAIN(TestLogTextKeys)
#include "tst_LogTextKeys.moc"
