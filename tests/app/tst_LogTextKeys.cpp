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

#include <algorithm>
#include <vector>

using namespace Qt::StringLiterals;

// Lets TextPosition serve as a column type in the data tables, as
// rowStepsAtTheEdgesAsAPlainTextEdit_data needs.
Q_DECLARE_METATYPE(TextPosition)

namespace {

// Builds a text whose line i reads "i+1 TAB body LF", with no runs, so only the characters reach
// the reference; e.g. { "ab" } gives the single line "1\tab\n".
StyledText textOf(const QStringList& bodies)
{
    std::vector<StyledLine> lines;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        StyledLine line;
        // Numbering from 1 puts every body two units in on one-digit lines, which the column
        // constants of the tests below count on.
        line.text = QString::number(i + 1) + u'\t' + bodies[i] + u'\n';
        lines.push_back(std::move(line));
    }
    // Every line is appended at once to an empty text of font size 13.
    return StyledText(13, true).appended(std::move(lines));
}

// A log view and, beside it, a read-only QPlainTextEdit showing the same
// text at the same font and size, whose text is selectable by keyboard when
// the keys tried select in the view (with Shift).
struct SideBySide
{
    // Declared before `view`, so the reference member below binds to a view that is already built;
    // the ShownLogTextView owns it.
    ShownLogTextView shown;
    LogTextView& view = shown.view;
    // The widget whose key handling the view must match; it holds a copy of the view's shown text.
    QPlainTextEdit reference;

    // The text goes into the view first, then its plain text and font are copied out of the view,
    // so both widgets hold the same characters, numbers and TABs included, at the size the text
    // carries; the reference takes the view's size so wrapped rows break at a like width.
    SideBySide(const QStringList& bodies, bool wrapped, bool selectableByKeyboard)
    {
        shown.show(textOf(bodies), wrapped);
        view.setFocus();
        reference.setReadOnly(true);
        // Without keyboard selection a read-only QPlainTextEdit lets the arrows scroll instead of
        // moving a cursor, which is what the view must match for keys without Shift.
        reference.setTextInteractionFlags(selectableByKeyboard
                ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                : Qt::TextSelectableByMouse);
        reference.setLineWrapMode(wrapped ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        reference.setFont(view.font());
        reference.setPlainText(view.shownText().toPlainText());
        reference.resize(view.size());
        reference.show();
        // A reference that is not exposed only warns; the comparisons that follow still run.
        if (!QTest::qWaitForWindowExposed(&reference))
            qWarning("the reference was not exposed");
    }

    int offset(const TextPosition& position) const
    {
        const QTextBlock block = reference.document()->findBlockByNumber(static_cast<int>(position.line));
        return block.position() + position.column;
    }

    TextPosition position(int offset) const
    {
        const QTextBlock block = reference.document()->findBlock(offset);
        return { block.blockNumber(), offset - block.position() };
    }

    // Both widgets get the same anchor and cursor; the anchor is set first and the cursor then
    // moved with KeepAnchor, so the direction is kept and a Shift key moves the cursor end in
    // both.
    void select(const TextPosition& anchor, const TextPosition& cursor)
    {
        view.setSelection(anchor, cursor);
        QTextCursor selection(reference.document());
        selection.setPosition(offset(anchor));
        selection.setPosition(offset(cursor), QTextCursor::KeepAnchor);
        reference.setTextCursor(selection);
    }

    // The same key and modifiers go to the view first, then to the reference; each is a press and
    // a release delivered before the next line runs.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(&view, key, modifiers);
        QTest::keyClick(&reference, key, modifiers);
    }

    // Read back as line and column so they compare directly with the view's anchorPosition and
    // cursorPosition.
    TextPosition referenceAnchor() const { return position(reference.textCursor().anchor()); }
    TextPosition referenceCursor() const { return position(reference.textCursor().position()); }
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

// Lines shared by the word and character rows: several scripts, combining marks, emoji sequences,
// punctuation, TABs and blanks of other kinds, so a step meets many kinds of break.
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
    // Repeats the pattern until it holds at least `length` units, then cuts it to exactly that.
    while (word.size() < length)
        word += pattern;
    word.truncate(length);
    // A cut between the two halves of a surrogate pair would leave half an emoji, so that half
    // goes and the word is one unit short; callers use word.size(), not the length asked for.
    if (word.back().isHighSurrogate())
        word.chop(1);
    return word;
}

} // namespace

