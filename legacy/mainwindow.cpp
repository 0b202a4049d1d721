/*
 * Runs the older frameless window, which mirrors to, previews on or opens a file on a receiver.
 * The page shown picks the target: page 0 (searching) and page 1 (the list) use the selected row,
 * page 2 the typed address. A non-null session means mirroring is on; startSessionTo() creates it,
 * stopMirroring() deletes it, and its status notices return to mirroringStatus(), which minimises
 * the window, restores it or reconnects. Discovery and pruning pause while a listed device is
 * mirrored, and lastStartTick keeps button presses and reconnects about a second away from the
 * last start.
 */
#include "legacy/mainwindow.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "app/startup.h"
#include "legacy/authdialog.h"
#include "legacy/fileopen.h"
#include "legacy/legacycommands.h"
#include "legacy/legacysettings.h"
#include "legacy/passworddialog.h"
#include "legacy/ui_mainwindow.h"
#include "link/desktop_mdns.h"
#include "link/desktop_rtsp.h"
#include "link/mirrorstatemanager.h"
#include "platform/clock.h"
#include "ui/main/connectingdialog.h"
#include "ui/main/messagebox.h"
#include "ui/windows/desktop_preview.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
}

// A quarter of the screen width, at least 400, in the ratio 5 to 4: 1920 gives 480 x 384, while
// 1366 gives 341 and so 400 x 320.
QSize MainWindow::sizeForScreenWidth(int width)
{
    int w = width / 4;
    if (w < 400)
        w = 400;
    return QSize(w, w * 4 / 5);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    ui->stackedWidget_2->setCurrentIndex(0);
    ui->openFileButton->hide();
    ui->label_title->setText(tr("Trelvo"));
    // Set before the connect below. The slot flips the stored value whatever the box shows, so a
    // signal sent while loading would invert the setting.
    ui->cbvoice->setChecked(readSoundEnable() == 1);
    connect(ui->cbvoice, &QCheckBox::stateChanged, this, &MainWindow::onSoundEnable);
    ui->widget_title->setStyleSheet(QStringLiteral("#widget_title{background:#1882DD;}"));

    // Created without a parent, like the dialogs further down, so the destructor has to delete it.
    preview = new desktop_preview(nullptr);
    // The preview hides this window while it runs and shows it again after.
    preview->setMainWindow(this);
    QTimer::singleShot(5000, this, &MainWindow::OncheckDevicesEvent);
    startDiscovery();

    trayMenu = new QMenu(this);
    ratioAction = new QAction(tr("str_ratio"), this);
    ratioAction->setCheckable(true);
    ratioAction->setChecked(readAspectRatio() == 1);
    // triggered, unlike toggled, is not emitted by setChecked(), so loading the state does not
    // flip the setting.
    connect(ratioAction, &QAction::triggered, this, &MainWindow::changeAspectRadio);
    openAction = new QAction(tr("str_open"), this);
    connect(openAction, &QAction::triggered, this, &QWidget::showNormal);
    aboutAction = new QAction(tr("str_about"), this);
    connect(aboutAction, &QAction::triggered, this, &MainWindow::showAbout);
    exitAction = new QAction(tr("str_exit"), this);
    connect(exitAction, &QAction::triggered, qApp, &QCoreApplication::quit);
    trayMenu->addAction(ratioAction);
    trayMenu->addSeparator();
    trayMenu->addAction(openAction);
    trayMenu->addSeparator();
    trayMenu->addAction(aboutAction);
    trayMenu->addSeparator();
    trayMenu->addAction(exitAction);
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setToolTip(tr("Trelvo"));
    trayIcon->setIcon(QIcon(QStringLiteral(":/res/res/icon.png")));
    trayIcon->setVisible(true);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::systemTrayIconActivated);

    reconnectDialog = new ConnectingDialog(nullptr);
    passwordDialog = new PassWorddialog(nullptr);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the width counts as 0, which gives the smallest size.
    setFixedSize(sizeForScreenWidth(screen ? screen->geometry().width() : 0));
    ui->label_icon->setStyleSheet(QStringLiteral("image: url(:/res/res/icon.png);padding: 4px;"));

    webServer.start(8989);
    // Shared by the greeting, the farewell and the file command.
    commandSocket = new QTcpSocket;
    registerSessionNotifications();
    ui->btn_preview->show();
    ui->btn_switch->show();
    setAudioFlag(true);
    authDialog = new AuthDialog(nullptr);
}

