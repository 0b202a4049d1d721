#include "ui/main/halvu_mainwindow.h"

#include "app/QsLog.h"
#include "ui/main/messagebox.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

Halvu_MainWindow::Halvu_MainWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Halvu_MainWindow"));
    setWindowTitle(QStringLiteral("Lumivex"));
    setWindowIcon(QIcon(QStringLiteral(":/res/res/icon.png")));
    resize(360, 240);

    auto* layout = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label_name"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setText(QStringLiteral("Lumivex"));
    layout->addWidget(label);
    auto* about = new QPushButton(tr("str_about"), this);
    about->setObjectName(QStringLiteral("btn_about"));
    layout->addWidget(about);
    connect(about, &QPushButton::clicked, this, &Halvu_MainWindow::showAbout);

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
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayMenu);
    trayIcon->setToolTip(tr("Halvu"));
    trayIcon->setIcon(QIcon(QStringLiteral(":/res/res/icon.png")));
    trayIcon->setVisible(true);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &Halvu_MainWindow::systemTrayIconActivated);
    QLOG_INFO() << "main window created";
}

Halvu_MainWindow::~Halvu_MainWindow() = default;

void Halvu_MainWindow::showAbout()
{
    auto* box = new messageBox(nullptr);
    box->setVersionText();
    box->exec();
}

void Halvu_MainWindow::exitApp()
{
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
    // Closing hides to the tray; only Exit ends the program.
    hide();
    event->ignore();
}
