// A settings write that fails is told to the user in a warning box that names
// the file and the reason: once per run of failures. Quitting writes what is
// unsaved, and asks before the window goes when that fails too.

#include "DefaultSettings.h"
#include "IniDataValues.h"
#include "LogViewModel.h"
#include "PreferenceStore.h"
#include "ServerPasswordStore.h"
#include "SettingsFailureAlert.h"
#include "support/SmallFilesystem.h"
#include "support/StderrCapture.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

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

    // A favourite renamed while the disk is full: quitting writes it once
    // there is room, or says before the window goes that it will be lost.
    void renameOnAFullDiskAtQuit_data()
    {
        QTest::addColumn<QString>("atQuit");
        QTest::addColumn<bool>("saved");
        QTest::newRow("space freed before quitting") << u"freed"_s << true;
        QTest::newRow("space freed, then Réessayer") << u"retry"_s << true;
        QTest::newRow("Quitter sans enregistrer") << u"quit"_s << false;
    }
    void renameOnAFullDiskAtQuit()
    {
        QFETCH(QString, atQuit);
        QFETCH(bool, saved);
        TestSupport::SmallFilesystem disk(64);
        if (!disk.isMounted())
            QSKIP("mounting a tmpfs needs root");
        const QString path = disk.filePath(u"Ferrowick.conf"_s);
        PreferenceStore store(path);
        ServerPasswordStore passwords(
            u"ferrowick-quit-test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces), std::chrono::seconds(2));
        LogViewModel model(store, passwords);
        QMainWindow window;
        window.show();
        SettingsFailureAlert alert(store, [&window]() -> QWidget* { return &window; });
        // On disk (another QSettings would share this one's values not written yet).
        const auto stored = [&path] {
            return QString::fromUtf8(
                IniDataValues::read(TestSupport::readFile(path)).value(PreferenceKeys::favorites).asTyped);
        };
        model.addFavorite(u"Journal"_s, u"/var/log/php.log"_s);
        QTRY_VERIFY(stored().contains(u"Journal"_s));

        QVERIFY(disk.fill());
        model.renameFavorite(model.favorites().first().id, u"Журнал ошибок"_s);
        QTRY_VERIFY(alert.box());
        QVERIFY2(alert.box()->text().contains(u"disque plein"_s), qPrintable(alert.box()->text()));
        if (atQuit == u"freed"_s)
            disk.free();

        // The box at quit, answered as the user would.
        QStringList asked;
        QTimer answer;
        connect(&answer, &QTimer::timeout, &answer, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            asked.append(box->text());
            QCOMPARE(box->parentWidget(), &window);
            if (atQuit == u"retry"_s)
                disk.free();
            const QString button = atQuit == u"retry"_s ? u"Réessayer"_s : u"Quitter sans enregistrer"_s;
            for (QAbstractButton* candidate : box->buttons()) {
                if (candidate->text() == button)
                    candidate->click();
            }
        });
        answer.start(20);
        TestSupport::StderrCapture console;
        model.saveUnsavedLists();
        alert.writeBeforeQuit();
        answer.stop();

        if (atQuit == u"freed"_s) {
            QCOMPARE(asked, QStringList());
        } else {
            QCOMPARE(asked.size(), 1);
            QCOMPARE(asked.first(),
                u"Les réglages n’ont pas pu être enregistrés dans « "_s + path
                    + u" » : disque plein. Les modifications non enregistrées seront perdues à la fermeture de Ferrowick."_s);
            QCOMPARE(console.lines(), QStringList { u"⚠️ "_s + asked.first() });
        }
        QCOMPARE(stored().contains(u"Журнал ошибок"_s), saved);
        if (!asked.isEmpty())
            QTRY_COMPARE(alert.box(), nullptr); // the box at quit said it all

        // Asked once: the last window's close after the main window's does not ask again.
        alert.writeBeforeQuit();
        QCOMPARE(asked.size(), atQuit == u"freed"_s ? 0 : 1);
    }
};

QTEST_MAIN(TestSettingsFailureAlert)
#include "tst_SettingsFailureAlert.moc"
