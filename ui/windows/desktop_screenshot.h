#pragma once
// The preview's screenshot: a small button window at the preview's
// bottom-right corner fetches the receiver's screen over HTTP (port 8000)
// into the user's pictures folder, and a toast at the bottom of the preview
// reports the result. The preview owns one and forwards its slots here.
#include <QDateTime>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QTemporaryFile;
class QTimer;
class QWidget;

class desktop_screenshot : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 8000;
    // A body this long or shorter is no picture.
    static constexpr qint64 kMinBytes = 1024;
    // Bounds of one transfer: a screen picture is a few megabytes at most.
    static constexpr qint64 kMaxBytes = 32 * 1024 * 1024;
    static constexpr int kMaxMs = 20000;
    static constexpr int kToastMs = 1500;

    // preview: the window the button and the toast belong to (their parent).
    explicit desktop_screenshot(QWidget* preview);
    ~desktop_screenshot() override;

    // The receiver of the running preview; empty while none runs.
    void setReceiverAddress(const QString& ip) { address = ip; }

    // The button window: shown by a preview, hidden by its stop; placed at
    // the preview's bottom-right corner while visible.
    void showButton();
    void hideButton();
    void placeButton();
    bool isButtonVisible() const;

    QWidget* buttonWindow() const { return btnWindow; }
    QPushButton* button() const { return btn; }
    QWidget* toastWindow() const { return toast; }
    QLabel* toastLabel() const { return toastText; }
    bool isDownloading() const { return !currentReply.isNull(); }

    // Test hooks: tighter limits than the defaults.
    void setLimits(qint64 maxBytes, int maxMs) { maxBytes_ = maxBytes, maxMs_ = maxMs; }

    // "http://A:8000/remote/screencapture" for a dotted IPv4 address A;
    // an invalid URL for anything else.
    static QUrl screenShotUrl(const QString& ip);
    // "LumivexServer_ScreenShot_yyyyMMddhhmmss.png".
    static QString fileNameFor(const QDateTime& when);
    static QString picturesFolder();

public slots:
    void screenShotClickSlot();
    void doProcessReadyRead();
    void doProceesFinished();
    void upScreenShotWidgetSlot();

signals:
    // One per finished shot: saved, and where (empty when not saved).
    void screenShotFinished(bool saved, const QString& path);

private slots:
    void logError(QNetworkReply::NetworkError code);
    void hideToast();
    void transferTimedOut();

private:
    void showToast(bool success);
    void endShot(bool saved, const QString& path);
    void abandonCurrent();
    QString commitFile();

    QWidget* preview;
    QWidget* btnWindow = nullptr;
    QPushButton* btn = nullptr;
    QWidget* toast = nullptr;
    QLabel* toastText = nullptr;
    QTimer* toastTimer = nullptr;
    QTimer* transferTimer = nullptr;
    QNetworkAccessManager* manager = nullptr;
    QPointer<QNetworkReply> currentReply;
    QTemporaryFile* part = nullptr;  // the body as it arrives, renamed when whole
    QString filePath;                // the name the finished shot asks for
    QString address;
    qint64 received = 0;
    bool failed = false;
    qint64 maxBytes_ = kMaxBytes;
    int maxMs_ = kMaxMs;
};
