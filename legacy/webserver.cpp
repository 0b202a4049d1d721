#include "legacy/webserver.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

#include <civetweb.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
// Bytes read from the file per write: on the heap, the workers' stacks are small.
constexpr int kChunkBytes = 64 * 1024;

QString addressText(const sockaddr_storage& a)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, text, sizeof text);
    else if (a.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(a).sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

quint16 portOf(const sockaddr_storage& a)
{
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return 0;
}

// A connection accepted on the server's port that is still open both ways.
struct Held {
    int fd;
    ino_t inode;
    QString peer;
};

// civetweb tells a callback nothing about a connection before its request
// has arrived, and offers no way to refuse one; so the connections are read
// from the process's own sockets.
std::vector<Held> heldConnections(quint16 port)
{
    std::vector<Held> out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return out;
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        sockaddr_storage local {}, remote {};
        socklen_t ll = sizeof local, rl = sizeof remote;
        struct stat st {};
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode) ||
            getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &ll) != 0 || portOf(local) != port ||
            getpeername(int(fd), reinterpret_cast<sockaddr*>(&remote), &rl) != 0)
            continue;
        // One that was shut already, or that the peer closed, is on its way out.
        char c;
        const ssize_t n = recv(int(fd), &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            continue;
        out.push_back({int(fd), st.st_ino, addressText(remote)});
    }
    closedir(dir);
    return out;
}

const char* reason(int status)
{
    switch (status) {
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    default:
        return "Error";
    }
}
}  // namespace

LegacyWebServer::LegacyWebServer()
{
    static std::once_flag once;
    std::call_once(once, [] { mg_init_library(0); });
}

LegacyWebServer::~LegacyWebServer()
{
    stop();
}

bool LegacyWebServer::start(quint16 firstPort, int tries, const QString& bindAddress)
{
    stop();
    mg_callbacks callbacks;
    std::memset(&callbacks, 0, sizeof callbacks);
    callbacks.begin_request = &LegacyWebServer::onRequest;
    callbacks.init_connection = &LegacyWebServer::onInitConnection;
    // The civetweb log goes nowhere: a busy port is an expected step of the walk.
    callbacks.log_message = [](const mg_connection*, const char*) { return 1; };
    for (int i = 0; i < tries && int(firstPort) + i <= 65535; ++i) {
        const quint16 p = quint16(firstPort + i);
        const QByteArray ports =
            bindAddress.isEmpty() ? QByteArray::number(p) : bindAddress.toLatin1() + ':' + QByteArray::number(p);
        const QByteArray workers = QByteArray::number(kWorkers);
        const QByteArray timeout = QByteArray::number(kRequestTimeoutMs);
        const char* options[] = {"listening_ports", ports.constData(), "num_threads", workers.constData(),
                                 "request_timeout_ms", timeout.constData(), "enable_directory_listing", "no",
                                 "enable_keep_alive", "no", nullptr};
        ctx = mg_start(&callbacks, this, options);
        if (ctx) {
            listeningPort = p;
            return true;
        }
    }
    return false;
}

void LegacyWebServer::stop()
{
    if (ctx) {
        mg_stop(ctx);
        ctx = nullptr;
    }
    listeningPort = 0;
}

QByteArray LegacyWebServer::encodedPath(const QString& localPath)
{
    return '/' + localPath.toUtf8().toPercentEncoding();
}

bool LegacyWebServer::announce(const QString& localPath, const QString& peerIp)
{
    const QFileInfo info(localPath);
    if (!info.isFile() || !info.isReadable())
        return false;
    QMutexLocker l(&lock);
    allowed[info.absoluteFilePath()].insert(peerIp);
    return true;
}

void LegacyWebServer::forgetAll()
{
    QMutexLocker l(&lock);
    allowed.clear();
}

