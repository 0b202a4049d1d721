#include "legacy/desktop_mouse.h"

#include <QMutexLocker>
#include <QThread>

desktop_mouse::desktop_mouse(QObject* parent) : QObject(parent) {}

void desktop_mouse::stopSendMouse()
{
    QMutexLocker lock(&mutex);
    if (!loopRunning)
        return;
    stopRequest = true;
    for (int i = 0; i < 100 && stopRequest; ++i)
        QThread::msleep(20);
    loopRunning = false;
}

void desktop_mouse::pauseSendMouse(bool paused)
{
    pause = paused;
}
