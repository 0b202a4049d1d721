/*
 * Builds the session's RTSP-style requests, writes them to the socket and reads what comes back.
 * Each request takes the next cseq value, and those with a body carry a binary property list
 * serialised beforehand, because its size goes into the header. SETUP answers are collected whole
 * by readReplyBody, and the audio one is then turned into port numbers by readAudioSetupReply.
 * Heartbeat and aspect-ratio answers are merely drained, which keeps them from being taken for the
 * answer to a later request. The calls block while they wait, so they must follow one another on
 * one thread.
 */
#include "link/desktop_rtsp_protocol.h"

#include "link/bplist_check.h"

#include "app/QsLog.h"
#include "app/settings.h"
#include "link/httprequest.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <plist/plist.h>

namespace {
// First lines shared by every request: request line, CSeq and User-Agent.
QByteArray requestStart(const char* method, const QString& host, int sequence)
{
    // The blank line that ends the header is left out, so that callers can add their own headers;
    // they must finish with an empty line themselves.
    return QByteArray(method) + " rtsp://" + host.toLatin1() + " RTSP/1.0\r\nCSeq: " + QByteArray::number(sequence) +
           "\r\nUser-Agent: Trelvo (Trelvo 1.0)\r\n";
}

// Takes over the tree and frees it, so the caller must not touch root afterwards. The bytes are
// copied into the result before the library's buffer is released.
QByteArray serialise(plist_t root)
{
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &data, &length);
    QByteArray out(data, int(length));
    plist_to_bin_free(data);
    plist_free(root);
    return out;
}

char* copyForCaller(const QByteArray& bytes, uint32_t* length)
{
    // The extra byte keeps the allocation above zero for an empty body. It is neither set nor
    // counted in length, so the result must not be read as a terminated string.
    char* data = static_cast<char*>(malloc(size_t(bytes.size()) + 1));
    memcpy(data, bytes.constData(), size_t(bytes.size()));
    *length = uint32_t(bytes.size());
    return data;
}

// Text up to its first NUL, as the receiver expects no terminator.
QByteArray untilNul(QByteArray bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

plist_t dataNode(const QByteArray& bytes)
{
    return plist_new_data(bytes.constData(), uint64_t(bytes.size()));
}

plist_t streamsRoot(plist_t stream)
{
    // A container owns what is put into it, so freeing the root later frees the array and the
    // stream as well.
    plist_t streams = plist_new_array();
    plist_array_append_item(streams, stream);
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "streams", streams);
    return root;
}

// Port value of a key in the answer: only an unsigned integer counts, and
// only its low 32 bits, as the receiver sends 32-bit values.
int portValue(plist_t entry, const char* key, bool* present = nullptr)
{
    // A null entry is allowed and reads as a missing key, which spares readAudioSetupReply a
    // separate path for unusable answers.
    plist_t node = entry ? plist_dict_get_item(entry, key) : nullptr;
    if (present)
        *present = node != nullptr;
    if (!node || plist_get_node_type(node) != PLIST_UINT)
        return 0;
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Dropping the high half turns 4295018336 into 51040, while 4294967295 becomes -1, which
    // validPort then rejects.
    return int(uint32_t(value));
}

// Maps values outside 0 to 65535 to 0, which callers treat as "no port". A 0 coming in passes
// through without a log line.
int validPort(int value, const char* key)
{
    if (value < 0 || value > 65535) {
        QLOG_INFO() << "RTSP answer has no usable" << key << value;
        return 0;
    }
    return value;
}
}  // namespace

desktop_rtsp_protocol::desktop_rtsp_protocol(const QString& host) : host(host) {}

desktop_rtsp_protocol::~desktop_rtsp_protocol() = default;

// Depends only on its arguments; machineInfoBody gathers the live values and passes them in.
QByteArray desktop_rtsp_protocol::machineInfoPlist(const QString& name, const SessionHostFacts& facts,
                                                    bool modernSystem)
{
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, "type", plist_new_uint(110));
    plist_dict_set_item(stream, "windowStream", plist_new_bool(1));
    // On other systems the key is left out altogether, not set to false.
    if (modernSystem)
        plist_dict_set_item(stream, "window8upVersion", plist_new_bool(1));
    const QString shownName = name.isEmpty() ? facts.hostName : name;
    // The name is sent as UTF-8 because it may hold letters outside Latin-1; address texts need no
    // more than Latin-1. All three go in as data nodes, not as string nodes.
    plist_dict_set_item(stream, "machine_name", dataNode(untilNul(shownName.toUtf8())));
    plist_dict_set_item(stream, "machine_ip", dataNode(untilNul(facts.localIp.toLatin1())));
    plist_dict_set_item(stream, "machine_mac_address", dataNode(untilNul(facts.macAddress.toLatin1())));
    return serialise(streamsRoot(stream));
}

