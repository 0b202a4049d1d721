// The main window's construction and teardown, its pages and the state
// machine that moves between them: every event that changes what the
// window shows arrives as a window-status code at checkState() below.
// The other parts of the class live beside this file:
//   halvu_mainwindow_connect.cpp    network check, receiver list, port-8121 exchanges
//   halvu_mainwindow_pin.cpp        the PIN path: the receiver asks for a PIN, the six edits, the check
//   halvu_mainwindow_cast.cpp       starting, pausing and stopping the cast, and reconnecting
//   halvu_mainwindow_source.cpp     what is shared: screen, extended screen or one application window
//   halvu_mainwindow_tray.cpp       tray icon and menus, title bar, dragging, closing and exiting
//   halvu_mainwindow_moderator.cpp  the receiver's moderator service
#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "link/command_reply.h"
#include "link/receiver_list.h"
#include "link/messenger.h"
#include "link/checkackmanager.h"
#include "legacy/passworddialog.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/formfonts.h"
#include "ui/main/keyboardnav.h"
#include "ui/main/linkbridge.h"
#include "ui/main/notice_bar.h"
#include "ui/windows/desktopnotifier.h"
#include "ui/main/ui_halvu_mainwindow.h"
#include "ui/windows/applistwidget.h"
#include "ui/windows/desktop_preview.h"
#include "ui/windows/qwidgetmaincontrol.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QHostInfo>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {
QSize primaryScreenSize()
{
    // Without a screen the design size of scaledSquare stands in, so callers get their design
    // sizes unscaled and need no null test.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(1920, 1080);
}
}  // namespace

// The feature text is read as one hexadecimal word. Text that is empty, is not a hexadecimal
// number or does not fit in 32 bits leaves ok false, and the receiver then counts as one without
// the host feature.
bool hasHostFeature(const QString& featureText)
{
    bool ok = false;
    // Read unsigned so that a word at or above 0x80000000 keeps its bits.
    const uint word = featureText.toUInt(&ok, 16);
    return ok && (word & kFeatureHostBit) != 0;
}

// Centres the window on the desktop and keeps the 846:646 shape of the design. On 1920x1080 the
// height is 648, the width 648 * 846 / 646 = 848, and the corner lies at (536, 216).
WindowGeometry mainWindowGeometry(int desktopWidth, int desktopHeight)
{
    WindowGeometry g;
    g.height = windowSizeBase(desktopWidth, desktopHeight);
    g.width = g.height * 846 / 646;
    g.x = (desktopWidth - g.width) / 2;
    g.y = (desktopHeight - g.height) / 2;
    return g;
}

