// The main window against receivers that misbehave on purpose (the fake
// receiver injects each fault), on a namespaced network: the window keeps
// answering, retries end, and the user hears what went wrong.
#include "app/settings.h"
#include "app/startup.h"
#include "link/desktop_rtsp.h"
#include "link/fake_receiver_process.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/devitem.h"
#include "ui/main/ui_devitem.h"
#include "window/window_test_support.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace windowtest;

namespace {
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
        peerNs = qEnvironmentVariable("LUMIVEX_NS_PEER");
        QVERIFY2(!peerNs.isEmpty(), "runs only inside the test namespaces");
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
        loadStyleSheet(QStringLiteral("blue"));
        saveDeviceName(QStringLiteral("Office-PC"));
    }

    // Every session fails soon after it starts (the session server closes
    // in the middle of a reply): the series still ends after 20 attempts.
    void failingSessionsEndTheSeries()
    {
        FakeReceiverProcess peer;
        QVERIFY(peer.start(peerArgs({"--session-answer", "SETUP audio:close-mid-reply"}), peerNs));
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
