#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "link/command_reply.h"
#include "link/commandchannel.h"
#include "link/receiver_list.h"
#include "platform/reserve_stack.h"
#include "ui/main/notice_bar.h"
#include "capture/capturebackends.h"
#include "capture/virtualmonitor.h"
#include "link/desktop_rtsp.h"
#include "link/messenger.h"
#include "link/checkackmanager.h"
#include "link/pincheck.h"
#include "link/pincode.h"
#include "app/hardinfomanager.h"
#include "link/mirrorstatemanager.h"
#include "platform/virtualdisplay.h"
#include "platform/x11windows.h"
#include "platform/clock.h"
#include "legacy/passworddialog.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/formfonts.h"
#include "ui/main/linkbridge.h"
#include "ui/main/messagebox.h"
#include "ui/main/ui_halvu_mainwindow.h"
#include "ui/windows/applistwidget.h"
#include "ui/windows/desktop_preview.h"
#include "ui/windows/qwidgetmaincontrol.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDesktopWidget>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QRegExpValidator>
#include <QScreen>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {
QString pauseStyle()
{
    return QStringLiteral(
        "QPushButton{border-radius:0px;image:url(:/res/ic_pause_normal.png);}"
        "QPushButton:pressed{image:url(:/res/ic_pause_pressed.png);}");
}

QString resumeStyle()
{
    return QStringLiteral(
        "QPushButton{border-radius:0px;image:url(:/res/ic_start_normal.png);}"
        "QPushButton:pressed{image:url(:/res/ic_start_pressed.png);}");
}

QSize primaryScreenSize()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1920, 1080);
}

// Runs one port-8121 exchange on a thread of its own. The exchange works on
// the copy of the address it was given; its status reaches the window
// queued, and not at all once the window is gone. The thread ends and is
// released when the exchange is over.
class ExchangeRunner : public QObject {
    Q_OBJECT
public:
    explicit ExchangeRunner(std::function<int()> work) : work(std::move(work)) {}

signals:
    void finished(int status);

public slots:
    void run()
    {
        platform::installThreadReserveStack();
        const int status = work();
        if (status >= 0)
            emit finished(status);
        thread()->quit();
    }

private:
    std::function<int()> work;
};

void runExchange(QObject* window, std::function<int()> work, const char* statusSlot)
{
    auto* thread = new QThread();
    auto* runner = new ExchangeRunner(std::move(work));
    runner->moveToThread(thread);
    QObject::connect(thread, &QThread::started, runner, &ExchangeRunner::run, Qt::DirectConnection);
    if (window && statusSlot)
        QObject::connect(runner, SIGNAL(finished(int)), window, statusSlot);
    QObject::connect(thread, &QThread::finished, runner, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}
}  // namespace

bool hasHostFeature(const QString& featureText)
{
    bool ok = false;
    // Read unsigned so that a word at or above 0x80000000 keeps its bits.
    const uint word = featureText.toUInt(&ok, 16);
    return ok && (word & kFeatureHostBit) != 0;
}

WindowGeometry mainWindowGeometry(int desktopWidth, int desktopHeight)
{
    WindowGeometry g;
    g.height = windowSizeBase(desktopWidth, desktopHeight);
    g.width = g.height * 846 / 646;
    g.x = (desktopWidth - g.width) / 2;
    g.y = (desktopHeight - g.height) / 2;
    return g;
}

QSize scaledSquare(int screenWidth, int screenHeight, int designSize, int windowHeight)
{
    const int w = screenWidth * designSize / 1920;
    const int h = screenHeight * designSize / 1080;
    if (w == h)
        return QSize(w, h);
    // Not 16:9: one factor for both sides, the geometric mean of the two, so
    // the element keeps the area the rule gives it. Largest s with
    // s^2 * 1920 * 1080 <= d^2 * width * height, in integers.
    const qint64 target = qint64(designSize) * designSize * screenWidth * screenHeight;
    qint64 s = qint64(std::sqrt(double(target) / (1920.0 * 1080.0)));
    while (s > 0 && s * s * 1920 * 1080 > target)
        --s;
    while ((s + 1) * (s + 1) * 1920 * 1080 <= target)
        ++s;
    // Never larger than the window's own scale gives, so that it keeps to
    // its place in the layout (a wide screen has a window of normal size).
    const qint64 cap = qint64(designSize) * windowHeight / 646;
    const int side = int(std::max<qint64>(1, std::min(s, cap)));
    return QSize(side, side);
}

// ---------------------------------------------------------------------------
// Construction and teardown

Halvu_MainWindow::Halvu_MainWindow(QWidget* parent)
    : QMainWindow(parent, Qt::WindowFlags()), ui(new Ui_Halvu_MainWindow),
      shadow(this, [this](bool margin) { layOutShadow(margin); }, [this] { destroy(); })
{
    installFormFontSubstitutes();
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);
    shadow.update();
    initWindow();
    initWidgets();
    noticeBar = new NoticeBar(ui->centralwidget, ui->label_toast);
    // The older moderator client: wired, never started.
    ackManager = new CheckACKManager(&pendingModerator);
    connect(ackManager, SIGNAL(stateChange(int)), this, SLOT(checkState(int)));
    connect(ackManager, SIGNAL(clientListChange(QString)), this, SLOT(clientListChange(QString)));
    connect(ackManager, SIGNAL(masterName(QString)), this, SLOT(masterName(QString)));
    ensureDeviceName();
    QLOG_INFO() << "main window created";
}

Halvu_MainWindow::~Halvu_MainWindow()
{
    if (rtsp)
        stopMirroring();
    if (appWindowMode)
        leaveApplicationMode();
    startSayByeByeThread();
    delete messenger;
    delete ackManager;
    delete ui;
    // Discovery runs for the program's whole life; the window is deleted
    // only as the program ends.
    if (discovery) {
        linkbridge::stopDiscovery(discovery);
        discovery = nullptr;
    }
    delete recheckTimer;
    delete networkTimer;
    delete connectingDialog;
    delete passwordDialog;
    delete preview;
    delete noticeWidget;
    delete appListWidget;
}

