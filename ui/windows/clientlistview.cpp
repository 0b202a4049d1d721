#include "ui/windows/clientlistview.h"

#include "app/QsLog.h"
#include "ui/windows/clientitem.h"

#include <QMutexLocker>

namespace {
bool hasIp(const QList<ClientData>& list, const QString& ip)
{
    for (const ClientData& c : list)
        if (c.ip == ip)
            return true;
    return false;
}

// The fields that decide whether a later record of the same client is shown.
bool differsInView(const ClientData& a, const ClientData& b)
{
    return a.name != b.name || a.fullScreen != b.fullScreen || a.masterControl != b.masterControl ||
           a.screening != b.screening;
}

bool differsInRow(const ClientData& a, const ClientData& b)
{
    return differsInView(a, b) || a.castType != b.castType || a.castMode != b.castMode ||
           a.controlMode != b.controlMode || a.annotationMode != b.annotationMode;
}

QString stripe(int row)
{
    return row % 2 ? QStringLiteral("background-color:#FAFAFA;") : QStringLiteral("background-color:#FFFFFF;");
}
}  // namespace

ClientListView::ClientListView(QWidget* parent) : DeviceListView(parent)
{
    setFrameStyle(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
}

ClientListView::~ClientListView() = default;

void ClientListView::AddDeviceList(void* record)
{
    if (!record)
        return;
    const ClientData r = *static_cast<const ClientData*>(record);
    if (!hasIp(latestClients, r.ip)) {
        latestClients.append(r);
        addRow(r);
        shownClients.append(r);
    }
    for (const ClientData& s : shownClients) {
        if (s.ip == r.ip && differsInView(s, r)) {
            updateClient(r);
            break;
        }
    }
}

void ClientListView::addRow(const ClientData& record)
{
    auto* item = new QListWidgetItem();
    insertItem(count(), item);
    auto* row = new ClientItem(this);
    row->setClient(record);
    setItemWidget(item, row);
    item->setData(Qt::SizeHintRole, QSize(row->width(), rowBase() * 42 / 646));
    clientItems.append(row);
    if (this->row(item) % 2)
        row->setStyleSheet(stripe(1));
    connect(row, SIGNAL(ClickSingals(ClientData*,int)), this, SLOT(clientConnect(ClientData*,int)));
}

void ClientListView::updateClient(const ClientData& record)
{
    int k = -1;
    for (int i = 0; i < shownClients.size(); ++i)
        if (shownClients.at(i).ip == record.ip && differsInRow(shownClients.at(i), record))
            k = i;
    if (k < 0)
        return;
    shownClients[k] = record;
    clientItems.at(k)->setClient(record);
}

void ClientListView::clearClients()
{
    QMutexLocker lock(&listMutex);
    shownClients.clear();
    clientItems.clear();
    clear();
}

void ClientListView::removeStaleClients()
{
    QMutexLocker lock(&listMutex);
    int i = 0;
    while (i < shownClients.size()) {
        if (hasIp(latestClients, shownClients.at(i).ip)) {
            ++i;
            continue;
        }
        shownClients.removeAt(i);
        clientItems.removeAt(i);
        delete takeItem(i);  // its row widget goes with it
    }
    latestClients.clear();
    for (int j = 0; j < clientItems.size(); ++j)
        clientItems.at(j)->setStyleSheet(stripe(j));
}

bool ClientListView::isClientFullScreen(QString ip)
{
    for (const ClientData& c : shownClients)
        if (c.ip == ip)
            return c.fullScreen == 1;
    QLOG_DEBUG() << "ClientListView::CANNOT FIND IP";
    return false;
}

void ClientListView::clientConnect(ClientData* device, int i)
{
    emit clientProcess(device, i);
}
