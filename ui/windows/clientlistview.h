#pragma once
// The moderator's client list: one row per sender that the receiver's
// moderator service lists, in the service's order. Each update rebuilds the
// rows (clearClients, one AddDeviceList per record, removeStaleClients);
// rows are striped white and light grey.
#include "ui/main/clientdata.h"
#include "ui/main/devicelistview.h"

#include <QTimer>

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
    // The row widget of a row, built now if it was not yet.
    ClientItem* clientRow(int row);
    // Rows whose widget has been built.
    int builtRows() const;

signals:
    void clientProcess(ClientData* device, int i);

public slots:
    // record is a ClientData*; the list keeps a copy.
    void AddDeviceList(void* record) override;
    void clientConnect(ClientData* device, int i);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Builds the rows in view (and gives back those far from it); with a
    // budget, stops after that many milliseconds and does the rest later.
    void buildVisibleRows(int budgetMs = -1);
    ClientItem* buildRow(int row);
    void releaseRow(int row);
    void addRow(const ClientData& record);
    void updateClient(const ClientData& record);

    QList<ClientData> latestClients;
    QList<ClientData> shownClients;
    // Row widgets, null for a row not built: a row's widget is made when the
    // row comes into view and given back once it is far out of view, so
    // that a long list stays quick.
    QList<ClientItem*> clientItems;
    bool striped = false;  // both stripes set (after removeStaleClients)
    QTimer pendingBuild;
    static constexpr int kBuildBudgetMs = 4;
};