// Scales a square element drawn for a 1920x1080 screen. On 1366x768 a design size of 43 gives 30
// both ways and is returned as it is. On 1920x1200 a design size of 30 gives 30 and 33, so the
// single factor below decides.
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
    // The floating-point root is a first guess that may land beside the right integer; the two
    // loops move it to the largest s within the bound. For 30 on 1920x1200 the root is that of
    // 1000, so s is 31.
    qint64 s = qint64(std::sqrt(double(target) / (1920.0 * 1080.0)));
    while (s > 0 && s * s * 1920 * 1080 > target)
        --s;
    while ((s + 1) * (s + 1) * 1920 * 1080 <= target)
        ++s;
    // Never larger than the window's own scale gives, so that it keeps to
    // its place in the layout (a wide screen has a window of normal size).
    const qint64 cap = qint64(designSize) * windowHeight / 646;
    // On 3440x1440 a design size of 30 gives s = 46, but the window is 864 high and the cap is 30
    // * 864 / 646 = 40, so 40 is used. The lower bound of 1 keeps the square from vanishing on a
    // tiny screen.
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
    // The order matters: initWidgets sizes the title bar buttons from height(), which initWindow
    // fixes, and it creates connectingDialog, which the connect below needs.
    initWindow();
    initWidgets();
    noticeBar = new NoticeBar(ui->centralwidget, ui->label_toast);
    // Queued: the dialog's own modal loop ends first.
    connect(connectingDialog, &ConnectingDialog::gaveUp, this, &Halvu_MainWindow::reconnectSeriesEnded,
            Qt::QueuedConnection);
    KeyboardNavigation::install();
    // A notice belongs to the page it was given on.
    connect(ui->stackedWidget, &QStackedWidget::currentChanged, noticeBar, &QWidget::hide);
    updateCastState();
    auto* notifier = new DesktopNotifier(this);
    notifier->setTray(trayIcon);
    noticeBar->setNotifier(notifier);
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
    // networkTimer, connectingDialog, passwordDialog, preview and noticeWidget were created with a
    // null parent, so Qt does not delete them along with the window; they have to be freed by
    // hand.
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
    // With the default connection type, an emit from the window's own thread runs checkState
    // before the emit returns, while an emit from another thread is queued and runs later in the
    // window's thread. Code that emits a status must therefore expect the page to have changed by
    // the next line.
    connect(this, SIGNAL(SignalNotifyStatus(int)), this, SLOT(checkState(int)));

    const QSize screen = primaryScreenSize();
    // The squares are scaled from the primary screen, whereas the window was sized from the whole
    // desktop. With several screens the two differ, which is why the window height is passed along
    // as the limit.
    initPinEdits(scaledSquare(screen.width(), screen.height(), 43, g.height));
    ui->pushButton_refresh->setFixedSize(scaledSquare(screen.width(), screen.height(), 30, g.height));
    ui->label_wifi_3->setFixedSize(scaledSquare(screen.width(), screen.height(), 28, g.height));

    ui->btn_min->setFocusPolicy(Qt::NoFocus);
    // The lists are not stops of their own: Tab goes to their rows' buttons.
    ui->listWidget_deviceList->setFocusPolicy(Qt::NoFocus);
    ui->listWidget_clientList->setFocusPolicy(Qt::NoFocus);
    initTrayIcon();

    ui->stackedWidget_mirrorBtns->setCurrentIndex(0);
    hideHostControls();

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
    // Here k is the pixel size at a window base of 646: a text of 22 stays at 22 for a base of 648
    // and becomes 1296 * 22 / 646 = 44 for a base of 1296. The weights follow QFont's scale, 50
    // for normal and 75 for bold.
    const Row rows[] = {
        {ui->label_disconnect_network, 22, 50}, {ui->label_Already_connect, 22, 50}, {ui->label_connect_msg, 22, 50},
        {ui->lineEdit_01, 22, 50}, {ui->lineEdit_02, 22, 50}, {ui->lineEdit_03, 22, 50},
        {ui->lineEdit_04, 22, 50}, {ui->lineEdit_05, 22, 50}, {ui->lineEdit_06, 22, 50},
        {ui->label_mirror, 20, 50},
        {ui->label_tip, 18, 50}, {ui->label_connect_device, 18, 50}, {ui->label_Already_connect_2, 18, 50},
        {ui->btn_disconnect, 16, 50}, {ui->lab_Title, 16, 50},
        {ui->btn_disconnect_small, 15, 50},
        {ui->label_connect_device_2, 14, 50}, {ui->label_castInfo, 14, 50},
        {ui->label_dek_2, 12, 75}, {ui->label_dek_3, 12, 75},
        {ui->label_dek_4, 12, 50}, {ui->label_connect_error, 12, 50},
    };
    for (const Row& r : rows)
        setWidgetPixelFont(r.widget, a * r.k / 646, r.weight);
    // These two texts keep 13 px at every window size, so they stay out of the table.
    setWidgetPixelFont(ui->label_source, 13, 50);
    setWidgetPixelFont(ui->btn_mirror_select_text, 13, 50);
}

