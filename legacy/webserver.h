#pragma once
// The PC's file server for receivers that were asked to open a file: it
// serves exactly the files announced to it, each only to the receiver it
// was announced to, by GET or HEAD. No listings, no other path, no scripts.
//
// A connection that never finishes its request holds a worker until the
// request time-out; so that such connections cannot keep the announced peer
// waiting, each address may hold only a few connections at once, and all
// addresses nothing is announced to share a smaller number still. The
// newest connections over a limit are shut as soon as a worker takes one.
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

    static constexpr int kWorkers = 8;
    // Connections one announced peer may hold at once.
    static constexpr int kPerPeer = 4;
    // Connections all other addresses together may hold at once; well below
    // kWorkers, so a worker is always free for an announced peer.
    static constexpr int kStrangers = 2;
    // A request must arrive whole within this, and each write make progress.
    static constexpr int kRequestTimeoutMs = 3000;

    // Connections held now by one address (for tests).
    int connectionsFrom(const QString& peerIp) const;

private:
    static int onRequest(mg_connection* conn);
    static int onInitConnection(const mg_connection* conn, void** connData);
    int handle(mg_connection* conn);
    void enforceLimits();

    mg_context* ctx = nullptr;
    quint16 listeningPort = 0;
    mutable QMutex lock;
    QHash<QString, QSet<QString>> allowed;  // canonical path -> peers
    QMutex limitLock;
    QHash<quint64, quint64> firstSeen;  // socket inode -> order first seen
    quint64 seenCount = 0;
};
