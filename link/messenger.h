#pragma once
// Client of the receiver's moderator service (TCP 57395). The service keeps
// the list of connected senders, makes one of them the host and forwards
// the others' requests to it. Messenger builds the documents we send, keeps
// the link alive with a heartbeat once a second and turns what the service
// says into signals; SocketOwner is its transport.
//
// Sending: one JSON object per write, in Qt's indented form (keys sorted,
// four-blank indent, closing brace and newline). Receiving: one JSON object
// per line; anything else is dropped and logged.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

enum : quint16 { PORT_MODERATOR = 57395 };

// Codes of Messenger::signalCmd: the service's commands as the window gets them.
enum ServerCmd : short {
    CMD_BECOME_HOST = 0,       // bool
    CMD_TRANSFER_HOST = 1,     // bool
    CMD_CAST_INVITATION = 2,   // text
    CMD_ALLOW_CAST = 4,        // int
    CMD_DISCONNECT = 5,        // bool; also true when the link fails
    CMD_CLIENT_LIST = 6,       // text (from the service: clientListReceived)
    CMD_CAST_STATUS = 7,       // int
    CMD_ALLOW_CLIENT_CAST = 8, // bool
};

// Why the link to the moderator service ended, as the user is told.
enum class ModeratorLinkEnd {
    None,         // still linked, or we ended it ourselves
    Unreachable,  // the service could not be reached
    Closed,       // the service closed the connection
    Silent,       // the service stopped answering heartbeats
    Dismissed,    // the service said this sender is disconnected
};

// Kind of a request between a client and the host ("requestCast" we send,
// "castType" the service forwards).
enum ClientRequestKind {
    REQ_DOCUMENTS = 0,
    REQ_PICTURES = 1,
    REQ_MUSIC = 2,
    REQ_VIDEO = 3,
    REQ_REMOTE = 4,
    REQ_APK = 5,
    REQ_CAMERA = 6,
    REQ_SCREEN_CAST = 7,
    REQ_FULL_SCREEN = 8,
    REQ_CANCEL_FULL_SCREEN = 9,
    REQ_CONTROL = 10,
    REQ_ANNOTATION = 11,
    REQ_DOWNLOADS = 12,
};

// The transport: owns the socket, writes whole documents, and hands on what
// it reads one complete line at a time. Nothing here ever blocks: a document
// written while the connection is still being made waits in a short queue
// until it is made, refused, or 4000 ms pass.
class SocketOwner : public QObject {
    Q_OBJECT
public:
    static constexpr int kConnectWaitMs = 4000;
    // Longest line kept; a longer one is dropped up to its newline.
    static constexpr int kMaxLineBytes = 512 * 1024;
    // Documents held while connecting; more means something is wrong.
    static constexpr int kMaxQueued = 64;
    // Bytes taken from the socket per pass of the event loop: a flood is
    // worked off in slices, with the window's events in between, and waits
    // in the kernel (which slows the sender) rather than in our memory.
    static constexpr int kReadSliceBytes = 16 * 1024;
    static constexpr int kReadPauseMs = 5;
    // A last document without its newline is looked for only in a tail up
    // to this size, so a tail that grows by a byte a read is not parsed
    // again and again.
    static constexpr int kMaxUnendedDocument = 64 * 1024;

    explicit SocketOwner(QObject* parent = nullptr, quint16 port = PORT_MODERATOR);
    bool isConnected() const;
    QTcpSocket* tcpSocket() const { return socket; }
    // Where the service's bytes enter: cuts them into lines, keeps an
    // unfinished tail (within kMaxLineBytes) and hands on whole lines.
    void consume(const QByteArray& bytes);

signals:
    void receCmd(QString text);
    void connectFailed();
    // The connection is made (not in the required interface; the messenger
    // starts its heartbeat on it).
    void connected();

public slots:
    void read();
    void write(QByteArray data);
    void connectServer(QString ip);
    void disconnectServer();

private:
    void onConnected();
    void onError();
    void giveUp(const char* why);

