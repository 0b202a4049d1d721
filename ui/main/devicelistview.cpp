#include "ui/main/devicelistview.h"

#include "ui/main/devitem.h"
#include "ui/main/formfonts.h"

#include <QMutexLocker>

DeviceListView::DeviceListView(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    base = windowSizeBase();
}

DeviceListView::~DeviceListView() = default;

bool DeviceListView::sameDevice(const desktop_device& a, const desktop_device& b)
{
    return a.ip == b.ip && a.name == b.name && a.sn == b.sn;
}

void DeviceListView::AddDeviceList(void* batch)
{
    if (!batch)
        return;
    const auto* records = static_cast<const QList<desktop_device>*>(batch);
    QMutexLocker lock(&listMutex);
    for (const desktop_device& r : *records) {
        bool seen = false;
        for (const desktop_device& s : seenDevices) {
            if (sameDevice(s, r)) {
                seen = true;
                break;
            }
        }
        if (!seen)
            seenDevices.append(r);

        bool shown = false;
        bool sameAddress = false;
        for (const desktop_device& s : shownDevices) {
            if (sameDevice(s, r))
                shown = true;
            else if (s.ip == r.ip)
                sameAddress = true;
        }
        if (shown)
            continue;
        if (sameAddress)
            updateRow(r);
        else
            addRow(r);
    }
}

void DeviceListView::addRow(const desktop_device& record)
{
    auto* item = new QListWidgetItem();
    insertItem(count(), item);
    auto* row = new devItem(this, Qt::Window);
    row->setDevice(record);
    setItemWidget(item, row);
    item->setData(Qt::SizeHintRole, QSize(row->width(), rowHeight()));
    deviceItems.append(row);
    shownDevices.append(record);
    if (this->row(item) % 2 == 1)
        row->setOddRowStyle();
    connect(row, SIGNAL(SignalNotifyStatus(int)), this, SLOT(EventConnect(int)));
    connect(row, SIGNAL(ClickSingals(desktop_device*)), this, SLOT(EventConnect(desktop_device*)));
}

void DeviceListView::updateRow(const desktop_device& record)
{
    int k = -1;
    for (int i = 0; i < shownDevices.size(); ++i) {
        const desktop_device& s = shownDevices.at(i);
        if ((s.ip == record.ip && s.name != record.name) ||
            (s.ip == record.ip && s.name == record.name && s.sn != record.sn))
            k = i;
    }
    if (k < 0)
        return;
    shownDevices[k] = record;
    deviceItems.at(k)->setDevice(record);
}

void DeviceListView::removeStaleDevices()
{
    QMutexLocker lock(&listMutex);
    int i = 0;
    while (i < shownDevices.size()) {
        bool seen = false;
        for (const desktop_device& s : seenDevices) {
            if (sameDevice(s, shownDevices.at(i))) {
                seen = true;
                break;
            }
        }
        if (seen) {
            ++i;
            continue;
        }
        shownDevices.removeAt(i);
        deviceItems.removeAt(i);
        delete takeItem(i);
    }
    seenDevices.clear();
    for (int r = 0; r < deviceItems.size(); ++r) {
        if (r % 2 == 1)
            deviceItems.at(r)->setOddRowStyle();
        else
            deviceItems.at(r)->setEvenRowStyle();
    }
}

void DeviceListView::clearDevices()
{
    QMutexLocker lock(&listMutex);
    shownDevices.clear();
    deviceItems.clear();
    clear();
}

bool DeviceListView::hasDevices()
{
    QMutexLocker lock(&listMutex);
    return count() > 0;
}

void DeviceListView::resetDeviceItems()
{
    for (devItem* row : deviceItems)
        row->resetConnectButton();
}

QList<desktop_device> DeviceListView::shownRecords()
{
    QMutexLocker lock(&listMutex);
    return shownDevices;
}

devItem* DeviceListView::rowWidget(int row)
{
    return qobject_cast<devItem*>(itemWidget(item(row)));
}

void DeviceListView::EventConnect(int i)
{
    emit SingalsConnect(i);
}

void DeviceListView::EventConnect(desktop_device* device)
{
    emit DeviceConnect(device);
}
