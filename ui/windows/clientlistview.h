#pragma once
// The moderator's client list: one row per sender that the receiver's
// moderator service lists, in the service's order. Each update rebuilds the
// rows (clearClients, one AddDeviceList per record, removeStaleClients);
// rows are striped white and light grey.
#include "ui/main/clientdata.h"
#include "ui/main/devicelistview.h"

class ClientItem;

class ClientListView : public DeviceListView {
    Q_OBJECT
public:
    explicit ClientListView(QWidget* parent = nullptr);
    ~ClientListView() override;

    void clearClients();
    void removeStaleClients();
    bool isClientFullScreen(QString ip);

    QList<ClientData> clients() const { return shownClients; }
    ClientItem* clientRow(int row) const { return clientItems.value(row); }

signals:
    void clientProcess(ClientData* device, int i);

public slots:
    // record is a ClientData*; the list keeps a copy.
    void AddDeviceList(void* record) override;
    void clientConnect(ClientData* device, int i);

private:
    void addRow(const ClientData& record);
    void updateClient(const ClientData& record);

    QList<ClientData> latestClients;
    QList<ClientData> shownClients;
    QList<ClientItem*> clientItems;
};
