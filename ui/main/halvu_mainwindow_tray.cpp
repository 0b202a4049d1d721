// The main window's tray icon and its menu, the settings menu, and the
// window's own frame: title-bar buttons, dragging, the shadow margin,
// closing and exiting.
#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "link/desktop_rtsp.h"
#include "link/receiver_list.h"
#include "platform/x11windows.h"
#include "ui/main/messagebox.h"
#include "ui/main/notice_bar.h"
#include "ui/main/ui_halvu_mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {
QString receiverShownName(const desktop_device& d)
{
    return d.name.isEmpty() ? d.ip : displayName(d.name);
}
}  // namespace

// The window's menus: no frame and no system shadow, on a translucent
// background so that only their styled panel shows.
void Halvu_MainWindow::makeFramelessPopup(QMenu* menu)
{
    menu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    menu->setAttribute(Qt::WA_TranslucentBackground);
    menu->setWindowFlags(menu->windowFlags() | Qt::NoDropShadowWindowHint);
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
    makeFramelessPopup(trayMenu);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setToolTip(tr("Halvu") + QLatin1Char('\n') + tr("tray_idle"));
    trayIcon->setIcon(QIcon(QStringLiteral(":/res/res/icon.png")));
    trayIcon->setVisible(true);
    connect(trayIcon, SIGNAL(activated(QSystemTrayIcon::ActivationReason)), this,
            SLOT(systemTrayIconActivated(QSystemTrayIcon::ActivationReason)));
}

void Halvu_MainWindow::initSettingsMenu()
{
    ui->pushButton_setting->setVisible(true);
    actionDeviceName = new QAction(tr("str_device_name"), this);
    connect(actionDeviceName, SIGNAL(triggered()), this, SLOT(showChangeNameDialog()));
    settingsMenu = new QMenu(this);
    settingsMenu->addAction(actionDeviceName);
    settingsMenu->addSeparator();
    settingsMenu->addAction(actionAbout);
    makeFramelessPopup(settingsMenu);
    // Built now so that its size is known when it is first placed; not shown
    // at start-up, which would leave a stray popup over the desktop.
    settingsMenu->ensurePolished();
    settingsMenu->adjustSize();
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
    // The cross only puts the window away; a cast goes on. Without a tray
    // to come back from, away means the task bar.
    if (hasSystemTray())
        hide();
    else
        showMinimized();
}

void Halvu_MainWindow::on_btn_min_clicked()
{
    showMinimized();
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
    // A minimised window is "visible" too: only a window the user sees
    // goes away on a click; any other comes back.
    const bool seen = isVisible() && !isMinimized();
    if (reason == QSystemTrayIcon::Trigger) {
        if (seen) {
            hide();
        } else {
            showNormal();
            raise();
            activateWindow();
        }
    } else if (reason == QSystemTrayIcon::DoubleClick && !seen) {
        showNormal();
        raise();
        activateWindow();
    }
}

bool Halvu_MainWindow::hasSystemTray() const
{
    return trayAssumed >= 0 ? trayAssumed == 1 : QSystemTrayIcon::isSystemTrayAvailable();
}

void Halvu_MainWindow::closeEvent(QCloseEvent* event)
{
    debugTrace("close_event");
    if (rtsp)
        stopMirroring();
    if (appWindowMode)
        leaveApplicationMode();
    switchExtendScreenOff();
    if (!hasSystemTray()) {
        // Nowhere to live on in: a hidden window could never be reached
        // again, so it goes to the task bar instead.
        event->ignore();
        showMinimized();
        return;
    }
    // The window hides; the program goes on in the tray.
    event->accept();
}

