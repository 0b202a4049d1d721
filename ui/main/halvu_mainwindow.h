#pragma once
// Stand-in for the main window until the full window lands: it shows the
// program's name, lives in the tray, and offers About and Exit.
#include <QSystemTrayIcon>
#include <QWidget>

class QAction;
class QMenu;
class QLabel;

class Halvu_MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit Halvu_MainWindow(QWidget* parent = nullptr);
    ~Halvu_MainWindow() override;

public slots:
    void showAbout();
    void exitApp();
    void systemTrayIconActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* label = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionExit = nullptr;
    QMenu* trayMenu = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
};
