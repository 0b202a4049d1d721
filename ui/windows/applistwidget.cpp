/*
 * Shows the window chooser and passes the choice on. A picked row arrives through
 * sendChoseApplicationWnd and is kept in chosen; confirm and cancel both take it out, report it by
 * different signals and close the chooser.
 */
#include "ui/windows/applistwidget.h"

#include "ui/main/formfonts.h"
#include "ui/windows/applistview.h"
#include "ui/windows/ui_applistwidget.h"

ApplistWidget::ApplistWidget(QWidget* parent) : QWidget(parent), ui(new Ui::ApplistWidget)
{
    ui->setupUi(this);
    ui->applist_label_title->setText(tr("chose application"));
    ui->confirmButton->setText(tr("confirm"));
    ui->cancelButton->setText(tr("cancel"));
    setWidgetPixelFont(ui->applist_label_title, 21, 50);
    setWidgetPixelFont(ui->confirmButton, 16, 50);
    setWidgetPixelFont(ui->cancelButton, 16, 50);
    connect(ui->applist_btn_close, &QPushButton::clicked, this, &ApplistWidget::closeWidgetSlot);
    connect(ui->cancelButton, &QPushButton::clicked, this, &ApplistWidget::closeWidgetSlot);
    connect(ui->confirmButton, &QPushButton::clicked, this, &ApplistWidget::clickConfirmButton);
    connect(ui->listWidget, &AppListView::sendChoseApplicationWnd, this, &ApplistWidget::getChosedWnd);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowStaysOnTopHint);
}

ApplistWidget::~ApplistWidget() = default;

void ApplistWidget::refreshChooser(QButtonGroup* group, WId preselected)
{
    // A preselected window found in the list comes back through getChosedWnd during this call;
    // otherwise chosen keeps its value.
    ui->listWidget->refreshWindowList(group, preselected);
}

void ApplistWidget::refreshChooser(QButtonGroup* group)
{
    refreshChooser(group, 0);
}

WId ApplistWidget::windowAt(int index) const
{
    return ui->listWidget->windowAt(index);
}

void ApplistWidget::getChosedWnd(WId tempChosedWindow)
{
    chosen = tempChosedWindow;
}

void ApplistWidget::clickConfirmButton()
{
    // Cleared before the signal, so a receiver sees choice() as 0, and a choice made during the
    // signal is not wiped afterwards.
    const WId w = chosen;
    chosen = 0;
    emit sendMainWindChosedWnd(w);
    close();
}

void ApplistWidget::closeWidgetSlot()
{
    const WId w = chosen;
    chosen = 0;
    // Cancelling reports the pick too, or 0 when there was none.
    emit sendMainWindClose(w);
    close();
}
