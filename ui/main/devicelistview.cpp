/*
 * Keeps the rows of a list widget in step with the records held in receivers. Batches are merged
 * there first, and the returned changes are then applied as new or refreshed rows. Records,
 * deviceItems and list items share one index, so adding or removing must touch all three under
 * listMutex. Signals from a row are passed on to the outside through the EventConnect slots.
 */
#include "ui/main/devicelistview.h"

#include "app/QsLog.h"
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
    return ReceiverList::sameDevice(a, b);
}

void DeviceListView::AddDeviceList(void* batch)
{
    if (!batch)
        return;
    // The cast is unchecked, so batch must point to exactly this list type. It is only read here
    // and stays the caller's to free.
    const auto* records = static_cast<const QList<desktop_device>*>(batch);
    QMutexLocker lock(&listMutex);
    const auto changes = receivers.merge(*records);
    // Painting is held back so that a batch with many changes repaints once.
    if (!changes.isEmpty())
        setUpdatesEnabled(false);
    for (const ReceiverList::Change& c : changes) {
        if (c.kind == ReceiverList::Change::Add)
            addRow(c.record);
        else
            deviceItems.at(c.row)->setDevice(c.record);
    }
    if (!changes.isEmpty())
        setUpdatesEnabled(true);
    // With totals of 5, 900 and 1004 on successive calls, the first and third are logged.
    if (receivers.droppedRecords() > droppedLogged) {
        // Once per thousand, so that a flood does not flood the log too.
        if (droppedLogged == 0 || receivers.droppedRecords() / 1000 > droppedLogged / 1000) {
            QLOG_INFO() << "receiver list full:" << receivers.droppedRecords() << "records not shown";
        }
        droppedLogged = receivers.droppedRecords();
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
    // The local variable row hides QListWidget::row, hence this->.
    if (this->row(item) % 2 == 1)
        row->setOddRowStyle();
    connect(row, SIGNAL(SignalNotifyStatus(int)), this, SLOT(EventConnect(int)));
    connect(row, SIGNAL(ClickSingals(desktop_device*)), this, SLOT(EventConnect(desktop_device*)));
}

void DeviceListView::removeStaleDevices()
{
    QMutexLocker lock(&listMutex);
    for (int i : receivers.removeStale()) {
        // Each removal moves later rows up, so every index must be valid after the removals before
        // it.
        deviceItems.removeAt(i);
        // takeItem hands ownership to the caller, so the item must be deleted here.
        delete takeItem(i);
    }
    // Removing row 0 turns row 1 into row 0, so its odd style has to change.
    restyleRows();
}

void DeviceListView::restyleRows()
{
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
    receivers.clear();
    // These are bare pointers to row widgets that clear() disposes of, so they must not outlive
    // it.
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
    // Returned by value, so the caller can walk the records after the lock is released.
    return receivers.records();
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
