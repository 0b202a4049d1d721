#pragma once
// The moderator's client list. Stand-in until the moderator windows land:
// it keeps the merged client records and shows each client's name as a
// plain-text row.
#include "ui/main/clientdata.h"
#include "ui/main/devicelistview.h"

class ClientListView : public DeviceListView {
    Q_OBJECT
public:
    explicit ClientListView(QWidget* parent = nullptr);

    void clearClients();
    void removeStaleClients();
    QList<ClientData> clients();

signals:
    void clientProcess(ClientData* client, int action);

public slots:
    // client is a ClientData*; it is copied.
    void AddDeviceList(void* client) override;

private:
    QList<ClientData> shownClients;
    QList<ClientData> latestClients;
};
