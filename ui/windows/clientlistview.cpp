#include "ui/windows/clientlistview.h"

#include "app/QsLog.h"
#include "ui/windows/clientitem.h"

#include <QMutexLocker>
#include <QScrollBar>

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
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildVisibleRows(); });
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
        buildVisibleRows();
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
    // The form's row is 600 wide; its height follows the window's size.
    item->setData(Qt::SizeHintRole, QSize(600, rowBase() * 42 / 646));
    clientItems.append(nullptr);
    Q_UNUSED(record);
}

ClientItem* ClientListView::buildRow(int row)
{
    if (row < 0 || row >= clientItems.size() || row >= shownClients.size())
        return nullptr;
    if (ClientItem* built = clientItems.at(row))
        return built;
    auto* widget = new ClientItem(this);
    widget->setClient(shownClients.at(row));
    setItemWidget(item(row), widget);
    clientItems[row] = widget;
    if (striped || row % 2)
        widget->setStyleSheet(stripe(row));
    connect(widget, SIGNAL(ClickSingals(ClientData*,int)), this, SLOT(clientConnect(ClientData*,int)));
    return widget;
}

ClientItem* ClientListView::clientRow(int row)
{
    return buildRow(row);
}

int ClientListView::builtRows() const
{
    int n = 0;
    for (ClientItem* w : clientItems)
        n += w != nullptr;
    return n;
}

void ClientListView::buildVisibleRows()
{
    if (clientItems.isEmpty())
        return;
    const int rowHeight = qMax(1, rowBase() * 42 / 646);
    const int first = qMax(0, verticalScrollBar()->value() * (verticalScrollMode() == ScrollPerPixel ? 1 : rowHeight) / rowHeight);
    // A screen's worth of rows below the first one shown, and one more.
    const int shown = qMax(viewport()->height(), rowHeight * 8) / rowHeight + 2;
    for (int row = first; row < qMin(clientItems.size(), first + shown); ++row)
        buildRow(row);
}

void ClientListView::resizeEvent(QResizeEvent* event)
{
    DeviceListView::resizeEvent(event);
    buildVisibleRows();
}

void ClientListView::showEvent(QShowEvent* event)
{
    DeviceListView::showEvent(event);
    buildVisibleRows();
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
    if (ClientItem* built = clientItems.at(k))
        built->setClient(record);
}

void ClientListView::clearClients()
{
    QMutexLocker lock(&listMutex);
    shownClients.clear();
    clientItems.clear();
    striped = false;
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
    striped = true;
    for (int j = 0; j < clientItems.size(); ++j)
        if (ClientItem* built = clientItems.at(j))
            built->setStyleSheet(stripe(j));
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
