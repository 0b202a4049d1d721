// What the preview and the annotation layer send to the receiver's command
// port, driven by real pointer input and recorded on a loopback address:
// touch drags and the Home and Back keys, and the order of the annotation
// commands for a stroke, Clear, close, reopen and a stop from outside.
#include "preview/command_recorder.h"
#include "preview/preview_test_support.h"
#include "ui/windows/desktop_preview.h"
#include "ui/windows/desktop_preview_toolbar.h"
#include "ui/windows/drawcontroldialog.h"
#include "ui/windows/drawwindow.h"
#include "ui/windows/openwindow.h"
#include "ui/windows/scribblearea.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTranslator>
#include <QtTest>

using namespace previewtest;

namespace {
// The annotation sender's connection: the one that starts with DRAW.
int annotationConnection(const CommandRecorder& r, int from = 0)
{
    // value(0) is an empty string while a connection has sent nothing, so a new connection matches
    // only once its DRAW has arrived. Callers poll for that, and pass from to skip connections
    // they already know.
    for (int i = from; i < r.connectionCount(); ++i)
        if (r.commands(i).value(0).startsWith(QLatin1String("DRAW")))
            return i;
    return -1;
}

int touchConnection(const CommandRecorder& r)
{
    // A connection that is still silent counts as touch too. Wait until annotationConnection finds
    // its own first, or the annotation connection could be returned here before its DRAW arrives.
    for (int i = 0; i < r.connectionCount(); ++i)
        if (!r.commands(i).value(0).startsWith(QLatin1String("DRAW")))
            return i;
    return -1;
}

// Checks a stroke's commands: PEN_STYLE, press at start, moves, release at
// end, every position inside the 1280x720 space.
void checkStroke(const QStringList& c, const QString& penStyle, const QString& start, const QString& end)
{
    // Four is the least a stroke can have: pen, press, one move, release. The check also guards
    // the at() calls below. A failed check returns from this helper only; the calling test runs
    // on, though it is recorded as failed.
    QVERIFY2(c.size() >= 4, qPrintable(c.join(QLatin1Char(' '))));
    QCOMPARE(c.at(0), penStyle);
    QCOMPARE(c.at(1), QStringLiteral("PAINT_MSG|0 ") + start);
    QCOMPARE(c.last(), QStringLiteral("PAINT_MSG|1 ") + end);
    // The pattern takes digits without a sign, so a negative position fails to match; the loop
    // then needs to test only the upper limits.
    static const QRegularExpression move(QStringLiteral("^PAINT_MSG\\|2 (\\d+) (\\d+)$"));
    for (int i = 2; i < c.size() - 1; ++i) {
        const auto m = move.match(c.at(i));
        QVERIFY2(m.hasMatch(), qPrintable(c.at(i)));
        QVERIFY(m.captured(1).toInt() <= 1280 && m.captured(2).toInt() <= 720);
    }
}
}  // namespace

// Each test records on a loopback address of its own, so a late connection from one can't show up
// in another's recorder. The recorder is created and listening before the preview starts, and
// being declared first it also outlives the preview. Commands are kept per connection, with a bar
// after the command name, as in "KEYEVENT|3".
class TestPreviewCommands : public QObject {
    Q_OBJECT
    QTranslator english;

private slots:
    void initTestCase()
    {
        // installTranslator takes no ownership, so the translator is a member and stays alive for
        // all the tests.
        QVERIFY(english.load(QStringLiteral(":/res/res/en.qm")));
        qApp->installTranslator(&english);
    }

