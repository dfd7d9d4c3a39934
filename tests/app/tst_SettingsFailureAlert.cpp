// A settings write that fails is told to the user in a warning box that names
// the file and the reason: once per run of failures.

#include "PreferenceStore.h"
#include "SettingsFailureAlert.h"
#include "support/StderrCapture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QTest>

using namespace Qt::StringLiterals;

class TestSettingsFailureAlert : public QObject
{
    Q_OBJECT

private slots:
    void failedWriteShowsOneWarning()
    {
        const auto dir = TestSupport::makeTempDir();
        // The settings' folder is a plain file: no write can ever succeed.
        const QString notAFolder = dir->filePath(u"Ferrowick"_s);
        TestSupport::writeFile(notAFolder, "not a folder");
        const QString path = notAFolder + u"/Ferrowick.conf"_s;
        PreferenceStore store(path);
        QMainWindow window;
        SettingsFailureAlert alert(store, [&window]() -> QWidget* { return &window; });
        QCOMPARE(alert.box(), nullptr);

        TestSupport::StderrCapture console;
        store.setValue(u"prefs.color.error"_s, u"#123456"_s);
        QMessageBox* box = alert.box();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->parentWidget(), &window);
        QCOMPARE(box->windowTitle(), u"Réglages non enregistrés"_s);
        QVERIFY2(box->text().contains(u"« "_s + path + u" »"_s), qPrintable(box->text()));
        QVERIFY2(box->text().contains(u"dossier introuvable"_s), qPrintable(box->text()));
        QCOMPARE(console.lines(), QStringList { u"⚠️ "_s + box->text() });

        // More failed writes: no second box, no second line.
        box->close();
        QTRY_COMPARE(alert.box(), nullptr);
        store.setValue(u"prefs.color.warning"_s, u"#654321"_s);
        store.remove(u"prefs.color.error"_s);
        QCOMPARE(alert.box(), nullptr);
        QCOMPARE(console.lines().size(), 1);
        QCOMPARE(store.string(u"prefs.color.warning"_s), u"#654321"_s);

        // The folder comes back: the next write saves everything, silently.
        QVERIFY(QFile::remove(notAFolder));
        QVERIFY(QDir().mkdir(notAFolder));
        store.setValue(u"prefs.color.notice"_s, u"#ABCDEF"_s);
        QCOMPARE(alert.box(), nullptr);
        QCOMPARE(console.lines().size(), 1);
        QVERIFY(TestSupport::readFile(path).contains("#654321"));

        // It goes again: the next failure is told as the first one was.
        QVERIFY(QDir(notAFolder).removeRecursively());
        TestSupport::writeFile(notAFolder, "not a folder");
        store.setValue(u"prefs.color.notice"_s, u"#FEDCBA"_s);
        box = alert.box();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->parentWidget(), &window);
        QVERIFY2(box->text().contains(u"dossier introuvable"_s), qPrintable(box->text()));
        QCOMPARE(console.lines(), QStringList(2, u"⚠️ "_s + box->text()));
        store.remove(u"prefs.color.warning"_s);
        QCOMPARE(console.lines().size(), 2);
    }
};

QTEST_MAIN(TestSettingsFailureAlert)
#include "tst_SettingsFailureAlert.moc"
