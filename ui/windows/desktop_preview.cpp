/*
 * Runs the window that shows a receiver's picture and turns mouse input into touch events. A start
 * call creates the loader and the event helper if they are not running; pictures then pass from
 * the loader's thread to the decoder, and a queued signal brings the decoded ones to the label.
 * Plain and annotated preview share these workers and differ in the two mode flags, which decide
 * whether the mouse steers or draws and which buttons show. Stopping deletes the workers and hides
 * the window, but the object stays and can be started again. Much of the remaining code keeps the
 * separate drawing layer above the picture and aligned with it.
 */
#include "ui/windows/desktop_preview.h"

#include "app/QsLog.h"
#include "link/desktop_eventhelper.h"
#include "link/imageloader.h"
#include "ui/windows/desktop_preview_toolbar.h"
#include "ui/windows/desktop_screenshot.h"
#include "ui/windows/drawwindow.h"
#include "ui/windows/receiver_silence_notice.h"
#include "ui/windows/scribblearea.h"
#include "ui_desktop_preview.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {
const char* const resizeNormalStyle = "QPushButton#btn_resize {border-image: url(:/res/menu_normal.png);}";
const char* const resizeFullStyle = "QPushButton#btn_resize {border-image: url(:/res/menu_fullscreen.png);}";
constexpr int toolBarAnimationMs = 200;
// A window manager may restack a little after it activates a window: the
// layer is raised at once and once more after this.
constexpr int layerRaiseAgainMs = 150;
}  // namespace

// On a 1920x1080 screen this gives the position (480, 270). Without a screen the fallback size
// equals the window's own, so the position is (0, 0).
QRect desktop_preview::normalGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->size() : QSize(normalWidth, normalHeight);
    return {(s.width() - normalWidth) / 2, (s.height() - normalHeight) / 2, normalWidth, normalHeight};
}

desktop_preview::desktop_preview(QWidget* parent) : QWidget(parent), ui(new Ui::desktop_preview)
{
    ui->setupUi(this);

    btn_resize = new QPushButton(this);
    btn_resize->setObjectName(QStringLiteral("btn_resize"));
    btn_resize->setFixedSize(32, 32);
    btn_resize->setStyleSheet(QLatin1String(resizeNormalStyle));
    btn_resize->setToolTip(tr("tip_preview_full_screen"));
    btn_resize->raise();
    connect(btn_resize, &QPushButton::clicked, this, &desktop_preview::toggleFullscreen);

    menuArrow = new QPushButton(this);
    menuArrow->setObjectName(QStringLiteral("btn_menuArrow"));
    menuArrow->resize(45, 99);
    menuArrow->setStyleSheet(
        QStringLiteral("background-color:transparent;border-image: url(:/res/res/icon_arrow_left.png);"));
    menuArrow->move(width() - menuArrow->width(), height() / 2 - menuArrow->height() / 2);
    menuArrow->setToolTip(tr("tip_preview_tools"));

    toolbar = new desktop_preview_toolbar(this);
    toolbar->resize(75, 320);  // its minimum size makes this 75x365
    toolbar->hide();

    slideIn = new QPropertyAnimation(toolbar, "pos");
    slideOut = new QPropertyAnimation(toolbar, "pos");
    for (QPropertyAnimation* a : {slideIn, slideOut}) {
        a->setDuration(toolBarAnimationMs);
        a->setEasingCurve(QEasingCurve::Linear);
    }
    // Fills toolHidden and toolShown, which the four animation values below copy.
    placeToolBar();
    slideIn->setStartValue(toolHidden);
    slideIn->setEndValue(toolShown);
    slideOut->setStartValue(toolShown);
    slideOut->setEndValue(toolHidden);

    connect(menuArrow, &QPushButton::clicked, this, &desktop_preview::showToolBar);
    connect(toolbar, &desktop_preview_toolbar::onMenuClicked, this, &desktop_preview::onMenuClicked);
    connect(slideOut, &QPropertyAnimation::finished, this, &desktop_preview::showRightMenu);

    // resizeEvent uses overlay and shot, which do not exist yet at this point. Qt holds the resize
    // event of a hidden widget back until it is shown, so the window must not be shown before the
    // constructor has made them.
    setGeometry(normalGeometry());

    // Over the picture, under the buttons placed above it later.
    silence = new ReceiverSilenceNotice(this);
    silence->stackUnder(btn_resize);

    overlay = new DrawWindow(this);
    overlay->stopAnnotation();
    connect(overlay, &DrawWindow::closeWindow, this, &desktop_preview::stopPreview);
    // Where the layer paints its own copy of the picture (no compositing),
    // the copy shows the notice too.
    connect(silence, &ReceiverSilenceNotice::shownChanged, this, [this](bool shown) {
        // grab() renders the window with its children, so the notice is part of the copy; once the
        // notice goes, the label's bare picture replaces it.
        if (previewingWithAnno && !overlay->isTranslucent())
            overlay->setBackdrop(shown ? grab() : ui->imageLabel->pixmap(Qt::ReturnByValue));
    });
    if (ScribbleArea* area = overlay->scribbleArea())
        connect(area, &ScribbleArea::upScreenShotWidgetSignal, this, &desktop_preview::upScreenShotWidgetSlot);

    // The screenshot button and its toast, placed from the normal geometry.
    shot = new desktop_screenshot(this);

    decoder = new PreviewDecoder(this);
    // Queued, so that the label is touched on the window's own thread whichever thread announces
    // the picture.
    connect(decoder, &PreviewDecoder::pictureReady, this, &desktop_preview::showDecodedPicture, Qt::QueuedConnection);
    hide();
}

