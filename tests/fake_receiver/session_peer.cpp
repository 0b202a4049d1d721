/*
 * Plays the answering side of an RTSP-like session on a thread of its own, recording each request
 * and replying well or badly as configured. loop accepts one connection at a time, serve gathers
 * its bytes, takeRequest cuts whole requests out of them, and answer picks the reply by the
 * request's kind. The caller's thread sets answers and reads requests under the mutex, while
 * atomics carry the stop flag and the listening state. The worker runs no event loop, so socket
 * work is done with blocking waits. The plist functions at the end turn bodies into text that can
 * be compared.
 */
#include "fake_receiver/session_peer.h"

#include "fake_receiver/listening.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <plist/plist.h>

// Names are compared with case, and the first match wins. A missing header and an empty one both
// give an empty array.
QByteArray SessionPeerRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first == name)
            return h.second;
    return QByteArray();
}

SessionPeer::SessionPeer(const QHostAddress& address, quint16 port) : address(address), port(port) {}

SessionPeer::~SessionPeer()
{
    stop();
}

// The worker reports through listening: 0 while undecided, 1 when the port is open, -1 on failure.
// This polls it for up to 5 s.
bool SessionPeer::start(QString* error)
{
    stopping = false;
    listening = 0;
    worker = std::thread([this] { loop(); });
    QElapsedTimer clock;
    clock.start();
    while (listening.load() == 0 && clock.elapsed() < 5000)
        QThread::msleep(5);
    if (listening.load() != 1) {
        // Joins the worker first, so listenFailure is no longer being written when it is replaced
        // or read below.
        stop();
        if (listening.load() != -1)
            listenFailure = listenError(address, port, QStringLiteral("no answer from the listening thread in 5 s"));
        if (error)
            *error = listenFailure;
        return false;
    }
    return true;
}

// Returns once the worker has noticed the flag, which it tests between waits of 50 ms; an answer
// that is sleeping or writing delays this. A second call finds nothing to join.
void SessionPeer::stop()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
}

void SessionPeer::setAnswer(const QString& kind, PeerAnswer answer)
{
    QMutexLocker lock(&mutex);
    answers[kind] = answer;
}

// Kind and bytes change under one lock, so the worker cannot meet Custom with the bytes still
// missing. A splitAt of 0 or less sends them in one piece.
void SessionPeer::setCustomAnswer(const QString& kind, const QByteArray& bytes, int splitAt, int delayMs)
{
    QMutexLocker lock(&mutex);
    answers[kind] = PeerAnswer::Custom;
    customAnswers[kind] = qMakePair(bytes, qMakePair(splitAt, delayMs));
}

void SessionPeer::setPorts(quint64 data, quint64 control, qint64 mouse)
{
    QMutexLocker lock(&mutex);
    dataPort = data;
    controlPort = control;
    mousePort = mouse;
}

QList<SessionPeerRequest> SessionPeer::requests() const
{
    QMutexLocker lock(&mutex);
    return received;
}

