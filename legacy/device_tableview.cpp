/*
 * Merges lists of discovered receivers into a two-column table and removes those that stop being
 * reported. Row i of the model always belongs to entry i of shownDevices, so the two must be
 * changed together and in the same order. A second list, seenDevices, gathers what was reported
 * since the last prune; pruneDevices() compares the two and empties it. Merging, pruning and
 * clearing hold the mutex, which is not recursive.
 */
#include "legacy/device_tableview.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QMutexLocker>
#include <QScreen>
#include <QStandardItemModel>

namespace {
bool sameReceiver(const desktop_device& a, const desktop_device& b)
{
    return a.ip == b.ip && a.name == b.name && a.sn == b.sn;
}

bool containsDevice(const QList<desktop_device>& list, const desktop_device& d)
{
    for (const desktop_device& r : list) {
        if (sameReceiver(r, d))
            return true;
    }
    return false;
}

// Tells a known address with a new name or serial from a new receiver, so its row is updated in
// place instead of added twice.
bool hasChangedDevice(const QList<desktop_device>& list, const desktop_device& d)
{
    for (const desktop_device& r : list) {
        if (r.ip == d.ip && (r.name != d.name || r.sn != d.sn))
            return true;
    }
    return false;
}

QStandardItem* centred(const QString& text)
{
    auto* item = new QStandardItem(text);
    item->setData(int(Qt::AlignCenter), Qt::TextAlignmentRole);
    item->setEditable(false);
    return item;
}
}  // namespace

int device_tableview::columnWidthFor(int screenWidth)
{
    // A 1920 wide screen gives 480, so (480 - 36) / 2 = 222 per column. A 1024 wide one, or no
    // screen at all (0), falls back to 400 and gives 182.
    int w = screenWidth / 4;
    if (w < 400)
        w = 400;
    return (w - 36) / 2;
}

device_tableview::device_tableview(QWidget* parent) : QTableView(parent), items(new QStandardItemModel(this))
{
    items->setHorizontalHeaderItem(0, centred(QObject::tr("str_device")));
    items->setHorizontalHeaderItem(1, centred(QObject::tr("str_ipaddress")));
    setModel(items);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int cw = columnWidthFor(screen ? screen->geometry().width() : 0);
    setColumnWidth(0, cw);
    setColumnWidth(1, cw);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

device_tableview::~device_tableview() = default;

void device_tableview::addDevices(void* list)
{
    // The cast is unchecked: the pointer must really be to a QList<desktop_device>.
    if (list)
        addDeviceList(*static_cast<const QList<desktop_device>*>(list));
}

void device_tableview::addDeviceList(const QList<desktop_device>& list)
{
    QMutexLocker lock(&mutex);
    for (const desktop_device& d : list) {
        // Recorded before the checks below, so that an unchanged receiver also counts as reported
        // at the next prune.
        if (!containsDevice(seenDevices, d))
            seenDevices.append(d);
        if (containsDevice(shownDevices, d))
            continue;
        if (hasChangedDevice(shownDevices, d)) {
            updateDeviceRow(d);
            continue;
        }
        addDeviceRow(d);
        // Only when no row is current, so later passes leave the user's choice alone. Slots
        // connected directly to the selection run with the mutex held and must not call a method
        // that locks it.
        if (currentIndex().row() < 0) {
            selectRow(0);
            setFocus(Qt::OtherFocusReason);
        }
        shownDevices.append(d);
    }
}

void device_tableview::addDeviceRow(const desktop_device& d)
{
    items->appendRow({centred(d.name), centred(d.ip)});
}

void device_tableview::updateDeviceRow(const desktop_device& d)
{
    int k = -1;
    bool nameChanged = false;
    // Without a break, the last differing row with this address is the one updated.
    for (int i = 0; i < shownDevices.size(); ++i) {
        const desktop_device& r = shownDevices.at(i);
        if (r.ip != d.ip)
            continue;
        if (r.name != d.name) {
            k = i;
            nameChanged = true;
        } else if (r.sn != d.sn) {
            k = i;
        }
    }
    if (k < 0)
        return;
    shownDevices[k] = d;
    // The serial has no column, so a change of it alone updates only the list.
    if (nameChanged) {
        items->setItem(k, 0, centred(d.name));
        if (currentIndex().row() == k)
            selectRow(k);
    }
}

void device_tableview::pruneDevices()
{
    QMutexLocker lock(&mutex);
    // The index moves on only when the entry stays, since a removal shifts the next one into its
    // place. With A and B shown and only A reported, B goes.
    for (int i = 0; i < shownDevices.size();) {
        if (!containsDevice(seenDevices, shownDevices.at(i))) {
            shownDevices.removeAt(i);
            items->removeRows(i, 1);
        } else {
            ++i;
        }
    }
    seenDevices.clear();
}

void device_tableview::clearDevices()
{
    QMutexLocker lock(&mutex);
    shownDevices.clear();
    // Removing rows keeps the header items, which clear() on the model would drop.
    items->removeRows(0, items->rowCount());
}

bool device_tableview::currentDevice(desktop_device* out) const
{
    const int row = currentIndex().row();
    if (row < 0 || row >= shownDevices.size())
        return false;
    // A null pointer is allowed, for callers that only ask whether a row is current.
    if (out)
        *out = shownDevices.at(row);
    return true;
}

int device_tableview::deviceCount() const
{
    return items->rowCount();
}

bool device_tableview::hasDevices()
{
    QMutexLocker lock(&mutex);
    return items->rowCount() > 0;
}
