// The data values of a settings file read from its own bytes: the same as
// QSettings reads them, except that raw UTF-8 typed into them stays UTF-8.

#include "IniDataValues.h"
#include "support/TestSupport.h"

#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Every test writes and looks up its value under this one name.
const QString key = u"Favorites"_s;

// What QSettings reads under `key` from a file of these bytes.
QVariant qtReads(const QString& path, const QByteArray& file)
{
    TestSupport::writeFile(path, file);
    // A fresh QSettings on the written file, so the value comes from the bytes on disk.
    const QSettings settings(path, QSettings::IniFormat);
    return settings.value(key);
}

} // namespace

class tst_IniDataValues : public QObject
{
    Q_OBJECT

private slots:
    // Whatever QSettings writes reads back byte for byte, as QSettings reads it.
    void valuesWrittenByQtReadBackExactly_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // All 256 byte values in turn, so every byte QSettings has to escape appears at least
        // once.
        QByteArray everyByte;
        for (int byte = 0; byte < 256; ++byte)
            everyByte += static_cast<char>(byte);
        QTest::newRow("every byte") << everyByte;
        QByteArray backwards = everyByte;
        std::reverse(backwards.begin(), backwards.end());
        QTest::newRow("every byte backwards") << backwards;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("JSON with escapes")
            << QByteArray("[{\"name\":\"a \\\"b\\\" \\\\ c; d, e = f\",\"path\":\"\\/var\\/log\"}]");
        // The literal is split so "e1" and "0416" cannot extend the \xA9 and \x96 escapes before
        // them.
        QTest::newRow("UTF-8 then hex digits") << QByteArray("caf\xC3\xA9"
                                                             "e1 \xD0\x96"
                                                             "0416");
        // The split keeps "017" from joining \0 into one octal escape. The explicit length 5 keeps
        // the NUL and the bytes after it.
        QTest::newRow("NUL then digits") << QByteArray("a\0"
                                                       "017",
            5);
        QTest::newRow("blanks at both ends") << QByteArray("  \t x \t  ");
        QTest::newRow("line breaks") << QByteArray("a\nb\r\nc\rd");
        QTest::newRow("a comma alone") << QByteArray(",");
        QTest::newRow("a semicolon") << QByteArray("a;b");
        // A fixed seed gives the same random rows, of 1 to 399 bytes, on every run.
        QRandomGenerator random(28);
        for (int round = 0; round < 20; ++round) {
            QByteArray bytes(static_cast<qsizetype>(random.bounded(1, 400)), Qt::Uninitialized);
            for (char& byte : bytes)
                byte = static_cast<char>(random.bounded(256));
            QTest::addRow("random %d", round) << bytes;
        }
    }
    void valuesWrittenByQtReadBackExactly()
    {
        QFETCH(QByteArray, bytes);
        const auto dir = TestSupport::makeTempDir();
        const QString path = dir->filePath(u"settings.ini"_s);
        {
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(u"before"_s, u"x"_s);
            settings.setValue(key, bytes);
            settings.setValue(u"after"_s, QByteArray("y"));
            settings.setValue(u"group/Favorites"_s, QByteArray("other"));
        }
        const QHash<QString, IniDataValues::Value> values = IniDataValues::read(TestSupport::readFile(path));
        QVERIFY(values.contains(key));
        QCOMPARE(values.value(key).asTyped, bytes);
        // For values QSettings wrote itself, both readings equal the original bytes.
        QCOMPARE(values.value(key).asQtReads, bytes);
        QCOMPARE(values.value(u"after"_s).asTyped, QByteArray("y"));
        QVERIFY(!values.contains(u"before"_s)); // text, not data
        QCOMPARE(QSettings(path, QSettings::IniFormat).value(key).toByteArray(), bytes);
    }

    // A value typed in a text editor: read as QSettings reads it, and raw
    // UTF-8 kept as typed.
    void handTypedValues_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("asTyped");
        const QByteArray cyrillic = "\xD0\x96\xD1\x83\xD1\x80\xD0\xBD\xD0\xB0\xD0\xBB"; // Журнал
        QTest::newRow("raw Cyrillic") << "[General]\nFavorites=@ByteArray(" + cyrillic + ")\n" << cyrillic;
        // Inside quotes, \" gives a quote and the comma does not start a list, so the quotes and
        // ", x" belong to the value.
        QTest::newRow("raw Cyrillic, quoted") << "Favorites=\"@ByteArray(\\\"" + cyrillic + "\\\", x)\"\n"
                                              << "\"" + cyrillic + "\", x";
        // Escaped bytes and raw UTF-8 mix: the escapes give ê and é as bytes, and the raw é is
        // kept unchanged.
        QTest::newRow("raw accent beside escaped UTF-8")
            << QByteArray("Favorites=@ByteArray(m\\xc3\\xaal\\xc3\\xa9 caf\xC3\xA9)\n")
            << QByteArray("m\xC3\xAAl\xC3\xA9 caf\xC3\xA9");
        // A lone byte that is not UTF-8 is kept as typed.
        QTest::newRow("Latin-1 byte typed raw")
            << QByteArray("Favorites=@ByteArray(caf\xE9)\n") << QByteArray("caf\xE9");
        QTest::newRow("JSON escape with its backslash escaped") << QByteArray(
            "Favorites=\"@ByteArray([{\\\"name\\\":\\\"\\\\u0416\\\"}])\""
            "\n") << QByteArray(R"([{"name":"\u0416"}])");
        QTest::newRow("JSON escape as a README once said (backslash dropped)") << QByteArray(
            "Favorites=@ByteArray(\\u0416)"
            "\n") << QByteArray("0416");
        // An escape whose value is above one byte reads as "?".
        QTest::newRow("hex escape beyond Latin-1") << QByteArray("Favorites=@ByteArray(\\x416)\n") << QByteArray("?");
        // Octal 101 gives 'A', 60 gives '0', and 0 gives a NUL, for 3 bytes in all.
        QTest::newRow("octal escapes") << QByteArray("Favorites=@ByteArray(\\101\\60\\0)\n") << QByteArray("A0\0", 3);
        QTest::newRow("blanks around, comment after") << "Favorites =  @ByteArray(" + cyrillic + ")  ; note\n"
                                                      << cyrillic;
        // The unescaped blank before the line break is trimmed, while the escaped one stays inside
        // the value.
        QTest::newRow("escaped blank at the end stays")
            << QByteArray("Favorites=@ByteArray(a\\x20) \n") << QByteArray("a ");
        // A backslash at the line's end joins it to the next line, so both halves form one value.
        QTest::newRow("continued line") << "Favorites=@ByteArray(" + cyrillic + "\\\n" + cyrillic + ")\n"
                                        << cyrillic + cyrillic;
        QTest::newRow("CR LF and a byte order mark") << "\xEF\xBB\xBFother=1\r\nFavorites=@ByteArray(" + cyrillic
                + ")\r\n" << cyrillic;
        // The entry under [General] comes last and wins over the earlier top-level one. The entry
        // in [x] belongs to another section.
        QTest::newRow("last one wins") << "Favorites=@ByteArray(a)\n[x]\nFavorites=@ByteArray(b)\n[General]\n"
                                          "Favorites=@ByteArray("
                + cyrillic + ")\n" << cyrillic;
        // Entries before any section header count as the top level, just as those under [General]
        // do.
        QTest::newRow("before any section") << "Favorites=@ByteArray(" + cyrillic + ")\n[Other]\nx=1\n" << cyrillic;
    }
    void handTypedValues()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, asTyped);
        const auto dir = TestSupport::makeTempDir();
        const QVariant read = qtReads(dir->filePath(u"settings.ini"_s), file);
        const QHash<QString, IniDataValues::Value> values = IniDataValues::read(file);
        QVERIFY(values.contains(key));
        QCOMPARE(read.typeId(), QMetaType::QByteArray);
        // asQtReads must match what QSettings reads from the same bytes, and asTyped must match
        // the row's expected bytes.
        QCOMPARE(values.value(key).asQtReads, read.toByteArray());
        QCOMPARE(values.value(key).asTyped, asTyped);
    }

    // Values that are no data value of the top level: not given.
    void otherValuesAreLeftOut_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("in another section") << QByteArray("[Other]\nFavorites=@ByteArray(x)\n");
        // A different section from the top level, despite the name.
        QTest::newRow("in a section named %General") << QByteArray("[%General]\nFavorites=@ByteArray(x)\n");
        QTest::newRow("a text") << QByteArray("Favorites=[{\"a\":1}]\n");
        // A comma outside quotes makes the value a list, not a single data value.
        QTest::newRow("a list") << QByteArray("Favorites=@ByteArray(a), b\n");
        QTest::newRow("commented out") << QByteArray(";Favorites=@ByteArray(x)\n");
        // A later text value under the same name replaces the data value, so nothing is given.
        QTest::newRow("a data value replaced by a text") << QByteArray("Favorites=@ByteArray(x)\nFavorites=plain\n");
        QTest::newRow("no closing parenthesis") << QByteArray("Favorites=@ByteArray(x\n");
    }
    void otherValuesAreLeftOut()
    {
        QFETCH(QByteArray, file);
        QVERIFY(!IniDataValues::read(file).contains(key));
    }
};

QTEST_GUILESS_MAIN(tst_IniDataValues)
#include "tst_IniDataValues.moc"
