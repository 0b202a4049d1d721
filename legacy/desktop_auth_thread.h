#pragma once
// Asks a receiver for its screen over a line-based conversation on TCP port
// 53000: announces the PC, reports the receiver's verdict as status codes,
// relays the receiver's questions about other senders and sends the local
// user's answers, and says goodbye when stopped.
#include "app/desktop_thread.h"

#include <QString>
#include <atomic>

class QTcpSocket;

enum AuthStatusCode {
    AUTH_CONNECTING = 1,
    AUTH_CONNECT_FAILED = 2,
    AUTH_REQUESTING = 3,
    AUTH_ALLOWED = 4,
    AUTH_TIMEOUT = 5,
    AUTH_DENIED = 6,
    AUTH_CANCELLED = 8,
};

class desktop_auth_thread : public desktop_thread {
    Q_OBJECT
public:
    explicit desktop_auth_thread(const QString& ip);
    ~desktop_auth_thread() override;

    // 1 allow, 2 deny: sent at the loop's next turn.
    void setAnswer(int answer) { pendingAnswer = answer; }

    // What one chunk from the receiver means: a status (0 none), or a
    // permission request with the other sender's name.
    struct Verdict {
        int status = 0;
        bool askPermission = false;
        QString name;
    };
    static Verdict examine(const QByteArray& chunk);
    // One message from the PC: the verb, the host name, "hello".
    static QByteArray message(const char* verb, const QString& hostName);

    static quint16 port;          // 53000
    static int connectLimitMs;    // 4000
    static int silenceLimitMs;    // 20000 before the first chunk
    static qint64 answeredLimitMs;  // 86,400,000 more after each chunk

signals:
    void onStatusChanged(int status);
    void onRequestPermission(QString name);

protected:
    void run() override;

private:
    void send(QTcpSocket* socket, const char* verb);

    QString address;
    QString hostName;
    std::atomic<int> pendingAnswer{0};
};
