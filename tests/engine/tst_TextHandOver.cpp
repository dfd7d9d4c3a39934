// TextHandOver: text from another thread reaches the main thread whole and in
// order, joined into fewer pieces while the main thread is busy.

#include "MainThreadQueue.h"
#include "TextHandOver.h"

#include <QCoreApplication>
#include <QTest>
#include <thread>

using namespace Qt::StringLiterals;

class tst_TextHandOver : public QObject
{
    Q_OBJECT

private slots:
    void joinsWhatComesWhileTheMainThreadIsBusy();
    void keepsPiecesBelowTheLimitAndInOrder();
    void pieceAfterTheReceiverRanStartsAfresh();
};

void tst_TextHandOver::joinsWhatComesWhileTheMainThreadIsBusy()
{
    MainThreadQueue queue;
    QStringList received;
    const TextHandOver handOver(queue, [&received](const QString& text) { received.append(text); });
    // The main thread does not run its loop while the producer posts.
    std::thread producer([handOver] {
        for (int i = 0; i < 100; ++i)
            handOver.post(u"line %1\n"_s.arg(i));
    });
    // Join first, so every post is done before the main thread runs any event; an empty list then
    // shows that post itself never calls the receiver.
    producer.join();
    QVERIFY(received.isEmpty()); // never at once
    // QTRY_VERIFY processes events while it waits, and that is where the receiver gets to run.
    QTRY_VERIFY(!received.isEmpty());
    QString expected;
    for (int i = 0; i < 100; ++i)
        expected += u"line %1\n"_s.arg(i);
    // All 100 lines arrive as one piece in posting order, because nothing was delivered while they
    // came in.
    QCOMPARE(received, QStringList { expected });
}

void tst_TextHandOver::keepsPiecesBelowTheLimitAndInOrder()
{
    MainThreadQueue queue;
    QStringList received;
    const TextHandOver handOver(queue, [&received](const QString& text) { received.append(text); });
    // Each post is a quarter of joinLimit plus one digit, so the 12 posts hold over three times
    // the limit and must come in two or more pieces.
    const QString block(TextHandOver::joinLimit / 4, u'x');
    QString expected;
    std::thread producer([&] {
        for (int i = 0; i < 12; ++i)
            handOver.post(block + QString::number(i % 10));
    });
    producer.join();
    for (int i = 0; i < 12; ++i)
        expected += block + QString::number(i % 10);
    // Pieces may come over several passes of the loop, so wait on the total length before
    // comparing the content.
    QTRY_COMPARE(received.join(QString()).size(), expected.size());
    QCOMPARE(received.join(QString()), expected);
    QVERIFY(received.size() >= 2);
    for (const QString& piece : std::as_const(received))
        QVERIFY(piece.size() < TextHandOver::joinLimit + block.size() + 1);
}

void tst_TextHandOver::pieceAfterTheReceiverRanStartsAfresh()
{
    MainThreadQueue queue;
    QStringList received;
    const TextHandOver handOver(queue, [&received](const QString& text) { received.append(text); });
    handOver.post(u"first"_s);
    QTRY_COMPARE(received, QStringList { u"first"_s });
    // Posted after "first" was delivered, so it must come as a piece of its own.
    handOver.post(u"second"_s);
    QTRY_COMPARE(received, (QStringList { u"first"_s, u"second"_s }));
    // One more pass must deliver nothing twice.
    QCoreApplication::processEvents();
    QCOMPARE(received.size(), 2);
}

QTEST_GUILESS_MAIN(tst_TextHandOver)
#include "tst_TextHandOver.moc"
