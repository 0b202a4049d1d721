// The older window's small dialogs and widgets: password dialog (with its
// check against a loopback receiver), address editor, device-name dialog,
// icon font and loading indicator.
#include "app/settings.h"
#include "legacy/iconhelper.h"
#include "legacy/ipctrl.h"
#include "legacy/namedialog.h"
#include "legacy/passworddialog.h"
#include "legacy/ui_namedialog.h"
#include "legacy/ui_passworddialog.h"
#include "legacy/loopback_peer.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPushButton>
#include <QStackedWidget>
#include <QThread>
#include <QTranslator>
#include <QtTest>

namespace {
// Creates the folder when needed; mkpath also succeeds when it is already there. The path starts
// with the value of the environment variable, so the test harness decides where the pictures go.
QString shotDir()
{
    const QString dir = qEnvironmentVariable("LUMIVEX_BINARY_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}
// The wait runs the event loop, so pending layout and paint events are handled before the widget
// is drawn into the picture. The result of save() is not checked: the pictures are for people to
// look at and do not decide a test.
void shot(QWidget* w, const QString& name)
{
    QTest::qWait(100);
    w->grab().save(shotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}
// Gives null when no child has both this type and this name. Callers use the pointer at once, so
// the names must match the object names in the dialogs' forms.
template <class T>
T* child(QWidget* w, const char* name)
{
    return w->findChild<T*>(QLatin1String(name));
}

// Runs `step` repeatedly on the event loop (inside a modal dialog's own
// loop) until it returns true or the limit passes.
void whileModal(int limitMs, std::function<bool()> step)
{
    // Call this before the blocking call that opens the dialog: the timer starts here but first
    // fires once that dialog runs its event loop. Timer and clock live on the heap because they
    // are still needed after this function returns. The steps hold references to the test's local
    // variables, so they must be finished before the test function ends.
    auto* t = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(t, &QTimer::timeout, [t, clock, step, limitMs] {
        // The step comes first, so it gets its turn on each tick even when the limit has passed.
        // Reaching the limit only stops the polling and does not close the dialog.
        if (step() || clock->elapsed() > limitMs) {
            t->stop();
            // The timer is inside its own signal here, so it is deleted later from the event loop.
            // The clock can go at once, because the stopped timer never reads it again.
            t->deleteLater();
            delete clock;
        }
    });
    t->start(20);
}

// Fills in only what these tests use. The dialog connects to ip, and the feature digits in sn
// decide whether it asks for a password at all.
desktop_device receiver(const QString& ip, const QString& sn)
{
    desktop_device d;
    d.name = QStringLiteral("Room");
    d.ip = ip;
    d.sn = sn;
    return d;
}
}  // namespace

class TestLegacyDialogs : public QObject {
    Q_OBJECT
    QTranslator english;

private slots:
    void initTestCase()
    {
        // Later tests compare English label texts, so the translation has to be installed before
        // the first dialog is built. The translator is a member because the application keeps only
        // a pointer to it.
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
    }

    // ---- password dialog ---------------------------------------------------

    // The main window builds one at start-up: nothing but the dialog itself.
    void passwordConstructorHasNoSideEffects()
    {
        const int threadsBefore = QThread::idealThreadCount();
        Q_UNUSED(threadsBefore);
        PassWorddialog d;
        QVERIFY(d.isHidden());
        // A grab at this point would take the keys away from the other windows while the dialog is
        // still hidden.
        QVERIFY(!QWidget::keyboardGrabber());
        QVERIFY(d.findChildren<QThread*>().isEmpty());
        QVERIFY(d.findChildren<QTcpSocket*>().isEmpty());
        QCOMPARE(child<QStackedWidget>(&d, "stackedWidget")->currentIndex(), 0);
        // 1920 x 1080 desktop under the harness.
        QCOMPARE(d.size(), QSize(357, 216));
        QCOMPARE(child<QPushButton>(&d, "btn_OK")->font().pixelSize(), 14);
        QCOMPARE(child<QLineEdit>(&d, "lineEdit")->font().pixelSize(), 12);
        QCOMPARE(child<QLineEdit>(&d, "lineEdit")->echoMode(), QLineEdit::Password);
    }

    void passwordScale_data()
    {
        QTest::addColumn<QSize>("desktop");
        QTest::addColumn<int>("base");
        QTest::addColumn<QSize>("dialog");
        // The dialog is base * 356 / 646 wide and base * 216 / 646 high in whole numbers. For 648
        // that is 357.1 and 216.7, cut to 357 x 216. Multiplying has to come first, since 356 /
        // 646 alone would be 0.
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 648 << QSize(357, 216);
        QTest::newRow("1366x768") << QSize(1366, 768) << 646 << QSize(356, 216);
        QTest::newRow("2560x1440") << QSize(2560, 1440) << 864 << QSize(476, 288);
        QTest::newRow("portrait") << QSize(1080, 1920) << 661 << QSize(364, 221);
    }
    void passwordScale()
    {
        QFETCH(QSize, desktop);
        QFETCH(int, base);
        QFETCH(QSize, dialog);
        const int c = PassWorddialog::sizeBase(desktop.width(), desktop.height());
        QCOMPARE(c, base);
        QCOMPARE(QSize(c * 356 / 646, c * 216 / 646), dialog);
    }

    void passwordFeature_data()
    {
        QTest::addColumn<QString>("sn");
        QTest::addColumn<bool>("asks");
        // Bit 0x40 of the hexadecimal digits decides. In 0x1c4e the last byte 4e contains it; in
        // 1c0e the last byte 0e does not.
        QTest::newRow("bit set") << "40" << true;
        QTest::newRow("with prefix") << "0x1c4e" << true;
        // Too large for a signed 32-bit int, so the digits must be read as unsigned for the low
        // bit to be seen.
        QTest::newRow("high word") << "80000040" << true;
        QTest::newRow("bit clear") << "1c0e" << false;
        // Text that is not a number counts as no features, so no password is asked for.
        QTest::newRow("not a number") << "zz" << false;
        QTest::newRow("empty") << "" << false;
    }
    void passwordFeature()
    {
        QFETCH(QString, sn);
        QFETCH(bool, asks);
        QCOMPARE(PassWorddialog::isEnablePasswordFeature(sn), asks);
    }

    void passwordRules()
    {
        // An empty password still gets its own line, so the request keeps its shape: command,
        // password, blank line.
        QCOMPARE(PassWorddialog::checkRequest(QString()), QByteArray("CHECKPASSWORD\r\n\r\n\r\n"));
        QCOMPARE(PassWorddialog::checkRequest(QStringLiteral("ab12")), QByteArray("CHECKPASSWORD\r\nab12\r\n\r\n"));
        QVERIFY(PassWorddialog::replyAccepts("success"));
        QVERIFY(PassWorddialog::replyAccepts("unsuccessful"));
        QVERIFY(!PassWorddialog::replyAccepts("SUCCESS"));
        // With the length given, the bytes after the zero are part of the array, yet they do not
        // count: the reply is judged up to its first zero byte.
        QVERIFY(!PassWorddialog::replyAccepts(QByteArray("fail\0success", 12)));

        PassWorddialog d;
        auto* edit = child<QLineEdit>(&d, "lineEdit");
        edit->show();
        edit->setFocus();
        // Letters and digits get through; the blank, dash, underscore and exclamation mark are
        // dropped one by one without stopping the keys after them. A password can therefore hold
        // no line break that would split the request.
        QTest::keyClicks(edit, "a b-c_9!Z");
        QCOMPARE(edit->text(), QStringLiteral("abc9Z"));
    }

    void passwordNotNeeded()
    {
        PassWorddialog d;
        // 1c0e has bit 0x40 clear, so showForDevice() answers true without opening the dialog. It
        // does not block, which is why no whileModal() is set up, and no peer is started because
        // no check is made.
        const desktop_device dev = receiver(QStringLiteral("127.0.14.61"), QStringLiteral("1c0e"));
        QVERIFY(d.showForDevice(&dev));
        QVERIFY(d.isHidden());
        QVERIFY(!QWidget::keyboardGrabber());
    }

    // One check against a receiver on its own loopback address.
    void passwordCheck_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<QByteArray>>("reply");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("success") << "pw42" << QList<QByteArray>{"success\r\n\r\n"} << true
                                 << QByteArray("CHECKPASSWORD\r\npw42\r\n\r\n");
        // TCP may deliver a reply in parts. Neither "suc" nor "cess" is enough alone, so the
        // dialog has to gather the bytes before it searches them.
        QTest::newRow("in pieces") << "x" << QList<QByteArray>{"suc", "cess"} << true
                                   << QByteArray("CHECKPASSWORD\r\nx\r\n\r\n");
        QTest::newRow("inside a word") << "x" << QList<QByteArray>{"unsuccessful\r\n\r\n"} << true
                                       << QByteArray("CHECKPASSWORD\r\nx\r\n\r\n");
        QTest::newRow("capitals") << "x" << QList<QByteArray>{"SUCCESS\r\n\r\n"} << false
                                  << QByteArray("CHECKPASSWORD\r\nx\r\n\r\n");
        QTest::newRow("wrong") << "x" << QList<QByteArray>{"fail\r\n\r\n"} << false
                               << QByteArray("CHECKPASSWORD\r\nx\r\n\r\n");
        // OK with an empty field still sends a request; the receiver decides, not the dialog.
        QTest::newRow("empty password") << "" << QList<QByteArray>{"fail\r\n\r\n"} << false
                                        << QByteArray("CHECKPASSWORD\r\n\r\n\r\n");
    }
    void passwordCheck()
    {
        QFETCH(QString, typed);
        QFETCH(QList<QByteArray>, reply);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, request);
        LoopbackPeer peer(QStringLiteral("127.0.14.61"), 8121);
        QVERIFY2(peer.listening(), qPrintable(peer.errorString()));
        peer.answer(reply);
        PassWorddialog d;
        QSignalSpy statuses(&d, &PassWorddialog::SignalNotifyStatus);
        const desktop_device dev = receiver(QStringLiteral("127.0.14.61"), QStringLiteral("40"));
        // Phase 0 waits for the dialog to appear, then types and presses OK. Phase 1 waits for the
        // outcome. Without the phase, each tick of the timer would type and click again.
        int phase = 0;
        QString errorText;
        bool sawVerifying = false;
        whileModal(8000, [&] {
            auto* stack = child<QStackedWidget>(&d, "stackedWidget");
            if (phase == 0 && d.isVisible()) {
                QTest::keyClicks(child<QLineEdit>(&d, "lineEdit"), typed);
                if (typed == QLatin1String("pw42"))
                    shot(&d, QStringLiteral("legacy_password_entry"));
                QTest::mouseClick(child<QPushButton>(&d, "btn_OK"), Qt::LeftButton);
                phase = 1;
                return false;
            }
            if (phase == 1) {
                sawVerifying = sawVerifying || stack->currentIndex() == 1;
                const QString err = child<QLabel>(&d, "label")->text();
                // Page 1 is shown during the check and page 0 is the entry page. An error counts
                // once its text is set and the entry page is back, so the picture shows what the
                // user sees.
                if (!err.isEmpty() && stack->currentIndex() == 0) {
                    errorText = err;
                    shot(&d, QStringLiteral("legacy_password_error"));
                    // A refused password leaves the dialog open. Cancel ends its event loop, and
                    // showForDevice() below can then return false.
                    QTest::mouseClick(child<QPushButton>(&d, "btn_Cancel"), Qt::LeftButton);
                    return true;
                }
            }
            // On success the dialog closes by itself, and this ends the polling.
            return !d.isVisible() && phase == 1;
        });
        // Blocks until the dialog is closed; the steps above run inside this call.
        const bool result = d.showForDevice(&dev);
        QCOMPARE(result, accepted);
        // The status goes from 0 when the check begins to 1 for accepted or -1 for refused. Other
        // values may lie between, so only the first and last are compared.
        QVERIFY(statuses.size() >= 2);
        QCOMPARE(statuses.first().at(0).toInt(), 0);
        QCOMPARE(statuses.last().at(0).toInt(), accepted ? 1 : -1);
        Q_UNUSED(sawVerifying);
        // Compares all bytes that the receiver got, so a second request or stray bytes would fail
        // here as well.
        QCOMPARE(peer.received, request);
        if (!accepted)
            QCOMPARE(errorText, QStringLiteral("Incorrect password "));
        // The dialog never keeps the keyboard once it is closed.
        QVERIFY(!QWidget::keyboardGrabber());
    }

    void passwordUnreachable()
    {
        // Nobody listens on this address: refused at once, error line shown.
        PassWorddialog d;
        const desktop_device dev = receiver(QStringLiteral("127.0.14.62"), QStringLiteral("40"));
        QString errorText;
        int phase = 0;
        whileModal(6000, [&] {
            if (phase == 0 && d.isVisible()) {
                // OK is pressed with an empty field. The address refuses the connection, so the
                // text typed would make no difference.
                QTest::mouseClick(child<QPushButton>(&d, "btn_OK"), Qt::LeftButton);
                phase = 1;
                return false;
            }
            if (phase == 1 && !child<QLabel>(&d, "label")->text().isEmpty()) {
                errorText = child<QLabel>(&d, "label")->text();
                // The dialog stays open after the error, so the test has to close it or
                // showForDevice() would never return.
                d.reject();
                return true;
            }
            return false;
        });
        QVERIFY(!d.showForDevice(&dev));
        // A failed connection shows the same line as a wrong password, so the text does not tell
        // the user which of the two happened.
        QCOMPARE(errorText, QStringLiteral("Incorrect password "));
    }

    void passwordSilentReceiverTimesOut()
    {
        LoopbackPeer peer(QStringLiteral("127.0.14.63"), 8121);
        QVERIFY2(peer.listening(), qPrintable(peer.errorString()));
        peer.answer({}, QByteArray());  // accepts, reads, never answers
        PassWorddialog d;
        const desktop_device dev = receiver(QStringLiteral("127.0.14.63"), QStringLiteral("40"));
        QElapsedTimer clock;
        qint64 errorAt = -1;
        int phase = 0;
        whileModal(9000, [&] {
            if (phase == 0 && d.isVisible()) {
                QTest::mouseClick(child<QPushButton>(&d, "btn_OK"), Qt::LeftButton);
                // Started after the click, so the time covers the wait for the reply and not the
                // opening of the dialog.
                clock.start();
                phase = 1;
                return false;
            }
            if (phase == 1 && !child<QLabel>(&d, "label")->text().isEmpty()) {
                errorAt = clock.elapsed();
                // A second OK after the error starts a fresh check.
                QTest::mouseClick(child<QPushButton>(&d, "btn_close_dialog"), Qt::LeftButton);
                return true;
            }
            return false;
        });
        QVERIFY(!d.showForDevice(&dev));
        // The check gives up after about four seconds. The label is looked at every 20 ms, so the
        // measured time can be a little late, and the upper bound leaves room for a busy machine.
        QVERIFY2(errorAt >= 3800 && errorAt < 6000, qPrintable(QString::number(errorAt)));
    }

    void passwordShowingTwiceReturnsFalse()
    {
        PassWorddialog d;
        const desktop_device dev = receiver(QStringLiteral("127.0.14.64"), QStringLiteral("40"));
        // Starts as true so that the test fails if the inner call is never reached.
        bool second = true;
        whileModal(3000, [&] {
            if (!d.isVisible())
                return false;
            // This runs inside the event loop of the first call. The second call must return false
            // at once; a nested loop would keep the reject() below from being reached.
            second = d.showForDevice(&dev);
            d.reject();
            return true;
        });
        QVERIFY(!d.showForDevice(&dev));
        QVERIFY(!second);
    }

    // ---- address editor ----------------------------------------------------

    void addressTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("text");
        QTest::newRow("address") << "198.180.1.20" << QStringList{"198", "180", "1", "20"} << "198.180.1.20";
        // A 0 typed into an empty field completes it, since no number may go on after a leading
        // zero. Four zeros therefore fill four fields, and "01" below becomes 0 and 1.
        QTest::newRow("lone zeros") << "0000" << QStringList{"0", "0", "0", "0"} << "0.0.0.0";
        // After a 1 a zero is an ordinary digit, so 100 stays in one field. The text is "NULL" as
        // long as one of the four fields is empty.
        QTest::newRow("zero after ten") << "100" << QStringList{"100", "", "", ""} << "NULL";
        // 25 is allowed but 256 is above 255, so the 6 is dropped. It does not move on to the next
        // field either.
        QTest::newRow("too large") << "256" << QStringList{"25", "", "", ""} << "NULL";
        QTest::newRow("300") << "300" << QStringList{"30", "", "", ""} << "NULL";
        QTest::newRow("leading zero") << "01" << QStringList{"0", "1", "", ""} << "NULL";
        // A comma works like a dot, which helps on keypads that have a comma key.
        QTest::newRow("comma") << "11,1,2,3" << QStringList{"11", "1", "2", "3"} << "11.1.2.3";
        // The first dot leaves the field holding 1. The second meets an empty field and is
        // ignored, so no field is skipped.
        QTest::newRow("dot in empty field") << "1..2" << QStringList{"1", "2", "", ""} << "NULL";
    }
    void addressTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QStringList, fields);
        QFETCH(QString, text);
        IPCtrl ip;
        ip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ip));
        // Without an active window focusWidget() would be null, and the keys below would have no
        // target.
        QApplication::setActiveWindow(&ip);
        ip.clear();
        for (const QChar c : keys) {
            // Each key goes to the field that has the focus at that moment, as with a real
            // keyboard, so the test also checks the jumps between fields. The events are run after
            // each key because the jump is queued; otherwise the next key would land in the old
            // field.
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
            QCoreApplication::processEvents();  // the queued move
        }
        for (int i = 0; i < 4; ++i)
            QCOMPARE(ip.field(i)->text(), fields[i]);
        QCOMPARE(ip.text(), text);
        if (keys == QLatin1String("198.180.1.20"))
            shot(&ip, QStringLiteral("legacy_address_editor"));
    }

    void addressNavigation()
    {
        IPCtrl ip;
        ip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ip));
        QApplication::setActiveWindow(&ip);
        ip.field(0)->setText(QStringLiteral("12"));
        // Field 1 is empty, so Backspace moves back to field 0. That key press deletes nothing
        // there: "12" stays, with the cursor behind it at position 2.
        ip.field(1)->setFocus();
        QTest::keyClick(ip.field(1), Qt::Key_Backspace);
        QCOMPARE(QApplication::focusWidget(), ip.field(0));
        QCOMPARE(ip.field(0)->text(), QStringLiteral("12"));
        QCOMPARE(ip.field(0)->cursorPosition(), 2);
        // Right leaves a field when the cursor is at its end, and Left when it is at its start.
        // Field 1 is empty, so its cursor is at both.
        QTest::keyClick(ip.field(0), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), ip.field(1));
        QTest::keyClick(ip.field(1), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), ip.field(0));
        // Nothing before the first field or after the fourth.
        ip.field(0)->setCursorPosition(0);
        QTest::keyClick(ip.field(0), Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), ip.field(0));
        ip.field(3)->setText(QStringLiteral("7"));
        ip.field(3)->setFocus();
        // Puts the cursor behind the 7 without selecting it, so that Right would leave the field
        // if there were a fifth one.
        ip.field(3)->end(false);
        QTest::keyClick(ip.field(3), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), ip.field(3));
        ip.clear();
        QCOMPARE(ip.text(), QStringLiteral("NULL"));
        QCOMPARE(QApplication::focusWidget(), ip.field(0));
    }

    // ---- device-name dialog ------------------------------------------------

    void nameDialog()
    {
        // The name is kept in the settings and outlives a dialog, so it is emptied first. The
        // three blocks below build on each other and must keep their order.
        saveDeviceName(QString());
        {
            NameDialog d;
            // The test never calls show(): with no name stored, the constructor opens the dialog
            // itself.
            QVERIFY(d.isVisible());
            QCOMPARE(d.windowTitle(), QStringLiteral("Lumivex"));
            QCOMPARE(child<QLabel>(&d, "label_device")->text(), QStringLiteral("Please enter device name:"));
            shot(&d, QStringLiteral("legacy_name_dialog"));
            // Cancel stores nothing.
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            QCOMPARE(machineDisplayName(), QString());
        }
        {
            NameDialog d;
            child<QLineEdit>(&d, "lineEdit_device")->setText(QStringLiteral("Desk 7"));
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QCOMPARE(machineDisplayName(), QStringLiteral("Desk 7"));
        }
        {
            // Named: stays hidden, and the field is not filled in.
            NameDialog d;
            // "Desk 7" is still stored from the block before, so this constructor leaves the
            // dialog hidden. Its buttons can be clicked all the same, which the steps below use.
            QVERIFY(d.isHidden());
            QVERIFY(child<QLineEdit>(&d, "lineEdit_device")->text().isEmpty());
            // A line break would start a command line of its own.
            child<QLineEdit>(&d, "lineEdit_device")->setText(QStringLiteral("a\r\nSTOP"));
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            // The name with the line break was refused as a whole, not shortened, so the earlier
            // name is still there.
            QCOMPARE(machineDisplayName(), QStringLiteral("Desk 7"));
            // An empty name is stored, so the dialog asks again.
            child<QLineEdit>(&d, "lineEdit_device")->setText(QString());
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QCOMPARE(machineDisplayName(), QString());
            // Uses the same dialog again: the stored name is now empty, so the call opens it
            // without a new one being built.
            d.showIfUnnamed();
            QVERIFY(d.isVisible());
        }
    }

    // ---- icon font and loading indicator -----------------------------------

    void iconFont()
    {
        auto* helper = new IconHelper(nullptr);
        // Without a parent the helper takes the application as its owner, which deletes it at the
        // end; the test must not delete it.
        QCOMPARE(helper->parent(), qApp);
        QVERIFY(helper->hasIconFont());
        QCOMPARE(helper->family(), QStringLiteral("FontAwesome"));
        QLabel a, b;
        helper->setIcon(&a, QChar(0xf015), 12);
        // The same helper serves a second label at another size. The first must keep its 12
        // points, so the size may not be held in a font they share.
        helper->setIcon(&b, QChar(0xf015), 24);
        QCOMPARE(a.font().pointSize(), 12);
        QCOMPARE(b.font().pointSize(), 24);
        QCOMPARE(a.text(), QString(QChar(0xf015)));
        // The glyph is really in the font, not a replacement box.
        QVERIFY(QFontMetrics(a.font()).inFont(QChar(0xf015)));
        QPushButton button;
        // Buttons take an icon in the same way as labels, and the font family has to be switched
        // there too, or the character would have no glyph.
        helper->setIcon(&button, QChar(0xf00d), 16);
        QCOMPARE(button.font().family(), QStringLiteral("FontAwesome"));
        a.resize(40, 40);
        a.setAlignment(Qt::AlignCenter);
        shot(&a, QStringLiteral("legacy_icon_glyph"));
    }

    void loadingIndicator()
    {
        QWidget host;
        host.setStyleSheet(QStringLiteral("background:#1882DD"));
        // The host owns the bar and deletes it, so it is created with new and never deleted here.
        auto* bar = new CircleLoadingProgressBar(&host);
        host.resize(320, 80);
        bar->resize(320, 80);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(bar->textLabel()->text(), QStringLiteral("Loading..."));
        QVERIFY(bar->textLabel()->styleSheet().contains(QLatin1String("color: white")));
        QMovie* movie = bar->animationLabel()->movie();
        QVERIFY(movie);
        QVERIFY(movie->isValid());
        // The animation runs without a start call from the test. More than one frame is required,
        // since a single picture would count as running and still stand still.
        QCOMPARE(movie->state(), QMovie::Running);
        QVERIFY(movie->frameCount() > 1);
        shot(&host, QStringLiteral("legacy_loading"));
        bar->setText(QStringLiteral("Wait"));
        QCOMPARE(bar->textLabel()->text(), QStringLiteral("Wait"));
        // A new text must leave the animation going; the same movie is asked again, so a restart
        // with another one would not be hidden.
        QCOMPARE(movie->state(), QMovie::Running);
    }
};

// Widgets need a full QApplication, which this macro creates before the tests run.
QTEST_MAIN(TestLegacyDialogs)
#include "tst_legacy_dialogs.moc"