QByteArray desktop_rtsp_protocol::audioStreamPlist()
{
    plist_t stream = plist_new_dict();
    plist_dict_set_item(stream, "type", plist_new_uint(96));
    plist_dict_set_item(stream, "audioFormat", plist_new_uint(16777216));
    return serialise(streamsRoot(stream));
}

QByteArray desktop_rtsp_protocol::machineInfoBody()
{
    // Asked anew for each request, so a TEARDOWN carries the facts of that moment, not those sent
    // at SETUP. An empty hostFacts falls back to the default reader.
    const SessionHostFacts facts = hostFacts ? hostFacts() : readSessionHostFacts();
    const QString name = machineDisplayName();
    debugTrace("IP: %s, Name: %s Mac:%s", qPrintable(facts.localIp),
               qPrintable(name.isEmpty() ? facts.hostName : name), qPrintable(facts.macAddress));
    return machineInfoPlist(name, facts, isWindows8OrLater());
}

void desktop_rtsp_protocol::buildMachineInfoPlist(char** data, uint32_t* length)
{
    *data = copyForCaller(machineInfoBody(), length);
}

void desktop_rtsp_protocol::buildAudioStreamPlist(char** data, uint32_t* length)
{
    *data = copyForCaller(audioStreamPlist(), length);
}

// The result covers the body only, with -1 for a failed write; the outcome of writing the head is
// not part of it. flush hands the bytes to the system without waiting for an answer.
qint64 desktop_rtsp_protocol::sendWithBody(QTcpSocket* socket, const QByteArray& head, const QByteArray& body)
{
    socket->write(head);
    const qint64 written = socket->write(body);
    socket->flush();
    return written;
}

qint64 desktop_rtsp_protocol::sendVideoSetup(QTcpSocket* socket)
{
    const QByteArray body = machineInfoBody();
    const int sequence = cseq++;
    // The ratio is read from the settings here, while sendAspectRatio uses the aspectRatio member.
    const QByteArray head = requestStart("SETUP", host, sequence) + "AspectRatio: " +
                            QByteArray::number(readAspectRatio()) + "\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n";
    const qint64 written = sendWithBody(socket, head, body);
    // The content is not needed, but the answer must be taken off the socket before the audio
    // SETUP reads its own. With a null buffer the capacity of 0 is not checked.
    readReplyBody(socket, nullptr, nullptr, 0);
    return written;
}

qint64 desktop_rtsp_protocol::sendAudioSetup(QTcpSocket* socket)
{
    const QByteArray body = audioStreamPlist();
    const int sequence = cseq++;
    const QByteArray head =
        requestStart("SETUP", host, sequence) + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    const qint64 written = sendWithBody(socket, head, body);

    char buffer[kReplyBufferSize];
    int length = 0;
    // If the answer is late, incomplete or larger than the buffer, length stays 0 and the next
    // call sets the data and control ports to 0. The return value tells only about writing, so
    // callers have to look at dataPort.
    readReplyBody(socket, buffer, &length, int(sizeof(buffer)));
    readAudioSetupReply(buffer, length);
    return written;
}

void desktop_rtsp_protocol::readAudioSetupReply(const char* body, int length)
{
    // Cleared first, so that no port from an earlier answer survives an unusable one.
    dataPort = 0;
    controlPort = 0;
    plist_t root = nullptr;
    QString why;
    // The length limit and wellFormed come before plist_from_bin, so the library parses only bytes
    // that passed both. fromRawData does not copy, so body has to stay valid during the check.
    if (body && length > 0 && length <= kReplyBufferSize &&
        bplist::wellFormed(QByteArray::fromRawData(body, length), &why)) {
        plist_from_bin(body, uint32_t(length), &root);
    } else if (body && length > 0) {
        QLOG_INFO() << "RTSP audio answer is no usable property list:" << why;
    }
    plist_t entry = nullptr;
    if (root && plist_get_node_type(root) == PLIST_DICT) {
        plist_t streams = plist_dict_get_item(root, "streams");
        // Only the first stream counts. An empty array gives a null entry, and an entry that is no
        // dictionary is dropped, because the key lookups need one.
        if (streams && plist_get_node_type(streams) == PLIST_ARRAY)
            entry = plist_array_get_item(streams, 0);
        if (entry && plist_get_node_type(entry) != PLIST_DICT)
            entry = nullptr;
    }
    if (entry)
        plist_dict_get_item(entry, "type");  // looked up, not used
    dataPort = validPort(portValue(entry, "dataPort"), "dataPort");
    controlPort = validPort(portValue(entry, "controlPort"), "controlPort");
    bool hasMousePort = false;
    const int mouse = portValue(entry, "mousePort", &hasMousePort);
    // mousePort is written only when the answer has the key; otherwise it keeps its value.
    if (hasMousePort) {
        mousePort = validPort(mouse, "mousePort");
        QLOG_INFO() << "Mouse port: " << quint64(uint32_t(mouse));
    }
    // Entry and its nodes belong to root, so the tree is freed only after the last lookup.
    if (root)
        plist_free(root);
}