void Halvu_MainWindow::initWindow()
{
    const QRect desktop = QApplication::desktop()->geometry();
    const WindowGeometry g = mainWindowGeometry(desktop.width(), desktop.height());
    setFixedSize(g.width, g.height);
    scaleFonts(g.height);
    move(g.x, g.y);

    ui->stackedWidget->setCurrentIndex(PAGE_DEVICE_LIST);
    connect(this, SIGNAL(SignalNotifyStatus(int)), this, SLOT(checkState(int)));

    const QSize screen = primaryScreenSize();
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setFixedSize(scaledSquare(screen.width(), screen.height(), 43, g.height));
    ui->pushButton_refresh->setFixedSize(scaledSquare(screen.width(), screen.height(), 30, g.height));
    ui->label_wifi_3->setFixedSize(scaledSquare(screen.width(), screen.height(), 28, g.height));

    for (int i = 1; i < 6; ++i)
        QWidget::setTabOrder(pinEdit(i), pinEdit(i + 1));
    QWidget::setTabOrder(pinEdit(6), pinEdit(1));

    const QRegExp digit(QStringLiteral("[0-9]"), Qt::CaseSensitive);
    ui->lineEdit_01->setFocus(Qt::OtherFocusReason);
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setValidator(new QRegExpValidator(digit, pinEdit(i)));
    const char* changed[] = {SLOT(edit_01_changed(QString)), SLOT(edit_02_changed(QString)),
                             SLOT(edit_03_changed(QString)), SLOT(edit_04_changed(QString)),
                             SLOT(edit_05_changed(QString)), SLOT(edit_06_changed(QString))};
    const char* back[] = {SLOT(edit_01_keyBackSpace()), SLOT(edit_02_keyBackSpace()), SLOT(edit_03_keyBackSpace()),
                          SLOT(edit_04_keyBackSpace()), SLOT(edit_05_keyBackSpace()), SLOT(edit_06_keyBackSpace())};
    for (int i = 1; i <= 6; ++i) {
        connect(pinEdit(i), SIGNAL(textChanged(QString)), this, changed[i - 1]);
        connect(pinEdit(i), SIGNAL(keyBackSpace()), this, back[i - 1]);
    }

    ui->btn_min->setFocusPolicy(Qt::NoFocus);
    initTrayIcon();

    ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
    ui->btn_controlPanel->setEnabled(false);
    ui->btn_controlPanel->hide();
    ui->btn_exclusive->setEnabled(false);
    ui->btn_exclusive->hide();
    ui->label_toast->hide();

    ui->btn_touchEnable_all->setIcon(QIcon(QStringLiteral(":/res/ic2_control_nor_all.png")));
    ui->btn_touchDis_all->setIcon(QIcon(QStringLiteral(":/res/ic2_control_dis_all.png")));
    ui->btn_annoEnable_all->setIcon(QIcon(QStringLiteral(":/res/ic2_annotate_nor_all.png")));
    ui->btn_annoDis_all->setIcon(QIcon(QStringLiteral(":/res/ic2_annotate_dis_all.png")));

    // The network name may come from a Wi-Fi network's own announcement.
    ui->label_dek_2->setTextFormat(Qt::PlainText);
    ui->label_dek_3->setTextFormat(Qt::PlainText);
    ui->label_dek_4->setTextFormat(Qt::PlainText);
}

void Halvu_MainWindow::scaleFonts(int a)
{
    struct Row {
        QWidget* widget;
        int k;
        int weight;
    };
    const Row rows[] = {
        {ui->label_disconnect_network, 22, 50}, {ui->label_Already_connect, 22, 50}, {ui->label_connect_msg, 22, 50},
        {ui->lineEdit_01, 22, 50}, {ui->lineEdit_02, 22, 50}, {ui->lineEdit_03, 22, 50},
        {ui->lineEdit_04, 22, 50}, {ui->lineEdit_05, 22, 50}, {ui->lineEdit_06, 22, 50},
        {ui->label_mirror, 20, 50},
        {ui->label_tip, 18, 50}, {ui->label_connect_device, 18, 50}, {ui->label_Already_connect_2, 18, 50},
        {ui->btn_disconnect, 16, 50}, {ui->lab_Title, 16, 50},
        {ui->btn_disconnect_small, 15, 50},
        {ui->label_connect_device_2, 14, 50},
        {ui->label_dek_2, 12, 75}, {ui->label_dek_3, 12, 75},
        {ui->label_dek_4, 12, 50}, {ui->label_connect_error, 12, 50},
    };
    for (const Row& r : rows)
        setWidgetPixelFont(r.widget, a * r.k / 646, r.weight);
    setWidgetPixelFont(ui->label_source, 13, 50);
    setWidgetPixelFont(ui->btn_mirror_select_text, 13, 50);
}

void Halvu_MainWindow::initTrayIcon()
{
    actionOpen = new QAction(tr("str_open"), this);
    actionExit = new QAction(tr("str_exit"), this);
    actionAbout = new QAction(tr("str_about"), this);
    connect(actionOpen, SIGNAL(triggered()), this, SLOT(showNormal()));
    connect(actionExit, SIGNAL(triggered()), this, SLOT(exitApp()));
    connect(actionAbout, SIGNAL(triggered()), this, SLOT(showAbout()));

    trayMenu = new QMenu(this);
    trayMenu->addAction(actionOpen);
    trayMenu->addSeparator();
    trayMenu->addAction(actionAbout);
    trayMenu->addSeparator();
    trayMenu->addAction(actionExit);
    trayMenu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    trayMenu->setAttribute(Qt::WA_TranslucentBackground);
    trayMenu->setWindowFlags(trayMenu->windowFlags() | Qt::NoDropShadowWindowHint);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setToolTip(tr("Halvu"));
    trayIcon->setIcon(QIcon(QStringLiteral(":/res/res/icon.png")));
    trayIcon->setVisible(true);
    connect(trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(systemTrayIconActivated(QSystemTrayIcon::ActivationReason)));
}

void Halvu_MainWindow::initWidgets()
{
    initSourceMenu();
    passwordDialog = new PassWorddialog(nullptr);

    networkTimer = new QTimer(nullptr);
    connect(networkTimer, SIGNAL(timeout()), this, SLOT(checkNetwork()));
    networkTimer->start(3000);

    showSpinner(false);
    ui->label_connect_error->clear();
    ui->label_connect_msg->setText(tr("input ps to conncet"));

    connectingDialog = new ConnectingDialog(nullptr);
    initDeviceDiscovery();

    const QSize screen = primaryScreenSize();
    ui->btn_close->setFixedSize(scaledSquare(screen.width(), screen.height(), 24, height()));
    ui->btn_min->setFixedSize(scaledSquare(screen.width(), screen.height(), 24, height()));

    preview = new desktop_preview(nullptr);
    connect(preview, &desktop_preview::previewOrPreviewWithAnnoStatusChangeSignal, this,
            &Halvu_MainWindow::previewOrPreviewWithAnnoStatusChangeSlot);

    connect(&hostOfferDialog, &DialogMainControl::ok, this, &Halvu_MainWindow::transferHost);
    connect(&hostOfferDialog, &DialogMainControl::cancel, this, &Halvu_MainWindow::noTransferHost);

    connect(&requestTimer, SIGNAL(timeout()), &timeoutNotice, SLOT(setTimeOut()));
    connect(&requestTimer, SIGNAL(timeout()), &requestTimer, SLOT(stop()));
    // A request that timed out is over: a late answer must not act on it.
    connect(&requestTimer, &QTimer::timeout, this, [this] { pendingRequest = -1; });
    connect(&questionTimer, SIGNAL(timeout()), &questionTimer, SLOT(stop()));
    DialogMainControl* all[] = {&waitDialog, &fullScreenWaitDialog, &fullScreenRequestDialog, &hostOfferDialog,
                                &invitationDialog, &refusedNotice, &timeoutNotice, &fileRequestDialog,
                                &pictureRequestDialog, &musicRequestDialog, &videoRequestDialog,
                                &remoteRequestDialog, &apkRequestDialog, &cameraRequestDialog,
                                &castRequestDialog, &downloadRequestDialog, &controlRequestDialog,
                                &annotateRequestDialog};
    for (DialogMainControl* d : all) {
        if (d == &timeoutNotice)
            continue;
        connect(&requestTimer, SIGNAL(timeout()), d, SLOT(hide()));
        connect(&questionTimer, SIGNAL(timeout()), d, SLOT(hide()));
    }
    connect(&waitDialog, &DialogMainControl::ok, this, &Halvu_MainWindow::stopCastRequest);

    noticeWidget = new QWidgetMainControl(nullptr);
    noticeWidget->hideNotice();

    ui->pushButton_setting->setVisible(true);
    actionDeviceName = new QAction(tr("str_device_name"), this);
    connect(actionDeviceName, SIGNAL(triggered()), this, SLOT(showChangeNameDialog()));
    settingsMenu = new QMenu(this);
    settingsMenu->addAction(actionDeviceName);
    settingsMenu->addSeparator();
    settingsMenu->addAction(actionAbout);
    settingsMenu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    settingsMenu->setAttribute(Qt::WA_TranslucentBackground);
    settingsMenu->setWindowFlags(settingsMenu->windowFlags() | Qt::NoDropShadowWindowHint);
    // Built now so that its size is known when it is first placed; not shown
    // at start-up, which would leave a stray popup over the desktop.
    settingsMenu->ensurePolished();
    settingsMenu->adjustSize();
}