void Halvu_MainWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // A notice over the window goes first.
        if (noticeBar && noticeBar->isVisible()) {
            noticeBar->hide();
            event->accept();
            return;
        }
        switch (currentPage()) {
        case PAGE_PIN:
            // Not while a check runs: its answer would arrive on the list.
            if (!pinCheckRunning) {
                on_pushButton_return_clicked();
                event->accept();
                return;
            }
            break;
        case PAGE_CONTROL_PANEL:
            on_pushButton_panelReturn_clicked();
            event->accept();
            return;
        default:
            break;
        }
    }
    QMainWindow::keyPressEvent(event);
}

bool Halvu_MainWindow::focusNextPrevChild(bool next)
{
    // The form's own chain runs through every page of the stack and the
    // receiver rows join it at its end; what the user sees is the order
    // that counts: top to bottom, and left to right within a row.
    struct Stop {
        QWidget* w;
        QPoint centre;
    };
    QList<Stop> stops;
    for (QWidget* w : findChildren<QWidget*>()) {
        if (w->window() != this || !w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
            w->focusProxy())
            continue;
        stops.append({w, w->mapTo(this, w->rect().center())});
    }
    if (stops.isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.centre.y() < b.centre.y(); });
    // Rows: centres within a few pixels of the row's first one.
    QList<Stop> ordered;
    for (int i = 0; i < stops.size();) {
        int j = i + 1;
        while (j < stops.size() && stops.at(j).centre.y() - stops.at(i).centre.y() <= 8)
            ++j;
        QList<Stop> row = stops.mid(i, j - i);
        std::sort(row.begin(), row.end(), [](const Stop& a, const Stop& b) { return a.centre.x() < b.centre.x(); });
        ordered += row;
        i = j;
    }
    int at = -1;
    for (int i = 0; i < ordered.size(); ++i)
        if (ordered.at(i).w == focusWidget())
            at = i;
    const int n = ordered.size();
    const int to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : n - 1)) % n;
    ordered.at(to).w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// ---------------------------------------------------------------------------
// What the program is doing, where the user looks for it

Halvu_MainWindow::CastState Halvu_MainWindow::castState() const
{
    if (rtsp && sessionRunning.isValid())
        return CastState::Casting;
    const int page = currentPage();
    if (page == PAGE_ALREADY_CONNECTED || page == PAGE_CONNECTED || page == PAGE_CONTROL_PANEL)
        return CastState::Connected;
    return CastState::Idle;
}

QString Halvu_MainWindow::castDescription() const
{
    const QString receiver = receiverShownName(currentDevice);
    if (appWindowMode) {
        QString title = chosenWindow ? platform::windowTitle(platform::WindowId(chosenWindow)) : QString();
        title = displayName(title);
        if (!title.isEmpty())
            return tr("cast_window").arg(title, receiver);
    }
    if (readExtendScreenEnable())
        return tr("cast_extended").arg(receiver);
    return tr("cast_whole_screen").arg(receiver);
}

void Halvu_MainWindow::updateCastState()
{
    const CastState state = castState();
    const QString receiver = receiverShownName(currentDevice);
    QString line;
    switch (state) {
    case CastState::Casting:
        line = rtsp && rtsp->isMirrorPaused() ? tr("tray_paused").arg(receiver) : tr("tray_casting").arg(receiver);
        break;
    case CastState::Connected:
        line = tr("tray_connected").arg(receiver);
        break;
    case CastState::Idle:
        line = tr("tray_idle");
        break;
    }
    const QString tip = tr("Halvu") + QLatin1Char('\n') + line;
    if (trayIcon && (tip != shownTrayTip || state != shownCastState)) {
        trayIcon->setToolTip(tip);
        trayIcon->setIcon(QIcon(state == CastState::Casting ? QStringLiteral(":/res/res/icon_casting.png")
                                                             : QStringLiteral(":/res/res/icon.png")));
    }
    shownTrayTip = tip;
    shownCastState = state;
    // The casting page says what goes where.
    ui->label_castInfo->setText(rtsp ? castDescription() : QString());
    ui->pushButton_mirrorSwitch->setToolTip(rtsp && rtsp->isMirrorPaused() ? tr("tip_resume") : tr("tip_pause"));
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
