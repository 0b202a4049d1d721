#pragma once
// Toolbar of an annotation: ten colours, the pen width, clear and close. It
// sends nothing itself; the annotation window turns its signals into changes
// of the drawing surface and into commands for the receiver.
#include <QColor>
#include <QDialog>
#include <QList>

namespace Ui {
class DrawControlDialog;
}

class DrawControlDialog : public QDialog {
    Q_OBJECT
public:
    explicit DrawControlDialog(QWidget* parent = nullptr);
    ~DrawControlDialog() override;

    // Pen mode look without touching the overlay.
    void resetToPen();

    // The size for a primary screen of this width.
    static QSize sizeForScreenWidth(int screenWidth);

signals:
    void SignalClear();
    void SignalColor(QColor color);
    void SignalValue(int value);
    void SignalClose();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void on_btn_color_1_clicked();
    void on_btn_color_2_clicked();
    void on_btn_color_3_clicked();
    void on_btn_color_4_clicked();
    void on_btn_color_5_clicked();
    void on_btn_color_6_clicked();
    void on_btn_color_7_clicked();
    void on_btn_color_8_clicked();
    void on_btn_color_9_clicked();
    void on_btn_color_10_clicked();
    void on_horizontalSlider_valueChanged(int value);
    void on_btn_pen_clicked();
    void on_btn_mouse_clicked();
    void on_btn_clear_clicked();
    void on_btn_hide_clicked();

private:
    void pickColor(int n);
    void setPenLook();
    void setMouseLook();

    Ui::DrawControlDialog* ui;
    QWidget* overlay;
    QList<QColor> colors;
    int dragX = 0;
    int dragY = 0;
    bool dragging = false;
};