LegacyWebServer::Decision LegacyWebServer::decide(const QByteArray& method, const QString& decodedPath,
                                                  const QString& peerIp) const
{
    Decision d;
    if (method != "GET" && method != "HEAD") {
        d.status = 405;
        return d;
    }
    // The request path is "/" + the file's own path; it must name an
    // announced file exactly: nothing is resolved, so "..", doubled slashes
    // or another spelling simply match nothing.
    if (!decodedPath.startsWith(QLatin1Char('/')))
        return d;
    const QString path = decodedPath.mid(1);
    QMutexLocker l(&lock);
    const auto it = allowed.constFind(path);
    if (it == allowed.constEnd())
        return d;
    if (!it->contains(peerIp)) {
        d.status = 403;
        return d;
    }
    d.status = 200;
    d.file = path;
    return d;
}

int LegacyWebServer::connectionsFrom(const QString& peerIp) const
{
    int n = 0;
    for (const Held& h : heldConnections(listeningPort))
        n += h.peer == peerIp;
    return n;
}

// The oldest connections of each address are kept up to its share; newer
// ones are shut, which ends a worker's wait for their request at once and
// lets civetweb close them as it would any dropped connection.
void LegacyWebServer::enforceLimits()
{
    QMutexLocker once(&limitLock);
    QSet<QString> announced;
    {
        QMutexLocker l(&lock);
        for (auto it = allowed.constBegin(); it != allowed.constEnd(); ++it)
            announced.unite(*it);
    }
    // Ages come from when a connection was first seen here (a worker looks
    // each time it takes one); socket numbers say nothing about age.
    std::vector<Held> held = heldConnections(listeningPort);
    QHash<quint64, quint64> seen;
    for (const Held& h : held)
        seen.insert(quint64(h.inode), firstSeen.value(quint64(h.inode), 0));
    for (const Held& h : held) {
        if (seen.value(quint64(h.inode)) == 0)
            seen[quint64(h.inode)] = ++seenCount;
    }
    firstSeen = seen;
    std::stable_sort(held.begin(), held.end(), [&seen](const Held& a, const Held& b) {
        return seen.value(quint64(a.inode)) < seen.value(quint64(b.inode));
    });
    QHash<QString, int> perAddress;
    int strangers = 0;
    for (const Held& h : held) {
        const bool stranger = !announced.contains(h.peer);
        int& n = perAddress[h.peer];
        if (n >= kPerPeer || (stranger && strangers >= kStrangers)) {
            struct stat st {};
            if (fstat(h.fd, &st) == 0 && st.st_ino == h.inode)
                shutdown(h.fd, SHUT_RDWR);
            continue;
        }
        ++n;
        strangers += stranger;
    }
}

int LegacyWebServer::onInitConnection(const mg_connection* conn, void** connData)
{
    *connData = nullptr;
    static_cast<LegacyWebServer*>(mg_get_user_data(mg_get_context(conn)))->enforceLimits();
    return 0;
}

int LegacyWebServer::onRequest(mg_connection* conn)
{
    auto* self = static_cast<LegacyWebServer*>(mg_get_user_data(mg_get_context(conn)));
    return self->handle(conn);
}

int LegacyWebServer::handle(mg_connection* conn)
{
    const mg_request_info* info = mg_get_request_info(conn);
    const QByteArray method(info->request_method ? info->request_method : "");
    // civetweb has decoded the target once; it is compared as it stands
    // (decoding again would let "%252F" reach a file as "/").
    const char* target = info->local_uri_raw;
    const QString decoded = target ? QString::fromUtf8(target) : QString();
    Decision d = decide(method, decoded, QString::fromLatin1(info->remote_addr));
    QFile file(d.file);
    if (d.status == 200 && !file.open(QIODevice::ReadOnly))
        d.status = 404;
    if (d.status != 200) {
        mg_printf(conn,
                  "HTTP/1.1 %d %s\r\nContent-Length: 0\r\nConnection: close\r\n%s\r\n", d.status, reason(d.status),
                  d.status == 405 ? "Allow: GET, HEAD\r\n" : "");
        return d.status;
    }
    mg_printf(conn,
              "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %lld\r\n"
              "Connection: close\r\n\r\n",
              static_cast<long long>(file.size()));
    if (method == "GET") {
        std::vector<char> buffer(kChunkBytes);
        qint64 n;
        while ((n = file.read(buffer.data(), qint64(buffer.size()))) > 0) {
            if (mg_write(conn, buffer.data(), size_t(n)) <= 0)
                break;
        }
    }
    return 200;
}
