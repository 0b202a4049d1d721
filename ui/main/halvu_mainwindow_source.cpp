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

// Builds the menu and its three actions once. The group is exclusive, so checking one action
// unchecks the others; setScreenMode() relies on that and only ever checks. The window owns the
// group and the menu, and the group owns the actions.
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
    // Decided when the menu is built: the entry shows only if there is a second monitor or a
    // driver that can supply one.
    actionShareExtend->setVisible(isExtendScreenSupported());
    sourceMenu = new QMenu(this);
    sourceMenu->setObjectName(QStringLiteral("MirrorContent"));
    sourceMenu->addAction(actionShareScreen);
    sourceMenu->addAction(actionShareExtend);
    sourceMenu->addAction(actionShareApp);
    // triggered() comes from the user's choice and not from setChecked(), so the slots can check
    // their action without being called again.
    connect(actionShareScreen, SIGNAL(triggered()), this, SLOT(setMirrorScreen()));
    connect(actionShareExtend, SIGNAL(triggered()), this, SLOT(setExtendScreen()));
    connect(actionShareApp, SIGNAL(triggered()), this, SLOT(setAppScreen()));
    sourceMenu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    sourceMenu->setAttribute(Qt::WA_TranslucentBackground);
    sourceMenu->setWindowFlags(sourceMenu->windowFlags() | Qt::NoDropShadowWindowHint);
    setWidgetPixelFont(sourceMenu, 13, 50);
    // The style is applied first, so that adjustSize() measures the menu as it will be drawn.
    sourceMenu->ensurePolished();
    sourceMenu->adjustSize();
}

// Makes the saved setting, the button text, the checked action and the virtual monitor agree with
// the mode: 0 the whole screen, 1 an extended screen, 2 an application window. Other values change
// nothing.
void Halvu_MainWindow::setScreenMode(int mode)
{
    switch (mode) {
    case 0:
        saveExtendScreenEnable(0);
        ui->btn_mirror_select_text->setText(tr("share screen"));
        actionShareScreen->setChecked(true);
        // With a single monitor there is no virtual one to remove, so the call is left out.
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
        // Opens the chooser only. appWindowMode is set later, when getLastChoseWnd() receives a
        // window.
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
    // The driver is asked only if there is no second monitor.
    return platform::monitorCount() > 1 || platform::virtualDisplayDriver().available();
}

void Halvu_MainWindow::on_btn_mirror_select_clicked()
{
    sourceMenu->adjustSize();
    // Lines up the right edges, 3 pixels below the button. A button 200 wide with a menu 260 wide
    // gives x = -60, so the menu reaches out to the left. The point is relative to the button and
    // has to be mapped to the screen before the move.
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

// Takes the same steps as setScreenMode(2), written out here, so a change to one belongs in the
// other as well.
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
    // Made at first use and kept. The connections are made along with it, so reopening the chooser
    // does not double them. It has no parent and is therefore a window of its own.
    if (!appListWidget) {
        appListWidget = new ApplistWidget(nullptr);
        connect(appListWidget, &ApplistWidget::sendMainWindChosedWnd, this, &Halvu_MainWindow::getLastChoseWnd);
        connect(appListWidget, &ApplistWidget::sendMainWindClose, this, &Halvu_MainWindow::MainWndCloseSlot);
    }
    auto* group = new QButtonGroup(this);
    // Worked out at every opening, since the main window may have moved or changed size in
    // between.
    appListWidget->move(x() + (width() - appListWidget->width()) / 2, y() + (height() - appListWidget->height()) / 2);
    appListWidget->refreshChooser(group, chosenWindow);
    appListWidget->show();
}

// A real window switches to application mode. 0 means that none was chosen and is treated like
// closing the chooser.
void Halvu_MainWindow::getLastChoseWnd(WId window)
{
    if (window) {
        appWindowMode = true;
        chosenWindow = window;
        return;
    }
    MainWndCloseSlot(window);
}

// Closing the chooser also gives up a window chosen earlier and returns to sharing the whole
// screen. The window passed in is not used.
void Halvu_MainWindow::MainWndCloseSlot(WId)
{
    appWindowMode = false;
    chosenWindow = 0;
    ui->btn_mirror_select_text->setText(tr("share screen"));
    actionShareScreen->setChecked(true);
    setScreenMode(0);
}

// Forgets the chosen window, then lets setScreenMode(0) put the setting, the text and the menu
// back to the whole screen.
void Halvu_MainWindow::leaveApplicationMode()
{
    appWindowMode = false;
    chosenWindow = 0;
    setScreenMode(0);
}

void Halvu_MainWindow::switchExtendScreenOff()
{
    // The saved setting tells whether there is anything to undo. It is cleared here, so a further
    // call does nothing until extending is turned on again. The button text and the checked action
    // are not touched.
    if (readExtendScreenEnable()) {
        saveExtendScreenEnable(0);
        linkbridge::plugOutVirtualMonitor();
    }
}
