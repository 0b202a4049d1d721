// The moderator feature end to end: the window against the fake receiver's
// moderator service on a namespaced network. Each host-panel button sends
// exactly its document (as the receiver logs it), a client's cast request
// is answered with ACCEPT and REFUSE, this sender's request is withdrawn
// with CANCEL, and a cast the host allows starts and is decoded.
#include "app/settings.h"
#include "app/startup.h"
#include "link/fake_receiver_process.h"
#include "ui/main/devitem.h"
#include "ui/main/ui_devitem.h"
#include "ui/windows/clientitem.h"
#include "ui/windows/clientlistview.h"
#include "ui/windows/dialogmaincontrol.h"

#include "moderator/moderator_test_support.h"
#include "window/window_test_support.h"
#include "window/end_to_end_setup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>
#include <QtTest>

namespace {
// Documents the receiver got from the window, heartbeats left out.
QList<QJsonObject> commands(const FakeReceiverProcess& peer)
{
    QList<QJsonObject> out;
    for (const auto& line : peer.linesStartingWith(QStringLiteral("moderator-doc "))) {
        const QByteArray bytes = QByteArray::fromHex(line.text.section(QLatin1Char(' '), 2, 2).toLatin1());
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        if (!o.contains(QStringLiteral("hostHeartBeat")))
            out << o;
    }
    return out;
}

QJsonObject doc(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

QString toString(const QList<QJsonObject>& docs)
{
    QStringList s;
    for (const QJsonObject& o : docs)
        s << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    return s.join(QStringLiteral(" | "));
}

// Waits until the receiver has logged `count` commands after `from`.
bool waitForCommands(const FakeReceiverProcess& peer, int count)
{
    QElapsedTimer t;
    t.start();
    while (commands(peer).size() < count && t.elapsed() < 5000)
        QTest::qWait(20);
    return commands(peer).size() >= count;
}

const char* const kClients =
    "{\"clientList\":["
    "{\"ClientModel\":\"Idle Pad\",\"ClientIp\":\"198.18.0.21\",\"device_os\":1},"
    "{\"ClientModel\":\"Casting PC\",\"ClientIp\":\"198.18.0.22\",\"device_os\":0,\"screening\":true,"
    "\"castMode\":3,\"controlMode\":2,\"annotationMode\":1},"
    "{\"ClientModel\":\"Asking Phone\",\"ClientIp\":\"198.18.0.23\",\"device_os\":2,\"requestCasting\":true,"
    "\"castType\":7}]}";
}  // namespace

class TestModeratorE2E : public QObject {
    Q_OBJECT
    QTranslator english;
    QString peerNs;

    // The window connected to a receiver with the moderator service, whose
    // link has said hello.
    void connectTo(Halvu_MainWindow& w, FakeReceiverProcess& peer)
    {
        QVERIFY2(peer.start({"--name", "Room 9", "--features", "10000"}, peerNs), qPrintable(peer.failure()));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 6000);
        QTest::mouseClick(w.form()->listWidget_deviceList->rowWidget(0)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
        QVERIFY(waitForCommands(peer, 1));
        QVERIFY(commands(peer).first().contains(QStringLiteral("clientName")));  // the hello
    }

    void send(FakeReceiverProcess& peer, const QByteArray& json)
    {
        peer.command("moderator send " + json + "\\n");
    }

private slots:
    void initTestCase()
    {
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
    }

    void hostPanelButtonsSendTheirDocuments()
    {
        FakeReceiverProcess peer;
        Halvu_MainWindow w;
        connectTo(w, peer);
        send(peer, "{\"versionCode\":2}");
        send(peer, "{\"becomeHost\":true}");
        QTRY_VERIFY_WITH_TIMEOUT(w.form()->btn_controlPanel->isEnabled(), 5000);
        int seen = commands(peer).size();
        QTest::mouseClick(w.form()->btn_controlPanel, Qt::LeftButton);
        QVERIFY(waitForCommands(peer, seen + 1));
        QCOMPARE(commands(peer).last(), doc("{\"getClientList\":\"getClientList\"}"));
        send(peer, kClients);
        ClientListView* list = w.form()->listWidget_clientList;
        QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3, 5000);
        QCOMPARE(w.form()->label_connectStatus->text(), QStringLiteral("3 devices connected"));
        modtest::screenshot(&w, QStringLiteral("e2e-host-panel"));

