// The screen-acquire handshake and its dialogs against a scripted receiver
// on its own loopback address (TCP 53000).
#include "app/hardinfomanager.h"
#include "legacy/authdialog.h"
#include "legacy/desktop_auth_thread.h"
#include "legacy/ui_authdialog.h"
#include "legacy/ui_custommessagebox.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTranslator>
#include <QtTest>

namespace {
const QString kReceiver = QStringLiteral("127.0.14.91");
// The peer does not listen here, so a connection to port 53000 is refused.
const QString kNobody = QStringLiteral("127.0.14.92");

// Holds the one connection and everything it received.
class AcquirePeer : public QObject {
public:
    AcquirePeer()
    {
        // A failed listen is kept in ok and reported by initTestCase(), since a constructor cannot
        // fail the test.
        ok = server.listen(QHostAddress(kReceiver), 53000);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server.nextPendingConnection()) {
                // A new connection replaces the previous one and empties the record, so received
                // holds one conversation and starts with its greeting.
                if (socket)
                    socket->deleteLater();
                socket = s;
                received.clear();
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    // A replaced socket lives until the event loop deletes it and may still
                    // signal; its bytes must not mix with the new conversation.
                    if (s == socket)
                        received += s->readAll();
                });
            }
        });
    }
    // Does nothing while no connection has been made. The flush hands the bytes to the system now,
    // which keeps separate calls from piling up in Qt's buffer.
    void say(const QByteArray& text)
    {
        if (socket) {
            socket->write(text);
            socket->flush();
        }
    }
    bool ok = false;
    QTcpServer server;
    QTcpSocket* socket = nullptr;
    QByteArray received;
};

// Takes the first argument of each emission as a number, so a whole run of statuses can be
// compared in order.
QList<int> codes(const QSignalSpy& spy)
{
    QList<int> out;
    for (const auto& a : spy)
        out << a.at(0).toInt();
    return out;
}

// Latin-1, because that is how message() encodes the name, as messages() checks.
QByteArray host()
{
    return HardInfoManager().getHostName().toLatin1();
}

// Must be called before the blocking acquireScreen(): the dialog's event loop then runs step every
// 20 ms until it returns true or the limit passes. Reaching the limit ends the polling but does
// not close the dialog. The steps capture locals of the test by reference, so polling must be over
// before the test returns.
void whileModal(int limitMs, std::function<bool()> step)
{
    auto* t = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(t, &QTimer::timeout, [t, clock, step, limitMs] {
        if (step() || clock->elapsed() > limitMs) {
            t->stop();
            // The timer is still emitting its signal here, so it is deleted later; the clock can
            // go at once, as no further tick will read it.
            t->deleteLater();
            delete clock;
        }
    });
    t->start(20);
}

// Renders the widget itself, not the screen. The result of the save is not checked, so a missing
// picture does not fail a test.
void shot(QWidget* w, const QString& name)
{
    const QString dir = qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
}  // namespace

class TestLegacyAcquire : public QObject {
    Q_OBJECT
    QTranslator english;
    // Shared by all tests. What it received stays until the next connection arrives or a test
    // clears it.
    AcquirePeer peer;

private slots:
    void initTestCase()
    {
        // The dialog tests compare label and button texts in English, so the translation has to be
        // in place before a dialog is made.
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
        QVERIFY2(peer.ok, qPrintable(peer.server.errorString()));
        // Pins the default limit, which workerSilence() shortens and then puts back.
        QCOMPARE(desktop_auth_thread::silenceLimitMs, 20000);
        QCOMPARE(desktop_auth_thread::port, quint16(53000));
    }

