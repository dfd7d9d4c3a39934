// Console lines: control characters of outside texts never reach the terminal raw.

#include "ConsoleLine.h"
#include "SSHClient.h"
#include "remote/RemoteTestSupport.h"
#include "support/ClosedPort.h"
#include "support/TestSupport.h"

#include <QTest>

using namespace RemoteTestSupport;
using namespace Qt::StringLiterals;

namespace {

// Whether any byte of the text is a C0 control, DEL or the UTF-8 form of a C1
// control, the line feed that ends each line aside.
bool holdsRawControls(const QByteArray& console)
{
    const QString text = QString::fromUtf8(console);
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code != u'\n' && (code < 0x20 || (code >= 0x7f && code <= 0x9f)))
            return true;
    }
    return false;
}

} // namespace

class tst_ConsoleLine : public QObject
{
    Q_OBJECT

private slots:
    void escapesControlCharacters_data();
    void escapesControlCharacters();
    void writesOneEscapedLine();
    void sshClientLinesCarryNoRawControls();
};

void tst_ConsoleLine::escapesControlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << u"/var/log/php-fpm/error.log"_s << u"/var/log/php-fpm/error.log"_s;
    QTest::newRow("letters, quotes, emoji")
        << u"📂 Fichier: café « déjà » ünïcødé ‘x’ — ok…"_s << u"📂 Fichier: café « déjà » ünïcødé ‘x’ — ok…"_s;
    QTest::newRow("line breaks and tab") << u"a\nb\r\nc\td"_s << u"a\\nb\\r\\nc\\td"_s;
    QTest::newRow("colour escape sequence") << u"\x1b[31mred\x1b[0m"_s << u"\\x1b[31mred\\x1b[0m"_s;
    QTest::newRow("title-setting sequence") << u"x\x1b]0;owned\x07y"_s << u"x\\x1b]0;owned\\x07y"_s;
    QTest::newRow("NUL, backspace, DEL") << QString(u"a\0b\bc\x7f"_s) << u"a\\x00b\\x08c\\x7f"_s;
    QTest::newRow("C1 controls") << u"\u0085next\u009b2J\u009f"_s << u"\\x85next\\x9b2J\\x9f"_s;
    QTest::newRow("just above C1") << u"\u00a0\u00e9"_s << u"\u00a0\u00e9"_s;
    QTest::newRow("empty") << QString() << QString();
}

void tst_ConsoleLine::escapesControlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ConsoleLine::escaped(text), expected);
}

void tst_ConsoleLine::writesOneEscapedLine()
{
    StderrCapture console;
    ConsoleLine::write(u"Fichier: /tmp/\x1b[2Jévil\nlog"_s);
    const QByteArray written = console.restore();
    QCOMPARE(written, u"Fichier: /tmp/\\x1b[2Jévil\\nlog\n"_s.toUtf8());
}

void tst_ConsoleLine::sshClientLinesCarryNoRawControls()
{
    // The command (with a crafted path) and the host text are echoed on the
    // console; the attempt itself fails at once on a closed port.
    const ClosedPort closed;
    const QString crafted = u"tail -f -- '/srv/\x1b]0;pwned\x07\x1b[2J\u009b31mlog\nrm -rf ~'"_s;
    StderrCapture console;
    {
        SSHClient client;
        std::atomic<bool> failed { false };
        client.onError = [&failed](const QString&) { failed = true; };
        client.start({ u"127.0.0.1"_s, closed.port(), u"nobody"_s, u"secret"_s }, crafted);
        QVERIFY(waitUntil([&] { return failed.load(); }, 5s));
        client.stop();
    }
    const QByteArray written = console.restore();
    QVERIFY2(written.contains("\\x1b]0;pwned\\x07\\x1b[2J\\x9b31mlog\\nrm -rf ~"), written.constData());
    QVERIFY(!holdsRawControls(written));
}

QTEST_GUILESS_MAIN(tst_ConsoleLine)
#include "tst_ConsoleLine.moc"