        struct Case {
            int row;
            const char* button;
            const char* confirm;
            const char* expected;
        };
        const Case cases[] = {
            {0, "pushButton_cast", nullptr, "{\"assignClientCast\":true,\"clientIP\":\"198.18.0.21\"}"},
            {0, "pushButton_control", nullptr, "{\"allowCtrl\":true,\"clientIP\":\"198.18.0.21\"}"},
            {0, "pushButton_annotate", nullptr, "{\"allowAnno\":true,\"clientIP\":\"198.18.0.21\"}"},
            {0, "pushButton_off", nullptr, "{\"disconnectWithServer\":true,\"clientIP\":\"198.18.0.21\"}"},
            {0, "pushButton_authorize", "host", "{\"assignHost\":true,\"clientIP\":\"198.18.0.21\"}"},
            {1, "pushButton_cast", nullptr, "{\"kickCasting\":true,\"clientIP\":\"198.18.0.22\"}"},
            {1, "pushButton_control", nullptr, "{\"allowCtrl\":false,\"clientIP\":\"198.18.0.22\"}"},
            {1, "pushButton_annotate", nullptr, "{\"allowAnno\":false,\"clientIP\":\"198.18.0.22\"}"},
            {1, "pushButton_exclusive", "full", "{\"assignFullScreen\":true,\"clientIP\":\"198.18.0.22\"}"},
            {2, "pushButton_allow", nullptr, "{\"allowClientCast\":true,\"clientIP\":\"198.18.0.23\"}"},
            {2, "pushButton_refuse", nullptr, "{\"allowClientCast\":false,\"clientIP\":\"198.18.0.23\"}"},
        };
        for (const Case& c : cases) {
            seen = commands(peer).size();
            ClientItem* row = list->clientRow(c.row);
            modtest::click(row, c.button);
            if (c.confirm) {
                DialogMainControl* d =
                    QByteArray(c.confirm) == "host" ? row->hostConfirmation() : row->fullScreenConfirmation();
                QVERIFY(d->isVisible());
                modtest::click(d, "pushButton_ok");
            }
            QVERIFY2(waitForCommands(peer, seen + 1), c.button);
            QTest::qWait(150);  // nothing more follows
            const QList<QJsonObject> after = commands(peer).mid(seen);
            QVERIFY2(after.size() == 1, qPrintable(toString(after)));
            QCOMPARE(after.first(), doc(c.expected));
        }
        // The all-clients buttons.
        seen = commands(peer).size();
        QTest::mouseClick(w.form()->btn_touchDis_all, Qt::LeftButton);
        QTest::mouseClick(w.form()->btn_annoEnable_all, Qt::LeftButton);
        QVERIFY(waitForCommands(peer, seen + 2));
        QCOMPARE(commands(peer).mid(seen),
                 (QList<QJsonObject>{doc("{\"allowAllCtrl\":false}"), doc("{\"allowAllAnno\":true}")}));
    }

    void aClientsCastRequestIsAcceptedAndRefused()
    {
        FakeReceiverProcess peer;
        Halvu_MainWindow w;
        connectTo(w, peer);
        DialogMainControl* question = w.requestDialog(ST_REQUEST_CAST);
        for (const char* answer : {"pushButton_ok", "pushButton_cancel"}) {
            send(peer, "{\"requestCastClient\":\"Tab\",\"clientIP\":\"198.18.0.4\",\"castType\":7}");
            QTRY_VERIFY_WITH_TIMEOUT(question->isVisible(), 5000);
            QCOMPARE(question->contentText(), QStringLiteral("Tab is asking to share screen."));
            const int seen = commands(peer).size();
            modtest::click(question, answer);
            QVERIFY(waitForCommands(peer, seen + 1));
            QTest::qWait(150);
            const bool allow = QByteArray(answer) == "pushButton_ok";
            const QJsonObject expected{{"allowClientCast", allow}, {"clientIP", "198.18.0.4"}};
            QCOMPARE(commands(peer).mid(seen), QList<QJsonObject>{expected});
        }
    }

    void ownRequestIsWithdrawnThenAllowedAndCasts()
    {
        FakeReceiverProcess peer;
        Halvu_MainWindow w;
        connectTo(w, peer);
        send(peer, "{\"versionCode\":2}");
        send(peer, "{\"castMode\":0}");
        QTest::qWait(300);
        // Asked, then withdrawn with the waiting notice's CANCEL.
        int seen = commands(peer).size();
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QVERIFY(w.waitingNotice()->isVisible());
        QVERIFY(waitForCommands(peer, seen + 1));
        QCOMPARE(commands(peer).last(), doc("{\"requestCast\":7}"));
        modtest::click(w.waitingNotice(), "pushButton_ok");
        QVERIFY(waitForCommands(peer, seen + 2));
        QCOMPARE(commands(peer).last(), doc("{\"cancelCast\":true}"));
        QVERIFY(!w.session());

        // Asked again; the host allows: the cast starts and is decoded.
        QTest::qWait(1100);
        seen = commands(peer).size();
        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QVERIFY(waitForCommands(peer, seen + 1));
        QCOMPARE(commands(peer).last(), doc("{\"requestCast\":7}"));
        send(peer, "{\"allowCast\":1}");
        QTRY_VERIFY_WITH_TIMEOUT(w.session() != nullptr, 5000);
        QVERIFY(!w.waitingNotice()->isVisible());
        QVERIFY(peer.waitFor(QStringLiteral("session SETUP video"), 8000) >= 0);
        bool decoded = false;
        QElapsedTimer t;
        t.start();
        while (!decoded && t.elapsed() < 15000) {
            for (const auto& line : peer.linesStartingWith(QStringLiteral("video ")))
                decoded = decoded || line.text.section(QLatin1Char(' '), 5, 5).toInt() > 0;
            QTest::qWait(100);
        }
        QVERIFY2(decoded, "the receiver decoded no frame");
        w.showNormal();
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
    }
};

QTEST_MAIN(TestModeratorE2E)
#include "tst_moderator_e2e.moc"
