#pragma once
// The session's requests on the receiver's port 51040 and the reading of
// their answers. The session object derives from this class, so the request
// operations and the counters below are its own members; everything here
// runs on the session thread, which owns the socket.
//
//   OPTIONS        heartbeat, no body
//   SETUP (video)  AspectRatio header, machine description as binary plist
//   SETUP (audio)  audio stream description; the answer names the data port
//   SET_PARAMETER  the aspect-ratio code
//   TEARDOWN       machine description again, no answer read
#include "link/session_host_facts.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class QIODevice;
class QTcpSocket;

enum SessionStatus {
    STATUS_CONNECTED = 0,
    STATUS_ERROR_CONNECT_RTSP = 256,
    STATUS_ERROR_STREAM_H264 = 259,
    STATUS_ERROR_CONNECT_H264 = 260,
};

constexpr int PORT_SESSION = 51040;

class desktop_rtsp_protocol {
public:
    // Wait for the answer to a SETUP, for its whole body.
    static constexpr int kReplyTimeoutMs = 2000;
    // Wait for any answer to a heartbeat or SET_PARAMETER.
    static constexpr int kHeartbeatTimeoutMs = 1000;
    // The audio SETUP answer body is taken into a buffer of this size.
    static constexpr int kReplyBufferSize = 4096;

    explicit desktop_rtsp_protocol(const QString& host = QString());
    virtual ~desktop_rtsp_protocol();

    qint64 sendVideoSetup(QTcpSocket* socket);
    qint64 sendAudioSetup(QTcpSocket* socket);
    int sendOptionsHeartbeat(QTcpSocket* socket);
    qint64 sendAspectRatio(QTcpSocket* socket);
    int sendTeardown(QTcpSocket* socket);

    // Reads one answer, waiting up to kReplyTimeoutMs in all for its whole
    // body. The body goes to buffer (capacity bytes) and its size to length;
    // a body that does not fit is dropped (length 0). Either may be null.
    // Returns true when a complete answer was read.
    // Any device will do (a socket, or a buffer in tests).
    static bool readReplyBody(QIODevice* socket, char* buffer, int* length, int capacity);

    // Serialised bodies (plist_to_bin buffers, released with plist_to_bin_free).
    void buildMachineInfoPlist(char** data, uint32_t* length);
    static void buildAudioStreamPlist(char** data, uint32_t* length);
    static QByteArray machineInfoPlist(const QString& name, const SessionHostFacts& facts, bool modernSystem);
    static QByteArray audioStreamPlist();

    // Sets the three ports from an audio SETUP answer body; 0 where a key is
    // missing, not an unsigned integer, or not a port number.
    void readAudioSetupReply(const char* body, int length);

    // The receiver reads this as "the sender's system can share its desktop
    // the modern way"; every system this program runs on can.
    static bool isWindows8OrLater() { return true; }

    QString host;
    int cseq = 0;
    int aspectRatio = 0;
    int dataPort = 0;
    int controlPort = 0;
    int mousePort = 0;
    int missedHeartbeats = 0;
    // Where the machine description's host facts come from.
    std::function<SessionHostFacts()> hostFacts = readSessionHostFacts;

private:
    qint64 sendWithBody(QTcpSocket* socket, const QByteArray& head, const QByteArray& body);
    QByteArray machineInfoBody();
};