// The session and discovery go first, because their signals lead to handlers that use the dialogs,
// the timer and ui, all deleted further down.
MainWindow::~MainWindow()
{
    restoreDefaultOutput();
    if (session) {
        session->stopRTSP();
        delete session;
        session = nullptr;
    }
    if (discovery) {
        discovery->stopDiscovery();
        delete discovery;
    }
    delete stateListener;
    delete commandSocket;
    delete reconnectDialog;
    delete passwordDialog;
    delete authDialog;
    delete preview;
    delete pruneTimer;
    delete ui;
}

bool MainWindow::addressPageShown() const
{
    return ui->stackedWidget_2->currentIndex() == 2;
}

QString MainWindow::statusText(const QString& name) const
{
    // The name comes from the network: escaped, since the line is rich text.
    return tr("str_device_connected: %1")
        .arg(QStringLiteral("<b><font color='black'><font size=3>") + name.toHtmlEscaped() +
             QStringLiteral("</font></font></b>"));
}

void MainWindow::startDiscovery()
{
    discovery = new desktop_mdns;
    connect(discovery, &desktop_mdns::notifyResults, this, &MainWindow::notifyResults);
    discovery->startDiscovery();
    // Has no parent; the destructor deletes it.
    pruneTimer = new QTimer;
    connect(pruneTimer, &QTimer::timeout, this, &MainWindow::setReCheck);
    pruneTimer->start(pruneInterval);
}

// Keeps discovery and pruning in step. Resuming starts a full prune interval afresh.
void MainWindow::pauseDiscovery(bool paused)
{
    if (discovery)
        discovery->setPaused(paused);
    if (paused)
        pruneTimer->stop();
    else
        pruneTimer->start(pruneInterval);
}

// Takes ownership of the list behind the pointer and deletes it, so no second slot may be
// connected to this signal. Devices are added even while the address page is shown; only the page
// change is held back then.
void MainWindow::notifyResults(void* data)
{
    auto* list = static_cast<QList<desktop_device>*>(data);
    if (!list)
        return;
    if (!list->isEmpty() && !addressPageShown()) {
        ui->stackedWidget_2->setCurrentIndex(1);
    } else if (!addressPageShown()) {
        ui->label_tip->setText(QString());
        ui->label_status->setText(tr("str_searching_device"));
        ui->stackedWidget_2->setCurrentIndex(0);
    }
    ui->tableView->addDevices(list);
    delete list;
}

// Reached five seconds after the start and after a pruning pass, so the search page returns once
// the table has run empty.
void MainWindow::OncheckDevicesEvent()
{
    if (!ui->tableView->hasDevices() && !addressPageShown()) {
        ui->label_status->setText(tr("str_searching_device"));
        ui->stackedWidget_2->setCurrentIndex(0);
    }
}

// With exactly one device mirroring starts as if the button had been pressed; with none it looks
// again in two seconds. Two or more rows end the polling and leave the choice to the user.
void MainWindow::OncheckAutoConnectEvent()
{
    const int rows = ui->tableView->deviceCount();
    if (rows == 1 && !session && !addressPageShown())
        on_mirrorButton_clicked();
    else if (rows == 0)
        QTimer::singleShot(2000, this, &MainWindow::OncheckAutoConnectEvent);
}

void MainWindow::on_btn_min_clicked()
{
    showMinimized();
}

void MainWindow::on_btn_close_clicked()
{
    QCoreApplication::exit(0);
}

