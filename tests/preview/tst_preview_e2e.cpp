// The receiver's screen on the PC, end to end: the main window and the fake
// receiver in the test namespaces, a compositing manager beside Xvfb, and
// real pointer input. A click on Screen Mirror opens the preview and shows
// the pictures the receiver serves (checked pixel by pixel, from the second
// on); a drag goes out as touch in the 1280x720 space; Home and Back send
// their keys; Annotate draws on the receiver and Clear and close send their
// commands; the screenshot button saves what the receiver serves, or says it
// failed. Screenshots go to <build>/screenshots.
#include "app/settings.h"
#include "app/startup.h"
#include "fake_receiver/screencap_responder.h"
#include "link/fake_receiver_process.h"
#include "preview/preview_test_support.h"
#include "ui/main/devitem.h"
#include "ui/main/halvu_mainwindow.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_devitem.h"
#include "ui/main/ui_halvu_mainwindow.h"
#include "ui/windows/desktop_preview.h"
#include "ui/windows/desktop_preview_toolbar.h"
#include "ui/windows/desktop_screenshot.h"
#include "ui/windows/drawcontroldialog.h"
#include "ui/windows/drawwindow.h"
#include "ui/windows/receiver_silence_notice.h"
#include "ui/windows/scribblearea.h"
#include "window/end_to_end_setup.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

using namespace previewtest;

namespace {
QString env(const char* name)
{
    return qEnvironmentVariable(name);
}

QImage decoded(const QByteArray& png)
{
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
}

QImage shownPicture(desktop_preview* preview)
{
    const QPixmap p = preview->imageLabel()->pixmap(Qt::ReturnByValue);
    return p.isNull() ? QImage() : p.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The receiver's event lines of one kind, without the connection number:
// "MIRRORTOUCHEVENT 0 128 72".
QStringList events(const FakeReceiverProcess& peer, const QString& word = QString())
{
    QStringList out;
    for (const auto& l : peer.linesStartingWith(QStringLiteral("event "))) {
        const QString rest = l.text.section(QLatin1Char(' '), 2);
        if (word.isEmpty() || rest.startsWith(word + QLatin1Char(' ')) || rest == word)
            out << rest;
    }
    return out;
}

QStringList withoutMoves(const QStringList& in, const QString& moveWord)
{
    QStringList out;
    for (const QString& e : in)
        if (!e.startsWith(moveWord))
            out << e;
    return out;
}

// Client windows as the window manager stacks them, bottom first.
QList<WId> stacking()
{
    QProcess p;
    p.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                      QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    p.waitForFinished(5000);
    QList<WId> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    auto it = hex.globalMatch(QString::fromLatin1(p.readAllStandardOutput()));
    while (it.hasNext())
        ids << WId(it.next().captured(0).toULongLong(nullptr, 16));
    return ids;
}

// "layer above preview", or what the stacking is instead.
QString layerPlace(QWidget* preview, QWidget* layer)
{
    const QList<WId> ids = stacking();
    const int p = ids.indexOf(preview->winId()), l = ids.indexOf(layer->winId());
    if (p >= 0 && l > p)
        return QStringLiteral("layer above preview");
    return QStringLiteral("preview at %1, layer at %2 of %3").arg(p).arg(l).arg(ids.size());
}

// Whether the window manager stacks `upper` above `lower`.
bool stackedAbove(QWidget* lower, QWidget* upper)
{
    const QList<WId> ids = stacking();
    const int l = ids.indexOf(lower->winId()), u = ids.indexOf(upper->winId());
    return l >= 0 && u > l;
}

// The receiver's end of the link down or up. A link that goes down loses
// its routes: the default route the namespaces were made with comes back.
bool ipLink(const char* state)
{
    const QString ns = env("LUMIVEX_NS_PEER"), dev = env("LUMIVEX_IF_PEER");
    if (QProcess::execute(QStringLiteral("ip"), {"-n", ns, "link", "set", dev, QLatin1String(state)}) != 0)
        return false;
    return qstrcmp(state, "up") != 0 ||
           QProcess::execute(QStringLiteral("ip"), {"-n", ns, "route", "replace", "default", "dev", dev}) == 0;
}

// Mean brightness of a part of the screen, 0..255.
int brightness(const QRect& r)
{
    const QImage img = screenRect(r);
    if (img.isNull())
        return -1;
    qint64 sum = 0, n = 0;
    for (int y = 0; y < img.height(); y += 7)
        for (int x = 0; x < img.width(); x += 7, ++n)
            sum += qGray(img.pixel(x, y));
    return n ? int(sum / n) : -1;
}

QStringList picturesFolderFiles()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation))
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}
}  // namespace

