/*
 * Keeps one TCP connection open on a worker thread and passes the bytes it receives through a text
 * scanner; a match clears the atomic isReconnect. The constructor moves the object and its socket
 * to the new thread before starting it, so getMessage() runs in that thread's event loop.
 */
#include "link/mirrorstatemanager.h"

#include "app/QsLog.h"
#include "platform/reserve_stack.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <exception>

namespace {
constexpr qint64 kReadBufferSize = 64 * 1024;
constexpr qint64 kLogIntervalMs = 1000;
}  // namespace

MirrorStateManager::MirrorStateManager(const QString& h) : QThread(nullptr)
{
    host = new QString(h);
    socket = new QTcpSocket;
    socket->setReadBufferSize(kReadBufferSize);
    moveToThread(this);
    socket->moveToThread(this);
    start(QThread::InheritPriority);
}

MirrorStateManager::~MirrorStateManager()
{
    // run() reads host, so the thread has to end before the string is deleted.
    quit();
    wait();
    delete host;
}

void MirrorStateManager::run()
{
    platform::installThreadReserveStack();
    try {
        socket->connectToHost(QHostAddress(*host), quint16(port), QIODevice::ReadWrite);
        connect(socket, SIGNAL(readyRead()), this, SLOT(getMessage()));
        exec();
    } catch (...) {
        qCritical("(%p): an uncatched exception occured in the thread", static_cast<void*>(this));
    }
    // The socket belongs to this thread, so it is closed and deleted here, not in the destructor.
    socket->close();
    delete socket;
    socket = nullptr;
}

void MirrorStateManager::getMessage()
{
    if (!socket)
        return;
    // Read in bounded pieces: a receiver that floods this channel costs a
    // fixed amount of memory, and the socket's own buffer is capped too.
    constexpr qint64 kPiece = 16 * 1024;
    while (socket->bytesAvailable() > 0) {
        const QByteArray bytes = socket->read(kPiece);
        if (bytes.isEmpty())
            break;
        // lastLog is invalid until its first start(), so the first read is logged at once. Reads
        // within the next 1000 ms are only counted, and their totals come out with the next logged
        // read.
        if (!lastLog.isValid() || lastLog.elapsed() >= kLogIntervalMs) {
            if (unloggedReads > 0) {
                QLOG_DEBUG() << "state channel:" << unloggedReads << "more reads," << unloggedBytes << "bytes";
            }
            QLOG_DEBUG() << "Receive command: " << StateTextScanner::summary(bytes);
            lastLog.start();
            unloggedReads = 0;
            unloggedBytes = 0;
        } else {
            ++unloggedReads;
            unloggedBytes += bytes.size();
        }
        if (scanner.feed(bytes))
            isReconnect = 0;
    }
}

void MirrorStateManager::dealStateMessage(QString cmd)
{
    if (scanner.feed(cmd.toUtf8()))
        isReconnect = 0;
}