void MainWindow::showAbout()
{
    messageBox box(nullptr);
    box.setVersionText();
    box.exec();
}

void MainWindow::setReCheck()
{
    // Rows stay as they are during a session, since discovery may be paused and could not renew
    // them.
    if (session)
        return;
    ui->tableView->pruneDevices();
    OncheckDevicesEvent();
}

void MainWindow::on_btn_switch_clicked()
{
    // The session must end before the page changes: stopMirroring() reads the current page to
    // decide whether discovery resumes.
    if (session) {
        ui->label_tip->setText(tr("str_select_device_tip"));
        ui->mirrorButton->setEnabled(false);
        stopMirroring();
        ui->mirrorButton->setEnabled(true);
        ui->mirrorButton->setText(tr("str_mirror"));
    }
    if (addressPageShown()) {
        ui->label_tip->setText(tr("str_select_device_tip"));
        ui->btn_switch->setText(tr("str_switch"));
        pauseDiscovery(false);
        // Goes back to the search page; the next results that are not empty bring up the list.
        ui->stackedWidget_2->setCurrentIndex(0);
        return;
    }
    ui->label_tip->setText(QString());
    ui->btn_switch->setText(tr("back"));
    pauseDiscovery(true);
    ui->stackedWidget_2->setCurrentIndex(2);
    ui->frame_ip->clear();
}

void MainWindow::systemTrayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger) {
        if (isHidden())
            showNormal();
        else
            hide();
    } else if (reason == QSystemTrayIcon::DoubleClick) {
        // A double click only shows the window, so it does not hide one that is already open.
        if (isHidden())
            showNormal();
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    // Distance from the window's corner to the pointer. With the window at (100,50) and a press at
    // (130,60) it is (30,10), so a pointer at (200,100) puts the window at (170,90).
    dragOffset = event->globalPos() - pos();
    event->accept();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - dragOffset);
        event->accept();
    }
}

void MainWindow::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

// Change events end here; QMainWindow's own handling is not run.
void MainWindow::changeEvent(QEvent*) {}

// ---- port 8121 --------------------------------------------------------------

void MainWindow::sayHello(desktop_device* device)
{
    if (device)
        LegacyCommands::sayHello(commandSocket, device->ip, QHostInfo::localHostName());
}

void MainWindow::sayByeBye(desktop_device* device)
{
    if (device)
        LegacyCommands::sayByeBye(commandSocket, device->ip, QHostInfo::localHostName());
}

bool MainWindow::isEnableAllowCastFeature(QString sn)
{
    return LegacyCommands::isEnableAllowCastFeature(sn);
}

bool MainWindow::isIPEnableAllowCastFeature(QString ip)
{
    return LegacyCommands::isIPEnableAllowCastFeature(ip);
}

// ---- settings ---------------------------------------------------------------

void MainWindow::onSoundEnable()
{
    toggleSoundEnable();
}

void MainWindow::changeAspectRadio()
{
    toggleAspectRatio();
}

// ---- file opening -----------------------------------------------------------

void MainWindow::on_openFileButton_clicked()
{
    desktop_device device;
    if (!ui->tableView->currentDevice(&device))
        return;
    // No pruning while the dialogs are open: sendOpenFile() reads the selected row again and must
    // find the same device. The ways out below start the timer again.
    pruneTimer->stop();
    if (!passwordDialog->showForDevice(&device)) {
        pruneTimer->start(pruneInterval);
        return;
    }
    const QUrl url = QFileDialog::getOpenFileUrl(
        this, tr("openfile"), QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)),
        openFileFilter());
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix();
    // A cancelled dialog gives an empty path and so no suffix, and nothing is sent. "Clip.MP4" is
    // looked up as "mp4".
    if (!suffix.isEmpty())
        sendOpenFile(path, mimeTypeForSuffix(suffix.toLower()));
    pruneTimer->stop();
    pruneTimer->start(pruneInterval);
}

