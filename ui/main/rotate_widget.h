#pragma once
// Busy indicator: the loading picture turned 15 degrees further at every
// repaint, with a repaint asked for every 20 ms. All spinners share one
// angle.
#include <QPixmap>
#include <QWidget>

class QTimer;

class Rotate_Widget : public QWidget {
    Q_OBJECT
public:
    explicit Rotate_Widget(QWidget* parent = nullptr);

    static int currentAngle();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image;
    QTimer* timer;
};
