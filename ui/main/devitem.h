#pragma once
// One row of the receiver list: the receiver's name and address and a
// Connect button. The row keeps its own copy of the record; a click hands
// out a pointer to that copy, valid while the row lives.
#include "ui/main/receiver_record.h"

#include <QWidget>

class Ui_devItem;

class devItem : public QWidget {
    Q_OBJECT
public:
    explicit devItem(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~devItem() override;

    void setDevice(desktop_device record);
    const desktop_device& deviceRecord() const { return *device; }

    void resetConnectButton();
    void setEvenRowStyle();
    void setOddRowStyle();

    Ui_devItem* form() const { return ui; }

signals:
    void ClickSingals(desktop_device* device);
    void SignalNotifyStatus(int status);

public slots:
    void setWidgetFont(QWidget* widget, int size, int weight);

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void on_btn_connect_clicked();

private:
    void showName();

    Ui_devItem* ui;
    QString fullName;
    desktop_device* device;
};