// Looks at least once, even with a timeout of 0. The lock is released before the sleep, or the
// worker could not add requests. A request is recorded before it is answered, so the reply may
// still be on its way when this returns true.
bool SessionPeer::waitForRequests(int count, int timeoutMs) const
{
    QElapsedTimer clock;
    clock.start();
    do {
        {
            QMutexLocker lock(&mutex);
            if (received.size() >= count)
                return true;
        }
        QThread::msleep(5);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

void SessionPeer::loop()
{
    // Created here rather than in the constructor, because Qt sockets must be used in the thread
    // they belong to.
    QTcpServer server;
    if (!server.listen(address, port)) {
        // The text must be complete before listening turns -1, since start reads it after seeing
        // that value.
        listenFailure = listenError(address, port, server.errorString());
        listening = -1;
        return;
    }
    listening = 1;
    while (!stopping.load()) {
        if (!server.waitForNewConnection(50))
            continue;
        QTcpSocket* socket = server.nextPendingConnection();
        if (!socket)
            continue;
        ++connections;
        serve(socket);
        delete socket;
    }
}

void SessionPeer::serve(QTcpSocket* socket)
{
    // Kept across reads: a request may arrive in several pieces, and one read may bring several
    // requests.
    QByteArray buffer;
    while (!stopping.load() && socket->state() == QAbstractSocket::ConnectedState) {
        if (socket->waitForReadyRead(50))
            buffer += socket->readAll();
        SessionPeerRequest request;
        while (takeRequest(&buffer, &request)) {
            {
                QMutexLocker lock(&mutex);
                received.append(request);
            }
            answer(socket, request);
        }
    }
}

// Takes nothing from the buffer until the whole request is there, so a false result just means to
// read more. With the blank line at 60 and a Content-Length of 10, total is 60 + 4 + 10 = 74
// bytes.
bool SessionPeer::takeRequest(QByteArray* buffer, SessionPeerRequest* request)
{
    const int end = buffer->indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    SessionPeerRequest r;
    const QList<QByteArray> lines = buffer->left(end).split('\n');
    const QList<QByteArray> words = lines.value(0).trimmed().split(' ');
    r.method = words.value(0);
    r.uri = words.value(1);
    r.version = words.value(2);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            r.headers.append(qMakePair(line.left(colon), line.mid(colon + 1).trimmed()));
    }
    // A missing or unreadable length converts to 0, and a negative one is treated as 0 below.
    const int length = r.header("Content-Length").toInt();
    const int total = end + 4 + qMax(0, length);
    if (buffer->size() < total)
        return false;
    r.raw = buffer->left(total);
    r.body = buffer->mid(end + 4, qMax(0, length));
    buffer->remove(0, total);
    if (!r.body.isEmpty())
        r.plist = describePlist(r.body);

    // Both SETUP requests use the same method; the AspectRatio header marks the video one. The
    // resulting kind is the key under which setAnswer stores replies.
    if (r.method == "SETUP")
        r.kind = r.headers.size() > 0 && !r.header("AspectRatio").isEmpty() ? "SETUP video" : "SETUP audio";
    else if (r.method == "OPTIONS" || r.method == "SET_PARAMETER" || r.method == "TEARDOWN")
        r.kind = QString::fromLatin1(r.method);
    else
        r.kind = QStringLiteral("other");
    *request = r;
    return true;
}

QByteArray SessionPeer::okAnswer(int cseq, const QByteArray& body)
{
    return "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cseq) + "\r\nServer: FakeReceiver/1.0\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray SessionPeer::audioSetupBody(quint64 data, quint64 control, qint64 mouse)
{
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, "type", plist_new_uint(96));
    plist_dict_set_item(stream, "dataPort", plist_new_uint(data));
    plist_dict_set_item(stream, "controlPort", plist_new_uint(control));
    // A negative port leaves the key out, for a receiver that offers no mouse channel.
    if (mouse >= 0)
        plist_dict_set_item(stream, "mousePort", plist_new_uint(quint64(mouse)));
    plist_t streams = plist_new_array();
    plist_array_append_item(streams, stream);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "streams", streams);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    QByteArray out(bin, int(length));
    plist_to_bin_free(bin);
    // Setting and appending items hands them over to their container, so freeing the root frees
    // the whole tree. The encoded bytes were copied into out before.
    plist_free(root);
    return out;
}

// Without an event loop, written bytes stay in Qt's buffer until a wait like this one pushes them
// out.
static void writeAll(QTcpSocket* socket, const QByteArray& bytes)
{
    socket->write(bytes);
    socket->waitForBytesWritten(1000);
}