    void dragSendsTouchAndPanelSendsKeys()
    {
        CommandRecorder receiver(QStringLiteral("127.0.0.121"));
        QVERIFY(receiver.listening());
        desktop_preview preview;
        preview.startPreview(QStringLiteral("127.0.0.121"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QTRY_COMPARE(receiver.connectionCount(), 1);
        QVERIFY(drag(&preview, QPoint(96, 54), QPoint(864, 486), 10));
        // For an empty list this asks for value(-1), which gives an empty string, so polling may
        // begin before the first command arrives; last() needs a list that isn't empty.
        QTRY_VERIFY(receiver.commands(0).value(receiver.commands(0).size() - 1).startsWith(
            QLatin1String("MIRRORTOUCHEVENT|1")));
        const QStringList c = receiver.commands(0);
        // Positions are scaled from 960x540 to 1280x720, a factor of 4/3: (96,54) becomes (128,72)
        // and (864,486) becomes (1152,648).
        QCOMPARE(c.first(), QStringLiteral("MIRRORTOUCHEVENT|0|{128,72}"));
        QCOMPARE(c.last(), QStringLiteral("MIRRORTOUCHEVENT|1|{1152,648}"));
        // The number of moves isn't fixed, because the sender's pacing may drop some; one is
        // enough.
        QVERIFY2(c.size() >= 3, qPrintable(c.join(QLatin1Char(' '))));
        for (int i = 1; i < c.size() - 1; ++i)
            QVERIFY2(c.at(i).startsWith(QLatin1String("MIRRORTOUCHEVENT|2|{")), qPrintable(c.at(i)));
        // Moving without a held button sends nothing.
        const int before = c.size();
        QVERIFY(moveTo(&preview, QPoint(300, 300)));
        QVERIFY(moveTo(&preview, QPoint(400, 350)));
        // That nothing arrives can't be polled for, so a wrong message gets a fixed time to show
        // up.
        QTest::qWait(150);
        QCOMPARE(receiver.commands(0).size(), before);
        // Home and Back from the side panel.
        QVERIFY(click(preview.menuArrowButton()));
        desktop_preview_toolbar* bar = preview.toolBar();
        // The buttons are clicked at their screen position of the moment, so the panel has to
        // reach its final place first.
        QTRY_COMPARE(bar->pos(), preview.toolBarShownPos());
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btnHome"))));
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btnBack"))));
        QTRY_COMPARE(receiver.commands(0).mid(before), (QStringList{"KEYEVENT|3", "KEYEVENT|4"}));
        saveScreen(preview.geometry(), QStringLiteral("preview-touch-side-panel"));
        preview.stopPreview();
        QTRY_VERIFY(receiver.isClosed(0));
    }

    // Presses that reach the preview itself (as when a window manager
    // stacks the layer below it) steer the receiver only without
    // annotation; while annotating they bring the layer back instead.
    void pressesOnThePreviewTouchOnlyWithoutAnnotation_data()
    {
        QTest::addColumn<bool>("annotated");
        QTest::addColumn<QStringList>("touch");
        const QStringList drag = {"MIRRORTOUCHEVENT|0|{128,72}", "MIRRORTOUCHEVENT|2|{256,144}",
                                  "MIRRORTOUCHEVENT|1|{256,144}"};
        QTest::newRow("plain preview") << false << drag;
        QTest::newRow("annotating") << true << QStringList();
    }
    void pressesOnThePreviewTouchOnlyWithoutAnnotation()
    {
        QFETCH(bool, annotated);
        QFETCH(QStringList, touch);
        CommandRecorder receiver(QStringLiteral("127.0.0.125"));
        QVERIFY(receiver.listening());
        desktop_preview preview;
        if (annotated)
            preview.startPreviewWithAnno(QStringLiteral("127.0.0.125"), 0);
        else
            preview.startPreview(QStringLiteral("127.0.0.125"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        QCOMPARE(preview.annotationLayerActive(), annotated);
        QTRY_COMPARE(receiver.connectionCount(), annotated ? 2 : 1);
        // From here on touchConnection can tell the two connections apart.
        if (annotated)
            QTRY_VERIFY(annotationConnection(receiver) >= 0);
        // These events go straight to the widget, not through the X server, so they reach the
        // preview even with the annotation layer above it.
        QTest::mousePress(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(96, 54));
        QTest::qWait(30);
        // A move has no button of its own, hence NoButton; the second button argument says that
        // the left one is still held, which makes this a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(192, 108), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&preview, &move);
        QTest::mouseRelease(&preview, Qt::LeftButton, Qt::NoModifier, QPoint(192, 108));
        const int t = touchConnection(receiver);
        // With an empty expectation the size would match at once and prove nothing, so this case
        // waits instead.
        if (touch.isEmpty()) {
            QTest::qWait(300);
        } else {
            QTRY_COMPARE(receiver.commands(t).size(), touch.size());
        }
        QCOMPARE(receiver.commands(t), touch);
        preview.stopPreview();
    }

    void strokeClearAndCloseSendTheirCommandsInOrder()
    {
        CommandRecorder receiver(QStringLiteral("127.0.0.122"));
        QVERIFY(receiver.listening());
        desktop_preview preview;
        preview.startPreviewWithAnno(QStringLiteral("127.0.0.122"), 0);
        QVERIFY(QTest::qWaitForWindowExposed(&preview));
        DrawWindow* layer = preview.drawWindow();
        QVERIFY(QTest::qWaitForWindowExposed(layer));
        QTRY_VERIFY(annotationConnection(receiver) >= 0);
        const int a = annotationConnection(receiver);
        QCOMPARE(receiver.commands(a), QStringList{"DRAW|1"});

        DrawControlDialog* bar = layer->controlDialog();
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btn_color_3"))));  // blue
        ScribbleArea* area = layer->scribbleArea();
        QVERIFY(drag(area, QPoint(96, 54), QPoint(864, 486), 10));
        QTRY_VERIFY(receiver.commands(a).last().startsWith(QLatin1String("PAINT_MSG|1")));
        // mid(1) leaves out the opening DRAW|1. Opaque blue is 0xFF0000FF, as a signed int
        // -16777216 + 255 = -16776961.
        checkStroke(receiver.commands(a).mid(1), QStringLiteral("PEN_STYLE|-16776961|3"), QStringLiteral("128 72"),
                    QStringLiteral("1152 648"));
        // Nothing went out as touch meanwhile.
        const int t = touchConnection(receiver);
        // Either outcome will do: no touch connection at all, or one that stayed silent.
        QVERIFY(t < 0 || receiver.commands(t).isEmpty());

        const int afterStroke = receiver.commands(a).size();
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btn_clear"))));
        QTRY_COMPARE(receiver.commands(a).size(), afterStroke + 1);
        // The poll above ends as soon as one command is there; this wait would expose a second
        // one.
        QTest::qWait(200);
        QCOMPARE(receiver.commands(a).mid(afterStroke), QStringList{"CLEAR|true"});

        QSignalSpy status(&preview, &desktop_preview::previewOrPreviewWithAnnoStatusChangeSignal);
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btn_hide"))));
        // Both arrive although the sender stops right after them, and the
        // connection then ends with nothing more.
        QTRY_VERIFY(receiver.isClosed(a));
        // Skips the CLEAR of the button above; closing sends another of its own before DRAW|0.
        QCOMPARE(receiver.commands(a).mid(afterStroke + 1), (QStringList{"CLEAR|true", "DRAW|0"}));
        QCOMPARE(status.count(), 1);
        QVERIFY(preview.isHidden());
    }

    void stopFromOutsideSendsTwoClearsAndTheNextStartANewConnection()
    {
        CommandRecorder receiver(QStringLiteral("127.0.0.123"));
        QVERIFY(receiver.listening());
        desktop_preview preview;
        preview.startPreviewWithAnno(QStringLiteral("127.0.0.123"), 0);
        QTRY_VERIFY(annotationConnection(receiver) >= 0);
        const int first = annotationConnection(receiver);
        preview.stopPreview();
        // Unlike closing by the toolbar, this path sends no DRAW|0 and leaves the connection open
        // until the next start.
        QTRY_COMPARE(receiver.commands(first), (QStringList{"DRAW|1", "CLEAR|true", "CLEAR|true"}));
        QVERIFY(!receiver.isClosed(first));
        preview.startPreviewWithAnno(QStringLiteral("127.0.0.123"), 0);
        // The search starts behind the first connection, which would otherwise match at once.
        QTRY_VERIFY(annotationConnection(receiver, first + 1) >= 0);
        const int second = annotationConnection(receiver, first + 1);
        QCOMPARE(receiver.commands(second), QStringList{"DRAW|1"});
        QTRY_VERIFY(receiver.isClosed(first));  // the earlier sender was released
        QCOMPARE(receiver.commands(first), (QStringList{"DRAW|1", "CLEAR|true", "CLEAR|true"}));
        preview.stopPreview();
    }

    void reopenButtonSendsDrawAgainOnTheSameConnection()
    {
        CommandRecorder receiver(QStringLiteral("127.0.0.124"));
        QVERIFY(receiver.listening());
        desktop_preview preview;
        preview.startPreviewWithAnno(QStringLiteral("127.0.0.124"), 0);
        DrawWindow* layer = preview.drawWindow();
        DrawControlDialog* bar = layer->controlDialog();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QTRY_VERIFY(annotationConnection(receiver) >= 0);
        const int a = annotationConnection(receiver);
        auto* title = bar->findChild<QLabel*>(QStringLiteral("label_title"));
        // drag works out both screen points before the first move, so the target stays put
        // although the title moves along with the toolbar.
        QVERIFY(drag(title, title->rect().center(), title->rect().center() + QPoint(-400, 300), 5));
        // A real click lands on whichever window is on top, so the toolbar must be clear of the
        // reopen window before its button is clicked.
        QTRY_VERIFY(!bar->geometry().intersects(layer->openWindow()->geometry()));
        OpenWindow* reopen = layer->openWindow();
        QVERIFY(reopen->isVisible());
        saveScreen(preview.geometry().united(bar->geometry()).united(reopen->geometry()),
                   QStringLiteral("annotation-toolbar-dragged"));
        QVERIFY(click(reopen->findChild<QPushButton*>(QStringLiteral("pushButton"))));
        QTRY_COMPARE(receiver.commands(a), (QStringList{"DRAW|1", "DRAW|1"}));
        QVERIFY(!reopen->isVisible());
        // The second DRAW|1 came over the existing connection; no further annotation connection
        // was opened for it.
        QCOMPARE(annotationConnection(receiver, a + 1), -1);
        preview.stopPreview();
    }
};

QTEST_MAIN(TestPreviewCommands)
#include "tst_preview_commands.moc"
