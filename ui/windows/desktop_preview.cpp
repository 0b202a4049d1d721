#include "ui/windows/desktop_preview.h"

#include "app/QsLog.h"
#include "link/desktop_eventhelper.h"
#include "link/imageloader.h"
#include "ui/windows/desktop_preview_toolbar.h"
#include "ui/windows/desktop_screenshot.h"
#include "ui/windows/drawwindow.h"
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

namespace {
const char* const resizeNormalStyle = "QPushButton#btn_resize {border-image: url(:/res/menu_normal.png);}";
const char* const resizeFullStyle = "QPushButton#btn_resize {border-image: url(:/res/menu_fullscreen.png);}";
constexpr int toolBarAnimationMs = 200;
}  // namespace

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
    btn_resize->raise();
    connect(btn_resize, &QPushButton::clicked, this, &desktop_preview::toggleFullscreen);

    menuArrow = new QPushButton(this);
    menuArrow->setObjectName(QStringLiteral("btn_menuArrow"));
    menuArrow->resize(45, 99);
    menuArrow->setStyleSheet(
        QStringLiteral("background-color:transparent;border-image: url(:/res/res/icon_arrow_left.png);"));
    menuArrow->move(width() - menuArrow->width(), height() / 2 - menuArrow->height() / 2);

    toolbar = new desktop_preview_toolbar(this);
    toolbar->resize(75, 320);  // its minimum size makes this 75x365
    toolbar->hide();

    slideIn = new QPropertyAnimation(toolbar, "pos");
    slideOut = new QPropertyAnimation(toolbar, "pos");
    for (QPropertyAnimation* a : {slideIn, slideOut}) {
        a->setDuration(toolBarAnimationMs);
        a->setEasingCurve(QEasingCurve::Linear);
    }
    placeToolBar();
    slideIn->setStartValue(toolHidden);
    slideIn->setEndValue(toolShown);
    slideOut->setStartValue(toolShown);
    slideOut->setEndValue(toolHidden);

    connect(menuArrow, &QPushButton::clicked, this, &desktop_preview::showToolBar);
    connect(toolbar, &desktop_preview_toolbar::onMenuClicked, this, &desktop_preview::onMenuClicked);
    connect(slideOut, &QPropertyAnimation::finished, this, &desktop_preview::showRightMenu);

    setGeometry(normalGeometry());

    overlay = new DrawWindow(this);
    overlay->stopAnnotation();
    connect(overlay, &DrawWindow::closeWindow, this, &desktop_preview::stopPreview);
    if (ScribbleArea* area = overlay->scribbleArea())
        connect(area, &ScribbleArea::upScreenShotWidgetSignal, this, &desktop_preview::upScreenShotWidgetSlot);

    // The screenshot button and its toast, placed from the normal geometry.
    shot = new desktop_screenshot(this);

    decoder = new PreviewDecoder(this);
    connect(decoder, &PreviewDecoder::pictureReady, this, &desktop_preview::showDecodedPicture, Qt::QueuedConnection);
    hide();
}

desktop_preview::~desktop_preview()
{
    stopPreview();
    delete slideIn;
    delete slideOut;
    delete ui;
}

QLabel* desktop_preview::imageLabel() const
{
    return ui->imageLabel;
}

void desktop_preview::startWorkers(const QString& ip, int serverVersionCode)
{
    receiverIp = ip;
    versionCode = serverVersionCode;
    if (!loader) {
        loader = new ImageLoader(ip);
        loader->setServerVersionCode(serverVersionCode);
        const quint64 gen = ++generation;
        // Straight from the loader's thread to the decoder: undecoded
        // pictures never wait in the window's event queue.
        PreviewDecoder* d = decoder;
        connect(
            loader, &ImageLoader::imageLoadSuccess, decoder, [d, gen](QByteArray image) { d->submit(image, gen); },
            Qt::DirectConnection);
        loader->startThread();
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
    overlay->stopAnnotation();
    overlay->clearAnno();
    startWorkers(ip, serverVersionCode);
    showInFront();
    btn_resize->show();
    menuArrow->show();
    shot->setReceiverAddress(ip);
    shot->showButton();
    QLOG_DEBUG() << "desktop_preview::startPreview";
    previewing = true;
    previewingWithAnno = false;
    emit previewOrPreviewWithAnnoStatusChangeSignal(1, true);
    emit previewOrPreviewWithAnnoStatusChangeSignal(2, false);
}

void desktop_preview::startPreviewWithAnno(QString ip, int serverVersionCode)
{
    overlay->startAnnotation(ip);
    overlay->setBackdrop(ui->imageLabel->pixmap(Qt::ReturnByValue));
    startWorkers(ip, serverVersionCode);
    showInFront();
    btn_resize->hide();
    menuArrow->hide();
    overlay->raise();  // the layer stays above the picture
    shot->setReceiverAddress(ip);
    QLOG_DEBUG() << "desktop_preview::startPreviewWithAnno";
    previewing = false;
    previewingWithAnno = true;
    emit previewOrPreviewWithAnnoStatusChangeSignal(1, false);
    emit previewOrPreviewWithAnnoStatusChangeSignal(2, true);
}

void desktop_preview::stopPreview()
{
    receiverIp.clear();
    versionCode = 0;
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
    decoder->clear();
    hide();
    if (mainWindow)
        mainWindow->show();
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
    if (!decoder->takePicture(&image, &gen))
        return;
    if (!loader || gen != generation)
        return;  // decoded after a stop, or from an earlier preview
    ui->imageLabel->setPixmap(QPixmap::fromImage(image));
    if (previewingWithAnno) {
        if (!overlay->isTranslucent())
            overlay->setBackdrop(ui->imageLabel->pixmap(Qt::ReturnByValue));
        if (!shot->isButtonVisible())
            shot->showButton();
    }
}

// ---------------------------------------------------------------------------
// Mouse to touch

void desktop_preview::mousePressEvent(QMouseEvent* event)
{
    if (eventHelper)
        eventHelper->sendTouchPress(this, event);
}

void desktop_preview::mouseReleaseEvent(QMouseEvent* event)
{
    if (eventHelper)
        eventHelper->sendTouchRelease(this, event);
}

void desktop_preview::mouseMoveEvent(QMouseEvent* event)
{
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
    slideIn->setStartValue(toolHidden);
    slideIn->setEndValue(toolShown);
    slideIn->start();
    toolbar->show();
    toolbar->raise();
    menuArrow->hide();
}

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
        fullScreenFlag = false;
        showNormal();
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
    btn_resize->setStyleSheet(QLatin1String(fullScreenFlag ? resizeNormalStyle : resizeFullStyle));
    btn_resize->raise();
}

void desktop_preview::resizeEvent(QResizeEvent* event)
{
    btn_resize->move(width() - 42, 10);
    updateResizeButton();
    placeToolBar();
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
    overlay->move(event->pos());
    shot->placeButton();
    QWidget::moveEvent(event);
}

void desktop_preview::closeEvent(QCloseEvent* event)
{
    stopPreview();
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

void desktop_preview::upScreenShotWidgetSlot()
{
    shot->upScreenShotWidgetSlot();
}