void SessionPeer::answer(QTcpSocket* socket, const SessionPeerRequest& request)
{
    PeerAnswer kind;
    QPair<QByteArray, QPair<int, int>> custom;
    QByteArray body;
    {
        // The reply is chosen under the lock, which is released before the slow writes and sleeps
        // below. A kind without a setting gets Ok.
        QMutexLocker lock(&mutex);
        kind = answers.value(request.kind, PeerAnswer::Ok);
        custom = customAnswers.value(request.kind);
        if (request.kind == QLatin1String("SETUP audio"))
            body = audioSetupBody(dataPort, controlPort, mousePort);
    }
    if (request.kind == QLatin1String("TEARDOWN"))
        return;  // the sender reads no answer to it
    const int cseq = request.header("CSeq").toInt();
    const QByteArray ok = okAnswer(cseq, body);

    switch (kind) {
    case PeerAnswer::Ok:
        writeAll(socket, ok);
        break;
    case PeerAnswer::BadRequest: {
        QByteArray bad = ok;
        bad.replace("200 OK", "400 Bad Request");
        writeAll(socket, bad);
        break;
    }
    case PeerAnswer::Silent:
        break;
    case PeerAnswer::Split: {
        // Cuts inside the body: of 300 bytes the last 150 come late. With an empty body, the final
        // byte of the blank line is held back instead.
        const int at = ok.size() - qMax(1, body.size() / 2);
        writeAll(socket, ok.left(at));
        QThread::msleep(ulong(splitDelayMs));
        writeAll(socket, ok.mid(at));
        break;
    }
    case PeerAnswer::Oversized: {
        const qint64 total = 20 * 1000 * 1000;
        writeAll(socket, "RTSP/1.0 200 OK\r\nCSeq: " + QByteArray::number(cseq) + "\r\nContent-Length: " +
                             QByteArray::number(total) + "\r\n\r\n");
        const QByteArray chunk(64 * 1024, 'x');
        QElapsedTimer clock;
        clock.start();
        // Bounded: stops at the end, on a closed connection, or after 10 s.
        while (oversizedSent.load() < total && !stopping.load() && clock.elapsed() < 10000 &&
               socket->state() == QAbstractSocket::ConnectedState) {
            // Keeps the unsent data near 256 KiB instead of queueing the full 20 MB when the
            // client reads slowly.
            if (socket->bytesToWrite() < 4 * chunk.size()) {
                // The last write is cut to fit: starting from zero, 305 full chunks leave 11520
                // bytes.
                const qint64 n = socket->write(chunk.constData(), qMin<qint64>(chunk.size(), total - oversizedSent.load()));
                if (n < 0)
                    break;
                oversizedSent += n;
            }
            socket->waitForBytesWritten(20);
        }
        break;
    }
    case PeerAnswer::GarbageStatus:
        // Only the status line is unreadable; the length and the four body bytes agree. The
        // explicit size of 38 covers the whole literal.
        writeAll(socket, QByteArray("\x01\x02\xff garbage\r\nContent-Length: 4\r\n\r\nabcd", 38));
        break;
    case PeerAnswer::MalformedPlist: {
        // Starts with the signature of a binary plist, so a check of the first bytes passes and
        // the parser itself has to reject it.
        const QByteArray junk("bplist00\x01\x02\x03 this is not a property list", 39);
        writeAll(socket, okAnswer(cseq, junk));
        break;
    }
    case PeerAnswer::NoDataPort: {
        QByteArray answer = okAnswer(cseq, body);
        if (request.kind == QLatin1String("SETUP audio")) {
            plist_t stream = plist_new_dict();
            plist_dict_set_item(stream, "type", plist_new_uint(96));
            // The same structure as audioSetupBody makes, but with neither dataPort nor mousePort.
            // Requests of other kinds get the normal reply.
            plist_dict_set_item(stream, "controlPort", plist_new_uint(controlPort));
            plist_t streams = plist_new_array();
            plist_array_append_item(streams, stream);
            plist_t root = plist_new_dict();
            plist_dict_set_item(root, "streams", streams);
            char* bin = nullptr;
            uint32_t length = 0;
            plist_to_bin(root, &bin, &length);
            answer = okAnswer(cseq, QByteArray(bin, int(length)));
            plist_to_bin_free(bin);
            plist_free(root);
        }
        writeAll(socket, answer);
        break;
    }
    case PeerAnswer::BadLength: {
        QByteArray answer = ok;
        // Announces 1000 bytes more than are sent and leaves the connection open, so the client is
        // left waiting for the rest.
        answer.replace("Content-Length: " + QByteArray::number(body.size()),
                       "Content-Length: " + QByteArray::number(body.size() + 1000));
        writeAll(socket, answer);
        break;
    }
    case PeerAnswer::CloseMidReply:
        writeAll(socket, ok.left(ok.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
        break;
    case PeerAnswer::Custom:
        if (custom.second.first > 0) {
            writeAll(socket, custom.first.left(custom.second.first));
            QThread::msleep(ulong(custom.second.second));
            writeAll(socket, custom.first.mid(custom.second.first));
        } else {
            writeAll(socket, custom.first);
        }
        break;
    }
}

// Custom has no name here, because it needs bytes that setCustomAnswer supplies. An unknown name
// leaves the output unchanged.
bool peerAnswerFromName(const QString& name, PeerAnswer* answer)
{
    static const QMap<QString, PeerAnswer> names{
        {QStringLiteral("ok"), PeerAnswer::Ok},
        {QStringLiteral("bad-request"), PeerAnswer::BadRequest},
        {QStringLiteral("silent"), PeerAnswer::Silent},
        {QStringLiteral("split"), PeerAnswer::Split},
        {QStringLiteral("oversized"), PeerAnswer::Oversized},
        {QStringLiteral("garbage-status"), PeerAnswer::GarbageStatus},
        {QStringLiteral("malformed-plist"), PeerAnswer::MalformedPlist},
        {QStringLiteral("close-mid-reply"), PeerAnswer::CloseMidReply},
        {QStringLiteral("no-data-port"), PeerAnswer::NoDataPort},
        {QStringLiteral("bad-length"), PeerAnswer::BadLength},
    };
    const auto it = names.constFind(name);
    if (it == names.constEnd())
        return false;
    *answer = it.value();
    return true;
}

// Calls itself for nested nodes, so a dictionary holding an array reads like
// {streams:[{type:uint(96)}]}. Entries keep the order in which the library delivers them.
static QString describeNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QStringList items;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null key marks the end of the dictionary. The key is a copy to be freed; the value
            // still belongs to the dictionary.
            if (!key)
                break;
            items << QString::fromUtf8(key) + QLatin1Char(':') + describeNode(value);
            free(key);
        }
        free(it);
        return QLatin1Char('{') + items.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case PLIST_ARRAY: {
        QStringList items;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            items << describeNode(plist_array_get_item(node, i));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return QStringLiteral("uint(%1)").arg(v);
    }
    case PLIST_BOOLEAN: {
        uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return v ? QStringLiteral("bool(true)") : QStringLiteral("bool(false)");
    }
    case PLIST_DATA: {
        char* data = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &data, &length);
        QString text;
        for (uint64_t i = 0; i < length; ++i) {
            const unsigned char c = static_cast<unsigned char>(data[i]);
            // The backslash is escaped as well, so that a real one (\x5c) cannot be mistaken for
            // the start of an escape. A newline byte becomes \x0a.
            if (c >= 0x20 && c < 0x7f && c != '\\')
                text += QLatin1Char(char(c));
            else
                text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
        }
        free(data);
        return QStringLiteral("data(") + text + QLatin1Char(')');
    }
    case PLIST_STRING: {
        char* s = nullptr;
        plist_get_string_val(node, &s);
        const QString out = QStringLiteral("string(") + QString::fromUtf8(s) + QLatin1Char(')');
        free(s);
        return out;
    }
    default:
        return QStringLiteral("other");
    }
}

QString SessionPeer::describePlist(const QByteArray& binary, bool* ok)
{
    plist_t root = nullptr;
    // Input without the binary signature is not parsed: root stays null and the result is
    // "invalid", as for a binary plist that fails to parse.
    if (binary.startsWith("bplist00"))
        plist_from_bin(binary.constData(), uint32_t(binary.size()), &root);
    if (ok)
        *ok = root != nullptr;
    if (!root)
        return QStringLiteral("invalid");
    const QString out = describeNode(root);
    plist_free(root);
    return out;
}
