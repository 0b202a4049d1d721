/*
 * Declares one window object that gathers device discovery, one session, a preview, a file web
 * server and the helper dialogs behind a set of slots. Clicks, status reports, tray actions and
 * sleep or lock notices enter through the slots, while the private methods start and stop the work
 * on shared members. The session pointer is the central state: isMirroring() is nothing more than
 * a null test on it, so it must be set and cleared together with the cast itself.
 */
#pragma once
// The older, standard-edition main window: a receiver table, a typed
// address page, mirror / preview / open-file buttons and a tray icon.
// Nothing in the running program creates it.
#include "legacy/webserver.h"
#include "link/desktop_device.h"

#include <QMainWindow>
#include <QSystemTrayIcon>

// Forward declarations are enough for types used here only through pointers. LegacyWebServer and
// desktop_device are members by value, so their headers have to be included above.
class AuthDialog;
class ConnectingDialog;
class MirrorStateManager;
class PassWorddialog;
class QAction;
class QMenu;
class QTcpSocket;
class QTimer;
class Ui_MainWindow;
class desktop_mdns;
class desktop_preview;
class desktop_rtsp;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui_MainWindow* form() const { return ui; }
    // Says that a session object exists, not that a picture has reached the receiver.
    bool isMirroring() const { return session != nullptr; }
    quint16 webServerPort() const { return webServer.port(); }
    LegacyWebServer& fileServer() { return webServer; }
    // Starts out null, so a caller must be ready for a null result.
    ConnectingDialog* connectingDialog() const { return reconnectDialog; }
    // The size for a primary screen of this width.
    static QSize sizeForScreenWidth(int width);
    // Announces the file to the current receiver and asks it to open it.
    bool sendOpenFile(const QString& localPath, const QString& mimeType);

public slots:
    void on_mirrorButton_clicked();
    void mirroringStatus(int status);
    void mirrorDebugLog(QString* log);
    void notifyResults(void* data);
    void OncheckDevicesEvent();
    void on_btn_min_clicked();
    void on_btn_close_clicked();
    void showAbout();
    void OncheckAutoConnectEvent();
    void on_openFileButton_clicked();
    void setReCheck();
    void sayHello(desktop_device* device);
    void sayByeBye(desktop_device* device);
    void on_btn_switch_clicked();
    void on_btn_preview_clicked();
    void onSoundEnable();
    void changeAspectRadio();
    bool isEnableAllowCastFeature(QString sn);
    bool isIPEnableAllowCastFeature(QString ip);
    void systemTrayIconActivated(QSystemTrayIcon::ActivationReason reason);

    // Sleep and lock notices (logind over D-Bus).
    void onPrepareForSleep(bool sleeping);
    void onSessionLock();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool addressPageShown() const;
    QString statusText(const QString& name) const;
    void startDiscovery();
    void pauseDiscovery(bool paused);
    void startMirroringToDevice(const desktop_device& device);
    void startMirroringToIp();
    void startSessionTo(const QString& ip);
    void stopMirroring();
    void userStop(bool addressPage);
    void reconnectDevice();
    void mirrorTypedIp();
    void previewTypedIp();
    void registerSessionNotifications();
    void stopForSleepOrLock();

    // The one pointer here without an initial value: the constructor must set it before form() or
    // any slot reads it.
    Ui_MainWindow* ui;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayMenu = nullptr;
    QAction* openAction = nullptr;
    QAction* exitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* ratioAction = nullptr;
    desktop_rtsp* session = nullptr;
    desktop_mdns* discovery = nullptr;
    quint32 lastStartTick = 0;
    QPoint dragOffset;
    bool dragging = false;
    ConnectingDialog* reconnectDialog = nullptr;
    // A copy: discovery rewrites the table while a cast runs.
    desktop_device selectedDevice;
    // A device held by value has no null state, so a separate flag has to tell a real selection
    // from a default record.
    bool hasSelectedDevice = false;
    MirrorStateManager* stateListener = nullptr;
    QTcpSocket* commandSocket = nullptr;
    // Held by value, so it exists before the constructor body runs and until the destructor body
    // has ended; code in both may use it.
    LegacyWebServer webServer;
    PassWorddialog* passwordDialog = nullptr;
    QTimer* pruneTimer = nullptr;
    int pruneInterval = 9000;
    AuthDialog* authDialog = nullptr;
    QString typedIp;
    desktop_preview* preview = nullptr;
};
