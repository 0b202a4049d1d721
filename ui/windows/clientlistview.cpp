#include "ui/windows/clientlistview.h"

#include "app/QsLog.h"
#include "ui/windows/clientitem.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPointer>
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

// White for even rows, light grey for odd ones.
int stripe(int row)
{
    return row % 2 ? 2 : 1;
}

// A handle that shows against the white rows, on a light groove.
const char* const scrollBarStyle =
    "QScrollBar:vertical{background:#EEEFF0;width:10px;margin:0px;border:none;}"
    "QScrollBar::handle:vertical{background:#A9AFB5;min-height:32px;border-radius:4px;margin:1px;}"
    "QScrollBar::handle:vertical:hover,QScrollBar::handle:vertical:pressed{background:#7E858C;}"
    "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;border:none;background:none;}"
    "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:none;}";
}  // namespace

ClientListView::ClientListView(QWidget* parent) : DeviceListView(parent)
{
    // Rows scrolled into view are built a few at a time between events, so
    // that no single step of the wheel holds the GUI thread for long.
    pendingBuild.setSingleShot(true);
    pendingBuild.setInterval(0);
    connect(&pendingBuild, &QTimer::timeout, this, [this] { buildVisibleRows(kBuildBudgetMs); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { pendingBuild.start(); });
    setFrameStyle(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Every row takes its look from the viewport that holds the rows: parsed
    // once for all of them, and out of reach of a style the form gives the
    // list itself.
    viewport()->setProperty("clientRowsStyled", true);
    viewport()->setStyleSheet(ClientItem::sharedStyleSheet());
    verticalScrollBar()->setStyleSheet(QLatin1String(scrollBarStyle));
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
    auto* widget = new ClientItem(viewport());
    widget->setClient(shownClients.at(row));
    setItemWidget(item(row), widget);
    clientItems[row] = widget;
    if (striped || row % 2)
        widget->setStripe(stripe(row));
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

void ClientListView::buildVisibleRows(int budgetMs)
{
    if (clientItems.isEmpty())
        return;
    QElapsedTimer spent;
    spent.start();
    const int rowHeight = qMax(1, rowBase() * 42 / 646);
    const int first = qMax(0, verticalScrollBar()->value() * (verticalScrollMode() == ScrollPerPixel ? 1 : rowHeight) / rowHeight);
    // A screen's worth of rows below the first one shown, and one more.
    const int shown = qMax(viewport()->height(), rowHeight * 8) / rowHeight + 2;
    const int last = qMin(clientItems.size(), first + shown);
    // Rows far out of view give their widgets back: a long list scrolled
    // through would otherwise keep hundreds of them, and the view moves
    // every one at each step. A row with an open question keeps its widget.
    const int keepFrom = first - shown, keepTo = first + 2 * shown;
    for (int row = 0; row < clientItems.size(); ++row) {
        ClientItem* built = clientItems.at(row);
        if (built && (row < keepFrom || row >= keepTo) && !built->hasOpenQuestion())
            releaseRow(row);
    }
    for (int row = first; row < last; ++row) {
        if (clientItems.at(row))
            continue;
        if (budgetMs >= 0 && spent.elapsed() >= budgetMs) {
            pendingBuild.start();  // the rest after the events waiting now
            return;
        }
        buildRow(row);
    }
}

void ClientListView::releaseRow(int row)
{
    QPointer<ClientItem> built = clientItems.at(row);
    clientItems[row] = nullptr;
    removeItemWidget(item(row));
    if (built)
        built->deleteLater();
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
            built->setStripe(stripe(j));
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