desktop_preview::~desktop_preview()
{
    // Must come first: it uses the ui, the overlay and the animations, and ends the loader while
    // the decoder it feeds still exists. The child widgets go later, in the base destructor, while
    // the two animations have no parent and are deleted here.
    stopPreview();
    delete slideIn;
    delete slideOut;
    delete ui;
}

QLabel* desktop_preview::imageLabel() const
{
    return ui->imageLabel;
}

// Workers that already run are kept, so switching between the plain and the annotated preview does
// not interrupt the pictures. They also keep the address they were made with; changing to another
// receiver takes a stopPreview first.
void desktop_preview::startWorkers(const QString& ip, int serverVersionCode)
{
    receiverIp = ip;
    versionCode = serverVersionCode;
    if (!loader) {
        loader = new ImageLoader(ip);
        loader->setServerVersionCode(serverVersionCode);
        // Raised once per loader and captured by value below. The first loader's pictures carry 1
        // and the next one's 2, so a picture marked 1 that is decoded late is dropped by
        // showDecodedPicture.
        const quint64 gen = ++generation;
        // Straight from the loader's thread to the decoder: undecoded
        // pictures never wait in the window's event queue.
        PreviewDecoder* d = decoder;
        // With a direct connection the lambda runs on the thread that emits, so it uses only its
        // captured copies and no member of the window. It is connected before the thread starts,
        // so that the first picture is not missed.
        connect(
            loader, &ImageLoader::imageLoadSuccess, decoder, [d, gen](QByteArray image) { d->submit(image, gen); },
            Qt::DirectConnection);
        loader->startThread();
        silence->arm();
    }
    if (!eventHelper) {
        eventHelper = new desktop_eventhelper(ip);
        eventHelper->startThread();
    }
}

// In front of the window whose button opened it, which hides while the
// preview runs.
void desktop_preview::showInFront()
{
    showNormal();
    raise();
    activateWindow();
    if (mainWindow)
        mainWindow->hide();
}

void desktop_preview::startPreview(QString ip, int serverVersionCode)
{
    // The annotated preview may be running; its layer and drawings have to go before the plain one
    // takes over.
    overlay->stopAnnotation();
    overlay->clearAnno();
    startWorkers(ip, serverVersionCode);
    showInFront();
    btn_resize->show();
    menuArrow->show();
    shot->setReceiverAddress(ip);
    shot->showButton();
    QLOG_DEBUG() << "desktop_preview::startPreview";
    // The flags are set before the signals, so a listener that asks isPreviewing() gets the new
    // state. Type 1 stands for the plain preview and type 2 for the annotated one; both are
    // reported, because this start may have ended the other.
    previewing = true;
    previewingWithAnno = false;
    emit previewOrPreviewWithAnnoStatusChangeSignal(1, true);
    emit previewOrPreviewWithAnnoStatusChangeSignal(2, false);
}

void desktop_preview::startPreviewWithAnno(QString ip, int serverVersionCode)
{
    // The preview is mapped first, so that the window manager knows it when
    // the layer (transient for it) is mapped over it.
    startWorkers(ip, serverVersionCode);
    showInFront();
    overlay->startAnnotation(ip);
    // Before the first picture the label holds only text, and this passes a null pixmap.
    overlay->setBackdrop(ui->imageLabel->pixmap(Qt::ReturnByValue));
    btn_resize->hide();
    menuArrow->hide();
    // The screenshot button is not shown here; showDecodedPicture does that when a picture
    // arrives.
    shot->setReceiverAddress(ip);
    QLOG_DEBUG() << "desktop_preview::startPreviewWithAnno";
    previewing = false;
    previewingWithAnno = true;
    // Has to follow the flag: while previewingWithAnno is false the call returns at once, so the
    // show events caused by showInFront may have raised nothing.
    keepLayerAbove();
    emit previewOrPreviewWithAnnoStatusChangeSignal(1, false);
    emit previewOrPreviewWithAnnoStatusChangeSignal(2, true);
}