    void messages()
    {
        // A message is three lines, each ended by CR LF: the word, the host name and "hello".
        QCOMPARE(desktop_auth_thread::message("Connected", QStringLiteral("pc1")), QByteArray("Connected\r\npc1\r\nhello\r\n"));
        QCOMPARE(desktop_auth_thread::message("Denyed", QStringLiteral("pc1")), QByteArray("Denyed\r\npc1\r\nhello\r\n"));
        // The name travels as Latin-1: U+00E9 becomes the single byte E9, not the two bytes of
        // UTF-8.
        QCOMPARE(desktop_auth_thread::message("allowed", QStringLiteral("b\xe9")), QByteArray("allowed\r\nb\xe9\r\nhello\r\n"));
        // Line breaks are taken out of the name, so it cannot add lines to the message.
        QCOMPARE(desktop_auth_thread::message("allowed", QStringLiteral("a\r\nb")), QByteArray("allowed\r\nab\r\nhello\r\n"));
    }

    void chunks_data()
    {
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("ask");
        QTest::addColumn<QString>("name");
        // Words are matched without regard to case.
        QTest::newRow("allowed, capitals") << QByteArray("ALLOWED\r\n") << 4 << false << "";
        QTest::newRow("denied") << QByteArray("Denyed\r\n") << 6 << false << "";
        QTest::newRow("timeout") << QByteArray("timeout") << 5 << false << "";
        QTest::newRow("cancel") << QByteArray("Cancel\r\nx\r\n") << 8 << false << "";
        QTest::newRow("ask with name") << QByteArray("askPermission\r\nMeeting Room\r\n") << 0 << true << "Meeting Room";
        // With no line break after the word the name falls back to "people"; with a break and
        // nothing behind it, as in the next row, the name is empty.
        QTest::newRow("ask without line") << QByteArray("askpermission") << 0 << true << "people";
        QTest::newRow("ask, empty name") << QByteArray("askpermission\r\n") << 0 << true << "";
        // A question takes the whole chunk: the "cancel" behind it is not reported and the status
        // stays 0.
        QTest::newRow("ask then cancel") << QByteArray("askpermission\r\nBob\r\ncancel\r\n") << 0 << true << "Bob";
        // The order of the table decides, not the order in the text: "cancel" stands first here,
        // yet the result is 4 for "allowed".
        QTest::newRow("first in table order") << QByteArray("cancel allowed") << 4 << false << "";
        QTest::newRow("nothing") << QByteArray("hello") << 0 << false << "";
    }
    void chunks()
    {
        QFETCH(QByteArray, chunk);
        QFETCH(int, status);
        QFETCH(bool, ask);
        QFETCH(QString, name);
        const auto v = desktop_auth_thread::examine(chunk);
        QCOMPARE(v.status, status);
        QCOMPARE(v.askPermission, ask);
        QCOMPARE(v.name, name);
    }

    // The worker alone: statuses, answers, goodbye.
    void workerConversation()
    {
        desktop_auth_thread w(kReceiver);
        // The spies are attached before the thread starts, so the first status cannot be missed.
        QSignalSpy status(&w, &desktop_auth_thread::onStatusChanged);
        QSignalSpy ask(&w, &desktop_auth_thread::onRequestPermission);
        w.startThread();
        const QByteArray greeting = "Connected\r\n" + host() + "\r\nhello\r\n";
        // The peer lives on this thread. The QTRY macros run the event loop, without which it
        // would neither accept nor read.
        QTRY_COMPARE(peer.received, greeting);
        // Status 1 comes first in any case; 3 follows an accepted connection, and 2 a refused one,
        // as in workerRefused().
        QTRY_COMPARE(codes(status), (QList<int>{1, 3}));
        peer.say("askpermission\r\nBob\r\n");
        QTRY_COMPARE(ask.size(), 1);
        QCOMPARE(ask.first().at(0).toString(), QStringLiteral("Bob"));
        // 2 answers "Denyed" and 1 answers "allowed".
        w.setAnswer(2);
        QTRY_COMPARE(peer.received, greeting + "Denyed\r\n" + host() + "\r\nhello\r\n");
        w.setAnswer(1);
        QTRY_VERIFY(peer.received.endsWith("allowed\r\n" + host() + "\r\nhello\r\n"));
        // The pause keeps the words in separate chunks. If "cancel" and "allowed" arrived
        // together, examine() would report 4 alone and the 8 would be missing below.
        for (const char* c : {"denyed", "TimeOut", "cancel", "allowed"}) {
            peer.say(c);
            QTest::qWait(700);  // one chunk per read
        }
        // None of these words ends the conversation: the worker goes on reading after a denial, a
        // time-out and a cancel.
        QTRY_COMPARE(codes(status), (QList<int>{1, 3, 6, 5, 8, 4}));
        QElapsedTimer t;
        t.start();
        w.stop();
        // stop() must return soon although the worker may be waiting for data. The goodbye is
        // checked afterwards, because the peer cannot read while this thread is inside stop().
        QVERIFY(t.elapsed() < 1500);
        QTRY_VERIFY(peer.received.endsWith("disConnected\r\n" + host() + "\r\nhello\r\n"));
    }

