// The main window's tray icon and its menu, the settings menu, and the
// window's own frame: title-bar buttons, dragging, the shadow margin,
// closing and exiting.
#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "ui/main/messagebox.h"
#include "ui/main/ui_halvu_mainwindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QMouseEvent>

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

void Halvu_MainWindow::initSettingsMenu()
{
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
