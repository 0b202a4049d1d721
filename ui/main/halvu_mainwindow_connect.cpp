// The main window finding and reaching a receiver: the network check, the
// list of receivers found on the network, choosing one, and the port-8121
// exchanges (password query, hello, bye) that each run on a thread of
// their own. Their results come back as window-status codes at checkState().
#include "ui/main/halvu_mainwindow.h"

#include "link/command_reply.h"
#include "link/commandchannel.h"
#include "link/receiver_list.h"
#include "platform/reserve_stack.h"
#include "ui/main/linkbridge.h"
#include "ui/main/ui_halvu_mainwindow.h"

#include <QThread>

#include <functional>

namespace {
// Runs one port-8121 exchange on a thread of its own. The exchange works on
// the copy of the address it was given; its status reaches the window
// queued, and not at all once the window is gone. The thread ends and is
// released when the exchange is over.
class ExchangeRunner : public QObject {
    Q_OBJECT
public:
    explicit ExchangeRunner(std::function<int()> work) : work(std::move(work)) {}

signals:
    void finished(int status);

public slots:
    void run()
    {
        platform::installThreadReserveStack();
        const int status = work();
        if (status >= 0)
            emit finished(status);
        thread()->quit();
    }

private:
    std::function<int()> work;
};

void runExchange(QObject* window, std::function<int()> work, const char* statusSlot)
{
    auto* thread = new QThread();
    auto* runner = new ExchangeRunner(std::move(work));
    runner->moveToThread(thread);
    QObject::connect(thread, &QThread::started, runner, &ExchangeRunner::run, Qt::DirectConnection);
    if (window && statusSlot)
        QObject::connect(runner, SIGNAL(finished(int)), window, statusSlot);
    QObject::connect(thread, &QThread::finished, runner, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
}
}  // namespace

// ---------------------------------------------------------------------------
// Network check and receiver list

void Halvu_MainWindow::initDeviceDiscovery()
{
    connect(ui->listWidget_deviceList, SIGNAL(SingalsConnect(int)), this, SLOT(checkState(int)));
    connect(ui->listWidget_deviceList, SIGNAL(DeviceConnect(desktop_device*)), this,
            SLOT(connectIP(desktop_device*)));
    connect(ui->listWidget_clientList, SIGNAL(clientProcess(ClientData*,int)), this,
            SLOT(DeviceProcess(ClientData*,int)));
    discovery = linkbridge::startDiscovery(this);
    recheckTimer = new QTimer(nullptr);
    connect(recheckTimer, SIGNAL(timeout()), this, SLOT(setReCheck()));
    recheckTimer->start(recheckInterval);
}

void Halvu_MainWindow::checkNetwork()
{
    const QString name = linkbridge::networkName();
    const bool alive = isNetworkAlive();
    if (name != networkName && name != QLatin1String("NULL")) {
        networkName = name;
        ui->label_dek_2->setText(name);
        ui->label_dek_3->setText(name);
        ui->label_dek_4->setText(name);
    }
    if (!alive)
        emit SignalNotifyStatus(ST_NETWORK_LOST);
    else if (!networkWasAlive)
        emit SignalNotifyStatus(ST_NETWORK_RESTORED);
    networkWasAlive = alive;
}

void Halvu_MainWindow::notifyResults(void* data)
{
    auto* list = static_cast<QList<desktop_device>*>(data);
    if (!list)
        return;
    if (list->isEmpty()) {
        ui->stackedWidget_deviceList->setCurrentIndex(1);
        ui->label_deviceList_3->setText(tr("str_searching_device"));
    } else {
        ui->stackedWidget_deviceList->setCurrentIndex(0);
    }
    ui->listWidget_deviceList->AddDeviceList(data);
    delete list;
}

void Halvu_MainWindow::setReCheck()
{
    if (rtsp)
        return;
    ui->listWidget_deviceList->removeStaleDevices();
    OncheckDevicesEvent();
}

void Halvu_MainWindow::OncheckDevicesEvent()
{
    if (!ui->listWidget_deviceList->hasDevices()) {
        ui->label_deviceList_3->setText(tr("str_searching_device"));
        ui->stackedWidget_deviceList->setCurrentIndex(1);
    }
}

void Halvu_MainWindow::connectIP(desktop_device* device)
{
    if (!device)
        return;
    // A copy: the list may drop the row while the window is connected.
    currentDevice = *device;
    receiverIp = device->ip;
    const QString ip = receiverIp;
    auto failure = connectFailure;
    failure->store(0);
    runExchange(
        this,
        [ip, failure] {
            CommandFailure why = CommandFailure::None;
            const int status = CommandExchanges::dowork_CheckIP(ip, PORT_COMMAND, &why);
            failure->store(int(why));
            return status;
        },
        SLOT(checkState(int)));
}

void Halvu_MainWindow::on_pushButton_refresh_clicked()
{
    ui->listWidget_deviceList->clearDevices();
}

// ---------------------------------------------------------------------------
// Port-8121 exchanges, each on a thread of its own

void Halvu_MainWindow::startSayHelloThread(const desktop_device* device)
{
    if (!device || receiverIp.isEmpty())
        return;
    const QString ip = receiverIp;
    runExchange(this, [ip] { return linkbridge::greetWithVersion(ip); }, SLOT(checkState(int)));
}

void Halvu_MainWindow::startSayByeByeThread()
{
    const QString ip = receiverIp;
    if (ip.isEmpty())
        return;
    runExchange(nullptr, [ip] {
        linkbridge::farewell(ip);
        return -1;
    }, nullptr);
}

void Halvu_MainWindow::dowork_CheckIP()
{
    emit SignalNotifyStatus(linkbridge::passwordQueryAndGreet(receiverIp));
}

void Halvu_MainWindow::doWork_Connect_sayHello()
{
    emit SignalNotifyStatus(linkbridge::greetWithVersion(receiverIp));
}

void Halvu_MainWindow::dowork_sayByeBye()
{
    linkbridge::farewell(receiverIp);
}

#include "halvu_mainwindow_connect.moc"
