// The main window's small widgets: reconnect dialog, PIN digit edit,
// spinner, device-name dialog, receiver rows and the receiver list.
#include "app/settings.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/devicelistview.h"
#include "ui/main/devitem.h"
#include "ui/main/dialogchangename.h"
#include "ui/main/formfonts.h"
#include "ui/main/lineedit.h"
#include "ui/main/rotate_widget.h"
#include "ui/main/ui_connectingdialog.h"
#include "ui/main/ui_devitem.h"
#include "ui/main/ui_dialogchangename.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <memory>
#include <QRegExpValidator>
#include <QTranslator>
#include <QtTest>

namespace {
// The default feature word "0" has no bits set, so a record made without one is an ordinary
// receiver to hasHostFeature.
desktop_device record(const QString& name, const QString& ip, const QString& sn = QStringLiteral("0"))
{
    desktop_device d;
    d.name = name;
    d.ip = ip;
    d.sn = sn;
    return d;
}

// Reads the labels on the rows, top to bottom, and not the stored records, so it shows whether an
// update reached the screen.
QStringList shownNames(DeviceListView& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.rowWidget(i)->form()->label_name->text();
    return out;
}

// AddDeviceList takes a pointer to a list it may change. The copy lets tests pass a braced list
// and keeps their batch as it was; it is gone when this returns, so the view must not keep the
// pointer.
void merge(DeviceListView& list, const QList<desktop_device>& batch)
{
    QList<desktop_device> copy = batch;
    list.AddDeviceList(&copy);
}
}  // namespace

class TestWindowWidgets : public QObject {
    Q_OBJECT
    QTranslator english;

private slots:
    void initTestCase()
    {
        // The tests below compare English texts, so a failed load has to stop here and not show up
        // as many wrong labels.
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
    }

    // ---- reconnect dialog --------------------------------------------------

    void reconnectDialogSize_data()
    {
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<QSize>("size");
        QTest::newRow("small screen") << 1366 << QSize(300, 180);
        // The expected sizes fit 3/16 of the screen width with a floor of 300, and a height of 0.6
        // of that. At 1599 the width would be 299.8, so this row sits just under the point where
        // the dialog starts to grow.
        QTest::newRow("1599 wide") << 1599 << QSize(300, 180);
        // 1920 * 3 / 16 is 360, and 360 * 0.6 is 216.
        QTest::newRow("1920 wide") << 1920 << QSize(360, 216);
        QTest::newRow("2560 wide") << 2560 << QSize(480, 288);
    }
    void reconnectDialogSize()
    {
        QFETCH(int, screenWidth);
        QFETCH(QSize, size);
        QCOMPARE(ConnectingDialog::sizeForScreenWidth(screenWidth), size);
    }

    void reconnectSeriesEndsAfterTwentyAttempts()
    {
        ConnectingDialog dialog(nullptr);
        QCOMPARE(dialog.size(), QSize(360, 216));  // the harness's 1920-wide screen
        QCOMPARE(dialog.form()->label_title->text(), QStringLiteral("Reconnecting"));
        QCOMPARE(dialog.form()->btn_ok->text(), QStringLiteral("Cancel"));
        dialog.setReconnecting(true);
        // The spy is connected before the series starts and lives through all three series below,
        // so its count shows which of the endings counted as giving up.
        QSignalSpy gaveUp(&dialog, &ConnectingDialog::gaveUp);

        // The first attempt runs the dialog modally; the later ones arrive
        // from inside that loop, as status signals would.
        QStringList texts;
        bool flagAtTwenty = false;
        // Has to be set up before the first attempt, since that call does not return while the
        // dialog is open. The timer fires inside the dialog's own loop, and the captured locals
        // are still alive because this function is waiting there.
        QTimer::singleShot(50, &dialog, [&] {
            texts << dialog.form()->label_middle->text();
            // Attempt 1 is already showing, so the loop makes attempts 2 to 20. These calls return
            // at once and only change the text, so no second modal loop is stacked on the first.
            for (int i = 2; i <= 20; ++i) {
                dialog.nextAttempt();
                texts << dialog.form()->label_middle->text();
            }
            // Taken at the limit itself: the twentieth attempt must still be a running one, and
            // only the next call may end the series.
            flagAtTwenty = dialog.isReconnecting() && dialog.isVisible();
            dialog.nextAttempt();  // the 21st ends the series
        });
        // Returns when the series is over, so everything the timer recorded can be checked from
        // here on.
        dialog.nextAttempt();
        QCOMPARE(texts.size(), 20);
        // Texts are stored from index 0, so index 2 holds attempt 3.
        QCOMPARE(texts.at(2), QStringLiteral("Connection lost. Reconnecting: attempt 3 of 20"));
        QCOMPARE(texts.last(), QStringLiteral("Connection lost. Reconnecting: attempt 20 of 20"));
        QVERIFY(flagAtTwenty);
        // Ended by itself: the window is told, so that it can say so.
        QCOMPARE(gaveUp.count(), 1);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isReconnecting());
        // The counter is back at 0 once the series has ended, which is what lets the next one
        // start at 1.
        QCOMPARE(dialog.attempt(), 0);

