#include "ui/windows/clientlistview.h"

#include <QMutexLocker>

namespace {
bool sameClient(const ClientData& a, const ClientData& b)
{
    return a.name == b.name && a.ip == b.ip && a.osType == b.osType && a.fullScreen == b.fullScreen &&
           a.masterControl == b.masterControl && a.screening == b.screening &&
           a.requestCasting == b.requestCasting && a.castType == b.castType &&
           a.annotationMode == b.annotationMode && a.castMode == b.castMode && a.controlMode == b.controlMode;
}
}  // namespace

ClientListView::ClientListView(QWidget* parent) : DeviceListView(parent) {}

void ClientListView::clearClients()
{
    QMutexLocker lock(&listMutex);
    shownClients.clear();
    clear();
}

void ClientListView::AddDeviceList(void* client)
{
    if (!client)
        return;
    const ClientData c = *static_cast<const ClientData*>(client);
    QMutexLocker lock(&listMutex);
    bool latest = false;
    for (const ClientData& l : latestClients)
        latest = latest || sameClient(l, c);
    if (!latest)
        latestClients.append(c);
    for (int i = 0; i < shownClients.size(); ++i) {
        if (shownClients.at(i).ip == c.ip) {
            if (!sameClient(shownClients.at(i), c)) {
                shownClients[i] = c;
                item(i)->setText(c.name);
            }
            return;
        }
    }
    shownClients.append(c);
    addItem(c.name);
}

void ClientListView::removeStaleClients()
{
    QMutexLocker lock(&listMutex);
    int i = 0;
    while (i < shownClients.size()) {
        bool seen = false;
        for (const ClientData& l : latestClients)
            seen = seen || l.ip == shownClients.at(i).ip;
        if (seen) {
            ++i;
            continue;
        }
        shownClients.removeAt(i);
        delete takeItem(i);
    }
    latestClients.clear();
    for (int r = 0; r < count(); ++r)
        item(r)->setBackground(QColor(r % 2 ? QStringLiteral("#FAFAFA") : QStringLiteral("#FFFFFF")));
}

QList<ClientData> ClientListView::clients()
{
    QMutexLocker lock(&listMutex);
    return shownClients;
}