bool desktop_preview::annotationLayerActive() const
{
    return previewingWithAnno && overlay->isVisible();
}

// The layer must lie above the picture whatever the window manager did with
// the preview (mapped it after the layer, raised it on activation or on a
// click on its frame, brought it back from the task bar).
void desktop_preview::keepLayerAbove()
{
    if (!previewingWithAnno || !overlay->isVisible() || isMinimized())
        return;
    overlay->raise();
    // The conditions are tested again because the preview may have been stopped or minimised
    // during the wait. With this as context, the timer's call is dropped if the window is
    // destroyed first.
    QTimer::singleShot(layerRaiseAgainMs, this, [this] {
        if (previewingWithAnno && overlay->isVisible() && !isMinimized())
            overlay->raise();
    });
}

// Exposure is reported on the native window only.
void desktop_preview::watchNativeWindow()
{
    // There is no native window until the widget is first shown, hence the call from the Show
    // event. The flag keeps later shows from installing the filter again.
    if (watchingNativeWindow || !windowHandle())
        return;
    windowHandle()->installEventFilter(this);
    watchingNativeWindow = true;
}

bool desktop_preview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed())
        keepLayerAbove();
    return QWidget::eventFilter(watched, event);
}

bool desktop_preview::event(QEvent* event)
{
    // The base class goes first, so that the layer is raised after Qt has dealt with the show,
    // activation or state change itself.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        watchNativeWindow();
        keepLayerAbove();
        break;
    case QEvent::WindowActivate:
        keepLayerAbove();
        break;
    case QEvent::WindowStateChange:
        // Back from minimised: the manager maps the layer again with it, in
        // an order of its own.
        keepLayerAbove();
        break;
    default:
        break;
    }
    return handled;
}

// Reached from the layer's closeWindow signal, from closing the window and from the destructor. It
// can run when nothing is running: the workers are tested for null, and a status signal goes out
// only for a mode that was on.
void desktop_preview::stopPreview()
{
    receiverIp.clear();
    versionCode = 0;
    silence->disarm();
    if (loader) {
        loader->stop();
        loader->setServerVersionCode(0);
        delete loader;
        loader = nullptr;
    }
    if (eventHelper) {
        eventHelper->stop();
        delete eventHelper;
        eventHelper = nullptr;
    }
    // Cleared after the loader is gone, so that no new picture can follow. One already announced
    // is still refused, because loader is null by then.
    decoder->clear();
    hide();
    if (mainWindow)
        mainWindow->show();
    // Setting a text removes the label's pixmap, so the next preview does not open with the last
    // picture of this one.
    ui->imageLabel->setText(tr("Loading..."));
    overlay->stopAnnotation();
    overlay->clearAnno();
    hideToolBar();
    shot->hideButton();
    shot->setReceiverAddress(QString());
    if (previewing) {
        previewing = false;
        emit previewOrPreviewWithAnnoStatusChangeSignal(1, false);
    }
    if (previewingWithAnno) {
        previewingWithAnno = false;
        emit previewOrPreviewWithAnnoStatusChangeSignal(2, false);
    }
    QLOG_DEBUG() << "desktop_preview::stopPreview";
}

void desktop_preview::showDecodedPicture()
{
    QImage image;
    quint64 gen = 0;
    // Several announcements may be queued while only the newest picture waits; the first call
    // takes it and the others end here.
    if (!decoder->takePicture(&image, &gen))
        return;
    if (!loader || gen != generation)
        return;  // decoded after a stop, or from an earlier preview
    ui->imageLabel->setPixmap(QPixmap::fromImage(image));
    // Comes after the label has its new picture, since the shownChanged handler copies the label
    // into the layer's backdrop.
    silence->pictureShown();
    if (previewingWithAnno) {
        if (!overlay->isTranslucent())
            overlay->setBackdrop(ui->imageLabel->pixmap(Qt::ReturnByValue));
        if (!shot->isButtonVisible())
            shot->showButton();
    }
}

// ---------------------------------------------------------------------------
// Mouse to touch

// While annotating, a press that reaches the preview means the layer is not
// above it (yet): it must never touch the receiver's screen. It brings the
// layer back instead.

void desktop_preview::mousePressEvent(QMouseEvent* event)
{
    if (annotationLayerActive()) {
        keepLayerAbove();
        return;
    }
    if (eventHelper)
        eventHelper->sendTouchPress(this, event);
}

void desktop_preview::mouseReleaseEvent(QMouseEvent* event)
{
    // Dropped without raising the layer, which the press has already done.
    if (annotationLayerActive())
        return;
    if (eventHelper)
        eventHelper->sendTouchRelease(this, event);
}

void desktop_preview::mouseMoveEvent(QMouseEvent* event)
{
    if (annotationLayerActive())
        return;
    if (eventHelper)
        eventHelper->sendTouchMove(this, event);
}