        // A new series counts from 1 again.
        dialog.setReconnecting(true);
        QTimer::singleShot(50, &dialog, [&] {
            texts << dialog.form()->label_middle->text();
            dialog.stopReconnecting();
        });
        // Blocks as before, until the timer's stopReconnecting closes the dialog. Without that
        // call the test would hang here.
        dialog.nextAttempt();
        QVERIFY(texts.last().contains(QStringLiteral("attempt 1 of 20")));
        QCOMPARE(gaveUp.count(), 1);  // stopped by the window: not given up

        // Escape is Cancel: the series ends, and it was the user's word.
        dialog.setReconnecting(true);
        QTimer::singleShot(50, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        dialog.nextAttempt();
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isReconnecting());
        // Still the one from the first series: the signal belongs to running out of attempts, not
        // to the user's own cancel.
        QCOMPARE(gaveUp.count(), 1);
    }

    void reconnectCancelAndFlagRules()
    {
        ConnectingDialog dialog(nullptr);
        dialog.setReconnecting(true);
        bool stillShownAfterFlagOff = false;
        QTimer::singleShot(50, &dialog, [&] {
            // Called inside the modal loop, this is attempt 2, so the counter has something to
            // lose when the flag is cleared.
            dialog.nextAttempt();
            // Clearing the flag does not close a showing dialog.
            dialog.setReconnecting(false);
            // Clearing the flag must reset the counter from 2 to 0 and still leave the dialog on
            // the screen.
            stillShownAfterFlagOff = dialog.isVisible() && dialog.attempt() == 0;
            // Set again so that the click below has a flag to clear; otherwise the last checks
            // could pass without the button doing anything.
            dialog.setReconnecting(true);
            // The user's cancel: a real click on the button.
            QTest::mouseClick(dialog.form()->btn_ok, Qt::LeftButton);
        });
        dialog.nextAttempt();
        QVERIFY(stillShownAfterFlagOff);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.isReconnecting());
        QCOMPARE(dialog.attempt(), 0);
    }

    // ---- PIN digit edit ----------------------------------------------------

    void digitEditTakesTypedKeysOnly()
    {
        QWidget page;
        // The page owns the edit and the edit owns its validator, so both go with the page at the
        // end of the test.
        auto* edit = new LineEdit(&page);
        edit->setMaxLength(1);
        edit->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]")), edit));
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        edit->setFocus();
        // The edit stays read-only to Qt, which shuts out the input paths of a plain line edit;
        // digits get in only through the widget's own key handling.
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->alignment(), Qt::AlignCenter);

        QSignalSpy back(edit, &LineEdit::keyBackSpace);
        // The report on an empty edit matters as much as the one after a deletion: it is all a
        // listener gets when there is no digit left to remove.
        QTest::keyClick(edit, Qt::Key_Backspace);  // empty edit: still reported
        QCOMPARE(back.count(), 1);

        // The letter is dropped and the digit after it is still taken, so a wrong key does not
        // block the next one.
        QTest::keyClicks(edit, QStringLiteral("a7"));
        QCOMPARE(edit->text(), QStringLiteral("7"));
        // With a maximum length of 1 a plain line edit would refuse the second digit; here it has
        // to replace the first.
        QTest::keyClick(edit, Qt::Key_8);  // one digit: a new one types over it
        QCOMPARE(edit->text(), QStringLiteral("8"));
        QTest::keyClick(edit, Qt::Key_B);  // a letter leaves the digit alone
        QCOMPARE(edit->text(), QStringLiteral("8"));
        // Clicked into, the cursor may stand before the digit: still replaced.
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(1, edit->height() / 2));
        QTest::keyClick(edit, Qt::Key_2);
        QCOMPARE(edit->text(), QStringLiteral("2"));
        // Typing must not leave the edit writable, or paste and drop would work after the first
        // digit.
        QVERIFY(edit->isReadOnly());

        // The context menu's paste and a drop go around the key handling
        // and change nothing.
        edit->clear();
        // The clipboard holds a digit that would be valid, so a disabled paste entry cannot be put
        // down to an empty or unfit clipboard.
        QApplication::clipboard()->setText(QStringLiteral("5"));
        // The menu belongs to the caller, hence the owning pointer.
        std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
        bool pasteOffered = false;
        // A menu without a paste entry passes as well as one where it is greyed out; only an
        // enabled entry counts as offered.
        for (QAction* a : menu->actions())
            pasteOffered = pasteOffered || (a->text().contains(QStringLiteral("Paste")) && a->isEnabled());
        QVERIFY(!pasteOffered);
        QMimeData mime;
        mime.setText(QStringLiteral("5"));
        // The event is built by hand and sent straight to the edit, so no real drag is needed. Its
        // text is a valid digit too, so being refused is the edit's doing and not the validator's.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(edit, &drop);
        QCOMPARE(edit->text(), QString());

        QTest::keyClick(edit, Qt::Key_3);
        QTest::keyClick(edit, Qt::Key_Backspace);
        // One report from the empty edit above and one from here, where the key also removed the
        // 3.
        QCOMPARE(back.count(), 2);
        QCOMPARE(edit->text(), QString());
    }

    // ---- spinner -----------------------------------------------------------

    void spinnerTurnsFifteenDegreesPerFrame()
    {
        Rotate_Widget spinner(nullptr);
        spinner.resize(28, 28);
        spinner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&spinner));
        spinner.hide();  // hidden: no repaints of its own while we count
        // The angle is shared by all spinners and has already moved while the widget was on the
        // screen, so the count below starts from whatever it is now.
        const int start = Rotate_Widget::currentAngle();
        // An image with an alpha channel, cleared before each frame: a pixel with alpha above 0
        // was painted by that frame.
        QImage canvas(28, 28, QImage::Format_ARGB32);
        int frames = 0;
        // Render until the turn completes, then one more frame.
        QList<int> angles;
        // The body runs before the test, because the angle may already be 0 at the start and would
        // end a plain while loop at once. A full turn is 24 frames, so the limit of 30 only stops
        // a spinner that never gets back to 0.
        do {
            canvas.fill(Qt::transparent);
            spinner.render(&canvas);
            angles << Rotate_Widget::currentAngle();
            ++frames;
        } while (Rotate_Widget::currentAngle() != 0 && frames < 30);
        // From 0 the turn takes 360 / 15 = 24 frames; from 30 it takes 330 / 15 = 22.
        QCOMPARE(frames, (360 - start) / 15);
        canvas.fill(Qt::transparent);
        spinner.render(&canvas);
        // The frame after the wrap goes on from 0 with the same step.
        QCOMPARE(Rotate_Widget::currentAngle(), 15);

        // The picture turns about the widget's centre: a 28x28 widget with
        // the 19x19 picture leaves its corners empty.
        QCOMPARE(qAlpha(canvas.pixel(0, 0)), 0);
        // Half the diagonal of a 19-pixel square is about 13.4, while the corner pixels lie about
        // 19 from the centre, so they stay clear at any angle as long as the centre is right.
        QCOMPARE(qAlpha(canvas.pixel(27, 27)), 0);
        int painted = 0;
        for (int y = 9; y < 19; ++y)
            for (int x = 4; x < 24; ++x)
                painted += qAlpha(canvas.pixel(x, y)) > 0;
        // An empty picture would pass the corner checks, so some of the 200 pixels in this middle
        // band must be painted.
        QVERIFY(painted > 10);
    }

    // ---- device-name dialog ------------------------------------------------

    void nameDialogSize_data()
    {
        QTest::addColumn<int>("longerSide");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1920") << 1920 << QSize(320, 340);
        // The expected sizes fit a base of 0.156 of the longer side, at least 300, plus 20 in
        // width. 1929 gives 300.9, cut to 300, so this is still the smallest dialog.
        QTest::newRow("1929") << 1929 << QSize(320, 340);
        // The base is 399: the width is 399 + 20 = 419, and the height 399 * 320 / 300 = 425, plus
        // 20, is 445.
        QTest::newRow("2560") << 2560 << QSize(419, 445);
        QTest::newRow("3840") << 3840 << QSize(619, 658);
    }
    void nameDialogSize()
    {
        QFETCH(int, longerSide);
        QFETCH(QSize, size);
        QCOMPARE(DialogChangeName::sizeForLongerSide(longerSide), size);
    }

    void nameDialogRefusesLongAndControlText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("acceptable");
        QTest::newRow("13 characters") << QStringLiteral("abcdefghijklm") << true;
        QTest::newRow("a long host name") << QStringLiteral("conference-room-laptop-07") << true;
        // This row and the next fix the limit from both sides: 64 characters pass, 65 do not.
        QTest::newRow("64 characters") << QString(64, QLatin1Char('n')) << true;
        QTest::newRow("65 characters") << QString(65, QLatin1Char('n')) << false;
        QTest::newRow("CR LF command") << QStringLiteral("PC\r\nsayByebye") << false;
        QTest::newRow("LF") << QStringLiteral("a\nb") << false;
        QTest::newRow("tab") << QStringLiteral("a\tb") << false;
        // Built from a QChar, since a NUL inside a plain literal would be taken for its end and
        // leave an empty text.
        QTest::newRow("NUL") << QString(QChar(0)) << false;
        QTest::newRow("DEL") << QStringLiteral("a\x7f") << false;
        // U+2028 breaks a line but is not a control character by its Unicode category, so a test
        // for control characters alone would let it in.
        QTest::newRow("line separator") << QString(QChar(0x2028)) << false;
        QTest::newRow("inner spaces and CJK") << QString::fromUtf8("会议室 PC 1") << true;
    }
    void nameDialogRefusesLongAndControlText()
    {
        QFETCH(QString, text);
        QFETCH(bool, acceptable);
        DialogChangeName dialog(nullptr);
        // validate() takes both arguments by reference and may change them, so it gets copies of
        // its own.
        QString input = text;
        int pos = 0;
        const QValidator::State state = dialog.form()->lineEdit->validator()->validate(input, pos);
        QCOMPARE(state == QValidator::Acceptable, acceptable);
        // Invalid and not Intermediate: a line edit refuses Invalid input on the spot, but would
        // let Intermediate text stand in the field until OK.
        if (!acceptable)
            QCOMPARE(state, QValidator::Invalid);
    }

    void nameDialogSavesTrimmedName()
    {
        saveDeviceName(QStringLiteral("Old"));
        DialogChangeName dialog(nullptr);
        // The spy stays connected through the whole test, so the later counts show that neither
        // Cancel nor the cross announces a change.
        QSignalSpy changed(&dialog, &DialogChangeName::signalNameChange);
        dialog.loadName();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* ui = dialog.form();
        QCOMPARE(ui->lineEdit->text(), QStringLiteral("Old"));
        // isHidden() asks only about the label's own state, so the answer does not depend on
        // whether the dialog is showing.
        QVERIFY(ui->label_empty->isHidden());

        // Blank: the error line, nothing saved.
        ui->lineEdit->setText(QStringLiteral("   "));
        QTest::mouseClick(ui->btn_ok, Qt::LeftButton);
        // The dialog stays open with the error line, so the user can mend the name without
        // starting again.
        QVERIFY(ui->label_empty->isVisible());
        QVERIFY(dialog.isVisible());
        QCOMPARE(machineDisplayName(), QStringLiteral("Old"));
        // Typing hides it; emptying again does not show it until OK.
        ui->lineEdit->clear();
        QTest::keyClick(ui->lineEdit, Qt::Key_X);
        QVERIFY(ui->label_empty->isHidden());
        ui->lineEdit->clear();
        // Emptying by hand gives no error by itself; the check belongs to OK.
        QVERIFY(ui->label_empty->isHidden());

        // A 65th character is refused, also when pasted.
        ui->lineEdit->clear();
        QTest::keyClicks(ui->lineEdit, QString(66, QLatin1Char('n')));
        // The keys after the 64th have no effect, and what was typed before them stays.
        QCOMPARE(ui->lineEdit->text(), QString(64, QLatin1Char('n')));
        ui->lineEdit->clear();
        QApplication::clipboard()->setText(QStringLiteral("Room\r\nsayByebye"));
        ui->lineEdit->paste();
        // The paste is refused as a whole: the field stays empty, and not even the harmless part
        // "Room" gets in.
        QCOMPARE(ui->lineEdit->text(), QString());

        ui->lineEdit->setText(QStringLiteral("  Room 1  "));
        QTest::mouseClick(ui->btn_ok, Qt::LeftButton);
        // The outer spaces are cut on saving, while the one inside "Room 1" stays.
        QCOMPARE(machineDisplayName(), QStringLiteral("Room 1"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(!dialog.isVisible());

        // Cancel and the cross keep the stored name.
        dialog.loadName();
        // The dialog object is used again, so the name is loaded before each showing to replace
        // what was typed last time.
        dialog.show();
        ui->lineEdit->setText(QStringLiteral("Other"));
        QTest::mouseClick(ui->btn_cancel, Qt::LeftButton);
        dialog.loadName();
        dialog.show();
        ui->lineEdit->setText(QStringLiteral("Other"));
        QTest::mouseClick(ui->btn_close, Qt::LeftButton);
        QCOMPARE(machineDisplayName(), QStringLiteral("Room 1"));
        QCOMPARE(changed.count(), 1);

        // A stored name edited by hand to hold a line break is offered
        // without it, so OK can never save one.
        saveDeviceName(QStringLiteral("Hall\r\nA"));
        dialog.loadName();
        // Both the CR and the LF are removed and nothing is put in their place.
        QCOMPARE(ui->lineEdit->text(), QStringLiteral("HallA"));
        QCOMPARE(ui->label_tip->text(), QStringLiteral("This name is shown on the receiver"));
    }

    // ---- receiver row ------------------------------------------------------

    void rowClickSignalsInOrderWithItsOwnRecord()
    {
        devItem row(nullptr);
        row.setDevice(record(QStringLiteral("<b>Room</b>"), QStringLiteral("198.18.0.5")));
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // Names from the network are shown as they are, never as markup.
        QCOMPARE(row.form()->label_name->textFormat(), Qt::PlainText);
        QCOMPARE(row.form()->label_name->text(), QStringLiteral("<b>Room</b>"));

        QList<QString> order;
        QList<desktop_device*> pointers;
        // Both handlers write to one list, so the order between the two signals can be checked;
        // two separate spies would only give counts.
        connect(&row, &devItem::SignalNotifyStatus, this, [&](int s) { order << QStringLiteral("status %1").arg(s); });
        connect(&row, &devItem::ClickSingals, this, [&](desktop_device* d) {
            order << QStringLiteral("device");
            pointers << d;
        });
        QTest::mouseClick(row.form()->btn_connect, Qt::LeftButton);
        // The record is replaced between two clicks on the same row, to see whether the pointer
        // sent with the signal changes with it.
        row.setDevice(record(QStringLiteral("Room 2"), QStringLiteral("198.18.0.5")));
        QTest::mouseClick(row.form()->btn_connect, Qt::LeftButton);
        QCOMPARE(order, (QList<QString>{QStringLiteral("status 2"), QStringLiteral("device"),
                                        QStringLiteral("status 2"), QStringLiteral("device")}));
        // The row sends the address of a record it keeps and setDevice writes into that record. A
        // receiver of the signal may therefore hold the pointer across updates, and the one from
        // the first click reads the new name.
        QCOMPARE(pointers.at(0), pointers.at(1));
        QCOMPARE(pointers.at(0)->name, QStringLiteral("Room 2"));
        QCOMPARE(row.form()->label_name->text(), QStringLiteral("Room 2"));
        // 1920x1080: base 648, so 16-pixel button text and 14-pixel labels.
        QCOMPARE(row.form()->btn_connect->font().pixelSize(), 16);
        QCOMPARE(row.form()->label_ip->font().pixelSize(), 14);
        QCOMPARE(row.form()->btn_connect->text(), QStringLiteral("Connect"));
    }

    void sizeBase_data()
    {
        QTest::addColumn<QSize>("desktop");
        QTest::addColumn<int>("base");
        QTest::addColumn<int>("rowHeight");
        QTest::addColumn<int>("buttonPixels");
        // The expected landscape bases fit 0.6 of the height with a floor of 646: 1080 gives 648
        // and 1440 gives 864, while 768 would give 460 and is raised to 646.
        QTest::newRow("1920x1080") << QSize(1920, 1080) << 648 << 42 << 16;
        QTest::newRow("1366x768") << QSize(1366, 768) << 646 << 42 << 16;
        QTest::newRow("1280x1024") << QSize(1280, 1024) << 646 << 42 << 16;
        QTest::newRow("2560x1440") << QSize(2560, 1440) << 864 << 56 << 21;
        QTest::newRow("3840x2160") << QSize(3840, 2160) << 1296 << 84 << 32;
        // A portrait screen is not sized by its height, which would give 1152 here; the base stays
        // close to that of a landscape screen.
        QTest::newRow("1080x1920 portrait") << QSize(1080, 1920) << 661 << 42 << 16;
        QTest::newRow("1000x1200 portrait") << QSize(1000, 1200) << 646 << 42 << 16;
    }
    void sizeBase()
    {
        QFETCH(QSize, desktop);
        QFETCH(int, base);
        QFETCH(int, rowHeight);
        QFETCH(int, buttonPixels);
        const int b = windowSizeBase(desktop.width(), desktop.height());
        QCOMPARE(b, base);
        // Multiplied before dividing, as 42 / 646 in whole numbers would be 0. For base 864 it is
        // 36288 / 646 = 56.17, cut to 56.
        QCOMPARE(b * 42 / 646, rowHeight);
        QCOMPARE(b * 16 / 646, buttonPixels);
    }

    void moderatorBitOfTheFeatureText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("host");
        // The text is read as hexadecimal, so "10000" is bit 16 alone.
        QTest::newRow("10000") << QStringLiteral("10000") << true;
        QTest::newRow("10040") << QStringLiteral("10040") << true;
        // All sixteen lower bits are set and bit 16 is not: a large value is not enough, the one
        // bit has to be there.
        QTest::newRow("ffff") << QStringLiteral("ffff") << false;
        QTest::newRow("0x10000") << QStringLiteral("0x10000") << true;
        // The value does not fit a signed 32-bit integer, so reading it as one would fail and lose
        // the bit.
        QTest::newRow("high bit set") << QStringLiteral("80010000") << true;
        QTest::newRow("not hexadecimal") << QStringLiteral("sn") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void moderatorBitOfTheFeatureText()
    {
        QFETCH(QString, text);
        QFETCH(bool, host);
        // Text that is no number and empty text give false like a missing bit, so a caller needs
        // no check of its own first.
        QCOMPARE(hasHostFeature(text), host);
    }

    // ---- receiver list -----------------------------------------------------

    void listMergesRounds()
    {
        DeviceListView list(nullptr);
        list.resize(500, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(!list.hasDevices());

        const auto a = record(QStringLiteral("A"), QStringLiteral("198.18.0.1"));
        const auto b = record(QStringLiteral("B"), QStringLiteral("198.18.0.2"));
        // A receiver answering twice in one round gives one row.
        merge(list, {a, b, a});
        // Rows keep the order in which their addresses first came in, and the second A adds none.
        QCOMPARE(shownNames(list), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(list.item(0)->sizeHint().height(), 42);
        QVERIFY(list.hasDevices());
        // Odd rows get their colour at once.
        QVERIFY(list.rowWidget(1)->styleSheet().contains(QStringLiteral("#FAFAFA")));

        // A pointer handed out for row B stays valid across updates of B.
        desktop_device* pointerB = nullptr;
        // The list passes on the pointer from the row's click; it is kept here past the signal to
        // see what later merges do to it.
        connect(&list, &DeviceListView::DeviceConnect, this, [&](desktop_device* d) { pointerB = d; });
        QTest::mouseClick(list.rowWidget(1)->form()->btn_connect, Qt::LeftButton);
        QVERIFY(pointerB);

        // Same address, new name: updated in place, no new row.
        merge(list, {record(QStringLiteral("B2"), QStringLiteral("198.18.0.2"))});
        QCOMPARE(shownNames(list), (QStringList{QStringLiteral("A"), QStringLiteral("B2")}));
        // Read through the pointer taken before the merge: the record was changed where it lies
        // and not replaced by a new one.
        QCOMPARE(pointerB->name, QStringLiteral("B2"));
        // Same address and name, new feature word: updated too.
        merge(list, {record(QStringLiteral("B2"), QStringLiteral("198.18.0.2"), QStringLiteral("10000"))});
        // Name and address are the same as before, so a comparison of those two alone would have
        // missed this change.
        QCOMPARE(list.shownRecords().at(1).sn, QStringLiteral("10000"));
        QCOMPARE(list.count(), 2);
        // An exact repeat changes nothing; an empty round neither.
        merge(list, {a});
        // A round without answers is no reason to drop rows; that is left to removeStaleDevices.
        merge(list, {});
        QCOMPARE(list.count(), 2);
        // New addresses go to the end.
        merge(list, {record(QStringLiteral("C"), QStringLiteral("198.18.0.3"))});
        QCOMPARE(shownNames(list).last(), QStringLiteral("C"));
    }

    void listDropsReceiversNotHeardSinceLastCheck()
    {
        DeviceListView list(nullptr);
        const auto a = record(QStringLiteral("A"), QStringLiteral("198.18.0.1"));
        const auto b = record(QStringLiteral("B"), QStringLiteral("198.18.0.2"));
        const auto c = record(QStringLiteral("C"), QStringLiteral("198.18.0.3"));
        merge(list, {a, b, c});
        // A check keeps the rows heard since the previous one and then starts counting afresh, so
        // each receiver has to answer again before the next check.
        list.removeStaleDevices();  // all three were heard: the first tick keeps them
        QCOMPARE(list.count(), 3);
        // A and C repeat what is already shown. They change no row, but they still have to count
        // as heard.
        merge(list, {a, c});
        list.removeStaleDevices();  // B not heard since the previous tick
        QCOMPARE(shownNames(list), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
        // Rows below moved up and took the colour of their new place.
        QVERIFY(list.rowWidget(0)->styleSheet().contains(QStringLiteral("#FFFFFF")));
        // C moved from index 2 to index 1, so its colour has to change from the even one to the
        // odd one.
        QVERIFY(list.rowWidget(1)->styleSheet().contains(QStringLiteral("#FAFAFA")));
        // No round came in after the last check, so both remaining rows go.
        list.removeStaleDevices();  // nothing heard at all
        QCOMPARE(list.count(), 0);
        QVERIFY(!list.hasDevices());
    }

    void refreshEmptiesAndNextRoundRebuilds()
    {
        DeviceListView list(nullptr);
        const auto a = record(QStringLiteral("A"), QStringLiteral("198.18.0.1"));
        const auto b = record(QStringLiteral("B"), QStringLiteral("198.18.0.2"));
        merge(list, {a, b});
        list.clearDevices();
        QCOMPARE(list.count(), 0);
        QVERIFY(!list.hasDevices());
        // The round comes in the opposite order, so the result shows that rows were built anew and
        // no old positions were kept.
        merge(list, {b, a});
        QCOMPARE(shownNames(list), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
        // What was seen before the clearing still counts at the next check.
        list.removeStaleDevices();
        QCOMPARE(list.count(), 2);
    }

    void rowButtonReachesListSignalsInOrder()
    {
        DeviceListView list(nullptr);
        list.resize(500, 300);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        merge(list, {record(QStringLiteral("A"), QStringLiteral("198.18.0.1")),
                     record(QStringLiteral("B"), QStringLiteral("198.18.0.2"))});
        // One list for both signals, so it shows that the number comes before the record.
        QStringList order;
        connect(&list, &DeviceListView::SingalsConnect, this, [&](int i) { order << QString::number(i); });
        connect(&list, &DeviceListView::DeviceConnect, this, [&](desktop_device* d) { order << d->ip; });
        // The second row is clicked, so a list that always passed on its first record would be
        // caught.
        QTest::mouseClick(list.rowWidget(1)->form()->btn_connect, Qt::LeftButton);
        // The number is the same status 2 that a single row sends on a click, followed by the
        // record of the row that was clicked.
        QCOMPARE(order, (QStringList{QStringLiteral("2"), QStringLiteral("198.18.0.2")}));
    }
};

// Supplies a main() that makes the QApplication these widgets need before the first test runs. The
// include below it brings in the meta-object code, needed because the class is declared in this
// source and not in a header.
QTEST_MAIN(TestWindowWidgets)
#include "tst_window_widgets.moc"
