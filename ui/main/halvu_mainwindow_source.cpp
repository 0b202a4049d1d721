// What the main window shares: the whole screen, an extended screen (a
// second or virtual monitor) or one application window, chosen from the
// share-source menu.
#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "capture/virtualmonitor.h"
#include "platform/virtualdisplay.h"
#include "platform/x11windows.h"
#include "ui/main/formfonts.h"
#include "ui/main/linkbridge.h"
#include "ui/main/ui_halvu_mainwindow.h"
#include "ui/windows/applistwidget.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QMenu>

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
    makeFramelessPopup(sourceMenu);
    setWidgetPixelFont(sourceMenu, 13, 50);
    sourceMenu->ensurePolished();
    sourceMenu->adjustSize();
}

// 0 the whole screen, 1 the extended screen, 2 one application window.
void Halvu_MainWindow::setScreenMode(int mode)
{
    struct Mode {
        const char* name;
        QAction* Halvu_MainWindow::*action;
    };
    static const Mode modes[] = {
        {QT_TR_NOOP("share screen"), &Halvu_MainWindow::actionShareScreen},
        {QT_TR_NOOP("share extend"), &Halvu_MainWindow::actionShareExtend},
        {QT_TR_NOOP("share appliction"), &Halvu_MainWindow::actionShareApp},
    };
    if (mode < 0 || mode > 2)
        return;
    saveExtendScreenEnable(mode == 1 ? 1 : 0);
    ui->btn_mirror_select_text->setText(tr(modes[mode].name));
    (this->*modes[mode].action)->setChecked(true);
    if (mode == 1)
        plugInVirtualMonitor();
    else if (platform::monitorCount() > 1)
        virtualMonitorPlugOut();
    if (mode == 2)
        showAppListWidget();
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
    setScreenMode(2);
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