    void workerRefused()
    {
        desktop_auth_thread w(kNobody);
        QSignalSpy status(&w, &desktop_auth_thread::onStatusChanged);
        w.startThread();
        QTRY_COMPARE(codes(status), (QList<int>{1, 2}));
        w.stop();
    }

    // Silence after the greeting ends the conversation, without a goodbye.
    void workerSilence()
    {
        // The limit is static, so it is set before the worker starts and restored at the end for
        // the tests that follow.
        desktop_auth_thread::silenceLimitMs = 1500;
        desktop_auth_thread w(kReceiver);
        QSignalSpy status(&w, &desktop_auth_thread::onStatusChanged);
        QElapsedTimer t;
        t.start();
        w.startThread();
        // The worker's own time-out gives the same status 5 as the word "timeout" from the
        // receiver.
        QTRY_COMPARE_WITH_TIMEOUT(codes(status), (QList<int>{1, 3, 5}), 4000);
        // The lower bound shows that the worker really waited; it leaves 100 ms of slack under the
        // limit of 1500.
        QVERIFY(t.elapsed() >= 1400);
        w.stop();
        // Gives a goodbye time to arrive, so that its absence means something.
        QTest::qWait(200);
        QVERIFY(!peer.received.contains("disConnected"));
        desktop_auth_thread::silenceLimitMs = 20000;
    }

    void dialogGranted()
    {
        AuthDialog d;
        whileModal(5000, [&] {
            if (!peer.received.startsWith("Connected"))
                return false;
            // Taken on every tick until the label matches, under one file name, so the last
            // picture is the one kept.
            shot(&d, QStringLiteral("legacy_acquire_requesting"));
            // The reply is held back until the dialog shows that it is waiting, so this state is
            // checked before the grant ends it.
            if (d.findChild<QLabel*>(QStringLiteral("authLabel"))->text() !=
                QLatin1String("Waiting for screen sharing permission..."))
                return false;
            peer.say("allowed\r\n");
            return true;
        });
        QVERIFY(d.acquireScreen(kReceiver));
        // The conversation stays open until stopped; then the goodbye.
        QTest::qWait(300);
        QVERIFY(!peer.received.contains("disConnected"));
        d.stopAuthThread();
        QTRY_VERIFY(peer.received.endsWith("disConnected\r\n" + host() + "\r\nhello\r\n"));
    }