bool MainWindow::sendOpenFile(const QString& localPath, const QString& mimeType)
{
    desktop_device device;
    if (!ui->tableView->currentDevice(&device))
        return false;
    // Only this receiver may fetch only this file.
    if (!webServer.isRunning() || !webServer.announce(localPath, device.ip))
        return false;
    // Comes after announce(), because the receiver may ask the web server for the file as soon as
    // it has the command.
    if (!FileOpenCommand::send(commandSocket, device.ip, LegacyCommands::port, webServer.port(), localPath,
                               mimeType)) {
        debugTrace("connect failed");
        return false;
    }
    debugTrace("connect success");
    // Tells the waiting loop in mirroringStatus() not to reconnect if the running session now
    // breaks off.
    if (stateListener)
        stateListener->isReconnect = 0;
    return true;
}

// ---- mirroring --------------------------------------------------------------

void MainWindow::on_mirrorButton_clicked()
{
    if (addressPageShown()) {
        mirrorTypedIp();
        return;
    }
    desktop_device device;
    if (!ui->tableView->currentDevice(&device)) {
        showMessageBox(tr("str_seleted_device"));
        return;
    }
    // Ignores presses up to 1000 ms after the last start, for stopping as well as starting: after
    // a start at 5000, a press at 6000 is dropped and one at 6001 counts. The unsigned difference
    // also holds when the counter wraps.
    if (quint32(platform::tickCount() - lastStartTick) <= 1000)
        return;
    if (session) {
        userStop(false);
        return;
    }
    // A copy, so that reconnectDevice() still has its target when the row is gone or another one
    // is selected.
    selectedDevice = device;
    hasSelectedDevice = true;
    // Stopped while the dialogs are open. A refusal starts it again; on success it stays off until
    // stopMirroring().
    pruneTimer->stop();
    if (!passwordDialog->showForDevice(&selectedDevice)) {
        pruneTimer->start(pruneInterval);
        return;
    }
    // For a listed device the sn text holds the feature digits, so no network query is needed
    // here.
    if (isEnableAllowCastFeature(selectedDevice.sn)) {
        // Centres the dialog on this window: at x 100, with widths 480 and 300, it is placed at x
        // 190.
        authDialog->move(x() + (width() - authDialog->width()) / 2, y() + (height() - authDialog->height()) / 2);
        if (!authDialog->acquireScreen(selectedDevice.ip)) {
            pruneTimer->start(pruneInterval);
            return;
        }
    }
    ui->label_tip->setText(statusText(selectedDevice.name));
    ui->mirrorButton->setText(tr("str_stopmirror"));
    ui->mirrorButton->setEnabled(false);
    startMirroringToDevice(selectedDevice);
    ui->mirrorButton->setEnabled(true);
    // Taken after the start has returned, so a slow start does not use up the one-second pause.
    lastStartTick = platform::tickCount();
}

void MainWindow::mirrorTypedIp()
{
    const QString ip = ui->frame_ip->text();
    if (ip == QLatin1String("NULL")) {
        showMessageBox(tr("str_the ip is Emtry"));
        return;
    }
    if (quint32(platform::tickCount() - lastStartTick) <= 1000)
        return;
    if (session) {
        userStop(true);
        return;
    }
    // Both -1 (no connection) and 1 (a password is wanted) end here; the password dialog is used
    // only for listed devices.
    if (LegacyCommands::queryPasswordConfig(ip) != 0)
        return;
    if (isIPEnableAllowCastFeature(ip)) {
        authDialog->move(x() + (width() - authDialog->width()) / 2, y() + (height() - authDialog->height()) / 2);
        if (!authDialog->acquireScreen(ip)) {
            pruneTimer->start(pruneInterval);
            return;
        }
    }
    // Kept apart from the field, so a reconnect goes to the address that was started even if the
    // field has been edited since.
    typedIp = ip;
    ui->label_tip->setText(statusText(ip));
    ui->mirrorButton->setText(tr("str_stopmirror"));
    ui->mirrorButton->setEnabled(false);
    startMirroringToIp();
    ui->mirrorButton->setEnabled(true);
    lastStartTick = platform::tickCount();
}

