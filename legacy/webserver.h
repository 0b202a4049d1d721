#pragma once
// The PC's file server for receivers that were asked to open a file: it
// serves exactly the files announced to it, each only to the receiver it
// was announced to, by GET or HEAD. No listings, no other path, no scripts.
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QString>

struct mg_context;
struct mg_connection;

class LegacyWebServer {
public:
    LegacyWebServer();
    ~LegacyWebServer();
    LegacyWebServer(const LegacyWebServer&) = delete;
    LegacyWebServer& operator=(const LegacyWebServer&) = delete;

    // Listens on the first free port from firstPort on, trying at most
    // `tries` ports (never above 65535). An empty address means every local
    // address. False when no port could be opened.
    bool start(quint16 firstPort = 8989, int tries = 100, const QString& bindAddress = QString());
    void stop();
    bool isRunning() const { return ctx != nullptr; }
    quint16 port() const { return listeningPort; }

    // Lets `peerIp` fetch the local file `localPath`. False when the path is
    // not a readable regular file.
    bool announce(const QString& localPath, const QString& peerIp);
    void forgetAll();

    // The path part of the file's address as the open request names it:
    // "/" followed by the UTF-8 path with every byte but the unreserved ones
    // percent-encoded.
    static QByteArray encodedPath(const QString& localPath);

    // What a request gets: 200 with the file, or the refusal status.
    struct Decision {
        int status = 404;
        QString file;
    };
    Decision decide(const QByteArray& method, const QString& decodedPath, const QString& peerIp) const;

private:
    static int onRequest(mg_connection* conn);
    int handle(mg_connection* conn);

    mg_context* ctx = nullptr;
    quint16 listeningPort = 0;
    mutable QMutex lock;
    QHash<QString, QSet<QString>> allowed;  // canonical path -> peers
};
