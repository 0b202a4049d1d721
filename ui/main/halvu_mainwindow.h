#pragma once
// The program's main window: receiver list, PIN entry, the connected pages
// and the tray icon. Every event that changes what it shows arrives as a
// window-status code at checkState(). The definition is split by concern
// over halvu_mainwindow*.cpp; halvu_mainwindow.cpp lists which holds what.
#include "ui/main/clientdata.h"
#include "ui/main/dialogchangename.h"
#include "ui/main/receiver_record.h"
#include "ui/main/shadowmargins.h"
#include "ui/windows/dialogmaincontrol.h"
#include "link/checkackmanager.h"
#include "ui/windows/moderatordocs.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPoint>
#include <QStringList>
#include <QJsonObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <atomic>
#include <memory>

class NoticeBar;
class QAction;
class QKeyEvent;
enum class CommandFailure;
class QActionGroup;
class QMenu;
class QThread;
class Ui_Halvu_MainWindow;
class ConnectingDialog;
class PassWorddialog;
class desktop_preview;
class QWidgetMainControl;
class ApplistWidget;
class LineEdit;
class desktop_rtsp;
class MirrorStateManager;
class Messenger;

// Window-status codes handled by checkState().
enum WindowStatus {
    ST_CONNECTED = 0,
    ST_CONNECT_FAILED = 1,
    ST_CONNECTING = 2,
    ST_DISCONNECT = 3,
    ST_SHOW_CONTROLS = 4,
    ST_NETWORK_LOST = 5,
    ST_NETWORK_RESTORED = 6,
    ST_PASSWORD_REQUIRED = 7,
    ST_HOST_GRANTED = 8,
    ST_HOST_REVOKED = 9,
    ST_HOST_OFFERED = 10,
    ST_CAST_SHARED = 11,
    ST_CAST_STOPPED = 12,
    ST_CAST_EXCLUSIVE = 13,
    ST_CAST_INVITATION = 14,
    ST_CAST_ALLOWED = 15,
    ST_CAST_REFUSED = 16,
    ST_REQUEST_FULLSCREEN = 17,
    ST_REQUEST_CANCEL_FULLSCREEN = 18,
    ST_HIDE_REQUESTS = 19,
    ST_REQUEST_FILE = 20,
    ST_REQUEST_PICTURE = 21,
    ST_REQUEST_MUSIC = 22,
    ST_REQUEST_VIDEO = 23,
    ST_REQUEST_REMOTE = 24,
    ST_REQUEST_APK = 25,
    ST_REQUEST_CAMERA = 26,
    ST_REQUEST_CAST = 27,
    ST_REQUEST_CONTROL = 28,
    ST_REQUEST_ANNOTATE = 29,
    ST_REQUEST_DOWNLOAD = 30,
};

// Pages of the window's stack.
enum MainPage {
    PAGE_DEVICE_LIST = 0,
    PAGE_PIN = 1,
    PAGE_ALREADY_CONNECTED = 2,
    PAGE_CONNECTED = 3,
    PAGE_NETWORK_LOST = 4,
    PAGE_CONTROL_PANEL = 5,
};

// Window height for a desktop of the given size, and the fixed sizes that
// follow from it and from the primary screen.
struct WindowGeometry {
    int height;
    int width;
    int x;
    int y;
};
WindowGeometry mainWindowGeometry(int desktopWidth, int desktopHeight);
// Size of an element that is square in the design (designSize on a
// 1920x1080 screen): widths follow the screen width and heights the screen
// height, which on screens that are not 16:9 would distort it, so there it
// is scaled by one factor (windowHeight: the window's height, 646 by design).
QSize scaledSquare(int screenWidth, int screenHeight, int designSize, int windowHeight = 646);