void Halvu_MainWindow::initWidgets()
{
    initSourceMenu();
    passwordDialog = new PassWorddialog(nullptr);

    networkTimer = new QTimer(nullptr);
    connect(networkTimer, SIGNAL(timeout()), this, SLOT(checkNetwork()));
    // The first check comes three seconds after this and needs the event loop, so it cannot run in
    // the middle of the construction.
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

    // requestTimer limits the wait for an answer to this computer's own request, questionTimer the
    // time a dialog stays open. Each stops itself in its own timeout, so one start gives one
    // timeout instead of a repeating one.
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
    // Either timer closes whichever of these dialogs is open, so code that shows one only has to
    // start a timer. timeoutNotice is left out because the timeout of requestTimer is what calls
    // its setTimeOut; a hide from the same timeout would work against it.
    for (DialogMainControl* d : all) {
        if (d == &timeoutNotice)
            continue;
        connect(&requestTimer, SIGNAL(timeout()), d, SLOT(hide()));
        connect(&questionTimer, SIGNAL(timeout()), d, SLOT(hide()));
    }
    connect(&waitDialog, &DialogMainControl::ok, this, &Halvu_MainWindow::stopCastRequest);

    noticeWidget = new QWidgetMainControl(nullptr);
    noticeWidget->hideNotice();

    initSettingsMenu();
}