void Halvu_MainWindow::initSourceMenu()
{
    ui->label_source->setText(tr("source:"));
    sourceActions = new QActionGroup(this);
    sourceActions->setExclusive(true);
    actionShareScreen = new QAction(tr("share screen"), sourceActions);
    actionShareExtend = new QAction(tr("share extend"), sourceActions);
    actionShareApp = new QAction(tr("share appliction"), sourceActions);
    actionShareScreen->setCheckable(true);
    actionShareExtend->setCheckable(true);
    actionShareApp->setCheckable(true);
    actionShareExtend->setVisible(isExtendScreenSupported());
    sourceMenu = new QMenu(this);
    sourceMenu->setObjectName(QStringLiteral("MirrorContent"));
    sourceMenu->addAction(actionShareScreen);
    sourceMenu->addAction(actionShareExtend);
    sourceMenu->addAction(actionShareApp);
    connect(actionShareScreen, SIGNAL(triggered()), this, SLOT(setMirrorScreen()));
    connect(actionShareExtend, SIGNAL(triggered()), this, SLOT(setExtendScreen()));
    connect(actionShareApp, SIGNAL(triggered()), this, SLOT(setAppScreen()));
    sourceMenu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    sourceMenu->setAttribute(Qt::WA_TranslucentBackground);
    sourceMenu->setWindowFlags(sourceMenu->windowFlags() | Qt::NoDropShadowWindowHint);
    setWidgetPixelFont(sourceMenu, 13, 50);
    sourceMenu->ensurePolished();
    sourceMenu->adjustSize();
}

void Halvu_MainWindow::initDeviceDiscovery()
{
    connect(ui->listWidget_deviceList, SIGNAL(SingalsConnect(int)), this, SLOT(checkState(int)));
    connect(ui->listWidget_deviceList, SIGNAL(DeviceConnect(desktop_device*)), this,
            SLOT(connectIP(desktop_device*)));
    connect(ui->listWidget_clientList, SIGNAL(clientProcess(ClientData*,int)), this,
            SLOT(DeviceProcess(ClientData*,int)));
    discovery = linkbridge::startDiscovery(this);
    recheckTimer = new QTimer(nullptr);
    connect(recheckTimer, SIGNAL(timeout()), this, SLOT(setReCheck()));
    recheckTimer->start(recheckInterval);
}

void Halvu_MainWindow::ensureDeviceName()
{
    if (!machineDisplayName().isEmpty())
        return;
    saveDeviceName(QHostInfo::localHostName());
    changeNameDialog.loadName();
    changeNameDialog.setModal(true);
    changeNameDialog.show();
    if (machineDisplayName().isEmpty())
        saveDeviceName(QHostInfo::localHostName());
}

// ---------------------------------------------------------------------------
// Port-8121 exchanges, each on a thread of its own

void Halvu_MainWindow::startSayHelloThread(const desktop_device* device)
{
    if (!device || receiverIp.isEmpty())
        return;
    const QString ip = receiverIp;
    runExchange(this, [ip] { return linkbridge::greetWithVersion(ip); }, SLOT(checkState(int)));
}

void Halvu_MainWindow::startSayByeByeThread()
{
    const QString ip = receiverIp;
    if (ip.isEmpty())
        return;
    runExchange(nullptr, [ip] {
        linkbridge::farewell(ip);
        return -1;
    }, nullptr);
}

void Halvu_MainWindow::dowork_CheckIP()
{
    emit SignalNotifyStatus(linkbridge::passwordQueryAndGreet(receiverIp));
}

void Halvu_MainWindow::doWork_Connect_sayHello()
{
    emit SignalNotifyStatus(linkbridge::greetWithVersion(receiverIp));
}

void Halvu_MainWindow::dowork_sayByeBye()
{
    linkbridge::farewell(receiverIp);
}

void Halvu_MainWindow::startCheckPinCode(QString pin)
{
    // One check at a time: the edits are disabled while it runs, but a PIN
    // set from elsewhere must not start a second one.
    if (pinCheckRunning)
        return;
    if (!pincode::isValidPin(pin)) {
        QLOG_INFO() << "PIN ignored: not six digits";
        emit SignalNotifyStatus(ST_CONNECT_FAILED);
        return;
    }
    HardInfoManager hardInfo;
    const QString preferred = hardInfo.getLocalIp();
    candidateIps.clear();
    const QStringList locals = hardInfo.getLocalIpList();
    if (preferred == QLatin1String("UNKNOWN IP")) {
        emit SignalNotifyStatus(ST_CONNECT_FAILED);
        return;
    }
    emit SignalNotifyStatus(ST_CONNECTING);
    candidateIps = PinCheck::candidates(locals, pin);
    pinCode = pin;
    pinCheckRunning = true;
    auto* runner = new PinCheckRunner(candidateIps, pinCode);
    // The window takes the result on its own thread; receiverIp changes only
    // to the candidate that accepted the PIN.
    connect(runner, &PinCheckRunner::finished, this,
            [this](int status, QString address, QString features, bool haveFeatures) {
                pinCheckRunning = false;
                if (status == ST_CONNECTED) {
                    receiverIp = address;
                    if (haveFeatures) {
                        pinDevice.ip = address;
                        pinDevice.sn = features;
                        // A receiver picked from the list keeps its name.
                        const QString name = currentDevice.ip == address ? currentDevice.name : QString();
                        currentDevice = pinDevice;
                        currentDevice.name = name;
                    } else if (currentDevice.ip != address) {
                        // Nothing known of this receiver but its address.
                        currentDevice = desktop_device();
                        currentDevice.ip = address;
                    }
                }
                emit SignalNotifyStatus(status);
            });
    runner->start();
}

// ---------------------------------------------------------------------------
// State machine

int Halvu_MainWindow::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

void Halvu_MainWindow::showSpinner(bool on)
{
    ui->widget_loadinglayout->setVisible(on);
    ui->widget_fill->setVisible(on);
    ui->widget_loading->setVisible(on);
}

void Halvu_MainWindow::setPauseStyle()
{
    ui->pushButton_mirrorSwitch->setStyleSheet(pauseStyle());
}

void Halvu_MainWindow::setResumeStyle()
{
    ui->pushButton_mirrorSwitch->setStyleSheet(resumeStyle());
}

void Halvu_MainWindow::hideRequestDialogs()
{
    fullScreenRequestDialog.hide();
    fileRequestDialog.hide();
    pictureRequestDialog.hide();
    musicRequestDialog.hide();
    videoRequestDialog.hide();
    remoteRequestDialog.hide();
    apkRequestDialog.hide();
    cameraRequestDialog.hide();
    castRequestDialog.hide();
    requestTimer.stop();
    controlRequestDialog.hide();
    annotateRequestDialog.hide();
    downloadRequestDialog.hide();
}