class Halvu_MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit Halvu_MainWindow(QWidget* parent = nullptr);
    ~Halvu_MainWindow() override;

    Ui_Halvu_MainWindow* form() const { return ui; }
    int currentPage() const;
    DialogChangeName* changeNameDialogForTests() { return &changeNameDialog; }
    ConnectingDialog* reconnectDialog() const { return connectingDialog; }
    QSystemTrayIcon* tray() const { return trayIcon; }
    // What the tray says: not connected, connected to a receiver, or a cast
    // running to it (the icon changes too).
    enum class CastState { Idle, Connected, Casting };
    CastState castState() const;
    // The text naming what is cast where (the casting page and the tray).
    QString castDescription() const;
    // Whether a system tray is there to keep the program in; tests set it.
    void assumeSystemTray(bool available) { trayAssumed = available ? 1 : 0; }
    bool hasSystemTray() const;
    NoticeBar* notices() const { return noticeBar; }
    QMenu* trayContextMenu() const { return trayMenu; }
    QMenu* settingsContextMenu() const { return settingsMenu; }
    QMenu* shareSourceMenu() const { return sourceMenu; }
    QAction* exitAction() const { return actionExit; }
    const desktop_device& connectedDevice() const { return currentDevice; }
    QString connectedIp() const { return receiverIp; }
    QString shownNetworkName() const { return networkName; }
    DialogMainControl* requestDialog(int status);
    // The notices of this sender's own requests, and the small notice.
    DialogMainControl* waitingNotice() { return &waitDialog; }
    DialogMainControl* fullScreenWaitingNotice() { return &fullScreenWaitDialog; }
    DialogMainControl* timeoutDialog() { return &timeoutNotice; }
    QWidgetMainControl* notice() const { return noticeWidget; }
    int pendingRequestKind() const { return pendingRequest; }

    void startMirroring(QString ip);
    void stopMirroring();
    void setScreenMode(int mode);
    void showPinEdits();
    void resetPinEdits();
    void disablePinEdits();
    void hidePinEdits();
    // A typed PIN; the PIN check worker reports back through checkState.
    void startCheckPinCode(QString pin);
    // Asks the receiver to show its own screen, on a thread of its own.
    // Nothing in the program calls it.
    void startShowServerUIThread(bool start);

    bool getUserStopped() const { return userStopped; }
    desktop_rtsp* session() const { return rtsp; }
    // Application-window mode: whether it is on, the window, the chooser.
    bool applicationWindowMode() const { return appWindowMode; }
    WId sharedWindow() const { return chosenWindow; }
    ApplistWidget* windowChooser() const { return appListWidget; }
    Messenger* moderatorLink() const { return messenger; }
    MirrorStateManager* stateListener() const { return stateManager; }
    // Whether the extended-desktop mode can be offered here: a second
    // monitor exists or a virtual display driver can add one.
    static bool isExtendScreenSupported();

signals:
    void SignalNotifyStatus(int status);
    void signalSendInfo();
    void signalSendMessage(int cmd, bool flag);
    void signalSendMessage(int cmd, QString ip, bool flag);
    void signalDisconnect();

public slots:
    void connectIP(desktop_device* device);
    void previewOrPreviewWithAnnoStatusChangeSlot(int type, bool isInUseStatus);
    void applicationWndExitSlot();
    void applicationWndMinSlot();
    void showAbout();
    void exitApp();
    void showChangeNameDialog();
    void systemTrayIconActivated(QSystemTrayIcon::ActivationReason reason);

