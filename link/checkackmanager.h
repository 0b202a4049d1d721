#pragma once
// An older client of the moderator service: one-line JSON, polled from a
// worker thread. The main window creates and wires one, but nothing starts
// it; the live link is Messenger.
#include <QAtomicInt>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>

class QTcpSocket;
class QThread;

// Requests the window has queued for the line client; each take reads and
// clears its value in one step, so a request is sent at most once.
class PendingModeratorRequests {
public:
    void setGetClientList() { getClientList = 1; }
    void setAcceptHost(bool yes) { (yes ? acceptHostYes : acceptHostNo) = 1; }
    void setRequestCast() { requestCast = 1; }
    void setCancelCast() { cancelCast = 1; }
    void setRequestFullScreen() { requestFullScreen = 1; }
    void setCastInvitationAnswer(int v) { invitationAnswer = v; }
    void setAllowClientCast(int v) { allowClientCast = v; }
    void setClientAction(int action, const QString& ip, int fullScreen);
    void setClientRequestIp(const QString& ip);
    void setControlling(bool on) { controlling = on; }
    void setAnnotating(bool on) { annotating = on; }

    bool takeGetClientList() { return getClientList.fetchAndStoreOrdered(0) != 0; }
    bool takeAcceptHostYes() { return acceptHostYes.fetchAndStoreOrdered(0) != 0; }
    bool takeAcceptHostNo() { return acceptHostNo.fetchAndStoreOrdered(0) != 0; }
    bool takeRequestCast() { return requestCast.fetchAndStoreOrdered(0) != 0; }
    bool takeCancelCast() { return cancelCast.fetchAndStoreOrdered(0) != 0; }
    bool takeRequestFullScreen() { return requestFullScreen.fetchAndStoreOrdered(0) != 0; }
    // 0 or 1 once, then -1; any other stored value gives -1.
    int takeCastInvitationAnswer() { return zeroOrOne(invitationAnswer.fetchAndStoreOrdered(-1)); }
    int takeAllowClientCast() { return zeroOrOne(allowClientCast.fetchAndStoreOrdered(-1)); }
    // The pending client action (-1 none) with its client's address and
    // full-screen value.
    int takeClientAction(QString* ip, int* fullScreen);
    QString clientRequestIp();
    bool isControlling() const { return controlling; }
    bool isAnnotating() const { return annotating; }

private:
    static int zeroOrOne(int v) { return v == 0 || v == 1 ? v : -1; }
    QAtomicInt getClientList{0}, acceptHostYes{0}, acceptHostNo{0}, requestCast{0}, cancelCast{0},
        requestFullScreen{0}, invitationAnswer{-1}, allowClientCast{-1};
    QMutex mutex;
    int clientAction = -1;
    QString clientIp;
    int clientFullScreen = 0;
    QString requestIp;
    std::atomic<bool> controlling{false};
    std::atomic<bool> annotating{false};
};

class CheckACKManager : public QObject {
    Q_OBJECT
public:
    explicit CheckACKManager(PendingModeratorRequests* owner, quint16 port = 57395);
    ~CheckACKManager() override;

    // Not called by the program.
    void startWork(const QString& host);
    void stopWork();
    void setPaused(bool on) { paused = on; }
    void setFlagA(char v) { flagA = v; }
    char getFlagA() const { return flagA; }
    void setFlagB(char v) { flagB = v; }
    char getFlagB() const { return flagB; }

    // The documents as they go out (compact JSON, keys sorted).
    static QByteArray helloLine(const QString& deviceName);
    static QByteArray heartbeatLine(bool controlling, bool annotating);

signals:
    void stateChange(int status);
    void clientListChange(QString text);
    void masterName(QString text);

public slots:
    void doWork();
    void SocketDisconnect();

private:
    void sendLine(const QByteArray& line);
    QString readWithin(int ms);

    QTcpSocket* socket = nullptr;
    QThread* worker = nullptr;
    QString host;
    quint16 port;
    std::atomic<bool> paused{false};
    std::atomic<bool> running{false};
    int disconnectCode = 3;
    PendingModeratorRequests* owner;
    QString commandText;
    char flagA = 0;
    char flagB = 0;
};