class TestLogTextKeys : public QObject
{
    Q_OBJECT

private slots:
    void stepsAsAPlainTextEdit_data();
    void stepsAsAPlainTextEdit();
    void selectionAtAnyOffsetTakesWholeCharacters();
    void wordStepInAHugeWordReachesItsEnds_data();
    void wordStepInAHugeWordReachesItsEnds();
    void rowStepsAtTheEdgesAsAPlainTextEdit_data();
    void rowStepsAtTheEdgesAsAPlainTextEdit();
};

void TestLogTextKeys::stepsAsAPlainTextEdit_data()
{
    QTest::addColumn<QStringList>("bodies");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<bool>("byWord"); // Ctrl+Shift+Right/Left, else Shift+Right/Left
    QTest::addColumn<int>("stride"); // start at every stride-th character of a line

    QTest::newRow("words: log words, accents, Cyrillic, İ, emoji, CJK, punctuation, blanks")
        << QStringList(wordTexts) << false << true << 1;
    QTest::newRow("words: the same, wrapped") << QStringList(wordTexts) << true << true << 1;
    // Stride 1 starts at every boundary; on the lines of thousands of units a larger stride
    // samples the starts, each still tried with both keys.
    QTest::newRow("words: one of 3,000 characters between others")
        << QStringList { u"before "_s + longWord(3000) + u" after"_s, u"next"_s } << false << true << 37;
    QTest::newRow("words: one of 3,000 characters, wrapped")
        << QStringList { u"before, "_s + longWord(3000) + u"."_s } << true << true << 41;
    QTest::newRow("words: separators and blanks, 1,000 each")
        << QStringList { u"a"_s + QString(1000, u'.') + QString(1000, u' ') + u"b"_s } << false << true << 53;
    QTest::newRow("characters: accents, Cyrillic, İ, emoji, CJK") << QStringList(wordTexts) << false << false << 1;
    // Clusters longer than the text first looked at around a place.
    QTest::newRow("characters: a letter with 700 combining marks")
        << QStringList { u"x a"_s + QString(700, QChar(0x0301)) + u"b c"_s } << false << false << 1;
    QTest::newRow("characters: 120 emoji joined into one")
        << QStringList { u"x "_s + QStringList(120, u"👨"_s).join(QChar(0x200D)) + u" y"_s } << false << false << 1;
    // 150 flags and a lone regional indicator after them, wrapped, so character steps cross row
    // breaks inside the run.
    QTest::newRow("characters: a row of 150 flags")
        << QStringList { u"x "_s + u"🇫🇷"_s.repeated(150) + u"🇩"_s + u" y"_s } << true << false << 1;
}

