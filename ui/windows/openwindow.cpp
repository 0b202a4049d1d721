#include "ui/windows/openwindow.h"

#include "ui_openwindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>

int OpenWindow::sideForScreenWidth(int screenWidth)
{
    return int(std::max(400, screenWidth / 4) * 0.15);
}

OpenWindow::OpenWindow(QWidget* parent) : QDialog(parent), ui(new Ui::OpenWindow)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int s = sideForScreenWidth(screen ? screen->geometry().width() : 1920);
    setFixedSize(s, s);
    // Not shown here: its owner shows it when an annotation starts. Showing
    // it at construction only to hide it again flashes a window at start-up.
}

OpenWindow::~OpenWindow()
{
    delete ui;
}

void OpenWindow::on_pushButton_clicked()
{
    hide();
    emit SignalClick();
}
