#include "app/desktop_thread.h"

#include "app/QsLog.h"
#include "platform/reserve_stack.h"

#include <QElapsedTimer>

desktop_thread::desktop_thread(QObject*) : QThread(nullptr) {}

desktop_thread::~desktop_thread()
{
    retireWorker();
}

// The worker's event loop has already been asked to quit when the task ended;
// wait for it and free it instead of leaving an idle thread behind.
void desktop_thread::retireWorker()
{
    if (!worker)
        return;
    worker->quit();
    worker->wait();
    delete worker;
    worker = nullptr;
}

void desktop_thread::startThread()
{
    QMutexLocker lock(&mutex);
    retireWorker();
    owner = QThread::currentThread();
    worker = new QThread;
    moveToThread(worker);
    connect(worker, SIGNAL(started()), this, SLOT(doWork()));
    worker->start(QThread::InheritPriority);
    while (running.load() == 0)
        QThread::msleep(20);
}

void desktop_thread::doWork()
{
    platform::installThreadReserveStack();
    QLOG_DEBUG() << QThread::currentThread();
    running.store(1);
    stopRequest.store(0);
    QElapsedTimer timer;
    timer.start();

    run();

    if (timer.elapsed() < 100)
        QThread::msleep(100);

    // Hand the object back to its owner before the flags say "done", so the
    // owner may delete it as soon as stop() returns.
    QThread* self = QThread::currentThread();
    if (owner)
        moveToThread(owner);
    disconnect(self, SIGNAL(started()), this, SLOT(doWork()));
    self->quit();

    stopRequest.store(0);
    running.store(0);
    QLOG_DEBUG() << running.load();
}

bool desktop_thread::isWorking() const
{
    return running.load() != 0 && stopRequest.load() == 0;
}

void desktop_thread::stop()
{
    QLOG_DEBUG() << "desktop_thread stop begin\n";
    {
        QMutexLocker lock(&mutex);
        if (running.load() != 0) {
            stopRequest.store(1);
            // Wait for the task to be over, not for the flag: a task that
            // ended on its own just before the request never clears it.
            do {
                QThread::msleep(20);
            } while (running.load() != 0);
        }
    }
    QLOG_DEBUG() << "desktop_thread stop over\n";
}
