#include "legacy/webserver.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

#include <civetweb.h>

#include <cstring>
#include <mutex>

namespace {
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
    // The civetweb log goes nowhere: a busy port is an expected step of the walk.
    callbacks.log_message = [](const mg_connection*, const char*) { return 1; };
    for (int i = 0; i < tries && int(firstPort) + i <= 65535; ++i) {
        const quint16 p = quint16(firstPort + i);
        const QByteArray ports =
            bindAddress.isEmpty() ? QByteArray::number(p) : bindAddress.toLatin1() + ':' + QByteArray::number(p);
        const char* options[] = {"listening_ports", ports.constData(), "num_threads", "4",
                                 "enable_directory_listing", "no", nullptr};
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
        char buffer[64 * 1024];
        qint64 n;
        while ((n = file.read(buffer, sizeof buffer)) > 0) {
            if (mg_write(conn, buffer, size_t(n)) <= 0)
                break;
        }
    }
    return 200;
}