// Returns 0 when at least one byte came back and -1 otherwise; doWork counts the failures. It can
// hold the caller for up to kHeartbeatTimeoutMs.
int desktop_rtsp_protocol::sendOptionsHeartbeat(QTcpSocket* socket)
{
    const int sequence = cseq++;
    const QByteArray text = requestStart("OPTIONS", host, sequence) + "Content-Length: 0\r\n\r\n";
    if (socket->write(text) < 0) {
        QLOG_INFO() << "RTSP Send Heart beat failed " << socket->errorString();
        return -1;
    }
    socket->waitForReadyRead(kHeartbeatTimeoutMs);
    // Any bytes count as a sign of life; neither the status line nor the CSeq of the answer is
    // looked at.
    const qint64 answered = socket->bytesAvailable() > 0 ? socket->readAll().size() : 0;
    // cseq has already moved on, so the request sent with number 5 is logged as 6, and the miss
    // count does not yet include this heartbeat.
    QLOG_INFO() << "(" << cseq << ")" << "HeartBeat: " << missedHeartbeats;
    return answered > 0 ? 0 : -1;
}

// Sends the aspectRatio member, so the caller must update it first. A missing answer is not
// reported; only a failed write gives a negative result.
qint64 desktop_rtsp_protocol::sendAspectRatio(QTcpSocket* socket)
{
    const int sequence = cseq++;
    const QByteArray text = requestStart("SET_PARAMETER", host, sequence) + "Content-Length: 0\r\nAspectRatio: " +
                            QByteArray::number(aspectRatio) + "\r\n\r\n";
    const qint64 written = socket->write(text);
    if (written < 0) {
        QLOG_INFO() << "RTSP SetParameter failed " << socket->errorString();
        return written;
    }
    socket->waitForReadyRead(kHeartbeatTimeoutMs);
    if (socket->bytesAvailable() > 0)
        socket->readAll();
    return written;
}

int desktop_rtsp_protocol::sendTeardown(QTcpSocket* socket)
{
    const QByteArray body = machineInfoBody();
    const int sequence = cseq++;
    const QByteArray head =
        requestStart("TEARDOWN", host, sequence) + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    // The flush inside matters here: the session deletes the socket soon afterwards, and Qt drops
    // whatever is still in its write buffer then.
    sendWithBody(socket, head, body);
    return 0;
}

bool desktop_rtsp_protocol::readReplyBody(QIODevice* socket, char* buffer, int* length, int capacity)
{
    if (length)
        *length = 0;
    HttpRequest parser(nullptr);
    QElapsedTimer clock;
    clock.start();
    // Keep reading until the answer is whole or the time is up: an answer
    // whose body comes in a later segment must not be cut short.
    for (;;) {
        // Feeds the parser as long as bytes are waiting, and stops as soon as it has a complete
        // answer or gives up.
        while (socket->bytesAvailable() > 0 && parser.state() != HttpRequest::ReadComplete &&
               parser.state() != HttpRequest::ReadAborted)
            parser.feed(socket);
        if (parser.state() == HttpRequest::ReadComplete || parser.state() == HttpRequest::ReadAborted)
            break;
        // The limit covers the whole answer and not each wait: if the first part took 1500 ms, 500
        // ms remain for the rest.
        const qint64 left = kReplyTimeoutMs - clock.elapsed();
        if (left <= 0 || !socket->waitForReadyRead(int(left)))
            break;
    }
    const bool complete = parser.state() == HttpRequest::ReadComplete;
    if (!complete) {
        QLOG_INFO() << "RTSP answer incomplete, state" << int(parser.state());
    }
    // A partial body is never handed out; an incomplete answer gives length 0 and false.
    const QByteArray body = complete ? parser.body() : QByteArray();
    if (body.size() > capacity && buffer) {
        QLOG_INFO() << "RTSP answer body too large:" << body.size();
        // length was set to 0 at the top, so the caller sees an empty body and not a truncated
        // one.
        return false;
    }
    if (buffer && !body.isEmpty())
        memcpy(buffer, body.constData(), size_t(body.size()));
    // Set even without a buffer, so a caller can learn the size of a body it does not take.
    if (length)
        *length = body.size();
    return complete;
}