// addressPage only picks the tip text. Clearing lastStartTick lets the user start again without
// waiting out the second.
void MainWindow::userStop(bool addressPage)
{
    ui->label_tip->setText(addressPage ? QString() : tr("str_select_device_tip"));
    ui->mirrorButton->setEnabled(false);
    stopMirroring();
    ui->mirrorButton->setEnabled(true);
    ui->mirrorButton->setText(tr("str_mirror"));
    lastStartTick = 0;
    authDialog->stopAuthThread();
}

// Call only with session null, since the pointer is overwritten; the start and reconnect paths
// test it first. The state listener belongs to one address and is replaced here, not in
// stopMirroring(), because its flag is still read after the session has ended.
void MainWindow::startSessionTo(const QString& ip)
{
    delete stateListener;
    stateListener = new MirrorStateManager(ip);
    session = new desktop_rtsp(ip.toLatin1().constData());
    // Connected before startRTSP(), so that a notice sent during the start is not lost.
    connect(session, &desktop_rtsp::notifyStatus, this, &MainWindow::mirroringStatus);
    session->startRTSP();
    // A relative name, so the file is looked for in the working directory. A value other than 0
    // shows the session's log text in the title.
    QSettings ini(QStringLiteral("Trelvo.ini"), QSettings::IniFormat);
    if (ini.value(QStringLiteral("/Video/showfps"), 0).toInt() != 0)
        connect(session, &desktop_rtsp::notifyFPS, this, &MainWindow::mirrorDebugLog);
}

void MainWindow::startMirroringToDevice(const desktop_device& device)
{
    pauseDiscovery(true);
    startSessionTo(device.ip);
}

void MainWindow::startMirroringToIp()
{
    if (!typedIp.isEmpty())
        startSessionTo(typedIp);
}

// On the address page discovery stays paused, and on_btn_switch_clicked() resumes it on the way
// back. Without a session only that resuming takes place.
void MainWindow::stopMirroring()
{
    if (!addressPageShown())
        pauseDiscovery(false);
    if (session) {
        session->stopRTSP();
        delete session;
        session = nullptr;
    }
}

void MainWindow::mirrorDebugLog(QString* log)
{
    // The text is only read; unlike the list in notifyResults(), it is not deleted here.
    if (log)
        ui->label_title->setText(QStringLiteral("Trelvo: ") + *log);
}

void MainWindow::mirroringStatus(int status)
{
    // Status 0 means mirroring runs: the window gets out of the way and a later break may lead to
    // a reconnect. Any other value ends the session.
    if (status == 0) {
        showMinimized();
        reconnectDialog->stopReconnecting();
        if (stateListener)
            stateListener->isReconnect = 1;
        return;
    }
    showNormal();
    ui->label_tip->setText(tr("str_select_device_tip"));
    ui->mirrorButton->setEnabled(false);
    // Has to come before the reconnecting below, because reconnectDevice() does nothing while
    // session is set.
    stopMirroring();
    ui->mirrorButton->setEnabled(true);
    ui->mirrorButton->setText(tr("str_mirror"));
    authDialog->stopAuthThread();
    // This status alone begins a series of reconnects; the other errors only carry on one already
    // begun.
    if (status == 259) {
        debugTrace("STATUS_ERROR_STREAM_H264");
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1000) {
            // Events are handled during this second so that other handlers can clear isReconnect
            // or start a session. A cleared flag gives up the reconnect.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!stateListener || stateListener->isReconnect == 0) {
                QLOG_ERROR() << " is disconnected by user cutoff";
                reconnectDialog->stopReconnecting();
                return;
            }
            QThread::msleep(10);
        }
        debugTrace("isReconnect is true");
        // Set before the attempt, so that a failure reported later is seen as part of the series
        // and leads to the next try.
        reconnectDialog->setReconnecting(true);
        reconnectDevice();
        reconnectDialog->nextAttempt();
        return;
    }
    if (reconnectDialog->isReconnecting()) {
        reconnectDialog->nextAttempt();
        // Asked again because nextAttempt() may have ended the series.
        if (reconnectDialog->isReconnecting())
            reconnectDevice();
    }
}

