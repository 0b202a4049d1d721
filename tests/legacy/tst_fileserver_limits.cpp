// The file server on its own, built with AddressSanitizer: whole downloads
// on the workers' small stacks, and connections that never finish their
// request from other addresses, which must not keep the announced peer
// waiting. Every address is on loopback; each client binds its own.
#include "legacy/webserver.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {
const QString kServer = QStringLiteral("127.41.0.1");
const QString kPeer = QStringLiteral("127.41.0.2");

// A TCP connection from a chosen loopback address; closed with the object.
class Client {
public:
    Client(const QString& from, quint16 port)
    {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in src {};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, from.toLatin1().constData(), &src.sin_addr);
        sockaddr_in dst {};
        dst.sin_family = AF_INET;
        dst.sin_port = htons(port);
        inet_pton(AF_INET, kServer.toLatin1().constData(), &dst.sin_addr);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0) {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    }
    ~Client()
    {
        if (fd >= 0)
            close(fd);
    }
    bool ok() const { return fd >= 0; }
    bool send(const QByteArray& bytes) { return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size(); }

    // Everything until the server closes, or until `ms` pass.
    QByteArray readAll(int ms, bool* closed = nullptr)
    {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        char buf[16384];
        for (;;) {
            const int left = ms - int(clock.elapsed());
            pollfd p {fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) <= 0)
                break;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) {
                if (closed)
                    *closed = true;
                return out;
            }
            out.append(buf, int(n));
        }
        if (closed)
            *closed = false;
        return out;
    }

private:
    int fd = -1;
};

struct Answer {
    int status = 0;
    QByteArray body;
};

Answer get(const QString& from, quint16 port, const QByteArray& target, int ms)
{
    Answer a;
    Client c(from, port);
    if (!c.ok() || !c.send("GET " + target + " HTTP/1.1\r\nHost: pc\r\n\r\n"))
        return a;
    const QByteArray all = c.readAll(ms);
    const int end = all.indexOf("\r\n\r\n");
    if (!all.startsWith("HTTP/1.1 ") || end < 0)
        return a;
    a.status = all.mid(9, 3).toInt();
    a.body = all.mid(end + 4);
    return a;
}

QByteArray digest(const QByteArray& b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256);
}
}  // namespace

class TestFileServerLimits : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file;
    QByteArray content;
    LegacyWebServer server;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        file = dir.path() + QStringLiteral("/big film.bin");
        content.resize(1024 * 1024);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((i * 2654435761u) >> 24);
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
        f.close();
        QVERIFY(server.start(quint16(20000 + getpid() % 20000), 100, kServer));
        QVERIFY(server.announce(file, kPeer));
    }

    // Several whole downloads at once: each worker reads and writes the
    // file in chunks that must not overrun its stack.
    void announcedFileDownloadsIntact()
    {
        for (int round = 0; round < 3; ++round) {
            const Answer a = get(kPeer, server.port(), LegacyWebServer::encodedPath(file), 10000);
            QCOMPARE(a.status, 200);
            QCOMPARE(a.body.size(), content.size());
            QCOMPARE(digest(a.body), digest(content));
        }
    }

    // Connections that send half a request and wait. The announced peer is
    // served at once however they are spread; those over a limit are shut
    // at once instead of holding a worker.
    void stalledConnectionsDoNotDelayThePeer_data()
    {
        QTest::addColumn<QStringList>("stallers");
        QTest::addColumn<int>("shut");  // how many of them the server closes at once
        QStringList six;
        for (int i = 0; i < 6; ++i)
            six << QStringLiteral("127.41.0.%1").arg(11 + i);
        QTest::newRow("six other addresses") << six << 6 - LegacyWebServer::kStrangers;
        const auto repeated = [](const QString& address, int n) {
            QStringList out;
            for (int i = 0; i < n; ++i)
                out << address;
            return out;
        };
        QTest::newRow("six from one address") << repeated(QStringLiteral("127.41.0.30"), 6)
                                              << 6 - LegacyWebServer::kStrangers;
        QTest::newRow("twelve other addresses") << (six + repeated(QStringLiteral("127.41.0.31"), 6))
                                                << 12 - LegacyWebServer::kStrangers;
    }
    void stalledConnectionsDoNotDelayThePeer()
    {
        QFETCH(QStringList, stallers);
        QFETCH(int, shut);
        std::vector<std::unique_ptr<Client>> stalled;
        for (const QString& from : stallers) {
            stalled.emplace_back(new Client(from, server.port()));
            QVERIFY(stalled.back()->ok());
            QVERIFY(stalled.back()->send("GET / HTTP/1.1\r\nHost: pc\r\n"));
        }
        // The ones over the strangers' share are closed without an answer.
        int closedNow = 0;
        for (auto& c : stalled) {
            bool closed = false;
            const QByteArray answer = c->readAll(300, &closed);
            if (closed) {
                QVERIFY(answer.isEmpty());
                ++closedNow;
            }
        }
        QCOMPARE(closedNow, shut);

        QElapsedTimer clock;
        clock.start();
        const Answer a = get(kPeer, server.port(), LegacyWebServer::encodedPath(file), 5000);
        const qint64 took = clock.elapsed();
        QCOMPARE(a.status, 200);
        QCOMPARE(digest(a.body), digest(content));
        QVERIFY2(took < 1000, qPrintable(QStringLiteral("the peer waited %1 ms").arg(took)));

        // A stalled connection ends with the request time-out, and its
        // place is free again.
        bool closed = false;
        stalled.front()->readAll(LegacyWebServer::kRequestTimeoutMs + 2000, &closed);
        QVERIFY(closed);
        stalled.clear();
        for (const QString& from : stallers)
            QTRY_COMPARE_WITH_TIMEOUT(server.connectionsFrom(from), 0, 2000);
    }

    // The peer itself is held to its own share: connections past it are shut,
    // the ones within it are served.
    void thePeersOwnShare()
    {
        std::vector<std::unique_ptr<Client>> held;
        for (int i = 0; i < LegacyWebServer::kPerPeer; ++i) {
            held.emplace_back(new Client(kPeer, server.port()));
            QVERIFY(held.back()->send("GET "));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.connectionsFrom(kPeer), LegacyWebServer::kPerPeer, 2000);
        Client extra(kPeer, server.port());
        bool closed = false;
        QVERIFY(extra.readAll(1000, &closed).isEmpty());
        QVERIFY(closed);
        held.front()->send(LegacyWebServer::encodedPath(file) + " HTTP/1.1\r\n\r\n");
        const QByteArray all = held.front()->readAll(5000);
        QVERIFY(all.startsWith("HTTP/1.1 200"));
        QCOMPARE(all.size() - all.indexOf("\r\n\r\n") - 4, content.size());
    }
};

QTEST_GUILESS_MAIN(TestFileServerLimits)
#include "tst_fileserver_limits.moc"
