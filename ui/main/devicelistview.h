#pragma once
// The list of receivers found on the network, one row per receiver address.
// Discovery rounds are merged in; a receiver not heard from between two
// stale checks is dropped. The list keeps its own copies of the records.
#include "link/receiver_list.h"
#include "ui/main/receiver_record.h"

#include <QList>
#include <QListWidget>
#include <QMutex>

class devItem;

class DeviceListView : public QListWidget {
    Q_OBJECT
public:
    explicit DeviceListView(QWidget* parent = nullptr);
    ~DeviceListView() override;

    void removeStaleDevices();
    void clearDevices();
    bool hasDevices();
    void resetDeviceItems();

    int rowBase() const { return base; }
    int rowHeight() const { return base * 42 / 646; }
    QList<desktop_device> shownRecords();
    devItem* rowWidget(int row);

    // Two records describe the same device when address, name and feature
    // text are all equal.
    static bool sameDevice(const desktop_device& a, const desktop_device& b);

signals:
    void SingalsConnect(int i);
    void DeviceConnect(desktop_device* device);

public slots:
    // batch is a QList<desktop_device>*; it is only read.
    virtual void AddDeviceList(void* batch);
    void EventConnect(int i);
    void EventConnect(desktop_device* device);

protected:
    QMutex listMutex;

private:
    void addRow(const desktop_device& record);
    void restyleRows();

    int base;
    ReceiverList receivers;
    QList<devItem*> deviceItems;
    int droppedLogged = 0;
};