DialogMainControl* Halvu_MainWindow::requestDialog(int status)
{
    switch (status) {
    case ST_HOST_OFFERED: return &hostOfferDialog;
    case ST_CAST_INVITATION: return &invitationDialog;
    case ST_CAST_REFUSED: return &refusedNotice;
    case ST_REQUEST_FULLSCREEN:
    case ST_REQUEST_CANCEL_FULLSCREEN: return &fullScreenRequestDialog;
    case ST_REQUEST_FILE: return &fileRequestDialog;
    case ST_REQUEST_PICTURE: return &pictureRequestDialog;
    case ST_REQUEST_MUSIC: return &musicRequestDialog;
    case ST_REQUEST_VIDEO: return &videoRequestDialog;
    case ST_REQUEST_REMOTE: return &remoteRequestDialog;
    case ST_REQUEST_APK: return &apkRequestDialog;
    case ST_REQUEST_CAMERA: return &cameraRequestDialog;
    case ST_REQUEST_CAST: return &castRequestDialog;
    case ST_REQUEST_CONTROL: return &controlRequestDialog;
    case ST_REQUEST_ANNOTATE: return &annotateRequestDialog;
    case ST_REQUEST_DOWNLOAD: return &downloadRequestDialog;
    default: return nullptr;
    }
}

void Halvu_MainWindow::askClient(DialogMainControl& dialog, void (DialogMainControl::*setter)(QString),
                                 void (Halvu_MainWindow::*allow)(), void (Halvu_MainWindow::*refuse)())
{
    (dialog.*setter)(requestClientName);
    dialog.show();
    dialog.raise();
    // One connection per answer, however often the question is put: an
    // answer must reach its slot once.
    connect(&dialog, &DialogMainControl::ok, this, allow, Qt::UniqueConnection);
    connect(&dialog, &DialogMainControl::cancel, this, refuse, Qt::UniqueConnection);
    requestTimer.stop();
    questionTimer.stop();
    questionTimer.start(11000);
}