class TestPreviewE2E : public QObject {
    Q_OBJECT
    QTranslator english;
    QString peerNs, peerIp;
    QTemporaryDir pictures;
    QByteArray servedOne, servedTwo;
    QStringList pictureArgs;

    // Opens the main window and connects it to the receiver.
    void connectWindow(Halvu_MainWindow& w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* ui = w.form();
        QTRY_COMPARE_WITH_TIMEOUT(ui->listWidget_deviceList->count(), 1, 4500);
        QVERIFY(click(ui->listWidget_deviceList->rowWidget(0)->form()->btn_connect));
        // A failed connect goes back to the list with a notice that says why.
        QTRY_VERIFY2_WITH_TIMEOUT(w.currentPage() == int(PAGE_CONNECTED),
                                  qPrintable(QStringLiteral("page %1, notice \"%2\"")
                                                 .arg(w.currentPage())
                                                 .arg(w.notices()->isVisible() ? w.notices()->text() : QString())),
                                  10000);
        QCOMPARE(w.connectedIp(), peerIp);
    }

    desktop_preview* previewOf()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<desktop_preview*>(top))
                return p;
        return nullptr;
    }

    // Connects, presses Preview or Annotate and finds the preview it opens;
    // null, with the test failed, when a step does not happen.
    void openPreview(Halvu_MainWindow& w, bool annotated, desktop_preview*& preview)
    {
        preview = nullptr;
        connectWindow(w);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(click(annotated ? w.form()->btn_anno : w.form()->btn_preview));
        preview = previewOf();
        QVERIFY(preview);
    }

    // Annotate pressed and under way: preview and layer on screen, drawing
    // announced to the receiver and its picture shown.
    void openAnnotation(Halvu_MainWindow& w, const FakeReceiverProcess& peer, desktop_preview*& preview)
    {
        openPreview(w, true, preview);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(preview->isVisible() && preview->isPreviewingWithAnno());
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QVERIFY(QTest::qWaitForWindowExposed(preview->drawWindow()));
        QTRY_COMPARE_WITH_TIMEOUT(events(peer, QStringLiteral("DRAW")), QStringList{"DRAW 1"}, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!shownPicture(preview).isNull(), 5000);
    }

