// One application window, end to end: the chooser is opened by clicks on
// the share-source menu, lists exactly the shareable windows of a scene,
// and the confirmed window is cast to the fake receiver (in the test
// namespaces), also while another window covers half of it. A resize
// restarts the stream at the new size; minimising pauses the cast and says
// so; closing the window ends the cast and returns to the whole desktop;
// cancelling the chooser returns to the whole desktop too.
#include "app/settings.h"
#include "app/startup.h"
#include "fake_receiver/video_sink.h"
#include "link/desktop_rtsp.h"
#include "link/fake_receiver_process.h"
#include "sources/scene.h"
#include "ui/main/devitem.h"
#include "ui/main/ui_devitem.h"
#include "ui/windows/applistview.h"
#include "ui/windows/applistwidget.h"
#include "window/window_test_support.h"
#include "window/end_to_end_setup.h"

#include <QAction>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace windowtest;

namespace {

// Needs a row in the list, which connectTo() waits for.
devItem* firstRow(Halvu_MainWindow& w)
{
    return w.form()->listWidget_deviceList->rowWidget(0);
}

// Finds the list by its object name, so the chooser has to keep that name.
AppListView* rowsOf(ApplistWidget* chooser)
{
    return chooser->findChild<AppListView*>(QStringLiteral("listWidget"));
}

QStringList titles(ApplistWidget* chooser)
{
    QStringList out;
    AppListView* list = rowsOf(chooser);
    // Each row is a widget placed on its item, so the title is read from the row's radio button
    // and not from the item.
    for (int i = 0; i < list->count(); ++i)
        out << static_cast<AppItem*>(list->itemWidget(list->item(i)))->radioButton()->text();
    return out;
}

// The first row showing exactly this title, or null. The comparison is with the shown text, so a
// title the chooser cuts would have to be given in its cut form.
QRadioButton* rowButton(ApplistWidget* chooser, const QString& title)
{
    AppListView* list = rowsOf(chooser);
    for (int i = 0; i < list->count(); ++i) {
        auto* row = static_cast<AppItem*>(list->itemWidget(list->item(i)));
        if (row->radioButton()->text() == title)
            return row->radioButton();
    }
    return nullptr;
}

} // namespace

// Each test makes its own scene, receiver and main window, in that order, so they are destroyed
// the other way round and the main window goes while its receiver and the shared windows still
// exist. Only the translator, the namespace and the temporary directory last across tests.
class TestSourcesChooserE2E : public QObject {
    Q_OBJECT
    QTranslator english;
    // Passed to each receiver at its start. It is filled in initTestCase(), and if that fails the
    // tests do not run.
    QString peerNs;
    QTemporaryDir tmp;

    // The receiver gets this path through --save-frame, and nextFrame() watches the same file.
    QString framePath() const { return tmp.path() + QStringLiteral("/frame.png"); }

    // A failed check in here marks the test as failed but returns only from this function, so the
    // caller still runs on.
    void connectTo(Halvu_MainWindow& w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The count must be exactly one: a second receiver in the list would fail the test.
        QTRY_COMPARE_WITH_TIMEOUT(w.form()->listWidget_deviceList->count(), 1, 8000);
        QTest::mouseClick(firstRow(w)->form()->btn_connect, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(w.currentPage(), int(PAGE_CONNECTED), 10000);
    }

    // The share-source button, then "share appliction" in its menu.
    ApplistWidget* openChooser(Halvu_MainWindow& w)
    {
        // QVERIFY returns without a value and cannot be used in a function like this one. Null
        // stands for a step that failed, and the callers verify the result.
        QTest::mouseClick(w.form()->btn_mirror_select, Qt::LeftButton);
        QMenu* menu = w.shareSourceMenu();
        if (!QTest::qWaitForWindowExposed(menu))
            return nullptr;
        // value() gives null instead of reading past the end when the menu has fewer than three
        // entries.
        QAction* app = menu->actions().value(2);
        if (!app || !app->isVisible())
            return nullptr;
        // A menu entry is no widget of its own, so the click goes to its rectangle within the
        // menu.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(app).center());
        ApplistWidget* chooser = w.windowChooser();
        if (!chooser || !QTest::qWaitForWindowExposed(chooser))
            return nullptr;
        return chooser;
    }

    // A decoded frame written after `since` (the receiver saves every tenth).
    QImage nextFrame(int timeoutMs)
    {
        // With the old file gone, a file at this path can only be one written after this call.
        QFile::remove(framePath());
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(framePath()) && t.elapsed() < timeoutMs)
            QTest::qWait(50);
        // Null when the time ran out without a file or the file could not be read.
        return QImage(framePath());
    }

private slots:
    void initTestCase()
    {
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
    }