void Halvu_MainWindow::ensureDeviceName()
{
    if (!machineDisplayName().isEmpty())
        return;
    // Saved before the dialog opens, so that loadName has a name to offer. Cancel and the close
    // cross save nothing, and the host name then stays in force.
    saveDeviceName(QHostInfo::localHostName());
    changeNameDialog.loadName();
    changeNameDialog.setModal(true);
    // show() returns at once, unlike exec(): the construction goes on while the dialog is still
    // open, and nothing below may count on the user's answer.
    changeNameDialog.show();
    if (machineDisplayName().isEmpty())
        saveDeviceName(QHostInfo::localHostName());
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

// A client's request put to the host: the code it arrives as, the dialog
// that asks, and the text that names the client. Every answer goes back
// the same way (allowClientRequest, refuseClientRequest).
const Halvu_MainWindow::ClientQuestion* Halvu_MainWindow::clientQuestion(int status)
{
    using W = Halvu_MainWindow;
    using D = DialogMainControl;
    // The rows hold pointers to members, so one static table serves without naming a window, and
    // the returned row stays valid for the program's life. The two full-screen codes share a
    // dialog and differ only in the text they set. A new kind of request needs a row here, or
    // checkState ignores its code.
    static const ClientQuestion questions[] = {
        {ST_REQUEST_FULLSCREEN, &W::fullScreenRequestDialog, &D::setFullScreenRequest},
        {ST_REQUEST_CANCEL_FULLSCREEN, &W::fullScreenRequestDialog, &D::setCancelFullScreenRequest},
        {ST_REQUEST_FILE, &W::fileRequestDialog, &D::setFileRequest},
        {ST_REQUEST_PICTURE, &W::pictureRequestDialog, &D::setPictureRequest},
        {ST_REQUEST_MUSIC, &W::musicRequestDialog, &D::setMusicRequest},
        {ST_REQUEST_VIDEO, &W::videoRequestDialog, &D::setVideoRequest},
        {ST_REQUEST_REMOTE, &W::remoteRequestDialog, &D::setRemoteRequest},
        {ST_REQUEST_APK, &W::apkRequestDialog, &D::setApkRequest},
        {ST_REQUEST_CAMERA, &W::cameraRequestDialog, &D::setCameraRequest},
        {ST_REQUEST_CAST, &W::castRequestDialog, &D::setCastRequest},
        {ST_REQUEST_CONTROL, &W::controlRequestDialog, &D::setControlRequest},
        {ST_REQUEST_ANNOTATE, &W::annotateRequestDialog, &D::setAnnotateRequest},
        {ST_REQUEST_DOWNLOAD, &W::downloadRequestDialog, &D::setDownloadFileRequest},
    };
    for (const ClientQuestion& question : questions) {
        if (question.status == status)
            return &question;
    }
    return nullptr;
}

void Halvu_MainWindow::hideRequestDialogs()
{
    // Relies on the codes of all the questions lying between these two; a row whose code falls
    // outside would keep its dialog open. Codes in between that have no row come back null and are
    // skipped. A dialog that serves two codes is hidden twice, which does no harm.
    for (int status = ST_REQUEST_FULLSCREEN; status <= ST_REQUEST_DOWNLOAD; ++status) {
        if (const ClientQuestion* question = clientQuestion(status))
            (this->*(question->dialog)).hide();
    }
    requestTimer.stop();
}

// Finds the dialog that belongs to a status without showing it. The three dialogs that are not
// client questions are named here, the others come from the table, and a status without a dialog
// gives null, which the caller must test.
DialogMainControl* Halvu_MainWindow::requestDialog(int status)
{
    switch (status) {
    case ST_HOST_OFFERED: return &hostOfferDialog;
    case ST_CAST_INVITATION: return &invitationDialog;
    case ST_CAST_REFUSED: return &refusedNotice;
    default: break;
    }
    const ClientQuestion* question = clientQuestion(status);
    return question ? &(this->*(question->dialog)) : nullptr;
}

void Halvu_MainWindow::askClient(const ClientQuestion& question)
{
    DialogMainControl& dialog = this->*(question.dialog);
    (dialog.*(question.setText))(requestClientName);
    // show() does not wait for the answer, so the connections below are in place before a click
    // can be handled.
    dialog.show();
    dialog.raise();
    // One connection per answer, however often the question is put: an
    // answer must reach its slot once.
    connect(&dialog, &DialogMainControl::ok, this, &Halvu_MainWindow::allowClientRequest, Qt::UniqueConnection);
    connect(&dialog, &DialogMainControl::cancel, this, &Halvu_MainWindow::refuseClientRequest, Qt::UniqueConnection);
    // All the dialogs share these two timers, and each timer hides them all. A run left over from
    // an earlier request would close this question too soon, so both are stopped and the question
    // gets its full 11 seconds.
    requestTimer.stop();
    questionTimer.stop();
    questionTimer.start(11000);
}

QString Halvu_MainWindow::namedConnectFailure(CommandFailure why) const
{
    // The address stands in for a missing name. With neither known there is nothing to put into
    // the named texts, so the general text for the failure is used, and the plain connection error
    // if that is empty as well.
    const QString name = currentDevice.name.isEmpty() ? currentDevice.ip : displayName(currentDevice.name);
    if (name.isEmpty()) {
        const QString text = NoticeBar::connectFailureText(why);
        return text.isEmpty() ? tr("str_connect_error") : text;
    }
    // Only an answer that was too long or unreadable is blamed on the receiver's answer; the
    // remaining failures are reported as no answer.
    switch (why) {
    case CommandFailure::NoName:
        // This computer's name is at fault, not the receiver.
        return NoticeBar::connectFailureText(why);
    case CommandFailure::TooLong:
    case CommandFailure::Unreadable:
        return tr("err_bad_answer_named").arg(name);
    default:
        return tr("err_no_answer_named").arg(name);
    }
}

void Halvu_MainWindow::checkState(int status)
{
    // Whatever the status changed, the tray and the casting page follow.
    struct Refresh {
        Halvu_MainWindow* w;
        // Being a destructor, this also runs on the early returns below, and only after the case
        // has finished, so updateCastState sees the page and the dialogs as the status left them.
        ~Refresh() { w->updateCastState(); }
    } refresh{this};
    // The page as it was when the status arrived. Cases that switch pages go on comparing with
    // this old value, so calling currentPage() again further down would change what they do.
    const int page = currentPage();
    const bool onListOrPin = page == PAGE_DEVICE_LIST || page == PAGE_PIN;
    switch (status) {
    case ST_CONNECTED:
        // A connection result counts only while the user is on the list or the PIN page. One that
        // arrives after the window has moved on, say to the network-lost page, must not pull it
        // back.
        if (!onListOrPin)
            return;
        connectFromList = false;
        {
            // A receiver known only by its address shows that. A long name
            // is elided on screen; the tooltip holds all of it.
            const QString name = currentDevice.name.isEmpty() ? currentDevice.ip : displayName(currentDevice.name);
            for (QLabel* label : {ui->label_connect_device, ui->label_connect_device_2}) {
                // The text may take three fifths of the window: 508 px for a width of 848.
                const QString shown = label->fontMetrics().elidedText(name, Qt::ElideRight, width() * 3 / 5);
                label->setText(shown);
                label->setToolTip(shown == name ? QString() : name);
            }
        }
        ui->stackedWidget->setCurrentIndex(PAGE_ALREADY_CONNECTED);
        showSpinner(false);
        ui->label_connect_error->clear();
        ui->label_connect_msg->setText(tr("input ps to conncet"));
        resetPinEdits();
        // The confirmation page stays for half a second; then the slot sends ST_SHOW_CONTROLS,
        // which opens the page with the casting buttons.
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
            const CommandFailure failure = CommandFailure(connectFailure->exchange(0));
            // The exchange(0) above has read and cleared the stored reason in one step, so it is
            // told once and cannot be blamed for the next failed attempt.
            if (connectFromList && page == PAGE_PIN) {
                // Picked from the list and never asked for a PIN: the PIN
                // page has nothing to offer. Back to the list, with the
                // receiver named and what to check.
                connectFromList = false;
                ui->stackedWidget->setCurrentIndex(PAGE_DEVICE_LIST);
                // Undoes the hidePinEdits of ST_CONNECTING; without it the PIN page would open
                // without its edits the next time.
                showPinEdits();
                resetPinEdits();
                ui->label_connect_error->clear();
                // Must follow the page switch: currentChanged hides the notice bar, so a notice
                // shown earlier would vanish at once.
                noticeBar->showNotice(namedConnectFailure(failure));
                break;
            }
            const QString why = NoticeBar::connectFailureText(failure);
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
        // Remembered for ST_CONNECT_FAILED, which sees the PIN page in both cases. An attempt from
        // the list moves there with the edits hidden, and they appear only if the receiver asks
        // for a PIN. A retry from the PIN page sets this to false and merely disables the edits.
        connectFromList = page == PAGE_DEVICE_LIST;
        if (page == PAGE_DEVICE_LIST) {
            ui->stackedWidget->setCurrentIndex(PAGE_PIN);
            hidePinEdits();
        } else {
            disablePinEdits();
        }
        break;
    case ST_DISCONNECT:
        // No page test here: a disconnect is carried out from wherever it comes, and steps that
        // may have nothing to undo check for themselves, as with rtsp and messenger.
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
        hideHostControls();
        setPauseStyle();
        if (hasHostFeature(currentDevice.sn)) {
            // The feature word tells what the receiver can do, not that a link to it exists. The
            // link is started only at ST_SHOW_CONTROLS, and a disconnect can come before that, so
            // the pointer is tested.
            if (messenger)
                messenger->sendDisconnect();
            // Covers the client questions and stops requestTimer. The dialogs hidden below are not
            // in the question table and have to be named one by one.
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
        // The half-second timer set at ST_CONNECTED is not cancelled when the user disconnects or
        // the network drops meanwhile. This test discards its late status, which would otherwise
        // open the casting page without a connection.
        if (page != PAGE_ALREADY_CONNECTED)
            return;
        ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
        if (hasHostFeature(currentDevice.sn)) {
            startModeratorLink();
            // Only made visible here. Both buttons stay disabled from hideHostControls until
            // ST_HOST_GRANTED enables the panel button and ST_CAST_SHARED the other one.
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
        // A report that the network is back counts only if its loss was shown. The window then
        // returns to the list, not to the page it was on, because ST_NETWORK_LOST has stopped the
        // cast.
        if (page != PAGE_NETWORK_LOST)
            return;
        ui->stackedWidget->setCurrentIndex(PAGE_DEVICE_LIST);
        showSpinner(false);
        ui->label_connect_error->clear();
        ui->label_connect_msg->setText(tr("input ps to conncet"));
        resetPinEdits();
        break;
    case ST_PASSWORD_REQUIRED:
        // The receiver has asked for a PIN, so a failure from now on stays on the PIN page with
        // its error text instead of going back to the list.
        connectFromList = false;
        showSpinner(false);
        ui->label_connect_msg->setText(tr("input ps to conncet"));
        showPinEdits();
        resetPinEdits();
        break;
    case ST_HOST_GRANTED:
        ui->btn_controlPanel->setEnabled(true);
        ui->label_toast->show();
        // The label is the receiver of this timer, so the call is dropped if the label is gone by
        // then. If ST_HOST_REVOKED hides it sooner, the later hide changes nothing.
        QTimer::singleShot(3000, ui->label_toast, SLOT(hide()));
        break;
    case ST_HOST_REVOKED:
        ui->btn_controlPanel->setEnabled(false);
        ui->label_toast->hide();
        // The control panel is for the host only. Disabling its button does not close the panel if
        // it is open, so the page is switched as well.
        ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
        break;
    case ST_HOST_OFFERED:
        // Unlike the client questions, the offer has its answers connected once in initWidgets, to
        // transferHost and noTransferHost, so only the timers and the dialog are handled here.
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
        // An invitation is passed over while this computer is casting, and a repeated one leaves
        // the open dialog and its text as they are.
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
        // With a cast already running, the permission can only answer a full-screen request, so
        // closing its wait dialog is enough. Otherwise it answers the request to cast, and the
        // cast starts now.
        if (rtsp) {
            fullScreenWaitDialog.hide();
            return;
        }
        waitDialog.hide();
        castToReceiver();
        break;
    case ST_CAST_REFUSED:
        requestTimer.stop();
        questionTimer.stop();
        waitDialog.hide();
        refusedNotice.setRefused();
        refusedNotice.show();
        // Started after both timers were stopped, so the notice stays for its own 11 seconds and
        // no timeout of the answered request follows it.
        questionTimer.start(11000);
        if (rtsp)
            fullScreenWaitDialog.hide();
        break;
    case ST_HIDE_REQUESTS:
        hideRequestDialogs();
        break;
    default:
        // A status that is neither handled above nor in the question table is ignored, apart from
        // the refresh on the way out.
        if (const ClientQuestion* question = clientQuestion(status)) {
            QLOG_DEBUG() << "client request" << status << "put to the host";
            askClient(*question);
        }
        break;
    }
}

// ---------------------------------------------------------------------------
// Pages

// The host's controls: hidden and disabled until a receiver with a
// moderator service is connected and grants them.
void Halvu_MainWindow::hideHostControls()
{
    // Hiding alone would not do: ST_SHOW_CONTROLS shows the buttons without touching their enabled
    // state, and rights granted by the last receiver would carry over to the next.
    ui->btn_controlPanel->setEnabled(false);
    ui->btn_controlPanel->hide();
    ui->btn_exclusive->setEnabled(false);
    ui->btn_exclusive->hide();
    ui->label_toast->hide();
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

void Halvu_MainWindow::on_pushButton_panelReturn_clicked()
{
    ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
}

void Halvu_MainWindow::on_pushButton_panelReturn2_clicked()
{
    // Passes the click on, so both return buttons share one handler. click() does nothing while
    // the other button is disabled.
    ui->pushButton_panelReturn->click();
}

void Halvu_MainWindow::on_btn_controlPanel_clicked()
{
    // The button works as a switch between the casting page and the control panel, and on any
    // other page it does nothing. The message goes out only when the panel is opened, not when it
    // is closed.
    if (currentPage() == PAGE_CONTROL_PANEL) {
        ui->stackedWidget->setCurrentIndex(PAGE_CONNECTED);
    } else if (currentPage() == PAGE_CONNECTED) {
        ui->stackedWidget->setCurrentIndex(PAGE_CONTROL_PANEL);
        emit signalSendMessage(1, true);
    }
}
