#pragma once
// Says something to the user where they look while the window is out of
// sight (minimised during a cast): the desktop's notification service over
// D-Bus when one runs, else the tray icon's message. Nothing here waits for
// the bus: the call is sent, and a refusal turns to the tray.
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QString>


class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int kShowMs = 8000;

    explicit DesktopNotifier(QObject* parent = nullptr);

    // The tray icon to fall back on; may be null or hidden.
    void setTray(QSystemTrayIcon* icon) { tray = icon; }

    // Shows `text` under the program's name. A new notice replaces the
    // previous one rather than piling up beside it.
    void notify(const QString& text);

signals:
    // How the last notice went out, for tests and the log.
    void delivered(const QString& how);

private:
    void showInTray(const QString& text);

    QPointer<QSystemTrayIcon> tray;
    uint lastId = 0;  // the service's id of our last notice
};
