#include "ui/windows/applistwidget.h"

#include "app/QsLog.h"

#include <QTimer>

ApplistWidget::ApplistWidget(QWidget* parent) : QWidget(parent) {}

void ApplistWidget::refreshChooser(QButtonGroup*, WId)
{
    QLOG_INFO() << "application-window chooser not available in this build";
}

void ApplistWidget::showEvent(QShowEvent*)
{
    QTimer::singleShot(0, this, [this] {
        hide();
        emit sendMainWindClose(0);
    });
}