    // Follows one cast through its whole life. The steps build on one another: each starts from
    // the state the one before it left, so their order cannot be changed.
    void shareOneWindow()
    {
        Scene scene;
        QVERIFY(scene.isReady());
        const unsigned long alpha = scene.make("Alpha", "normal", QRect(700, 300, 640, 360), "d04020");
        QVERIFY(scene.make("Beta", "normal", QRect(1400, 100, 400, 300), "20a040"));
        QVERIFY(scene.make("Dock", "dock", QRect(0, 1040, 1920, 40), "303030"));
        // The helper looks the owner up while making the dialog, so Alpha has to exist by now.
        QVERIFY(scene.make("Dialog", "dialog:Alpha", QRect(760, 360, 200, 100), "3030c0"));
        QVERIFY(scene.make("Mini", "minimised", QRect(100, 600, 300, 200), "c0c030"));
        QVERIFY(alpha);
        // Makes sure the server has handled the scene's requests before the chooser asks for
        // windows.
        scene.send("sync");

        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--name", "Room 7", "--features", "0", "--save-frame", framePath()}, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        w.move(40, 40);
        connectTo(w);

        // Real clicks open the chooser; it lists exactly the three
        // shareable windows (not the dock, the dialog, or this window).
        ApplistWidget* chooser = openChooser(w);
        QVERIFY(chooser);
        QStringList listed = titles(chooser);
        // The order of the rows is not what is checked here.
        listed.sort();
        QCOMPARE(listed, (QStringList{"Alpha", "Beta", "Mini"}));
        QCOMPARE(chooser->windowTitle(), QStringLiteral("Lumivex"));
        QCOMPARE(chooser->findChild<QLabel*>(QStringLiteral("applist_label_title"))->text(),
                 QStringLiteral("Select app window"));
        screenshot(*chooser, QStringLiteral("sources-chooser"));
        QVERIFY(layoutProblems(chooser).isEmpty());

        QRadioButton* row = rowButton(chooser, QStringLiteral("Alpha"));
        QVERIFY(row);
        // Clicks near the left edge, at the button's mark: in a wide row with a short title the
        // middle can lie outside the part that takes clicks.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, row->height() / 2));
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_VERIFY(!chooser->isVisible());
        QVERIFY(w.applicationWindowMode());
        QCOMPARE(w.sharedWindow(), WId(alpha));
        QCOMPARE(w.form()->btn_mirror_select_text->text(), QStringLiteral("Share an app window"));

        // Another window over the left half of the shared one.
        scene.send("move Beta 560 250");
        // Moving does not change the stacking, so Beta is raised too. Frames aside, it spans x 560
        // to 960 and Alpha 700 to 1340, so 260 columns of Alpha are covered, and the comparison
        // below fails if Beta gets into the picture.
        scene.send("raise Beta");
        scene.send("sync");
        // The helper's sync waits for the server only; this gives the window manager time to act.
        QTest::qWait(300);

        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        QVERIFY(w.session() != nullptr);
        // The session exists only after the click, so the spies are attached here, before anything
        // happens to the window. They keep their counts after the session is gone.
        QSignalSpy minimised(w.session(), &desktop_rtsp::applicationWndMin);
        QSignalSpy gone(w.session(), &desktop_rtsp::applicationWndExit);
        // No step of the test minimises the main window; it does so by itself during the cast.
        QTRY_VERIFY_WITH_TIMEOUT(w.isMinimized(), 10000);
        // The casting page and the tray name the window and the receiver.
        QCOMPARE(w.form()->label_castInfo->text(), QString::fromUtf8("Sharing the window “Alpha” with Room 7"));
        QCOMPARE(w.tray()->toolTip(), QStringLiteral("Lumivex\nSharing the screen with Room 7"));
        QImage frame = nextFrame(8000);
        QVERIFY(!frame.isNull());
        const QRect outer = platform::windowFrameRect(alpha);
        // The stream's size is the window's outer size rounded up to even numbers: 643 becomes
        // 644, 642 stays.
        QCOMPARE(frame.width(), (outer.width() + 1) & ~1);
        QCOMPARE(frame.height(), (outer.height() + 1) & ~1);
        const QPoint inside = clientOffset(alpha);
        // The frame includes the title bar and borders, so the client area is cut out before
        // comparing. Video coding loses detail, hence a least likeness in decibels and not
        // equality.
        double db = VideoSink::psnr(frame.copy(QRect(inside, QSize(640, 360))), scenePicture(640, 360, 0xd04020));
        QVERIFY2(db > 28, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
        frame.save(screenshotDir() + QStringLiteral("/sources-window-at-receiver.png"));

        // A resize restarts the stream at the new size.
        scene.send("resize Alpha 800 450");
        // The window manager resizes the frame in its own time, so the new size is measured only
        // once it has grown.
        QTRY_VERIFY_WITH_TIMEOUT(platform::windowFrameRect(alpha).width() > outer.width(), 3000);
        const QRect bigger = platform::windowFrameRect(alpha);
        // Frames of the old size may still arrive, so new ones are fetched until the width fits.
        // The assignment leaves the last one in frame for the comparison that follows.
        QTRY_VERIFY_WITH_TIMEOUT((frame = nextFrame(3000)).width() == ((bigger.width() + 1) & ~1), 10000);
        db = VideoSink::psnr(frame.copy(QRect(clientOffset(alpha), QSize(800, 450))), scenePicture(800, 450, 0xd04020));
        QVERIFY2(db > 28, qPrintable(QStringLiteral("PSNR after resize %1 dB").arg(db)));

        // Minimised: the cast pauses and the window shows the resume button.
        scene.send("iconify Alpha");
        // The session is tested first because it is null when no cast runs.
        QTRY_VERIFY_WITH_TIMEOUT(w.session() && w.session()->isMirrorPaused(), 5000);
        // The button's state is recognised by the picture its style sheet names.
        QTRY_VERIFY_WITH_TIMEOUT(w.form()->pushButton_mirrorSwitch->styleSheet().contains("ic_start_normal"), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!w.isMinimized(), 5000);
        QCOMPARE(minimised.count(), 1);
        // Minimising must not be taken for closing.
        QCOMPARE(gone.count(), 0);

        // Closed: the cast ends and the whole desktop is the source again.
        scene.send("destroy Alpha");
        QTRY_VERIFY_WITH_TIMEOUT(w.session() == nullptr, 8000);
        // Alpha is still minimised when it is destroyed; that has to count as an exit and not as a
        // second minimise.
        QCOMPARE(gone.count(), 1);
        QCOMPARE(minimised.count(), 1);
        QVERIFY(!w.applicationWindowMode());
        QCOMPARE(w.form()->btn_mirror_select_text->text(), QStringLiteral("Share the whole screen"));
        QCOMPARE(w.form()->stackedWidget_mirrorBtns->currentIndex(), 0);
        // TEARDOWN is the RTSP request that ends a session, so the receiver was told of the end
        // and not merely cut off.
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
    }

    // A minimised shared window is brought back before the cast starts.
    void minimisedWindowIsBroughtBack()
    {
        Scene scene;
        QVERIFY(scene.isReady());
        const unsigned long delta = scene.make("Delta", "normal", QRect(700, 300, 480, 270), "a040a0");
        QVERIFY(delta);
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--name", "Room 6", "--features", "0", "--save-frame", framePath()}, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        connectTo(w);
        ApplistWidget* chooser = openChooser(w);
        QVERIFY(chooser);
        QRadioButton* row = rowButton(chooser, QStringLiteral("Delta"));
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, row->height() / 2));
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QVERIFY(w.applicationWindowMode());
        // Minimised after the choice, so that starting the cast is what meets the window in this
        // state.
        scene.send("iconify Delta");
        QTRY_VERIFY_WITH_TIMEOUT(platform::windowMinimized(delta), 3000);