// For each sampled boundary the selection is collapsed there in both widgets and one key pressed;
// the view's cursor must land where the reference's did while its anchor stays put. Right and Left
// are each tried from the same start, since select() resets both before each key.
void TestLogTextKeys::stepsAsAPlainTextEdit()
{
    QFETCH(QStringList, bodies);
    QFETCH(bool, wrapped);
    QFETCH(bool, byWord);
    QFETCH(int, stride);
    const Qt::KeyboardModifiers modifiers = byWord ? Qt::ControlModifier | Qt::ShiftModifier : Qt::ShiftModifier;

    SideBySide both(bodies, wrapped, true);
    LogTextView& view = both.view;

    const StyledText& text = view.shownText();
    for (qsizetype line = 0; line < text.lineCount(); ++line) {
        // The LF is dropped so the boundaries stop at the line's last character and its end.
        const QString lineText = text.line(line).text.chopped(1);
        const QList<int> places = characterBoundaries(lineText);
        for (qsizetype index = 0; index < places.size(); index += stride) {
            const TextPosition start { line, places[index] };
            for (const Qt::Key key : { Qt::Key_Right, Qt::Key_Left }) {
                both.select(start, start);
                both.press(key, modifiers);
                // The reference's cursor, on another line when a step crosses a line end, is where
                // the view must be.
                const TextPosition expected = both.referenceCursor();
                if (view.cursorPosition() != expected || view.anchorPosition() != start) {
                    QFAIL(qPrintable(u"%1 from line %2 column %3: at column %4 of line %5, not %6 of line %7"_s
                                         .arg(QKeySequence(modifiers | key).toString())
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

void TestLogTextKeys::selectionAtAnyOffsetTakesWholeCharacters()
{
    // Offsets asked for by a screen reader, inside flags, in a long cluster
    // and in emoji: the selection grows to whole user-perceived characters.
    const QString body = u"x "_s + u"🇫🇷"_s.repeated(150) + u" a"_s + QString(700, QChar(0x0301)) + u" 👍🏽 ok"_s;
    ShownLogTextView shown;
    LogTextView& view = shown.view;
    shown.show(textOf({ body }));
    const QString line = view.shownText().line(0).text.chopped(1);
    // Boundaries of the line as shown, number and TAB included, since the offsets asked for count
    // from the line's start.
    const QList<int> places = characterBoundaries(line);
    // Offsets stop one short of the end so offset + 1 stays in the line; the line's size is a
    // boundary, so upper_bound never returns the end.
    for (int offset = 0; offset < line.size(); ++offset) {
        view.setSelection({ 0, offset }, { 0, offset + 1 });
        const int from = view.anchorPosition().column;
        const int to = view.cursorPosition().column;
        // The first boundary past the offset ends the character holding it and the one before
        // starts it; e.g. boundaries 0, 2, 3 and offset 1 expect columns 0 to 2.
        const QList<int>::const_iterator after = std::upper_bound(places.cbegin(), places.cend(), offset);
        QVERIFY2(from == *(after - 1) && to == *after, qPrintable(u"%1: %2 to %3"_s.arg(offset).arg(from).arg(to)));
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
    // About 2 MiB of UTF-16 units, one less if the cut fell inside a surrogate pair.
    const QString word = longWord(2 * 1024 * 1024);
    ShownLogTextView shown;
    LogTextView& view = shown.view;
    shown.show(textOf({ u"x "_s + word + u" y"_s }), wrapped);
    view.setFocus();
    const int wordStart = 4; // after "1", TAB, "x" and a blank
    // Counted from word.size() so a word cut one short still ends where the text does.
    const int wordEnd = wordStart + static_cast<int>(word.size());
    // Three starts: a thousand units in, about the middle, and near the word's end.
    const QList<int> starts { wordStart + 1000, wordStart + 1'000'000, wordEnd - 304 };
    for (const int column : starts) {
        // Each key starts from the same collapsed selection, so Right and Left are judged apart.
        view.setSelection({ 0, column }, { 0, column });
        QTest::keyClick(&view, Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view.cursorPosition(), (TextPosition { 0, wordEnd + 1 })); // and the blank after it
        view.setSelection({ 0, column }, { 0, column });
        QTest::keyClick(&view, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view.cursorPosition(), (TextPosition { 0, wordStart }));
        // The selection runs from the word's start to the start column, so it holds exactly that
        // many units of the word.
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
    QTest::addColumn<bool>("wrapped"); // the first line then takes several rows

    constexpr qsizetype last = 39; // the last of 40 lines; line 40 is the empty one after it
    // Cases at the top run with both bars at their minimum and press Up or Page Up; cases at the
    // end run at the maximum and press Down or Page Down.
    QTest::newRow("Shift+Up on the first row selects to the start")
        << TextPosition { 0, 5 } << TextPosition { 0, 5 } << int(Qt::Key_Up) << true << true << false;
    QTest::newRow("Shift+Up on the first row keeps the anchor below")
        << TextPosition { 3, 2 } << TextPosition { 0, 7 } << int(Qt::Key_Up) << true << true << false;
    QTest::newRow("Shift+Up at the start stays")
        << TextPosition { 2, 0 } << TextPosition { 0, 0 } << int(Qt::Key_Up) << true << true << false;
    QTest::newRow("Shift+Up on the second row goes one row up")
        << TextPosition { 1, 6 } << TextPosition { 1, 6 } << int(Qt::Key_Up) << true << true << false;
    QTest::newRow("Shift+Page Up on the first row stays")
        << TextPosition { 0, 5 } << TextPosition { 0, 5 } << int(Qt::Key_PageUp) << true << true << false;
    QTest::newRow("Shift+Down on the last row selects to the end")
        << TextPosition { last, 5 } << TextPosition { last, 5 } << int(Qt::Key_Down) << true << false << false;
    QTest::newRow("Shift+Down at the end stays")
        << TextPosition { last, 5 } << TextPosition { last + 1, 0 } << int(Qt::Key_Down) << true << false << false;
    QTest::newRow("Shift+Page Down on the last row goes to the end")
        << TextPosition { last, 5 } << TextPosition { last, 5 } << int(Qt::Key_PageDown) << true << false << false;
    QTest::newRow("Up at the top keeps the selection")
        << TextPosition { 0, 9 } << TextPosition { 0, 4 } << int(Qt::Key_Up) << false << true << false;
    QTest::newRow("Down at the end keeps the selection")
        << TextPosition { last, 2 } << TextPosition { last + 1, 0 } << int(Qt::Key_Down) << false << false << false;
    QTest::newRow("Shift+Up on the first row of a wrapped line selects to the start")
        << TextPosition { 0, 5 } << TextPosition { 0, 5 } << int(Qt::Key_Up) << true << true << true;
    QTest::newRow("Shift+Down on the last row of wrapped lines selects to the end")
        << TextPosition { last, 5 } << TextPosition { last, 5 } << int(Qt::Key_Down) << true << false << true;
}

void TestLogTextKeys::rowStepsAtTheEdgesAsAPlainTextEdit()
{
    QFETCH(TextPosition, anchor);
    QFETCH(TextPosition, cursor);
    QFETCH(int, key);
    QFETCH(bool, shift);
    QFETCH(bool, atTop);
    QFETCH(bool, wrapped);

    // Forty lines of one shape; only the first is lengthened, so when wrapped it takes several
    // rows and the first row's cases sit inside a long line.
    QStringList bodies;
    for (int i = 0; i < 40; ++i)
        bodies.append(u"PHP Notice: row %1 é Ж 👍🏽"_s.arg(i, 2, 10, QChar(u'0')));
    // Forty copies of " and more" add 360 units to the first line only.
    bodies.front() += u" and more"_s.repeated(40);
    // The reference selects by keyboard only in the Shift cases, so without Shift its keys scroll
    // as in a read-only text area.
    SideBySide both(bodies, wrapped, shift);
    both.select(anchor, cursor);
    QScrollBar* ourBar = both.view.verticalScrollBar();
    QScrollBar* theirBar = both.reference.verticalScrollBar();
    // Both bars go to the same end, after the selection is set.
    for (QScrollBar* bar : { ourBar, theirBar })
        bar->setValue(atTop ? bar->minimum() : bar->maximum());
    both.press(static_cast<Qt::Key>(key), shift ? Qt::ShiftModifier : Qt::NoModifier);

    QCOMPARE(both.view.anchorPosition(), both.referenceAnchor());
    QCOMPARE(both.view.cursorPosition(), both.referenceCursor());
    // Only whether each bar sits at its minimum or maximum is compared, not the values, since the
    // two bars need not count the same units.
    QCOMPARE(ourBar->value() == ourBar->minimum(), theirBar->value() == theirBar->minimum());
    QCOMPARE(ourBar->value() == ourBar->maximum(), theirBar->value() == theirBar->maximum());
}

QTEST_MAIN(TestLogTextKeys)
#include "tst_LogTextKeys.moc"
