// The main window against receivers that misbehave on purpose (the fake
// receiver injects each fault), on a namespaced network: the window keeps
// answering, retries end, and the user hears what went wrong.
#include "app/settings.h"
#include "app/startup.h"
#include "link/desktop_rtsp.h"
#include "link/fake_receiver_process.h"
#include "link/receiver_list.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/devitem.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_devitem.h"
#include "window/window_test_support.h"
#include "window/end_to_end_setup.h"
#include "hostile/xping.h"
#include "ui/windows/clientlistview.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace windowtest;

namespace {
qint64 residentKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

devItem* firstRow(Halvu_MainWindow& w)
{
    return w.form()->listWidget_deviceList->rowWidget(0);
}
}  // namespace

class TestHostileWindow : public QObject {
    Q_OBJECT
    QTranslator english;
    QString peerNs;

    QStringList peerArgs(const QStringList& extra = {}) const
    {
        return QStringList{"--name", "Room 9", "--features", "0"} + extra;
    }

    void connectTo(Halvu_MainWindow& w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 6000);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
    }

private slots:
    void initTestCase()
    {
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
    }

    // A receiver answers each probe also from 10,000 made-up receivers: the
    // window keeps answering, the list stays a list, memory stays flat, and
    // the real receiver is listed.
    void discoveryFloodKeepsTheWindowAnswering()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--discovery-flood", "10000"}), peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(peer.waitFor(QStringLiteral("flood-sent 10000"), 8000) >= 0);
        const qint64 rssBefore = residentKiB();
        // A timer on the window's thread: the longest gap between its ticks
        // is how long the window could not answer.
        QElapsedTimer between, total;
        qint64 longest = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            longest = qMax(longest, between.restart());
        });
        between.start();
        total.start();
        tick.start(10);
        int mostRows = 0;
        bool realOneShown = false;
        while (total.elapsed() < 10000) {
            QTest::qWait(50);
            mostRows = qMax(mostRows, w.form()->listWidget_deviceList->count());
            for (const desktop_device& d : w.form()->listWidget_deviceList->shownRecords())
                realOneShown = realOneShown || d.name == QLatin1String("Room 9");
        }
        tick.stop();
        const int floods = peer.linesStartingWith(QStringLiteral("flood-sent")).size();
        const qint64 grown = residentKiB() - rssBefore;
        qInfo("%d floods; longest stall %lld ms; at most %d rows; resident +%lld KiB", floods, longest, mostRows,
              grown);
        QVERIFY(floods >= 3);
        QVERIFY2(longest < 1000, qPrintable(QString::number(longest)));
        QVERIFY(mostRows > 10);  // the crowd did arrive
        QVERIFY(mostRows <= ReceiverList::kMaxRows);
        QVERIFY2(grown < 64 * 1024, qPrintable(QString::number(grown)));
        // The real receiver answered before the crowd and got a row. (Once
        // the rows are full, a crowd can keep a receiver heard later out:
        // the price of a bounded list.)
        QVERIFY(realOneShown);
    }

    // The moderator service writes 8,000 client lists at once, then a
    // megabyte more of them over ten seconds: the window answers X pings
    // within 100 ms throughout, ends with the newest list, and its memory
    // stays bounded.
    void moderatorFloodKeepsTheWindowAnswering()
    {
        FakeReceiverProcess peer;
        QVERIFY(peer.start({"--name", "Room 9", "--features", "10000", "--moderator-flood", "300:8000:1048576:10"},
                           peerNs));
        Halvu_MainWindow w;
        connectTo(w);
        QVERIFY(peer.waitFor(QStringLiteral("moderator-connected"), 3000) >= 0);
        XPinger ping(w.winId());
        ping.start();
        const qint64 rssBefore = residentKiB();
        qint64 rssPeak = rssBefore;
        ClientListView* list = w.form()->listWidget_clientList;
        auto newestShown = [list] {
            const QList<ClientData> c = list->clients();
            return c.size() == 1 && c.first().name == QLatin1String("Newest");
        };
        QElapsedTimer clock;
        clock.start();
        int done = -1;
        while (clock.elapsed() < 25000 && !(done >= 0 && newestShown())) {
            QTest::qWait(50);
            rssPeak = qMax(rssPeak, residentKiB());
            done = peer.waitFor(QStringLiteral("moderator-flood-done"), 0);
        }
        ping.finish();
        qInfo("flood over in %lld ms; longest ping %d ms (GUI thread working %d ms) over %d answers; resident +%lld KiB",
              clock.elapsed(), ping.longestMs(), ping.longestWorkMs(), ping.answered(), rssPeak - rssBefore);
        QVERIFY(done >= 0);
        QVERIFY(newestShown());
        QVERIFY(ping.answered() >= 100);
        QString why;
        QVERIFY2(ping.keptAnswering(100, &why), qPrintable(why));
        QVERIFY2(rssPeak - rssBefore < 64 * 1024, qPrintable(QString::number(rssPeak - rssBefore)));
    }

    // Names with line breaks and a right-to-left override show on one line
    // and in the order they were sent.
    void lyingNamesShowAsSent()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--name", QString::fromUtf8("\u202EEMAIL\r\nRoom"), "--features", "0"}, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 6000);
        QCOMPARE(firstRow(w)->form()->label_name->text(), QStringLiteral("EMAIL Room"));
        QCOMPARE(firstRow(w)->form()->label_name->textFormat(), Qt::PlainText);
    }

    // Port-8121 answers that cannot be used: the user reads what happened,
    // not "incorrect password", with the receiver named and what to check;
    // the window stays on the list, where the user can pick again.
    void connectFailuresSayWhy_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("shown");
        const QString unanswered = QStringLiteral(
            "Room 9 did not answer. Check that the receiver is switched on and on the same network as this "
            "computer, then try again.");
        const QString unreadable =
            QStringLiteral("Room 9 gave an answer that could not be read. Restart the receiver and try again.");
        QTest::newRow("silent") << "silence" << unanswered;
        QTest::newRow("20 MB") << "oversized" << unreadable;
        QTest::newRow("NUL bytes") << "hex:00000000000000" << unreadable;
        QTest::newRow("no known word") << "hello there" << unreadable;
    }
    void connectFailuresSayWhy()
    {
        QFETCH(QString, reply);
        QFETCH(QString, shown);
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--reply", reply}), peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 6000);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.notices()->text(), shown, 12000);
        QVERIFY(w.notices()->isVisible());
        QCOMPARE(w.currentPage(), int(PAGE_DEVICE_LIST));
        QVERIFY(w.form()->label_connect_error->text().isEmpty());
        screenshot(w, QStringLiteral("connect-failure-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    }

    // An audio answer that cannot be used: the cast goes on with video and
    // the user is told there is no sound. (Also with a bit-rate setting far
    // beyond what the encoder takes: it is clamped and video flows.)
    void unusableSoundAnswerIsTold_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("20 MB body") << "oversized";
        QTest::newRow("length beyond the body") << "bad-length";
        QTest::newRow("garbage property list") << "malformed-plist";
        QTest::newRow("no data port") << "no-data-port";
    }
    void unusableSoundAnswerIsTold()
    {
        QFETCH(QString, answer);
        {
            QFile ini(QStringLiteral("Trelvo.ini"));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write("[Video]\nbitrate=1e9\n");
        }
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--session-answer", "SETUP audio:" + answer}), peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        connectTo(w);
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.notices()->isVisible(), 15000);
        w.showNormal();
        QTest::qWait(200);
        screenshot(w, QStringLiteral("notice-no-sound"));
        QCOMPARE(w.notices()->text(),
                 QStringLiteral("The receiver gave no usable answer for sound. The cast goes on without sound."));
        // Pictures arrive and decode, and the cast goes on.
        auto decoded = [&peer] {
            const auto lines = peer.linesStartingWith(QStringLiteral("video "));
            return lines.isEmpty() ? 0 : lines.last().text.section(' ', 5, 5).toInt();
        };
        QTRY_VERIFY_WITH_TIMEOUT(decoded() >= 2, 15000);
        QVERIFY(w.session() != nullptr);
        QFile::remove(QStringLiteral("Trelvo.ini"));
        w.showNormal();
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        QTRY_VERIFY(w.session() == nullptr);
    }

    // A receiver that accepts the video connection and never reads: the
    // cast ends and the user is told, instead of "casting" for ever.
    void videoNeverTakenEndsTheCast()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--video-stall"}), peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        connectTo(w);
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.session() != nullptr, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w.notices()->text(),
                                  QStringLiteral("The receiver stopped taking the picture. The cast has ended."),
                                  desktop_rtsp::kVideoStallMs + 10000);
        QVERIFY(w.notices()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w.session() == nullptr, 5000);
        screenshot(w, QStringLiteral("notice-video-stalled"));
        QVERIFY(!w.reconnectDialog()->isReconnecting());
        QCOMPARE(w.form()->stackedWidget_mirrorBtns->currentIndex(), 0);
    }

    // Every session fails soon after it starts (the session server closes
    // in the middle of a reply): the series still ends after 20 attempts.
    void failingSessionsEndTheSeries()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(peerArgs({"--session-answer", "SETUP audio:close-mid-reply"}), peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        connectTo(w);
        int highest = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { highest = qMax(highest, w.reconnectDialog()->attempt()); });
        watch.start(20);
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(highest >= 2, 15000);
        // Between attempts a session runs (and the dialog may hide); the
        // series is over when nothing runs and nothing is retried.
        QTRY_VERIFY_WITH_TIMEOUT(w.session() == nullptr && !w.reconnectDialog()->isReconnecting(), 90000);
        watch.stop();
        QVERIFY(!w.reconnectDialog()->isVisible());
        QCOMPARE(highest, ConnectingDialog::kMaxAttempts);
        // No more sessions once the series is over.
        const int sessions = peer.linesStartingWith(QStringLiteral("session SETUP video")).size();
        QTest::qWait(2500);
        QCOMPARE(peer.linesStartingWith(QStringLiteral("session SETUP video")).size(), sessions);
        QVERIFY(sessions <= ConnectingDialog::kMaxAttempts + 1);
    }
};

QTEST_MAIN(TestHostileWindow)
#include "tst_hostile_window.moc"
