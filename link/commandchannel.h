#pragma once
// The receiver's text-command channel on TCP port 8121. A request is a
// command word on its own line, its argument lines, then an empty line, each
// ended by CR LF; several requests may share one write (the version report
// goes in front of the request it qualifies). Replies are free text that is
// searched for fixed words.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

class QTcpSocket;

enum : quint16 { PORT_COMMAND = 8121 };

class CommandChannel {
public:
    static constexpr int kTimeoutMs = 4000;
    static constexpr int kProtocolVersion = 1;
    static constexpr int kGreetingArgument = 2;

    explicit CommandChannel(quint16 port = PORT_COMMAND);
    ~CommandChannel();
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;

    // Connects to an address literal (never a host name) within the limit.
    bool connectTo(const QString& address, int timeoutMs = kTimeoutMs);
    // Writes the whole request and waits until the system has taken it; false
    // when the channel cannot tell that it went out.
    bool send(const QByteArray& request, int timeoutMs = kTimeoutMs);
    // Collects reply bytes until `complete` accepts the text so far, the peer
    // closes, or the limit passes. The text is UTF-8 up to the first NUL.
    // *gotData tells whether anything arrived at all. With quietMs > 0 the
    // reply also counts as whole once data came and then nothing for quietMs.
    QString readReply(const std::function<bool(const QString&)>& complete,
                      int timeoutMs = kTimeoutMs, bool* gotData = nullptr, int quietMs = 0);
    // Orderly close; safe to call twice.
    void close();
    bool isConnected() const;

    // Request texts.
    static QByteArray request(const QString& word, const QStringList& args);
    static QByteArray versionReport();
    static QByteArray passwordQuery();
    static QByteArray greeting(const QString& name);
    static QByteArray greetingWithVersion(const QString& name);
    static QByteArray farewell(const QString& name);
    static QByteArray serverScreenRequest();
    static QByteArray pinCheck(const QString& pin);
    static QByteArray featureQuery(const QString& pin);

    // The name a greeting carries: the stored device name, or the host name
    // when that is empty. A name with control characters would smuggle extra
    // lines into a request, so such a name is skipped; returns an empty
    // text when neither name is usable.
    static QString greetingName();
    static bool isUsableName(const QString& name);

private:
    quint16 port;
    QTcpSocket* socket = nullptr;
};

// The one-shot exchanges the main window runs, each on a thread of its own,
// with a copy of the receiver's address. They return window-status codes.
class CommandExchanges {
public:
    enum Status { ST_CONNECTED = 0, ST_CONNECT_FAILED = 1, ST_PASSWORD_REQUIRED = 7 };

    // Password query; greets the receiver when it needs no password.
    static int dowork_CheckIP(const QString& receiverIp, quint16 port = PORT_COMMAND);
    // Greeting preceded by the protocol version report.
    static int doWork_Connect_sayHello(const QString& receiverIp, quint16 port = PORT_COMMAND);
    // Farewell; nothing is reported to the user. Returns whether it went out.
    static bool dowork_sayByeBye(const QString& receiverIp, quint16 port = PORT_COMMAND);
    // Asks the receiver to show its own screen; unused by the window.
    static bool doWork_showServerUI(const QString& receiverIp, quint16 port = PORT_COMMAND);
};
