#include "link/mirrorstatemanager.h"

#include "app/QsLog.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <exception>

namespace {
const QString kStopMirror = QStringLiteral("STOP_MIRROR");
}

MirrorStateManager::MirrorStateManager(const QString& h) : QThread(nullptr)
{
    host = new QString(h);
    socket = new QTcpSocket;
    moveToThread(this);
    socket->moveToThread(this);
    start(QThread::InheritPriority);
}

MirrorStateManager::~MirrorStateManager()
{
    quit();
    wait();
    delete host;
}

void MirrorStateManager::run()
{
    try {
        socket->connectToHost(QHostAddress(*host), quint16(port), QIODevice::ReadWrite);
        connect(socket, SIGNAL(readyRead()), this, SLOT(getMessage()));
        connect(this, SIGNAL(SignalStateMessag(QString)), this, SLOT(dealStateMessage(QString)));
        exec();
    } catch (...) {
        qCritical("(%p): an uncatched exception occured in the thread", static_cast<void*>(this));
    }
    socket->close();
    delete socket;
    socket = nullptr;
}

void MirrorStateManager::getMessage()
{
    if (!socket || socket->bytesAvailable() <= 0)
        return;
    // The stream has no framing; NUL bytes are kept as characters so that a
    // message after one is not lost.
    const QByteArray bytes = socket->readAll();
    const QString text = QString::fromUtf8(bytes.constData(), bytes.size());
    QLOG_DEBUG() << "Receive command: " << text;
    emit SignalStateMessag(text);
}

void MirrorStateManager::dealStateMessage(QString cmd)
{
    const QString window = carry + cmd;
    if (window.contains(kStopMirror)) {
        isReconnect = 0;
        carry.clear();
        return;
    }
    carry = window.right(kStopMirror.size() - 1);
}
