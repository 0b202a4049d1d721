#pragma once
// Says that the receiver no longer answers while a preview runs: once no
// new picture has come for a while, the last picture is dimmed and a line
// of text says so; the next picture takes both away. It lies over its
// parent (the preview) and lets every mouse event through, so touch input
// still reaches the receiver when it comes back.
#include <QTimer>
#include <QWidget>

class QLabel;

class ReceiverSilenceNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSilenceMs = 3000;

    explicit ReceiverSilenceNotice(QWidget* parent);

    // A preview starts: the countdown runs from now.
    void arm();
    // A new picture is on screen: notice away, countdown again.
    void pictureShown();
    // The preview ends: no countdown, no notice.
    void disarm();

    bool isArmed() const { return armed; }
    bool isShowingNotice() const { return !isHidden(); }
    QString noticeText() const;

signals:
    // The notice came (true) or went (false).
    void shownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showNotice();
    void retranslate();

    QTimer silence;
    QLabel* text;
    bool armed = false;
};