// Starts again to the last target: the typed address on the address page, otherwise the saved copy
// of the device. The password and screen dialogs are not shown again.
void MainWindow::reconnectDevice()
{
    if (!hasSelectedDevice && !addressPageShown()) {
        showMessageBox(tr("str_seleted_device"));
        return;
    }
    // At most about one second of waiting.
    for (int i = 0; i < 12 && quint32(platform::tickCount() - lastStartTick) <= 1000; ++i)
        QThread::msleep(100);
    // A session may have been started while mirroringStatus() was handling events; a second one
    // would overwrite its pointer.
    if (session)
        return;
    debugTrace("reconnect the device 2");
    ui->mirrorButton->setText(tr("str_stopmirror"));
    ui->mirrorButton->setEnabled(false);
    if (addressPageShown()) {
        startMirroringToIp();
    } else {
        ui->label_tip->setText(statusText(selectedDevice.name));
        startMirroringToDevice(selectedDevice);
    }
    ui->mirrorButton->setEnabled(true);
    lastStartTick = platform::tickCount();
    debugTrace("reconnect the device 3");
}

// ---- preview ----------------------------------------------------------------

void MainWindow::on_btn_preview_clicked()
{
    if (addressPageShown()) {
        previewTypedIp();
        return;
    }
    desktop_device device;
    if (!ui->tableView->currentDevice(&device)) {
        showMessageBox(tr("str_seleted_device"));
        return;
    }
    // Asked before the running state is looked at, so stopping a preview passes the password
    // dialog too.
    if (!passwordDialog->showForDevice(&device))
        return;
    if (preview->isPreviewRunning())
        preview->stopPreview();
    else
        preview->startPreview(device.ip, 0);
}

void MainWindow::previewTypedIp()
{
    const QString ip = ui->frame_ip->text();
    if (ip == QLatin1String("NULL")) {
        showMessageBox(tr("str_the ip is Emtry"));
        return;
    }
    // The same rule as in mirrorTypedIp(): no connection or a wanted password ends it, even when a
    // preview is running.
    if (LegacyCommands::queryPasswordConfig(ip) != 0)
        return;
    if (preview->isPreviewRunning())
        preview->stopPreview();
    else
        preview->startPreview(ip, 0);
}

// ---- sleep and lock ---------------------------------------------------------

void MainWindow::registerSessionNotifications()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    // Without a system bus the window works on, but mirroring is not stopped on sleep or lock.
    if (!bus.isConnected()) {
        QLOG_DEBUG() << "no system bus: sleep and lock notices are not seen";
        return;
    }
    // These connections go by signature text, so renaming a slot or changing its parameters breaks
    // them without a compile error.
    bus.connect(kLogin1, QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
                QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
    // Every session's Lock: the one this program runs in is among them.
    bus.connect(kLogin1, QString(), QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("Lock"), this,
                SLOT(onSessionLock()));
}

void MainWindow::onPrepareForSleep(bool sleeping)
{
    // logind sends true before sleep and false after waking. Nothing is restarted on waking.
    if (sleeping)
        stopForSleepOrLock();
}

void MainWindow::onSessionLock()
{
    stopForSleepOrLock();
}

// Ends the session as a user's stop does but leaves lastStartTick alone, so the one-second pause
// after a start still holds.
void MainWindow::stopForSleepOrLock()
{
    if (!session)
        return;
    ui->label_tip->setText(tr("str_select_device_tip"));
    stopMirroring();
    ui->mirrorButton->setText(tr("str_mirror"));
    authDialog->stopAuthThread();
}