    QTcpSocket* socket;
    quint16 port;
    QList<QByteArray> queued;
    QTimer connectDeadline;
    QByteArray partial;     // bytes after the last newline
    bool readScheduled = false;
    bool skipping = false;  // inside an over-long line, dropping to its end
    qint64 skipped = 0;
};

class Messenger : public QObject {
    Q_OBJECT
public:
    static constexpr int kHeartbeatMs = 1000;
    // Heartbeats without a "Success" answer after which the link is lost.
    static constexpr int kMaxMissedBeats = 5;
    static constexpr int kClientListGapMs = 100;

    // The port is the service's own; tests may name another.
    explicit Messenger(QString ip, quint16 port = PORT_MODERATOR);
    ~Messenger() override;

    void setControlling(int value) { controlling = value; }
    void setAnnotating(int value) { annotating = value; }
    int getControlling() const { return controlling; }
    int getAnnotating() const { return annotating; }

    // Documents as they go on the wire; public for tests.
    static QByteArray wire(const QJsonObject& object);
    QByteArray helloDocument() const { return hello; }
    QByteArray heartbeatDocument() const;
    // The document of a SendCmd code, empty when the overload has no such code.
    QByteArray commandDocument(int cmd, bool flag) const;
    static QByteArray commandDocument(int cmd, const QString& ip, bool flag);

    SocketOwner* socketOwner() const { return transport; }
    // Why the link ended (None while it lasts); read when CMD_DISCONNECT
    // comes.
    ModeratorLinkEnd linkEnd() const { return ended; }
    bool heartbeatRunning() const { return heartbeat.isActive(); }
    short missedBeats() const { return missed; }

signals:
    void SignalStateMessage(QString text);
    void signalCmd(short cmd, bool flag);
    void signalCmd(short cmd, QString str);
    void signalCmd(short cmd, int flag);
    void signalInviteCmd(int cmd, QString str);
    // The newest client list of what was read, already parsed (the window
    // reads its clients from it, not from the text again).
    void clientListReceived(QJsonObject document);
    void send(QByteArray data);
    void signalConnect(QString ip);
    void disconnectServer();
    void connectFailed();
    void receiveServerVersionCodeSignal(int serverVersionCode);
    void receiveControlModeSignal(int controlModeState);
    void receiveAnnotationModeSignal(int annotationModeState);
    void receiveCastModeSignal(int castModeState);
    void receiveFileModeSignal(int fileModeState);

public slots:
    void getMessage();
    void dealStateMessage(QString cmd);
    void requestConnect();
    void sendHeartbeat();
    void sendRequestCast();
    void sendDisconnect();
    void slotConnectFailed();
    void sendStopCast();
    void sendinfo();
    void slotSendMessage(int cmd, bool flag);
    void slotSendMessage(int cmd, QString str, bool flag);

private:
    void onTransportConnected();
    void startHeartbeat();
    void handOnClientList(const QJsonObject& list);

    QString ip;
    QString deviceName;
    QByteArray hello;
    QByteArray acceptHostYes, acceptHostNo, getClientList, invitationYes, invitationNo;
    QByteArray requestCast7, cancelCast, requestCast8, requestCast9, requestCast10, requestCast11,
        requestCast12, oathConnect;
    QTimer heartbeat;
    SocketOwner* transport;
    short missed = 0;
    ModeratorLinkEnd ended = ModeratorLinkEnd::None;
    bool everConnected = false;
    int castMode = -8;
    int controlMode = -8;
    int annotationMode = -8;
    int fileMode = -8;
    int controlling = 0;
    int annotating = 0;
    // Heartbeats are wanted (after sendinfo) but wait for the connection.
    bool heartbeatWanted = false;
    QTcpSocket* idleSocket;
    // The newest client list not yet handed on: lists that follow each other
    // quickly reach the window at most once per kClientListGapMs.
    QJsonObject pendingClientList;
    QTimer clientListTimer;
};