// ---------------------------------------------------------------------------
// Toolbar

void desktop_preview::placeToolBar()
{
    const int w = width(), h = height();
    toolHidden = QPoint(w, (h - toolbar->height()) / 2);
    toolShown = QPoint(w - toolbar->width(), (h - toolbar->height()) / 2);
}

void desktop_preview::showToolBar()
{
    // Set anew each time, because a resize moves both places. Starting before show() puts the
    // toolbar at its hidden place first; after a resize it would otherwise flash up at its shown
    // place.
    slideIn->setStartValue(toolHidden);
    slideIn->setEndValue(toolShown);
    slideIn->start();
    toolbar->show();
    toolbar->raise();
    menuArrow->hide();
}

// The toolbar is not hidden but moved out of the window, where it is clipped. The end of the
// animation calls showRightMenu, which brings the arrow back.
void desktop_preview::hideToolBar()
{
    slideOut->setStartValue(toolShown);
    slideOut->setEndValue(toolHidden);
    slideOut->start();
}

void desktop_preview::showRightMenu()
{
    // Only the plain preview offers the arrow.
    if (!previewingWithAnno)
        menuArrow->show();
}

void desktop_preview::hideRightMenu()
{
    menuArrow->hide();
}

void desktop_preview::closeButtonEvent(bool)
{
    close();
}

void desktop_preview::onMenuClicked(int hint)
{
    QLOG_DEBUG() << "Menu clicked " << hint;
    switch (hint) {
    case desktop_preview_toolbar::HintClose:
        hideToolBar();
        break;
    case desktop_preview_toolbar::HintHome:
        if (eventHelper)
            eventHelper->sendKeyEvent(3);
        break;
    case desktop_preview_toolbar::HintBack:
        if (eventHelper)
            eventHelper->sendKeyEvent(4);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Full screen

void desktop_preview::toggleFullscreen()
{
    if (fullScreenFlag) {
        // Changed before the window state, because the resize that follows calls
        // updateResizeButton, which reads the flag.
        fullScreenFlag = false;
        showNormal();
        // The window manager may apply the state change late, so the geometry is set a little
        // afterwards. The window returns to the centred normal geometry, not to where the user had
        // moved it.
        QTimer::singleShot(100, this, &desktop_preview::showNormalWindow);
    } else {
        fullScreenFlag = true;
        showFullScreen();
    }
    updateResizeButton();
}

void desktop_preview::showNormalWindow()
{
    setGeometry(normalGeometry());
}

void desktop_preview::updateResizeButton()
{
    // The icon and the tip name the state a click leads to, not the present one.
    btn_resize->setStyleSheet(QLatin1String(fullScreenFlag ? resizeNormalStyle : resizeFullStyle));
    btn_resize->setToolTip(fullScreenFlag ? tr("tip_preview_leave_full_screen") : tr("tip_preview_full_screen"));
    btn_resize->raise();
}

void desktop_preview::resizeEvent(QResizeEvent* event)
{
    // 42 is the button's width of 32 plus a margin of 10: in a window 960 wide it sits at x = 918.
    btn_resize->move(width() - 42, 10);
    updateResizeButton();
    placeToolBar();
    // A resize puts an open toolbar away, and the plain preview gets its arrow back in exchange.
    toolbar->move(toolShown);
    toolbar->hide();
    menuArrow->move(width() - menuArrow->width(), height() / 2 - menuArrow->height() / 2);
    if (!previewingWithAnno)
        menuArrow->show();
    overlay->resize(size());
    shot->placeButton();
    QWidget::resizeEvent(event);
}

void desktop_preview::moveEvent(QMoveEvent* event)
{
    // The layer is a window of its own and does not follow by itself. The event's position leaves
    // out the window frame, so the layer lands on the picture and not on the title bar.
    overlay->move(event->pos());
    shot->placeButton();
    QWidget::moveEvent(event);
}

void desktop_preview::closeEvent(QCloseEvent* event)
{
    stopPreview();
    // stopPreview has already hidden the window; refusing the close keeps the object for the next
    // start.
    event->ignore();
}

// ---------------------------------------------------------------------------
// Screenshots

QWidget* desktop_preview::screenShotWindow() const
{
    return shot->buttonWindow();
}

void desktop_preview::screenShotClickSlot()
{
    shot->screenShotClickSlot();
}

void desktop_preview::doProcessReadyRead()
{
    shot->doProcessReadyRead();
}

void desktop_preview::doProceesFinished()
{
    shot->doProceesFinished();
}

// The constructor connects this slot before shot is created, which works because shot is read only
// when the signal arrives.
void desktop_preview::upScreenShotWidgetSlot()
{
    shot->upScreenShotWidgetSlot();
}