void Halvu_MainWindow::checkState(int status)
{
    const int page = currentPage();
    const bool onListOrPin = page == PAGE_DEVICE_LIST || page == PAGE_PIN;
    switch (status) {
    case ST_CONNECTED:
        if (!onListOrPin)
            return;
        // The receiver found by its PIN has no name of its own: show its address.
        ui->label_connect_device->setText(currentDevice.name.isEmpty() ? currentDevice.ip
                                                                       : displayName(currentDevice.name));
        ui->label_connect_device_2->setText(ui->label_connect_device->text());
        ui->stackedWidget->setCurrentIndex(PAGE_ALREADY_CONNECTED);
        showSpinner(false);
        ui->label_connect_error->clear();
        ui->label_connect_msg->setText(tr("input ps to conncet"));
        resetPinEdits();
        QTimer::singleShot(500, this, SLOT(PageAlreadyConnect_DisplayTimeOut()));
        setScreenMode(0);
        startSayHelloThread(&currentDevice);
        break;
    case ST_CONNECT_FAILED:
        if (!onListOrPin)
            return;
        showSpinner(false);
        {
            // What went wrong, when the exchange could tell; else the usual text.
            const QString why = NoticeBar::connectFailureText(CommandFailure(connectFailure->exchange(0)));
            ui->label_connect_error->setText(why.isEmpty() ? tr("str_connect_error") : why);
        }
        ui->label_connect_msg->setText(tr("input ps to conncet"));
        resetPinEdits();
        break;
    case ST_CONNECTING:
        if (!onListOrPin)
            return;
        showSpinner(true);
        ui->label_connect_error->clear();
        ui->label_connect_msg->setText(tr("connect_ing"));
        if (page == PAGE_DEVICE_LIST) {
            ui->stackedWidget->setCurrentIndex(PAGE_PIN);
            hidePinEdits();
        } else {
            disablePinEdits();
        }
        break;
    case ST_DISCONNECT:
        serverVersionCode = 0;
        switchExtendScreenOff();
        ui->btn_mirror->setText(tr("str_mirror"));
        ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
        if (rtsp)
            stopMirroring();
        startSayByeByeThread();
        preview->stopPreview();
        if (page != PAGE_DEVICE_LIST) {
            ui->stackedWidget->setCurrentIndex(PAGE_DEVICE_LIST);
            resetPinEdits();
        }
        ui->btn_controlPanel->setEnabled(false);
        ui->btn_controlPanel->hide();
        ui->btn_exclusive->setEnabled(false);
        ui->btn_exclusive->hide();
        ui->label_toast->hide();
        setPauseStyle();
        if (hasHostFeature(currentDevice.sn)) {
            if (messenger)
                messenger->sendDisconnect();
            hideRequestDialogs();
            refusedNotice.hide();
            timeoutNotice.hide();
            invitationDialog.hide();
            hostOfferDialog.hide();
            fullScreenWaitDialog.hide();
            waitDialog.hide();
        }
        break;
    case ST_SHOW_CONTROLS:
        if (page != PAGE_ALREADY_CONNECTED)
            return;
        ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
        if (hasHostFeature(currentDevice.sn)) {
            startModeratorLink();
            ui->btn_controlPanel->show();
            ui->btn_exclusive->show();
        } else {
            ui->btn_controlPanel->hide();
            ui->btn_exclusive->hide();
        }
        break;
    case ST_NETWORK_LOST:
        ui->btn_mirror->setText(tr("str_mirror"));
        ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
        stopMirroring();
        ui->stackedWidget->setCurrentIndex(PAGE_NETWORK_LOST);
        ui->btn_controlPanel->setEnabled(false);
        ui->btn_exclusive->setEnabled(false);
        ui->label_toast->hide();
        setPauseStyle();
        break;
    case ST_NETWORK_RESTORED:
        if (page != PAGE_NETWORK_LOST)
            return;
        ui->stackedWidget->setCurrentIndex(PAGE_DEVICE_LIST);
        showSpinner(false);
        ui->label_connect_error->clear();
        ui->label_connect_msg->setText(tr("input ps to conncet"));
        resetPinEdits();
        break;
    case ST_PASSWORD_REQUIRED:
        showSpinner(false);
        ui->label_connect_msg->setText(tr("input ps to conncet"));
        showPinEdits();
        resetPinEdits();
        break;
    case ST_HOST_GRANTED:
        ui->btn_controlPanel->setEnabled(true);
        ui->label_toast->show();
        QTimer::singleShot(3000, ui->label_toast, SLOT(hide()));
        break;
    case ST_HOST_REVOKED:
        ui->btn_controlPanel->setEnabled(false);
        ui->label_toast->hide();
        ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
        break;
    case ST_HOST_OFFERED:
        requestTimer.stop();
        questionTimer.stop();
        questionTimer.start(11000);
        hostOfferDialog.setTransferHostRequest();
        hostOfferDialog.show();
        hostOfferDialog.raise();
        break;
    case ST_CAST_SHARED:
        ui->btn_exclusive->setEnabled(true);
        break;
    case ST_CAST_STOPPED:
        ui->btn_exclusive->setEnabled(false);
        break;
    case ST_CAST_INVITATION:
        if (!rtsp && !invitationDialog.isVisible()) {
            invitationDialog.setCastInvitation(inviterText);
            invitationDialog.show();
            invitationDialog.raise();
        }
        connect(&invitationDialog, &DialogMainControl::ok, this, &Halvu_MainWindow::castInvitationAccepted,
                Qt::UniqueConnection);
        connect(&invitationDialog, &DialogMainControl::cancel, this, &Halvu_MainWindow::castInvitationRefused,
                Qt::UniqueConnection);
        break;
    case ST_CAST_ALLOWED:
        userStopped = true;
        requestTimer.stop();
        if (rtsp) {
            fullScreenWaitDialog.hide();
            return;
        }
        waitDialog.hide();
        if (!receiverIp.isEmpty() && quint32(platform::tickCount() - lastMirrorStart) > 1000) {
            ui->stackedWidget_mirrorBtns->setCurrentIndex(1);
            startMirroring(receiverIp);
            lastMirrorStart = platform::tickCount();
            setPauseStyle();
        }
        break;
    case ST_CAST_REFUSED:
        requestTimer.stop();
        questionTimer.stop();
        waitDialog.hide();
        refusedNotice.setRefused();
        refusedNotice.show();
        questionTimer.start(11000);
        if (rtsp)
            fullScreenWaitDialog.hide();
        break;
    case ST_REQUEST_FULLSCREEN:
        askClient(fullScreenRequestDialog, &DialogMainControl::setFullScreenRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_CANCEL_FULLSCREEN:
        QLOG_DEBUG() << requestClientName;
        askClient(fullScreenRequestDialog, &DialogMainControl::setCancelFullScreenRequest,
                  &Halvu_MainWindow::allowEx, &Halvu_MainWindow::refuseEx);
        break;
    case ST_HIDE_REQUESTS:
        hideRequestDialogs();
        break;
    case ST_REQUEST_FILE:
        askClient(fileRequestDialog, &DialogMainControl::setFileRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_PICTURE:
        askClient(pictureRequestDialog, &DialogMainControl::setPictureRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_MUSIC:
        askClient(musicRequestDialog, &DialogMainControl::setMusicRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_VIDEO:
        askClient(videoRequestDialog, &DialogMainControl::setVideoRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_REMOTE:
        askClient(remoteRequestDialog, &DialogMainControl::setRemoteRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_APK:
        askClient(apkRequestDialog, &DialogMainControl::setApkRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_CAMERA:
        askClient(cameraRequestDialog, &DialogMainControl::setCameraRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_CAST:
        askClient(castRequestDialog, &DialogMainControl::setCastRequest, &Halvu_MainWindow::allowEx,
                  &Halvu_MainWindow::refuseEx);
        break;
    case ST_REQUEST_CONTROL:
        QLOG_DEBUG() << "ipClientRequest = " << requestClientIp;
        askClient(controlRequestDialog, &DialogMainControl::setControlRequest,
                  &Halvu_MainWindow::allowClientRequestControl, &Halvu_MainWindow::refuseClientRequestControl);
        break;
    case ST_REQUEST_ANNOTATE:
        askClient(annotateRequestDialog, &DialogMainControl::setAnnotateRequest,
                  &Halvu_MainWindow::allowClientRequestAnnotate, &Halvu_MainWindow::refuseClientRequestAnnotate);
        break;
    case ST_REQUEST_DOWNLOAD:
        askClient(downloadRequestDialog, &DialogMainControl::setDownloadFileRequest,
                  &Halvu_MainWindow::allowClientRequestDownloadFile,
                  &Halvu_MainWindow::refuseClientRequestDownloadFile);
        break;
    default:
        break;
    }
}

// A new link to the receiver's moderator service, replacing any earlier one.
void Halvu_MainWindow::startModeratorLink()
{
    if (messenger) {
        messenger->sendDisconnect();
        delete messenger;
        messenger = nullptr;
    }
    messenger = new Messenger(receiverIp);
    connect(this, SIGNAL(signalSendInfo()), messenger, SLOT(sendinfo()));
    connect(messenger, &Messenger::connectFailed, this, &Halvu_MainWindow::connectFailed);
    connect(this, SIGNAL(signalSendMessage(int,bool)), messenger, SLOT(slotSendMessage(int,bool)));
    connect(this, SIGNAL(signalSendMessage(int,QString,bool)), messenger, SLOT(slotSendMessage(int,QString,bool)));
    connect(messenger, SIGNAL(signalCmd(short,bool)), this, SLOT(dealCMD(short,bool)));
    connect(messenger, SIGNAL(signalCmd(short,QString)), this, SLOT(dealCMD(short,QString)));
    connect(messenger, SIGNAL(signalCmd(short,int)), this, SLOT(dealCMD(short,int)));
    connect(messenger, SIGNAL(signalInviteCmd(int,QString)), this, SLOT(slotInviteCMD(int,QString)));
    connect(this, SIGNAL(signalDisconnect()), messenger, SLOT(sendDisconnect()));
    connect(messenger, &Messenger::receiveServerVersionCodeSignal, this, &Halvu_MainWindow::receiveServerVersionCodeSlot);
    connect(messenger, &Messenger::receiveControlModeSignal, this, &Halvu_MainWindow::receiveControlModeSlot);
    connect(messenger, &Messenger::receiveAnnotationModeSignal, this, &Halvu_MainWindow::receiveAnnotationModeSlot);
    connect(messenger, &Messenger::receiveCastModeSignal, this, &Halvu_MainWindow::receiveCastModeSlot);
    connect(messenger, &Messenger::receiveFileModeSignal, this, &Halvu_MainWindow::receiveFileModeSlot);
    emit signalSendInfo();
}

void Halvu_MainWindow::PageAlreadyConnect_DisplayTimeOut()
{
    emit SignalNotifyStatus(ST_SHOW_CONTROLS);
}

void Halvu_MainWindow::on_btn_disconnect_clicked()
{
    emit SignalNotifyStatus(ST_DISCONNECT);
}

void Halvu_MainWindow::on_btn_disconnect_small_clicked()
{
    emit SignalNotifyStatus(ST_DISCONNECT);
}

void Halvu_MainWindow::connectFailed() {}

// ---------------------------------------------------------------------------
// Network check and receiver list

void Halvu_MainWindow::checkNetwork()
{
    const QString name = linkbridge::networkName();
    const bool alive = isNetworkAlive();
    if (name != networkName && name != QLatin1String("NULL")) {
        networkName = name;
        ui->label_dek_2->setText(name);
        ui->label_dek_3->setText(name);
        ui->label_dek_4->setText(name);
    }
    if (!alive)
        emit SignalNotifyStatus(ST_NETWORK_LOST);
    else if (!networkWasAlive)
        emit SignalNotifyStatus(ST_NETWORK_RESTORED);
    networkWasAlive = alive;
}

void Halvu_MainWindow::notifyResults(void* data)
{
    auto* list = static_cast<QList<desktop_device>*>(data);
    if (!list)
        return;
    if (list->isEmpty()) {
        ui->stackedWidget_deviceList->setCurrentIndex(1);
        ui->label_deviceList_3->setText(tr("str_searching_device"));
    } else {
        ui->stackedWidget_deviceList->setCurrentIndex(0);
    }
    ui->listWidget_deviceList->AddDeviceList(data);
    delete list;
}

void Halvu_MainWindow::setReCheck()
{
    if (rtsp)
        return;
    ui->listWidget_deviceList->removeStaleDevices();
    OncheckDevicesEvent();
}

void Halvu_MainWindow::OncheckDevicesEvent()
{
    if (!ui->listWidget_deviceList->hasDevices()) {
        ui->label_deviceList_3->setText(tr("str_searching_device"));
        ui->stackedWidget_deviceList->setCurrentIndex(1);
    }
}

void Halvu_MainWindow::connectIP(desktop_device* device)
{
    if (!device)
        return;
    // A copy: the list may drop the row while the window is connected.
    currentDevice = *device;
    receiverIp = device->ip;
    const QString ip = receiverIp;
    auto failure = connectFailure;
    failure->store(0);
    runExchange(
        this,
        [ip, failure] {
            CommandFailure why = CommandFailure::None;
            const int status = CommandExchanges::dowork_CheckIP(ip, PORT_COMMAND, &why);
            failure->store(int(why));
            return status;
        },
        SLOT(checkState(int)));
}

void Halvu_MainWindow::on_pushButton_refresh_clicked()
{
    ui->listWidget_deviceList->clearDevices();
}

// ---------------------------------------------------------------------------
// PIN page

LineEdit* Halvu_MainWindow::pinEdit(int index) const
{
    switch (index) {
    case 1: return ui->lineEdit_01;
    case 2: return ui->lineEdit_02;
    case 3: return ui->lineEdit_03;
    case 4: return ui->lineEdit_04;
    case 5: return ui->lineEdit_05;
    default: return ui->lineEdit_06;
    }
}

void Halvu_MainWindow::editChanged(int index, const QString& text)
{
    if (index == 6) {
        if (text.size() == 1) {
            QString pin;
            for (int i = 1; i <= 6; ++i)
                pin += pinEdit(i)->text();
            startCheckPinCode(pin);
        } else {
            pinEdit(6)->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    if (text.size() == 1)
        pinEdit(index + 1)->setFocus(Qt::OtherFocusReason);
    else
        pinEdit(index == 1 ? 1 : index - 1)->setFocus(Qt::OtherFocusReason);
}

void Halvu_MainWindow::editBackSpace(int index)
{
    LineEdit* target = pinEdit(index == 1 ? 1 : index - 1);
    target->clear();
    target->setFocus(Qt::OtherFocusReason);
}

void Halvu_MainWindow::edit_01_changed(QString text) { editChanged(1, text); }
void Halvu_MainWindow::edit_02_changed(QString text) { editChanged(2, text); }
void Halvu_MainWindow::edit_03_changed(QString text) { editChanged(3, text); }
void Halvu_MainWindow::edit_04_changed(QString text) { editChanged(4, text); }
void Halvu_MainWindow::edit_05_changed(QString text) { editChanged(5, text); }
void Halvu_MainWindow::edit_06_changed(QString text) { editChanged(6, text); }
void Halvu_MainWindow::edit_01_keyBackSpace() { editBackSpace(1); }
void Halvu_MainWindow::edit_02_keyBackSpace() { editBackSpace(2); }
void Halvu_MainWindow::edit_03_keyBackSpace() { editBackSpace(3); }
void Halvu_MainWindow::edit_04_keyBackSpace() { editBackSpace(4); }
void Halvu_MainWindow::edit_05_keyBackSpace() { editBackSpace(5); }
void Halvu_MainWindow::edit_06_keyBackSpace() { editBackSpace(6); }

void Halvu_MainWindow::showPinEdits()
{
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setVisible(true);
}

void Halvu_MainWindow::resetPinEdits()
{
    for (int i = 1; i <= 6; ++i) {
        pinEdit(i)->setEnabled(true);
        pinEdit(i)->clear();
    }
    ui->lineEdit_01->setFocus(Qt::OtherFocusReason);
}

void Halvu_MainWindow::disablePinEdits()
{
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setEnabled(false);
}

void Halvu_MainWindow::hidePinEdits()
{
    for (int i = 1; i <= 6; ++i)
        pinEdit(i)->setVisible(false);
}

void Halvu_MainWindow::on_pushButton_pinCode_clicked()
{
    ui->stackedWidget->setCurrentIndex(PAGE_PIN);
    showPinEdits();
    resetPinEdits();
}

void Halvu_MainWindow::on_pushButton_return_clicked()
{
    ui->stackedWidget->setCurrentIndex(PAGE_DEVICE_LIST);
}

// ---------------------------------------------------------------------------
// Share source, settings and title bar

void Halvu_MainWindow::setScreenMode(int mode)
{
    switch (mode) {
    case 0:
        saveExtendScreenEnable(0);
        ui->btn_mirror_select_text->setText(tr("share screen"));
        actionShareScreen->setChecked(true);
        if (platform::monitorCount() > 1)
            virtualMonitorPlugOut();
        break;
    case 1:
        saveExtendScreenEnable(1);
        ui->btn_mirror_select_text->setText(tr("share extend"));
        actionShareExtend->setChecked(true);
        plugInVirtualMonitor();
        break;
    case 2:
        saveExtendScreenEnable(0);
        ui->btn_mirror_select_text->setText(tr("share appliction"));
        actionShareApp->setChecked(true);
        if (platform::monitorCount() > 1)
            virtualMonitorPlugOut();
        showAppListWidget();
        break;
    default:
        break;
    }
}

// A real second monitor serves as the extended screen; only a PC with one
// monitor gets the virtual one.
void Halvu_MainWindow::plugInVirtualMonitor()
{
    if (platform::monitorCount() > 1)
        return;
    QLOG_DEBUG() << "ready to plugin+++++++";
    virtualMonitorPlugIn(1, 1920, 1080);
}

bool Halvu_MainWindow::isExtendScreenSupported()
{
    return platform::monitorCount() > 1 || platform::virtualDisplayDriver().available();
}

void Halvu_MainWindow::on_btn_mirror_select_clicked()
{
    sourceMenu->adjustSize();
    const QPoint at(ui->btn_mirror_select->width() - sourceMenu->width(), ui->btn_mirror_select->height() + 3);
    sourceMenu->move(ui->btn_mirror_select->mapToGlobal(at));
    sourceMenu->show();
}

void Halvu_MainWindow::on_btn_mirror_select_text_clicked()
{
    on_btn_mirror_select_clicked();
}

void Halvu_MainWindow::setMirrorScreen()
{
    setScreenMode(0);
}

void Halvu_MainWindow::setExtendScreen()
{
    setScreenMode(1);
}

void Halvu_MainWindow::setAppScreen()
{
    saveExtendScreenEnable(0);
    ui->btn_mirror_select_text->setText(tr("share appliction"));
    actionShareApp->setChecked(true);
    if (platform::monitorCount() > 1)
        virtualMonitorPlugOut();
    showAppListWidget();
}

void Halvu_MainWindow::showAppListWidget()
{
    if (!appListWidget) {
        appListWidget = new ApplistWidget(nullptr);
        connect(appListWidget, &ApplistWidget::sendMainWindChosedWnd, this, &Halvu_MainWindow::getLastChoseWnd);
        connect(appListWidget, &ApplistWidget::sendMainWindClose, this, &Halvu_MainWindow::MainWndCloseSlot);
    }
    auto* group = new QButtonGroup(this);
    appListWidget->move(x() + (width() - appListWidget->width()) / 2, y() + (height() - appListWidget->height()) / 2);
    appListWidget->refreshChooser(group, chosenWindow);
    appListWidget->show();
}

void Halvu_MainWindow::getLastChoseWnd(WId window)
{
    if (window) {
        appWindowMode = true;
        chosenWindow = window;
        return;
    }
    MainWndCloseSlot(window);
}

void Halvu_MainWindow::MainWndCloseSlot(WId)
{
    appWindowMode = false;
    chosenWindow = 0;
    ui->btn_mirror_select_text->setText(tr("share screen"));
    actionShareScreen->setChecked(true);
    setScreenMode(0);
}

void Halvu_MainWindow::leaveApplicationMode()
{
    appWindowMode = false;
    chosenWindow = 0;
    setScreenMode(0);
}

void Halvu_MainWindow::switchExtendScreenOff()
{
    if (readExtendScreenEnable()) {
        saveExtendScreenEnable(0);
        linkbridge::plugOutVirtualMonitor();
    }
}

void Halvu_MainWindow::on_pushButton_setting_clicked()
{
    settingsMenu->adjustSize();
    settingsMenu->move(ui->pushButton_setting->mapToGlobal(QPoint(0, -settingsMenu->height() - 5)));
    settingsMenu->show();
}

void Halvu_MainWindow::showChangeNameDialog()
{
    QLOG_DEBUG() << "Halvu_MainWindow::showChangeNameDialog";
    changeNameDialog.move(x() + (width() - changeNameDialog.width()) / 2,
                          y() + (height() - changeNameDialog.height()) / 2);
    changeNameDialog.loadName();
    changeNameDialog.setModal(true);
    changeNameDialog.show();
}

void Halvu_MainWindow::on_btn_close_clicked()
{
    hide();
}

void Halvu_MainWindow::on_btn_min_clicked()
{
    showMinimized();
}

void Halvu_MainWindow::on_pushButton_panelReturn_clicked()
{
    ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
}

void Halvu_MainWindow::on_pushButton_panelReturn2_clicked()
{
    ui->pushButton_panelReturn->click();
}

void Halvu_MainWindow::on_btn_controlPanel_clicked()
{
    if (currentPage() == PAGE_CONTROL_PANEL) {
        ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
    } else if (currentPage() == PAGE_CONNECTED) {
        ui->stackedWidget->setCurrentIndex(PAGE_CONTROL_PANEL);
        emit signalSendMessage(1, true);
    }
}

// ---------------------------------------------------------------------------
// Mirroring and moderator actions that come with their own parts of the
// program; here they only say so.

namespace {
// The shared window of application-window mode, through the capture side's
// window backend; without one the window cannot be followed and counts as gone.
bool sharedWindowExists(WId window)
{
    const auto rect = captureBackends().windowRect;
    return window != 0 && rect && !rect(NativeWindow(window)).isEmpty();
}

bool sharedWindowMinimized(WId window)
{
    const auto minimized = captureBackends().windowMinimized;
    return minimized && minimized(NativeWindow(window));
}
}  // namespace

void Halvu_MainWindow::startMirroring(QString ip)
{
    if (appWindowMode) {
        if (!sharedWindowExists(chosenWindow)) {
            appWindowMode = false;
            chosenWindow = 0;
            setScreenMode(0);
        } else if (sharedWindowMinimized(chosenWindow)) {
            // Brought back (and raised) before the cast is built.
            platform::activateWindow(platform::WindowId(chosenWindow));
        }
    }
    if (ip.isEmpty())
        return;
    delete stateManager;
    stateManager = new MirrorStateManager(ip);
    if (rtsp) {
        rtsp->stopRTSP();
        delete rtsp;
        rtsp = nullptr;
    }
    rtsp = new desktop_rtsp(ip.toLatin1().constData(), appWindowMode, NativeWindow(chosenWindow));
    rtsp->setUnusedFlag(true);
    if (appWindowMode) {
        connect(rtsp, &desktop_rtsp::applicationWndExit, this, &Halvu_MainWindow::applicationWndExitSlot);
        connect(rtsp, &desktop_rtsp::applicationWndMin, this, &Halvu_MainWindow::applicationWndMinSlot);
    }
    connect(rtsp, SIGNAL(notifyStatus(int)), this, SLOT(mirroringStatus(int)));
    connect(rtsp, &desktop_rtsp::castNotice, noticeBar, &NoticeBar::showCastNotice);
    // The frame-rate text ("/Video/showfps") has no place in this window.
    rtsp->startRTSP();
}

void Halvu_MainWindow::stopMirroring()
{
    userStopped = true;
    if (rtsp) {
        rtsp->stopRTSP();
        delete rtsp;
        rtsp = nullptr;
    }
    if (appWindowMode)
        leaveApplicationMode();
}

void Halvu_MainWindow::mirroringStatus(int status)
{
    if (status == STATUS_CONNECTED) {
        showMinimized();
        seriesAttempts = connectingDialog->isReconnecting() ? connectingDialog->attempt() : 0;
        sessionRunning.start();
        connectingDialog->stopReconnecting();
        if (stateManager)
            stateManager->isReconnect.store(1);
        return;
    }
    // Attempts made for this loss so far: a session that failed before it
    // really ran does not begin a new series, or a receiver failing every
    // session would be retried for ever.
    const bool sessionRan = sessionRunning.isValid() && sessionRunning.elapsed() >= kSessionRanMs;
    sessionRunning.invalidate();
    if (connectingDialog->isReconnecting())
        seriesAttempts = connectingDialog->attempt();
    if (sessionRan)
        seriesAttempts = 0;
    stopMirroring();
    showNormal();
    if (status == STATUS_ERROR_STREAM_H264) {
        debugTrace("STATUS_ERROR_STREAM_H264");
        // The receiver may still say it ended the cast on purpose.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 1000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (stateManager && stateManager->isReconnect.load() == 0) {
                QLOG_ERROR() << " is disconnected by user cutoff";
                connectingDialog->stopReconnecting();
                ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
                return;
            }
            QThread::msleep(10);
        }
        debugTrace("isReconnect is true");
        if (seriesAttempts >= ConnectingDialog::kMaxAttempts) {
            QLOG_INFO() << "the receiver failed every session of the series; no more attempts";
            seriesAttempts = 0;
            connectingDialog->stopReconnecting();
        } else {
            connectingDialog->continueSeries(seriesAttempts);
            reconnectMirroring();
            connectingDialog->nextAttempt();
        }
    } else if (connectingDialog->isReconnecting()) {
        connectingDialog->nextAttempt();
        if (connectingDialog->isReconnecting())
            reconnectMirroring();
    }
    // Nothing casts and nothing will retry: the controls must not keep
    // offering pause and stop of a cast that is gone.
    if (!rtsp && !connectingDialog->isReconnecting()) {
        ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
        setPauseStyle();
    }
}

void Halvu_MainWindow::reconnectMirroring()
{
    while (quint32(platform::tickCount() - lastMirrorStart) <= 1000)
        QThread::msleep(100);
    if (rtsp)
        return;
    debugTrace("reconnect the device 2");
    startMirroring(receiverIp);
    lastMirrorStart = platform::tickCount();
    debugTrace("reconnect the device 3");
}

void Halvu_MainWindow::applicationWndExitSlot()
{
    if (rtsp) {
        rtsp->stopRTSP();
        delete rtsp;
        rtsp = nullptr;
    }
    if (appWindowMode)
        leaveApplicationMode();
    showNormal();
    leaveApplicationMode();
    ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
    setPauseStyle();
}

void Halvu_MainWindow::applicationWndMinSlot()
{
    if (rtsp)
        setResumeStyle();
    showNormal();
}

void Halvu_MainWindow::on_btn_mirror_clicked()
{
    pendingRequest = 0;
    if (serverVersionCode < 1) {
        if (hasHostFeature(currentDevice.sn))
            askHostFor(3, &DialogMainControl::setWaitingScreenShare);
        else
            checkState(ST_CAST_ALLOWED);
        return;
    }
    switch (castModeState) {
    case -1:
        showCentredNotice(tr("str_receiver_forbid"));
        break;
    case 0:
        askHostFor(3, &DialogMainControl::setWaitingScreenShare);
        break;
    case 1:
        checkState(ST_CAST_ALLOWED);
        break;
    case 2:
        if (!rtsp)
            checkState(ST_CAST_ALLOWED);
        break;
    default:
        break;
    }
}

void Halvu_MainWindow::on_pushButton_mirrorSwitch_clicked()
{
    QLOG_DEBUG() << "11111";
    if (quint32(platform::tickCount() - lastMirrorStart) <= 1000 || !rtsp)
        return;
    if (rtsp->isMirrorPaused()) {
        if (appWindowMode && !sharedWindowExists(chosenWindow)) {
            QLOG_DEBUG() << "resume mirror,wnd is exit";
            leaveApplicationMode();
        }
        rtsp->resumeMirror();
        setPauseStyle();
        lastMirrorStart = platform::tickCount();
    } else {
        setResumeStyle();
        rtsp->pauseMirror();
        lastMirrorStart = 0;  // a resume is accepted at once
    }
}

void Halvu_MainWindow::on_pushButton_mirrorStop_clicked()
{
    if (rtsp) {
        rtsp->stopRTSP();
        delete rtsp;
        rtsp = nullptr;
    }
    if (appWindowMode)
        leaveApplicationMode();
    ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
    setPauseStyle();
}

void Halvu_MainWindow::transferHost() { emit signalSendMessage(0, true); }
void Halvu_MainWindow::noTransferHost() { emit signalSendMessage(0, false); }
void Halvu_MainWindow::castInvitationAccepted()
{
    emit signalSendMessage(2, true);
    if (!receiverIp.isEmpty() && quint32(platform::tickCount() - lastMirrorStart) > 1000) {
        ui->stackedWidget_mirrorBtns->setCurrentIndex(1);
        startMirroring(receiverIp);
        lastMirrorStart = platform::tickCount();
        setPauseStyle();
    }
}

void Halvu_MainWindow::castInvitationRefused() { emit signalSendMessage(2, false); }

void Halvu_MainWindow::allowEx()
{
    emit signalSendMessage(7, requestClientIp, true);
    requestTimer.stop();
    QLOG_DEBUG() << "-----allow Ex ip = ---------" << requestClientIp;
}

void Halvu_MainWindow::refuseEx()
{
    emit signalSendMessage(7, requestClientIp, false);
    requestTimer.stop();
}

void Halvu_MainWindow::stopCastRequest()
{
    emit signalSendMessage(4, true);
    requestTimer.stop();
}

void Halvu_MainWindow::allowClientRequestControl()
{
    emit signalSendMessage(7, requestClientIp, true);
    requestTimer.stop();
    QLOG_DEBUG() << "xxxxxxxxxx======+++" << requestClientIp;
}

void Halvu_MainWindow::refuseClientRequestControl()
{
    emit signalSendMessage(7, requestClientIp, false);
    requestTimer.stop();
}

void Halvu_MainWindow::allowClientRequestAnnotate()
{
    emit signalSendMessage(7, requestClientIp, true);
    requestTimer.stop();
}

void Halvu_MainWindow::refuseClientRequestAnnotate()
{
    emit signalSendMessage(7, requestClientIp, false);
    requestTimer.stop();
}

void Halvu_MainWindow::allowClientRequestDownloadFile()
{
    emit signalSendMessage(7, requestClientIp, true);
    requestTimer.stop();
}

void Halvu_MainWindow::refuseClientRequestDownloadFile()
{
    emit signalSendMessage(7, requestClientIp, false);
    requestTimer.stop();
}

void Halvu_MainWindow::on_btn_touchEnable_all_clicked() { emit signalSendMessage(18, QString(), true); }
void Halvu_MainWindow::on_btn_touchDis_all_clicked() { emit signalSendMessage(18, QString(), false); }
void Halvu_MainWindow::on_btn_annoEnable_all_clicked() { emit signalSendMessage(19, QString(), true); }
void Halvu_MainWindow::on_btn_annoDis_all_clicked() { emit signalSendMessage(19, QString(), false); }

void Halvu_MainWindow::previewOrPreviewWithAnnoStatusChangeSlot(int type, bool isInUseStatus)
{
    // The messenger reports both in its heartbeat.
    if (type == 1) {
        isControlling = isInUseStatus;
        if (messenger)
            messenger->setControlling(isInUseStatus ? 1 : 0);
    } else if (type == 2) {
        isAnnotating = isInUseStatus;
        if (messenger)
            messenger->setAnnotating(isInUseStatus ? 1 : 0);
    }
}

// ---------------------------------------------------------------------------
// Tray, closing and exiting

void Halvu_MainWindow::showAbout()
{
    auto* box = new messageBox(nullptr);
    box->setVersionText();
    box->exec();
}

void Halvu_MainWindow::exitApp()
{
    switchExtendScreenOff();
    QCoreApplication::exit(0);
}

void Halvu_MainWindow::systemTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        if (isVisible())
            hide();
        else
            showNormal();
    } else if (reason == QSystemTrayIcon::DoubleClick && !isVisible()) {
        showNormal();
    }
}

void Halvu_MainWindow::closeEvent(QCloseEvent* event)
{
    debugTrace("close_event");
    if (rtsp)
        stopMirroring();
    if (appWindowMode)
        leaveApplicationMode();
    switchExtendScreenOff();
    // The window hides; the program goes on in the tray.
    event->accept();
}

void Halvu_MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging = true;
        dragOffset = event->globalPos() - pos();
        event->accept();
    }
}

void Halvu_MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging && event->buttons() != Qt::NoButton) {
        move(event->globalPos() - dragOffset);
        event->accept();
    }
}

void Halvu_MainWindow::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

void Halvu_MainWindow::resizeEvent(QResizeEvent*) {}

void Halvu_MainWindow::setVisible(bool visible)
{
    if (visible)
        shadow.update();
    QMainWindow::setVisible(visible);
}

// With a compositor the panel sits in a translucent margin that shows its
// shadow picture; without one the panel fills the window.
void Halvu_MainWindow::layOutShadow(bool shadowMargin)
{
    const auto policy = shadowMargin ? QSizePolicy::Expanding : QSizePolicy::Fixed;
    ui->spacer_shadowTop->changeSize(shadowMargin ? 20 : 0, shadowMargin ? 19 : 0, QSizePolicy::Minimum, policy);
    ui->spacer_shadowBottom->changeSize(shadowMargin ? 20 : 0, shadowMargin ? 19 : 0, QSizePolicy::Minimum, policy);
    ui->spacer_shadowRight->changeSize(shadowMargin ? 40 : 0, shadowMargin ? 20 : 0, policy, QSizePolicy::Minimum);
    ui->verticalLayout->setStretch(0, shadowMargin ? 22 : 0);
    ui->verticalLayout->setStretch(2, shadowMargin ? 22 : 0);
    ui->horizontalLayout_16->setStretch(1, shadowMargin ? 22 : 0);
    // The shadow picture is the form's style rule of widget_shadow.
    if (!ui->widget_shadow->property("shadowStyle").isValid())
        ui->widget_shadow->setProperty("shadowStyle", ui->widget_shadow->styleSheet());
    ui->widget_shadow->setStyleSheet(shadowMargin ? ui->widget_shadow->property("shadowStyle").toString() : QString());
    ui->verticalLayout->invalidate();
}

void Halvu_MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The first-start name dialog opens before the window appears; without a
    // window manager to keep it on top it would end up hidden behind the
    // window, and being modal, lock it.
    QTimer::singleShot(0, this, [this] {
        if (changeNameDialog.isVisible())
            changeNameDialog.raise();
    });
}

#include "halvu_mainwindow.moc"