private slots:
    void on_btn_min_clicked();
    void on_btn_close_clicked();
    void checkState(int status);
    void on_btn_disconnect_clicked();
    void on_btn_disconnect_small_clicked();
    void PageAlreadyConnect_DisplayTimeOut();
    void on_btn_mirror_clicked();
    void mirroringStatus(int status);
    void checkNetwork();
    void doWork_Connect_sayHello();
    void dowork_sayByeBye();
    void dowork_CheckIP();
    void notifyResults(void* data);
    void setReCheck();
    void OncheckDevicesEvent();
    void on_pushButton_pinCode_clicked();
    void on_pushButton_refresh_clicked();
    void on_pushButton_return_clicked();
    void on_btn_preview_clicked();
    void on_btn_exclusive_clicked();
    void on_btn_controlPanel_clicked();
    void on_pushButton_panelReturn_clicked();
    void on_pushButton_mirrorSwitch_clicked();
    void on_pushButton_mirrorStop_clicked();
    void DeviceProcess(ClientData* clientData, int i);
    void transferHost();
    void noTransferHost();
    void on_pushButton_panelReturn2_clicked();
    void castInvitationAccepted();
    void castInvitationRefused();
    // The host's answer to a client's request.
    void allowClientRequest();
    void refuseClientRequest();
    void stopCastRequest();
    void on_btn_anno_clicked();
    void connectFailed();
    void on_btn_mirror_select_text_clicked();
    void setMirrorScreen();
    void setExtendScreen();
    void setAppScreen();
    void on_btn_mirror_select_clicked();
    void on_btn_touchEnable_all_clicked();
    void on_btn_touchDis_all_clicked();
    void on_btn_annoEnable_all_clicked();
    void on_btn_annoDis_all_clicked();
    void on_pushButton_setting_clicked();
    void on_btn_downloads_clicked();
    void getLastChoseWnd(WId window);
    void MainWndCloseSlot(WId window);
    // The moderator service's commands and the host's client list.
    void dealCMD(short cmd, bool flag);
    void dealCMD(short cmd, QString str);
    void dealCMD(short cmd, int flag);
    void slotInviteCMD(int cmd, QString str);
    void clientListChange(QString clientlist);
    // The moderator link's newest client list, parsed once by the link.
    void clientListDocument(const QJsonObject& document);
    void masterName(QString name);
    void receiveServerVersionCodeSlot(int code);
    void receiveControlModeSlot(int state);
    void receiveAnnotationModeSlot(int state);
    void receiveCastModeSlot(int state);
    void receiveFileModeSlot(int state);
    void doWork_showServerUI();

