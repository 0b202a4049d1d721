#include "ui/windows/desktop_preview.h"

#include "app/QsLog.h"
#include "link/desktop_eventhelper.h"
#include "link/imageloader.h"
#include "ui/windows/desktop_preview_toolbar.h"
#include "ui/windows/drawwindow.h"
#include "ui/windows/scribblearea.h"
#include "ui_desktop_preview.h"

#include <QBuffer>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

namespace {
const char* const resizeNormalStyle = "QPushButton#btn_resize {border-image: url(:/res/menu_normal.png);}";
const char* const resizeFullStyle = "QPushButton#btn_resize {border-image: url(:/res/menu_fullscreen.png);}";
const char* const toastSuccessStyle =
    "border:0px groove gray;color: rgb(255, 255, 255);background-color: #019CDE;border-color: "
    "#019CDE;border-radius:18px;";
const char* const toastFailureStyle =
    "border:0px groove gray;color: rgb(255, 255, 255);background-color: #dc4b29;border-color: "
    "#dc4b29;border-radius:18px;";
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

    // The screenshot button: a small window of its own at the bottom-right
    // corner, so that it stays above the annotation layer.
    const int w = width(), h = height();
    screenShotWidget = new QWidget(this);
    screenShotWidget->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    screenShotWidget->setAttribute(Qt::WA_TranslucentBackground);
    screenShotWidget->resize(32, 32);
    screenShotWidget->move(mapToGlobal(QPoint(w - 32, h - 32)));
    screenShotWidget->hide();
    screenShotBtn = new QPushButton(screenShotWidget);
    screenShotBtn->setObjectName(QStringLiteral("btn_screenShot"));
    screenShotBtn->resize(32, 32);
    screenShotBtn->setStyleSheet(QStringLiteral(
        "QPushButton{background-color:transparent;border-image: url(:/res/ic_desktopMirror_screenshot.png);}"
        "QPushButton:hover{background-color: rgba(78,78,78,0.5);}"));
    const QString tip =
        tr("str_screenShot_toolTip").arg(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    QLOG_DEBUG() << "tooltipStr = " << tip;
    screenShotBtn->setToolTip(tip);
    connect(screenShotBtn, &QPushButton::clicked, this, &desktop_preview::screenShotClickSlot);

    // The toast keeps the screen place it gets here, at the bottom centre of
    // the first normal geometry.
    toastWidget = new QWidget(this);
    toastWidget->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    toastWidget->setAttribute(Qt::WA_TranslucentBackground);
    toastWidget->resize(300, 40);
    toastWidget->move(mapToGlobal(QPoint(w / 2 - 150, h - 50)));
    toastWidget->hide();
    toast = new QLabel(toastWidget);
    toast->setObjectName(QStringLiteral("label_toast"));
    toast->resize(300, 40);
    toast->setStyleSheet(QLatin1String(toastSuccessStyle));
    toast->setAlignment(Qt::AlignCenter);
    toastTimer = new QTimer(this);
    toastTimer->setSingleShot(true);
    connect(toastTimer, &QTimer::timeout, this, [this] {
        if (toastWidget->isVisible())
            toastWidget->hide();
    });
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

void desktop_preview::startWorkers(const QString& ip, int serverVersionCode, bool annotated)
{
    receiverIp = ip;
    versionCode = serverVersionCode;
    if (!loader) {
        loader = new ImageLoader(ip);
        loader->setServerVersionCode(serverVersionCode);
        const quint64 gen = ++generation;
        connect(loader, &ImageLoader::imageLoadSuccess, this, [this, gen, annotated](QByteArray image) {
            if (!loader || gen != generation)
                return;  // queued before a stop, or from an earlier preview
            showImage(image);
            if (annotated && screenShotWidget->isHidden()) {
                screenShotWidget->show();
                placeScreenShotWidget();
            }
        });
        loader->startThread();
    }
    if (!eventHelper) {
        eventHelper = new desktop_eventhelper(ip);
        eventHelper->startThread();
    }
}

void desktop_preview::startPreview(QString ip, int serverVersionCode)
{
    overlay->stopAnnotation();
    overlay->clearAnno();
    startWorkers(ip, serverVersionCode, false);
    showNormal();
    if (mainWindow)
        mainWindow->hide();
    btn_resize->show();
    menuArrow->show();
    screenShotWidget->show();
    placeScreenShotWidget();
    QLOG_DEBUG() << "desktop_preview::startPreview";
    previewing = true;
    previewingWithAnno = false;
    emit previewOrPreviewWithAnnoStatusChangeSignal(1, true);
    emit previewOrPreviewWithAnnoStatusChangeSignal(2, false);
}

void desktop_preview::startPreviewWithAnno(QString ip, int serverVersionCode)
{
    overlay->startAnnotation(ip);
    startWorkers(ip, serverVersionCode, true);
    showNormal();
    if (mainWindow)
        mainWindow->hide();
    btn_resize->hide();
    menuArrow->hide();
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
    hide();
    if (mainWindow)
        mainWindow->show();
    ui->imageLabel->setText(tr("Loading..."));
    overlay->stopAnnotation();
    overlay->clearAnno();
    hideToolBar();
    screenShotWidget->hide();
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

void desktop_preview::showImage(const QByteArray& bytes)
{
    // Look at the size before decoding: a picture from the network must not
    // make us allocate without bound.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxPictureSide || size.height() > maxPictureSide ||
        qint64(size.width()) * size.height() > maxPicturePixels)
        return;
    const QImage image = reader.read();
    if (image.isNull())
        return;
    ui->imageLabel->setPixmap(QPixmap::fromImage(image));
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
    placeScreenShotWidget();
    QWidget::resizeEvent(event);
}

void desktop_preview::moveEvent(QMoveEvent* event)
{
    overlay->move(event->pos());
    placeScreenShotWidget();
    QWidget::moveEvent(event);
}

void desktop_preview::closeEvent(QCloseEvent* event)
{
    stopPreview();
    event->ignore();
}

// ---------------------------------------------------------------------------
// Screenshots

void desktop_preview::placeScreenShotWidget()
{
    if (screenShotWidget->isVisible())
        screenShotWidget->move(mapToGlobal(QPoint(width() - 32, height() - 32)));
}

void desktop_preview::upScreenShotWidgetSlot()
{
    if (!screenShotWidget->isVisible())
        return;
    screenShotWidget->hide();
    screenShotWidget->show();
    screenShotWidget->activateWindow();
}

void desktop_preview::showToast(bool success)
{
    toast->setStyleSheet(QLatin1String(success ? toastSuccessStyle : toastFailureStyle));
    toast->setText(success ? tr("str_save_succeed") : tr("str_save_failed"));
    toastWidget->show();
    toastWidget->raise();
    toastTimer->start(toastMs);
}

void desktop_preview::screenShotClickSlot()
{
    // Wired to the screenshot fetcher below.
}