private slots:
    void initTestCase()
    {
        peerIp = env("LUMIVEX_IP_PEER");
        peerNs = windowtest::startEndToEnd(english);
        QVERIFY(!peerNs.isEmpty());
        // The receiver serves these very files, so the test knows every byte.
        servedOne = ScreenCapResponder::pattern(640, 360, 1);
        servedTwo = ScreenCapResponder::pattern(640, 360, 2);
        const QString one = pictures.filePath(QStringLiteral("one.png")), two = pictures.filePath(QStringLiteral("two.png"));
        for (const auto& f : {qMakePair(one, servedOne), qMakePair(two, servedTwo)}) {
            QFile file(f.first);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(f.second) == f.second.size());
        }
        pictureArgs = QStringList{"--screencap", one + QLatin1Char(',') + two, "--http-picture", one,
                                  "--channels", "discovery,command,state,screencap,http"};
    }

    void screenMirrorShowsTheReceiverAndSendsTouchAndKeys()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(QStringList{"--name", "Screen Room", "--features", "0"} + pictureArgs, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        desktop_preview* preview = nullptr;
        openPreview(w, false, preview);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(preview->isVisible());
        QVERIFY(preview->isPreviewing());
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QCOMPARE(preview->geometry(), QRect(480, 270, 960, 540));

        // The pictures the receiver serves, by their bytes; the first of a
        // preview is never shown, every later one is.
        const QImage one = decoded(servedOne);
        const QImage two = decoded(servedTwo);
        QVERIFY(one != two);
        QTRY_VERIFY_WITH_TIMEOUT(!shownPicture(preview).isNull(), 5000);
        QVERIFY(peer.linesStartingWith(QStringLiteral("screencap-answer")).size() >= 2);
        bool sawOne = false, sawTwo = false;
        QElapsedTimer t;
        t.start();
        while (!(sawOne && sawTwo) && t.elapsed() < 5000) {
            const QImage shown = shownPicture(preview);
            QVERIFY2(shown == one || shown == two, "the picture shown is not one the receiver served");
            sawOne |= shown == one;
            sawTwo |= shown == two;
            QTest::qWait(40);
        }
        QVERIFY(sawOne && sawTwo);
        // On screen it fills the window: the corners of the picture are the
        // corners of the window.
        saveScreen(preview->geometry(), QStringLiteral("preview-e2e-mirror"));
        // Pictures keep coming: compared when the screen was read between
        // two looks at the same picture, a few times if need be.
        bool filled = false;
        QString how = QStringLiteral("the picture changed during every look");
        for (int attempt = 0; attempt < 10 && !filled; ++attempt) {
            if (attempt)
                QTest::qWait(50);
            const QImage shown = shownPicture(preview);
            const QImage screen = screenRect(preview->geometry());
            if (shownPicture(preview) != shown)
                continue;
            const QImage scaled = shown.scaled(960, 540, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            int close = 0, total = 0;
            for (int y = 40; y < 500; y += 37)
                for (int x = 40; x < 880; x += 41) {  // away from the buttons at the right edge
                    const QColor a(screen.pixel(x, y)), b(scaled.pixel(x, y));
                    ++total;
                    close += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 60;
                }
            filled = close * 10 >= total * 9;
            how = QStringLiteral("%1 of %2 close").arg(close).arg(total);
        }
        QVERIFY2(filled, qPrintable(how));

        // A drag in the preview: touch press, moves, release, in 1280x720.
        QVERIFY(drag(preview, QPoint(96, 54), QPoint(864, 486), 10));
        QTRY_VERIFY_WITH_TIMEOUT(events(peer, QStringLiteral("MIRRORTOUCHEVENT")).join(QLatin1Char(';'))
                                     .contains(QLatin1String("MIRRORTOUCHEVENT 1 ")), 3000);
        const QStringList touch = events(peer, QStringLiteral("MIRRORTOUCHEVENT"));
        QCOMPARE(touch.first(), QStringLiteral("MIRRORTOUCHEVENT 0 128 72"));
        QCOMPARE(touch.last(), QStringLiteral("MIRRORTOUCHEVENT 1 1152 648"));
        QVERIFY2(touch.size() >= 3, qPrintable(touch.join(QLatin1Char(';'))));
        for (int i = 1; i < touch.size() - 1; ++i)
            QVERIFY2(touch.at(i).startsWith(QLatin1String("MIRRORTOUCHEVENT 2 ")), qPrintable(touch.at(i)));

        // Home and Back from the side panel.
        QVERIFY(click(preview->menuArrowButton()));
        desktop_preview_toolbar* bar = preview->toolBar();
        QTRY_COMPARE(bar->pos(), preview->toolBarShownPos());
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btnHome"))));
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btnBack"))));
        QTRY_COMPARE_WITH_TIMEOUT(events(peer, QStringLiteral("KEYEVENT")),
                                  (QStringList{"KEYEVENT 3", "KEYEVENT 4"}), 3000);
        saveScreen(preview->geometry(), QStringLiteral("preview-e2e-side-panel"));
        QVERIFY(events(peer, QStringLiteral("malformed")).isEmpty());

        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btnClose"))));
        QTRY_VERIFY(preview->menuArrowButton()->isVisible());

        // The title bar's close ends the preview; the main window stays.
        preview->close();
        QVERIFY(preview->isHidden() && !preview->isPreviewing());
        QVERIFY(w.isVisible());
    }

    void annotateDrawsOnTheReceiverAndClearAndCloseArrive()
    {
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(QStringList{"--name", "Board Room", "--features", "0"} + pictureArgs, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        desktop_preview* preview = nullptr;
        openAnnotation(w, peer, preview);
        if (QTest::currentTestFailed())
            return;
        DrawWindow* layer = preview->drawWindow();
        DrawControlDialog* bar = layer->controlDialog();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QTRY_VERIFY(preview->screenShotWindow()->isVisible());

        // A stroke: PEN_STYLE, then PAINT_MSG press, moves, release.
        ScribbleArea* area = layer->scribbleArea();
        QVERIFY(drag(area, QPoint(96, 54), QPoint(864, 486), 10));
        QTRY_VERIFY_WITH_TIMEOUT(events(peer, QStringLiteral("PAINT_MSG")).join(QLatin1Char(';'))
                                     .contains(QLatin1String("PAINT_MSG 1 ")), 3000);
        saveScreen(preview->geometry().united(bar->geometry()), QStringLiteral("preview-e2e-annotated"));
        const QStringList drawn = withoutMoves(events(peer), QStringLiteral("PAINT_MSG 2 "));
        QCOMPARE(drawn, (QStringList{"DRAW 1", "PEN_STYLE -65536 3", "PAINT_MSG 0 128 72", "PAINT_MSG 1 1152 648"}));
        QVERIFY(!events(peer, QStringLiteral("PAINT_MSG 2")).isEmpty());
        QVERIFY(events(peer, QStringLiteral("MIRRORTOUCHEVENT")).isEmpty());
        // The stroke shows over the picture on screen, in red.
        const QImage screen = screenRect(preview->geometry());
        const QColor mid(screen.pixel(480, 270));
        QVERIFY2(mid.red() > 200 && mid.green() < 60 && mid.blue() < 60, qPrintable(mid.name()));

        // Clear: exactly one CLEAR.
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btn_clear"))));
        QTRY_COMPARE_WITH_TIMEOUT(events(peer, QStringLiteral("CLEAR")).size(), 1, 3000);
        QTest::qWait(300);
        QCOMPARE(events(peer, QStringLiteral("CLEAR")).size(), 1);

        // Closing the toolbar: CLEAR then DRAW 0 arrive, then the sender
        // stops, and the whole preview ends.
        const int before = events(peer).size();
        QVERIFY(click(bar->findChild<QPushButton*>(QStringLiteral("btn_hide"))));
        QTRY_COMPARE_WITH_TIMEOUT(events(peer).mid(before), (QStringList{"CLEAR", "DRAW 0"}), 3000);
        QTRY_VERIFY(preview->isHidden());
        QVERIFY(!preview->isPreviewingWithAnno());
        QTest::qWait(300);
        QCOMPARE(events(peer).mid(before), (QStringList{"CLEAR", "DRAW 0"}));
        QVERIFY(events(peer, QStringLiteral("malformed")).isEmpty());
    }

    // Under a window manager (the preview's own ctest entries name it), with
    // a compositing manager: the layer lies above the preview after
    // Annotate, after a click on the preview's title bar, after the preview
    // is activated and after it is minimised and restored; strokes drawn
    // with the mouse on the picture go out as annotation, never as touch.
    void annotationLayerStaysAboveThePreview()
    {
        if (env("XVFB_WM_NAME").isEmpty())
            QSKIP("needs a window manager (run by the tst_preview_e2e_<manager> entries)");
        FakeReceiverProcess peer;
        QVERIFY(peer.start(QStringList{"--name", "Stack Room", "--features", "0"} + pictureArgs, peerNs));
        Halvu_MainWindow w;
        desktop_preview* preview = nullptr;
        openAnnotation(w, peer, preview);
        if (QTest::currentTestFailed())
            return;
        DrawWindow* layer = preview->drawWindow();
        const QString wm = env("XVFB_WM_NAME");

        int strokes = 0;
        // One stroke on the picture, pressed where the preview is.
        auto strokeOnThePicture = [&](const QPoint& from, const QPoint& to) {
            const int before = events(peer, QStringLiteral("PAINT_MSG 1")).size();
            QVERIFY(drag(preview, from, to, 6));
            ++strokes;
            QTRY_VERIFY_WITH_TIMEOUT(events(peer, QStringLiteral("PAINT_MSG 1")).size() > before, 3000);
        };
        auto layerStaysAbove = [&](const char* after) {
            QTRY_VERIFY_WITH_TIMEOUT(layerPlace(preview, layer) == QLatin1String("layer above preview"), 3000);
            // And stays so, once the window manager is done.
            QTest::qWait(400);
            QVERIFY2(layerPlace(preview, layer) == QLatin1String("layer above preview"),
                     qPrintable(QStringLiteral("%1 under %2: %3").arg(QLatin1String(after), wm,
                                                                      layerPlace(preview, layer))));
        };

        layerStaysAbove("annotate");
        if (QTest::currentTestFailed())
            return;
        strokeOnThePicture(QPoint(96, 54), QPoint(864, 486));
        if (QTest::currentTestFailed())
            return;
        const QStringList first = withoutMoves(events(peer), QStringLiteral("PAINT_MSG 2 "));
        QCOMPARE(first, (QStringList{"DRAW 1", "PEN_STYLE -65536 3", "PAINT_MSG 0 128 72", "PAINT_MSG 1 1152 648"}));
        // The screenshot button comes back above the layer after a stroke.
        QTRY_VERIFY_WITH_TIMEOUT(stackedAbove(layer, preview->screenShotWindow()), 3000);
        saveScreen(preview->frameGeometry(), QStringLiteral("preview-e2e-layer-above-") + wm);

        // A click on the preview's title bar activates and raises it.
        const QRect frame = preview->frameGeometry(), inner = preview->geometry();
        if (inner.top() - frame.top() >= 6) {
            QVERIFY(xdo(at(QPoint(inner.center().x() - 100, (frame.top() + inner.top()) / 2)) +
                        QStringList{QStringLiteral("click"), QStringLiteral("1")}));
            layerStaysAbove("a click on the title bar");
            if (QTest::currentTestFailed())
                return;
        }
        // Activated as a task bar or pager would.
        QVERIFY(xdo({QStringLiteral("windowactivate"), QString::number(preview->winId())}));
        layerStaysAbove("activation");
        if (QTest::currentTestFailed())
            return;
        strokeOnThePicture(QPoint(480, 100), QPoint(200, 400));
        if (QTest::currentTestFailed())
            return;

        // Minimised and brought back.
        QVERIFY(xdo({QStringLiteral("windowminimize"), QString::number(preview->winId())}));
        QTRY_VERIFY2_WITH_TIMEOUT(preview->isMinimized(), qPrintable(windowStates({preview, layer})), 3000);
        QVERIFY(xdo({QStringLiteral("windowactivate"), QString::number(preview->winId())}));
        QTRY_VERIFY_WITH_TIMEOUT(!preview->isMinimized() && layer->isVisible(), 3000);
        QVERIFY(QTest::qWaitForWindowExposed(layer));
        layerStaysAbove("minimise and restore");
        if (QTest::currentTestFailed())
            return;
        strokeOnThePicture(QPoint(100, 450), QPoint(850, 80));
        if (QTest::currentTestFailed())
            return;
        saveScreen(preview->frameGeometry(), QStringLiteral("preview-e2e-layer-restored-") + wm);

        QCOMPARE(events(peer, QStringLiteral("PEN_STYLE")).size(), strokes);
        QCOMPARE(events(peer, QStringLiteral("PAINT_MSG 0")).size(), strokes);
        QVERIFY2(events(peer, QStringLiteral("MIRRORTOUCHEVENT")).isEmpty(),
                 qPrintable(events(peer, QStringLiteral("MIRRORTOUCHEVENT")).join(QLatin1Char(';'))));
        QVERIFY(events(peer, QStringLiteral("malformed")).isEmpty());
        preview->stopPreview();
    }

    // The receiver's link goes down mid-preview: the last picture stays,
    // dimmed, with a notice that the receiver does not answer, within 4 s;
    // when the link comes back the pictures come again and the notice goes.
    void lostReceiverDimsThePictureUntilPicturesReturn_data()
    {
        QTest::addColumn<bool>("annotated");
        QTest::newRow("preview") << false;
        QTest::newRow("annotation") << true;
    }
    void lostReceiverDimsThePictureUntilPicturesReturn()
    {
        QFETCH(bool, annotated);
        FakeReceiverProcess peer;
        QVERIFY(peer.start(QStringList{"--name", "Far Room", "--features", "0"} + pictureArgs, peerNs));
        Halvu_MainWindow w;
        desktop_preview* preview = nullptr;
        openPreview(w, annotated, preview);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        ReceiverSilenceNotice* notice = preview->silenceNotice();
        QTRY_VERIFY_WITH_TIMEOUT(!shownPicture(preview).isNull(), 5000);
        QVERIFY(!notice->isVisible());
        // Pictures keep coming: no notice however long it runs.
        QTest::qWait(ReceiverSilenceNotice::kSilenceMs + 500);
        QVERIFY(!notice->isVisible());
        const int lit = brightness(preview->geometry().adjusted(60, 60, -120, -60));

        QVERIFY(ipLink("down"));
        QElapsedTimer down;
        down.start();
        QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), 4000);
        const qint64 after = down.elapsed();
        qInfo("notice %lld ms after the link went down", after);
        QVERIFY(after <= 4000);
        const QImage kept = shownPicture(preview);
        QVERIFY(kept == decoded(servedOne) || kept == decoded(servedTwo));
        QCOMPARE(notice->noticeText(), QStringLiteral("The receiver does not answer. Waiting for its picture..."));
        QCOMPARE(notice->geometry(), preview->rect());
        saveScreen(preview->geometry(), QStringLiteral("preview-e2e-receiver-silent-") +
                                            QLatin1String(annotated ? "annotated" : "plain"));
        const int dimmed = brightness(preview->geometry().adjusted(60, 60, -120, -60));
        QVERIFY2(dimmed < lit - 20, qPrintable(QStringLiteral("%1 -> %2").arg(lit).arg(dimmed)));
        if (annotated) {
            // Drawing still goes to the layer, and nowhere else.
            QVERIFY(layerPlace(preview, preview->drawWindow()) == QLatin1String("layer above preview") ||
                    env("XVFB_WM_NAME").isEmpty());
        }

        QVERIFY(ipLink("up"));
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), 5000);
        QCOMPARE(shownPicture(preview).isNull(), false);
        QTRY_VERIFY_WITH_TIMEOUT(brightness(preview->geometry().adjusted(60, 60, -120, -60)) > dimmed + 20, 2000);
        QVERIFY(events(peer, QStringLiteral("MIRRORTOUCHEVENT")).isEmpty());
        preview->stopPreview();
        QVERIFY(!notice->isArmed());

        // The notice in every language of the program.
        QFile table(env("LUMIVEX_SOURCE_DIR") + QStringLiteral("/resources/i18n/preview.tsv"));
        QVERIFY(table.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(table.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList header = lines.first().split(QLatin1Char('\t'));
        QStringList row;
        for (const QString& l : lines)
            if (l.startsWith(QLatin1String("ReceiverSilenceNotice\tstr_receiver_not_answering\t")))
                row = l.split(QLatin1Char('\t'));
        QCOMPARE(row.size(), 10);
        QSet<QString> seen;
        for (int i = 2; i < header.size(); ++i) {
            QTranslator lang;
            QVERIFY(lang.load(QStringLiteral(":/res/res/%1.qm").arg(header.at(i))));
            qApp->installTranslator(&lang);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            QCOMPARE(notice->noticeText(), row.at(i));
            seen.insert(notice->noticeText());
            qApp->removeTranslator(&lang);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        }
        QVERIFY(seen.size() >= 7);  // no language left on the key or on English
    }

    // A receiver that goes quiet mid-preview, or serves garbage: the last
    // good picture (or the text) stays, touch still works, and the preview
    // stops at once.
    void brokenPicturesLeaveTheWindowUsable_data()
    {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<bool>("pictureFirst");
        QTest::newRow("quiet mid-preview") << "silent@4" << true;
        QTest::newRow("corrupt pictures") << "corrupt" << false;
        QTest::newRow("bad lengths") << "neglen=1,biglen=2,short" << false;
    }
    void brokenPicturesLeaveTheWindowUsable()
    {
        QFETCH(QString, faults);
        QFETCH(bool, pictureFirst);
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(QStringList{"--name", "Broken Room", "--features", "0", "--screencap-faults", faults} +
                               pictureArgs,
                           peerNs), qPrintable(peer.failure()));
        Halvu_MainWindow w;
        desktop_preview* preview = nullptr;
        openPreview(w, false, preview);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTRY_VERIFY_WITH_TIMEOUT(peer.linesStartingWith(QStringLiteral("screencap-request")).size() >= 8, 5000);
        QImage shown = shownPicture(preview);
        if (pictureFirst) {
            QVERIFY(shown == decoded(servedOne) || shown == decoded(servedTwo));
        } else {
            QVERIFY(shown.isNull());
            QCOMPARE(preview->imageLabel()->text(), QStringLiteral("Loading..."));
        }
        QTest::qWait(600);
        QCOMPARE(shownPicture(preview), shown);
        QVERIFY(drag(preview, QPoint(480, 270), QPoint(500, 280), 2));
        QTRY_VERIFY_WITH_TIMEOUT(events(peer, QStringLiteral("MIRRORTOUCHEVENT")).join(QLatin1Char(';'))
                                     .contains(QLatin1String("MIRRORTOUCHEVENT 1 ")), 3000);
        QElapsedTimer t;
        t.start();
        preview->stopPreview();
        QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));
        QVERIFY(preview->isHidden());
    }

    void screenshotButtonSavesWhatTheReceiverServes_data()
    {
        QTest::addColumn<QStringList>("http");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("shot");
        QTest::newRow("picture") << QStringList{"--http", "picture"} << true << "success";
        QTest::newRow("not found") << QStringList{"--http", "404"} << false << "failure";
        QTest::newRow("short body") << QStringList{"--http", "short", "--http-short", "1000"} << false << "short";
    }
    void screenshotButtonSavesWhatTheReceiverServes()
    {
        QFETCH(QStringList, http);
        QFETCH(bool, saved);
        QFETCH(QString, shot);
        QDir(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation)).removeRecursively();
        FakeReceiverProcess peer;
        QVERIFY2(peer.start(QStringList{"--name", "Shot Room", "--features", "0"} + pictureArgs + http, peerNs),
                 qPrintable(peer.failure()));
        Halvu_MainWindow w;
        desktop_preview* preview = nullptr;
        openPreview(w, false, preview);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QTRY_VERIFY_WITH_TIMEOUT(!shownPicture(preview).isNull(), 5000);
        QWidget* button = preview->screenShotWindow();
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->geometry().bottomRight(), preview->geometry().bottomRight());

        QSignalSpy done(preview->screenShot(), &desktop_screenshot::screenShotFinished);
        QVERIFY(click(preview->screenShot()->button()));
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        QCOMPARE(done.at(0).at(0).toBool(), saved);
        QWidget* toast = preview->screenShot()->toastWindow();
        QVERIFY(toast->isVisible());
        const QString text = preview->screenShot()->toastLabel()->text();
        QCOMPARE(text, saved ? QStringLiteral("Screenshot saved") : QStringLiteral("The screenshot could not be saved"));
        saveScreen(preview->geometry(), QStringLiteral("preview-e2e-toast-") + shot);
        const QStringList files = picturesFolderFiles();
        if (saved) {
            QCOMPARE(files.size(), 1);
            QVERIFY(QRegularExpression(QStringLiteral("^LumivexServer_ScreenShot_\\d{14}\\.png$"))
                        .match(files.first())
                        .hasMatch());
            QFile f(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QLatin1Char('/') + files.first());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), servedOne);
            QCOMPARE(done.at(0).at(1).toString(), f.fileName());
        } else {
            QVERIFY2(files.isEmpty(), qPrintable(files.join(QLatin1Char(' '))));
        }
        // The toast goes after 1.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), 2500);
        preview->stopPreview();
    }
};

QTEST_MAIN(TestPreviewE2E)
#include "tst_preview_e2e.moc"