public:
    void setVisible(bool visible) override;
    // Whether the translucent shadow margin is drawn (a compositor runs).
    bool drawsShadow() const { return shadow.shown(); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab go through the shown controls in reading order.
    bool focusNextPrevChild(bool next) override;

private:
    // Tray icon, tooltip and the casting page's line, from the state.
    void updateCastState();
    // A reconnect series ran out of attempts: say so, and what to check.
    void reconnectSeriesEnded();
    // A failed connection to the chosen receiver, named, and what to check.
    QString namedConnectFailure(CommandFailure why) const;
    // The name the receiver list shows for an address, if any.
    QString knownReceiverName(const QString& address);
    void showClientList(const QVector<moderatordocs::ClientListPiece>& pieces, const QStringList& dropped);
    void layOutShadow(bool shadowMargin);
    void initWindow();
    void initWidgets();
    void initTrayIcon();
    void initSourceMenu();
    void initSettingsMenu();
    static void makeFramelessPopup(QMenu* menu);
    void initPinEdits(const QSize& editSize);
    void initDeviceDiscovery();
    void ensureDeviceName();
    void scaleFonts(int a);
    void startWorker(const char* slot);
    void startSayHelloThread(const desktop_device* device);
    void startSayByeByeThread();
    void startModeratorLink();
    void showSpinner(bool on);
    void setPauseStyle();
    void setResumeStyle();
    void hideRequestDialogs();
    struct ClientQuestion {
        int status;
        DialogMainControl Halvu_MainWindow::*dialog;
        void (DialogMainControl::*setText)(QString);
    };
    static const ClientQuestion* clientQuestion(int status);
    void askClient(const ClientQuestion& question);
    void editChanged(int index, const QString& text);
    void editBackSpace(int index);
    LineEdit* pinEdit(int index) const;
    void showAppListWidget();
    void leaveApplicationMode();
    void switchExtendScreenOff();
    void reconnectMirroring();
    void closeSession();
    void castToReceiver();
    void hideHostControls();
    void showCastIdle();
    void plugInVirtualMonitor();
    void askHostFor(int sendCmd, void (DialogMainControl::*waitingSetter)());
    void askForPreview(int kind, int modeState, int sendCmd, void (DialogMainControl::*waitingSetter)(),
                       void (desktop_preview::*start)(QString, int), bool (desktop_preview::*running)() const);
    void showCentredNotice(const QString& text);
    void openDownloadPage();

    Ui_Halvu_MainWindow* ui;
    ShadowMargins shadow;
    QPoint dragOffset;
    bool dragging = false;
    desktop_rtsp* rtsp = nullptr;
    quint32 lastMirrorStart = 0;
    // A reconnect series counts on across sessions that fail early; only a
    // session that ran for kSessionRanMs starts the count afresh.
    static constexpr qint64 kSessionRanMs = 5000;
    QElapsedTimer sessionRunning;
    int seriesAttempts = 0;
    PassWorddialog* passwordDialog = nullptr;
    ConnectingDialog* connectingDialog = nullptr;
    MirrorStateManager* stateManager = nullptr;
    QTimer* networkTimer = nullptr;
    QString networkName;
    bool networkWasAlive = false;
    QString receiverIp;
    QStringList candidateIps;
    QString pinCode;
    QSystemTrayIcon* trayIcon = nullptr;
    int trayAssumed = -1;  // -1: ask the desktop
    CastState shownCastState = CastState::Idle;
    QString shownTrayTip;
    // The last attempt to connect began on the receiver list (not the PIN
    // page): a failure returns there.
    bool connectFromList = false;
    NoticeBar* noticeBar = nullptr;
    // Why the last password query failed, written by its exchange thread.
    std::shared_ptr<std::atomic<int>> connectFailure = std::make_shared<std::atomic<int>>(0);
    QMenu* trayMenu = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionExit = nullptr;
    QAction* actionAbout = nullptr;
    QMenu* settingsMenu = nullptr;
    QAction* actionDeviceName = nullptr;
    DialogChangeName changeNameDialog;
    QThread* discovery = nullptr;
    QTimer* recheckTimer = nullptr;
    int recheckInterval = 9000;
    desktop_preview* preview = nullptr;
    QString inviterText;
    bool exclusiveCast = false;
    QString requestClientName;
    QString requestClientIp;
    // The receiver being connected or connected: the window's own copy, so
    // that the list may drop its row meanwhile.
    desktop_device currentDevice;
    desktop_device pinDevice;
    Messenger* messenger = nullptr;
    bool pinCheckRunning = false;
    // Requests for the older moderator client, and the client itself.
    PendingModeratorRequests pendingModerator;
    CheckACKManager* ackManager = nullptr;
    QTimer requestTimer;
    QTimer questionTimer;
    DialogMainControl waitDialog;
    DialogMainControl fullScreenWaitDialog;
    DialogMainControl fullScreenRequestDialog;
    DialogMainControl hostOfferDialog;
    DialogMainControl invitationDialog;
    DialogMainControl refusedNotice;
    DialogMainControl timeoutNotice;
    DialogMainControl fileRequestDialog;
    DialogMainControl pictureRequestDialog;
    DialogMainControl musicRequestDialog;
    DialogMainControl videoRequestDialog;
    DialogMainControl remoteRequestDialog;
    DialogMainControl apkRequestDialog;
    DialogMainControl cameraRequestDialog;
    DialogMainControl castRequestDialog;
    DialogMainControl downloadRequestDialog;
    DialogMainControl controlRequestDialog;
    DialogMainControl annotateRequestDialog;
    QMenu* sourceMenu = nullptr;
    QAction* actionShareScreen = nullptr;
    QAction* actionShareExtend = nullptr;
    QAction* actionShareApp = nullptr;
    QActionGroup* sourceActions = nullptr;
    int serverVersionCode = 0;
    QWidgetMainControl* noticeWidget = nullptr;
    int controlModeState = -1;
    int annotationModeState = -1;
    int castModeState = -1;
    int fileModeState = 1;
    bool userStopped = false;
    bool isAnnotating = false;
    bool isControlling = false;
    int pendingRequest = -1;
    ApplistWidget* appListWidget = nullptr;
    WId chosenWindow = 0;
    bool appWindowMode = false;
};
