#pragma once
// Two-column receiver table (name, address) of the older main window: each
// discovery pass merges into it, and a re-check drops receivers that were
// not reported since the previous one.
#include "link/desktop_device.h"

#include <QList>
#include <QMutex>
#include <QTableView>

class QStandardItemModel;

class device_tableview : public QTableView {
    Q_OBJECT
public:
    explicit device_tableview(QWidget* parent = nullptr);
    ~device_tableview() override;

    void pruneDevices();
    void clearDevices();
    // The current row's receiver, copied: discovery may rewrite the table
    // while the caller still uses it. False when no row is current.
    bool currentDevice(desktop_device* out) const;
    int deviceCount() const;
    bool hasDevices();

    // Column width for a primary screen of this width.
    static int columnWidthFor(int screenWidth);

public slots:
    // `list` points to one pass, a QList<desktop_device>; the caller keeps it.
    void addDevices(void* list);
    void addDeviceList(const QList<desktop_device>& list);

private:
    void addDeviceRow(const desktop_device& d);
    void updateDeviceRow(const desktop_device& d);

    QStandardItemModel* items;
    QList<desktop_device> shownDevices;
    QList<desktop_device> seenDevices;
    QMutex mutex;
};
