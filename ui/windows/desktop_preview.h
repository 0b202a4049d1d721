#pragma once
// The window in which the user watches the receiver's screen and steers it:
// pictures come from the image loader, mouse presses and drags go back as
// touch events, the side toolbar sends the Home and Back keys. In the
// annotated variant the drawing layer lies over the picture.
#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QWidget>

class DrawWindow;
class ImageLoader;
class PreviewDecoder;
class QLabel;
class QPropertyAnimation;
class QPushButton;
class ReceiverSilenceNotice;
class desktop_eventhelper;
class desktop_preview_toolbar;
class desktop_screenshot;

namespace Ui {
class desktop_preview;
}

class desktop_preview : public QWidget {
    Q_OBJECT
public:
    static constexpr int normalWidth = 960;
    static constexpr int normalHeight = 540;

    explicit desktop_preview(QWidget* parent = nullptr);
    ~desktop_preview() override;

    void startPreview(QString ip, int serverVersionCode);
    void startPreviewWithAnno(QString ip, int serverVersionCode);
    void stopPreview();
    bool isPreviewing() const { return previewing; }
    bool isPreviewingWithAnno() const { return previewingWithAnno; }
    bool isPreviewRunning() const { return loader != nullptr; }
    void setMainWindow(QWidget* window) { mainWindow = window; }

    // The normal geometry: 960x540 centred on the primary screen.
    static QRect normalGeometry();

    // True while the annotation layer lies over the picture: the mouse then
    // draws, it never steers the receiver.
    bool annotationLayerActive() const;

    // For tests and the main window's checks.
    DrawWindow* drawWindow() const { return overlay; }
    ImageLoader* imageLoader() const { return loader; }
    PreviewDecoder* pictureDecoder() const { return decoder; }
    desktop_eventhelper* eventSender() const { return eventHelper; }
    desktop_preview_toolbar* toolBar() const { return toolbar; }
    QPushButton* menuArrowButton() const { return menuArrow; }
    QPushButton* resizeButton() const { return btn_resize; }
    desktop_screenshot* screenShot() const { return shot; }
    ReceiverSilenceNotice* silenceNotice() const { return silence; }
    QWidget* screenShotWindow() const;
    QLabel* imageLabel() const;
    bool isFullScreenMode() const { return fullScreenFlag; }
    QPoint toolBarHiddenPos() const { return toolHidden; }
    QPoint toolBarShownPos() const { return toolShown; }

signals:
    void previewOrPreviewWithAnnoStatusChangeSignal(int type, bool isInUseStatus);

public slots:
    void closeButtonEvent(bool);
    void toggleFullscreen();
    void showNormalWindow();
    void showToolBar();
    void hideToolBar();
    void showRightMenu();
    void hideRightMenu();
    void onMenuClicked(int hint);
    void screenShotClickSlot();
    void doProcessReadyRead();
    void doProceesFinished();
    void upScreenShotWidgetSlot();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void startWorkers(const QString& ip, int serverVersionCode);
    void showDecodedPicture();
    void showInFront();
    void updateResizeButton();
    void placeToolBar();
    void keepLayerAbove();
    void watchNativeWindow();

    Ui::desktop_preview* ui;
    QWidget* mainWindow = nullptr;
    QPushButton* btn_resize;
    ImageLoader* loader = nullptr;
    // Pictures are decoded away from the window's thread; only the newest
    // waits.
    PreviewDecoder* decoder;
    desktop_eventhelper* eventHelper = nullptr;
    bool fullScreenFlag = false;
    QPushButton* menuArrow;
    desktop_preview_toolbar* toolbar;
    QPropertyAnimation* slideIn;
    QPropertyAnimation* slideOut;
    QPoint toolHidden;
    QPoint toolShown;
    DrawWindow* overlay;
    bool previewing = false;
    bool previewingWithAnno = false;
    int versionCode = 0;
    desktop_screenshot* shot;
    ReceiverSilenceNotice* silence;
    QString receiverIp;
    // Pictures carry the generation of the loader that sent them, so a picture
    // still queued from an earlier preview never shows in a later one.
    quint64 generation = 0;
    bool watchingNativeWindow = false;
};