    void dialogOutcomes_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QByteArray>("say");
        QTest::addColumn<QString>("text");
        QTest::newRow("denied") << kReceiver << QByteArray("Denyed") << "Screen sharing was denied";
        QTest::newRow("timeout") << kReceiver << QByteArray("timeout") << "Screen sharing request time out";
        // Nothing to say, as no connection comes about; the check for a goodbye is skipped for the
        // same reason.
        QTest::newRow("connect failed") << kNobody << QByteArray() << "Connect device failed!";
    }
    void dialogOutcomes()
    {
        QFETCH(QString, ip);
        QFETCH(QByteArray, say);
        QFETCH(QString, text);
        // Without this, the greeting of the previous conversation would satisfy startsWith() at
        // once, and the reply would go to the old socket.
        peer.received.clear();
        AuthDialog d;
        QString seen;
        // The step runs many times, but the reply must be sent once.
        bool said = false;
        whileModal(6000, [&] {
            if (!say.isEmpty() && !said && peer.received.startsWith("Connected")) {
                peer.say(say);
                said = true;
            }
            auto* button = d.findChild<QPushButton*>(QStringLiteral("btnCancel"));
            // The button reads "OK" once the dialog shows an outcome; until then there is no
            // result to look at.
            if (button->text() != QLatin1String("OK"))
                return false;
            seen = d.findChild<QLabel*>(QStringLiteral("authLabel"))->text();
            shot(&d, QStringLiteral("legacy_acquire_%1").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
            button->click();
            return true;
        });
        QVERIFY(!d.acquireScreen(ip));
        QCOMPARE(seen, text);
        // After a denial or time-out the goodbye goes out without a call to stopAuthThread(),
        // unlike after a grant.
        if (!say.isEmpty())
            QTRY_VERIFY(peer.received.endsWith("disConnected\r\n" + host() + "\r\nhello\r\n"));
    }

    // Another sender asks; the user allows; then the receiver cancels a
    // second question while it is open, which answers "deny".
    void dialogQuestion()
    {
        peer.received.clear();
        AuthDialog d;
        // Each tick handles one phase and returns, so the dialog's event loop can act on a message
        // or click before the next phase looks for its effect.
        int phase = 0;
        QString question;
        whileModal(10000, [&] {
            CustomMessageBox* box = d.questionBox();
            switch (phase) {
            case 0:
                if (!peer.received.startsWith("Connected"))
                    return false;
                // The tags in the name show whether the question treats it as markup.
                peer.say("askpermission\r\nMeeting <b>Room</b>\r\n");
                phase = 1;
                return false;
            case 1:
                if (!box->isVisible())
                    return false;
                question = box->findChild<QLabel*>(QStringLiteral("labelContent"))->text();
                shot(box, QStringLiteral("legacy_acquire_question"));
                box->findChild<QPushButton*>(QStringLiteral("btnAllow"))->click();
                phase = 2;
                return false;
            case 2:
                if (!peer.received.contains("allowed\r\n"))
                    return false;
                // The first answer has arrived, so this question is a new one. It has no name line
                // and stays unanswered on purpose.
                peer.say("askpermission");
                phase = 3;
                return false;
            case 3:
                if (!box->isVisible())
                    return false;
                // Sent while the box is open: it must close the box and answer the question, not
                // end the whole request.
                peer.say("cancel");
                phase = 4;
                return false;
            case 4:
                // Both effects are awaited, the closed box and the denial, before the grant ends
                // the dialog.
                if (box->isVisible() || !peer.received.contains("Denyed\r\n"))
                    return false;
                peer.say("allowed");
                return true;
            }
            return true;
        });
        // The request still succeeds: denying another sender's question does not affect our own.
        QVERIFY(d.acquireScreen(kReceiver));
        QCOMPARE(question, QStringLiteral("Meeting <b>Room</b> Wants to share screen?"));
        // Plain text makes the label show the tags as typed; with automatic detection Qt could
        // render them as bold.
        QCOMPARE(d.questionBox()->findChild<QLabel*>(QStringLiteral("labelContent"))->textFormat(), Qt::PlainText);
        const int allow = peer.received.indexOf("allowed\r\n");
        const int deny = peer.received.indexOf("Denyed\r\n");
        // The greeting fills the start of the record, so an answer found lies above 0, and a
        // missing one gives -1 and fails. The grant must come before the denial.
        QVERIFY(allow > 0 && deny > allow);
        d.stopAuthThread();
    }
};

// The dialogs are widgets and need a full application, not the GUI-less main.
QTEST_MAIN(TestLegacyAcquire)
#include "tst_legacy_acquire.moc"
