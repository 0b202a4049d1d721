/*
 * Sends one crash log at a time as a form POST. sendCrashMessage collects the machine's addresses
 * and host name, starts the request and returns at once; waitForUpload must follow in a process
 * without a running event loop, because the reply advances only while events are processed. Both
 * methods judge the state of the upload by m_reply.
 */
#include "app/crashinfor.h"

#include "platform/netinfo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

CrashInfor::CrashInfor(const QUrl& uploadUrl, const platform::NetInfoSource* source)
    : QObject(nullptr), m_uploadUrl(uploadUrl), m_info(source ? source : &platform::systemNetInfo())
{
}

CrashInfor::~CrashInfor()
{
    delete m_manager;
}

QByteArray CrashInfor::formBody(const QString& mac, const QString& ip, const QString& host, const QString& code,
                                const QString& message)
{
    const QPair<const char*, QString> fields[] = {
        {"tv_mac_address", mac}, {"tv_ip_address", ip}, {"tv_device_name", host},
        {"tv_check_table", QStringLiteral("1")}, {"log_code", code}, {"log_message", message},
    };
    QByteArray body;
    for (const auto& f : fields) {
        if (!body.isEmpty())
            body += '&';
        body += f.first;
        body += '=';
        // Encoding each value keeps the fields apart: a message "a&b" goes out as "a%26b" and
        // cannot start a new field.
        body += QUrl::toPercentEncoding(f.second);
    }
    return body;
}

void CrashInfor::sendCrashMessage(const QString& code, const QString& message)
{
    if (m_reply && m_reply->isRunning())
        return;
    if (!m_uploadUrl.isValid() || m_uploadUrl.isEmpty())
        return;
    // No request is running here, so dropping the old manager cuts nothing off.
    delete m_manager;
    m_manager = new QNetworkAccessManager;
    connect(m_manager, &QNetworkAccessManager::finished, this, &CrashInfor::sendCrashMessage_Finish);

    QNetworkRequest request(m_uploadUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formBody(m_info.getMacAddress(), m_info.getLocalIp(), QHostInfo::localHostName(), code,
                                     message);
    m_reply = m_manager->post(request, body);
}

bool CrashInfor::waitForUpload(int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (m_reply && m_reply->isRunning() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    // A null m_reply counts as finished: the pointer clears itself once the reply is deleted, and
    // nothing may have been started. True therefore does not mean that the server accepted the
    // log.
    return !m_reply || !m_reply->isRunning();
}

void CrashInfor::sendCrashMessage_Finish(QNetworkReply* reply)
{
    reply->deleteLater();
}
