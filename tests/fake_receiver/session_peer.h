#pragma once
// The fake receiver's session side: listens on a TCP port (51040 on its own
// loopback address), parses each request the sender makes, decodes the
// bodies with libplist, and answers as told: a normal answer naming the
// audio data port, an error, silence, an answer split in time, an
// oversized body, a garbage status line or a malformed property list.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QString>
#include <atomic>
#include <thread>

struct SessionPeerRequest {
    QByteArray raw;      // every byte of the request as received
    QByteArray method;
    QByteArray uri;
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;  // in the order sent
    QByteArray body;
    QString plist;       // description of the decoded body (see describePlist); empty without body
    QString kind;        // "OPTIONS", "SETUP video", "SETUP audio", "SET_PARAMETER", "TEARDOWN", "other"
    QByteArray header(const QByteArray& name) const;
};

enum class PeerAnswer {
    Ok,              // 200 OK; the audio SETUP answer names the ports
    BadRequest,      // "RTSP/1.0 400 Bad Request" with the same body
    Silent,          // no answer at all
    Split,           // head and half the body, a pause, then the rest
    Oversized,       // announces and streams a 20 MB body
    GarbageStatus,   // a status line of binary garbage
    MalformedPlist,  // well-formed answer whose body is no property list
    Custom,          // the bytes given with setCustomAnswer
    CloseMidReply,   // half the answer, then the connection closes
    NoDataPort,      // a well-formed audio answer without the data port
    BadLength,       // Content-Length larger than the body sent
};

// "ok", "bad-request", "silent", "split", "oversized", "garbage-status",
// "malformed-plist", "close-mid-reply", "no-data-port", "bad-length"; false
// for other names.
bool peerAnswerFromName(const QString& name, PeerAnswer* answer);

class SessionPeer {
public:
    explicit SessionPeer(const QHostAddress& address, quint16 port = 51040);
    ~SessionPeer();

    bool start(QString* error = nullptr);
    // After a failed start: the address, the port and the reason.
    QString errorString() const { return listenFailure; }
    void stop();

    void setAnswer(const QString& kind, PeerAnswer answer);
    // Custom answer bytes; with splitAt > 0 the first splitAt bytes go out,
    // then the rest after delayMs.
    void setCustomAnswer(const QString& kind, const QByteArray& bytes, int splitAt = -1, int delayMs = 0);
    // Ports named by the audio SETUP answer; mousePort < 0 leaves it out.
    void setPorts(quint64 dataPort, quint64 controlPort, qint64 mousePort = -1);
    void setSplitDelay(int ms) { splitDelayMs = ms; }

    QList<SessionPeerRequest> requests() const;
    bool waitForRequests(int count, int timeoutMs) const;
    int connectionCount() const { return connections.load(); }
    qint64 oversizedBytesSent() const { return oversizedSent.load(); }

    static QByteArray okAnswer(int cseq, const QByteArray& body);
    static QByteArray audioSetupBody(quint64 dataPort, quint64 controlPort, qint64 mousePort);
    // "{key:type(value),...}", "[...]", data as hex, in the plist's own order.
    static QString describePlist(const QByteArray& binary, bool* ok = nullptr);

private:
    void loop();
    void serve(class QTcpSocket* socket);
    bool takeRequest(QByteArray* buffer, SessionPeerRequest* request);
    void answer(QTcpSocket* socket, const SessionPeerRequest& request);

    QHostAddress address;
    quint16 port;
    std::thread worker;
    std::atomic<bool> stopping{false};
    std::atomic<int> listening{0};  // 0 starting, 1 listening, -1 failed
    std::atomic<int> connections{0};
    std::atomic<qint64> oversizedSent{0};
    int splitDelayMs = 300;
    QString listenFailure;

    mutable QMutex mutex;
    QList<SessionPeerRequest> received;
    QMap<QString, PeerAnswer> answers;
    QMap<QString, QPair<QByteArray, QPair<int, int>>> customAnswers;
    quint64 dataPort = 5000;
    quint64 controlPort = 5001;
    qint64 mousePort = -1;
};