        QTest::mouseClick(w.form()->btn_mirror, Qt::LeftButton);
        // The scene gets no command to restore the window; starting the cast has to do it.
        QTRY_VERIFY_WITH_TIMEOUT(!platform::windowMinimized(delta), 3000);
        // The first frames may come before the restored window has painted
        // itself again: within a few seconds it shows.
        double db = 0;
        QElapsedTimer t;
        t.start();
        // Ends at the first frame that is good enough. A missing frame leaves the value as it was
        // and the next round tries again.
        while (db <= 28 && t.elapsed() < 10000) {
            const QImage frame = nextFrame(3000);
            if (!frame.isNull())
                db = VideoSink::psnr(frame.copy(QRect(clientOffset(delta), QSize(480, 270))),
                                     scenePicture(480, 270, 0xa040a0));
        }
        QVERIFY2(db > 28, qPrintable(QStringLiteral("PSNR %1 dB").arg(db)));
        // The main window may have minimised itself for the cast, and its stop button has to be on
        // screen for the click.
        w.showNormal();
        QTest::mouseClick(w.form()->pushButton_mirrorStop, Qt::LeftButton);
        QVERIFY(peer.waitFor(QStringLiteral("session TEARDOWN"), 5000) >= 0);
        // Stopping the cast by hand gives up the chosen window as well.
        QVERIFY(!w.applicationWindowMode());
    }

    void cancelReturnsToTheDesktop()
    {
        Scene scene;
        QVERIFY(scene.isReady());
        QVERIFY(scene.make("Gamma", "normal", QRect(700, 300, 400, 300), "4060a0"));
        FakeReceiverProcess peer;
        QVERIFY2(peer.start({"--name", "Room 8", "--features", "0"}, peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        connectTo(w);
        ApplistWidget* chooser = openChooser(w);
        QVERIFY(chooser);
        QVERIFY(titles(chooser).contains(QStringLiteral("Gamma")));
        // The label changes as soon as the chooser opens, before any choice, so cancelling has
        // something to put back.
        QCOMPARE(w.form()->btn_mirror_select_text->text(), QStringLiteral("Share an app window"));
        QRadioButton* row = rowButton(chooser, QStringLiteral("Gamma"));
        // A row is chosen first, to show that cancel drops a choice already made.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, row->height() / 2));
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
        QTRY_VERIFY(!chooser->isVisible());
        QVERIFY(!w.applicationWindowMode());
        QCOMPARE(w.sharedWindow(), WId(0));
        QCOMPARE(w.form()->btn_mirror_select_text->text(), QStringLiteral("Share the whole screen"));
        // The menu's check mark has to go back to the first entry together with the label.
        QVERIFY(w.shareSourceMenu()->actions().at(0)->isChecked());

        // Confirm with nothing chosen is the same as cancel.
        chooser = openChooser(w);
        QVERIFY(chooser);
        // This also shows that Gamma, chosen before the cancel, is not remembered: otherwise
        // confirming would share it.
        QTest::mouseClick(chooser->findChild<QPushButton*>(QStringLiteral("confirmButton")), Qt::LeftButton);
        QTRY_VERIFY(!chooser->isVisible());
        QVERIFY(!w.applicationWindowMode());
        QCOMPARE(w.form()->btn_mirror_select_text->text(), QStringLiteral("Share the whole screen"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Lumivex"));
    TestSourcesChooserE2E test;
    // Runs the private slots in the order they are declared, after initTestCase(); the result is 0
    // when all pass.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sources_chooser_e2e.moc"
